#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Protocol fuzzer: drives the engine binary (best the ASan+UBSan build) with
randomised xboard command streams (UCI ones with --uci) and reports crashes,
sanitizer reports, unexpected exit codes, hangs and, in UCI games played in
step with the engine, illegal bestmoves. In UCI streams a "go" that names a
limit (a clock, increment, moves to go, move time, depth, node count or mate
distance, whatever its value: negative, zero, no number) must end by itself:
now and then such a go is sent to an engine at rest, nothing follows it, and
no bestmove within a few seconds of what its limits allow is a hang too. Only
"go infinite", "go ponder" and a go without limits wait for "stop".

  python3 tools/fuzz_protocol.py --commands 20000            # quick campaign
  python3 tools/fuzz_protocol.py --commands 1000000 --jobs 2 # full campaign
  python3 tools/fuzz_protocol.py --uci --commands 1000000    # UCI campaign
  python3 tools/fuzz_protocol.py --threads 4 --commands 20000 # 4 search threads
  python3 tools/fuzz_protocol.py --replay fuzz-findings/X.stream
  python3 tools/fuzz_protocol.py --reduce fuzz-findings/X.stream

Every stream is generated from "SEED:INDEX", so one stream of a campaign can
be generated again with --seed SEED --first INDEX --streams 1. A stream that
fails is saved in replayable form (one line per action) under --out.

Standard library only.
"""

import argparse
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BUILD = os.path.join(os.path.dirname(HERE), "build", "sanitize")
SAN_ENV = {
    "ASAN_OPTIONS": "abort_on_error=1:detect_leaks=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}
SAN_MARKERS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer",
               "SUMMARY: ", "==ERROR")
BOOK_FILES = ("mainbook.bin", "tourbook.bin", "random1.bin", "random2.bin")

# ---------------------------------------------------------------------------
# A small chess model: enough to send legal moves and know the position.
# Squares are 0..63, a1 = 0, h8 = 63.
# ---------------------------------------------------------------------------
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KNIGHT = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
ROOK_DIRS = ((1, 0), (-1, 0), (0, 1), (0, -1))
BISHOP_DIRS = ((1, 1), (1, -1), (-1, 1), (-1, -1))


def sq_name(s):
    return "abcdefgh"[s % 8] + "12345678"[s // 8]


def name_sq(t):
    return "abcdefgh".index(t[0]) + 8 * "12345678".index(t[1])


class Position:
    def __init__(self, fen=START_FEN):
        f = fen.split()
        self.b = [None] * 64
        rank = 7
        for row in f[0].split("/"):
            file = 0
            for ch in row:
                if ch.isdigit():
                    file += int(ch)
                else:
                    self.b[rank * 8 + file] = ch
                    file += 1
            rank -= 1
        self.white = f[1] == "w"
        self.castle = "" if f[2] == "-" else f[2]
        self.ep = None if f[3] == "-" else name_sq(f[3])
        self.fifty = int(f[4]) if len(f) > 4 else 0

    def copy(self):
        p = Position.__new__(Position)
        p.b, p.white, p.castle, p.ep, p.fifty = self.b[:], self.white, self.castle, self.ep, self.fifty
        return p

    def fen(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for file in range(8):
                pc = self.b[rank * 8 + file]
                if pc is None:
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + pc
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s %s %s %d 1" % ("/".join(rows), "w" if self.white else "b", self.castle or "-",
                                     sq_name(self.ep) if self.ep is not None else "-", self.fifty)

    def own(self, pc, white):
        return pc is not None and pc.isupper() == white

    def attacked(self, s, by_white):
        r, f = divmod(s, 8)
        for dr, df in KNIGHT:
            rr, ff = r + dr, f + df
            if 0 <= rr < 8 and 0 <= ff < 8 and self.b[rr * 8 + ff] == ("N" if by_white else "n"):
                return True
        for dr, df in KING:
            rr, ff = r + dr, f + df
            if 0 <= rr < 8 and 0 <= ff < 8 and self.b[rr * 8 + ff] == ("K" if by_white else "k"):
                return True
        pr = r - 1 if by_white else r + 1
        for ff in (f - 1, f + 1):
            if 0 <= pr < 8 and 0 <= ff < 8 and self.b[pr * 8 + ff] == ("P" if by_white else "p"):
                return True
        for dirs, kinds in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for dr, df in dirs:
                rr, ff = r + dr, f + df
                while 0 <= rr < 8 and 0 <= ff < 8:
                    pc = self.b[rr * 8 + ff]
                    if pc is not None:
                        if pc.isupper() == by_white and pc.upper() in kinds:
                            return True
                        break
                    rr, ff = rr + dr, ff + df
        return False

    def king(self, white):
        k = "K" if white else "k"
        return self.b.index(k) if k in self.b else None

    def pseudo(self):
        w, out = self.white, []
        for s, pc in enumerate(self.b):
            if not self.own(pc, w):
                continue
            r, f = divmod(s, 8)
            kind = pc.upper()
            if kind == "P":
                d = 1 if w else -1
                last = 7 if w else 0
                t = s + 8 * d
                if 0 <= t < 64 and self.b[t] is None:
                    out.extend(self._pawn(s, t, last))
                    if r == (1 if w else 6) and self.b[t + 8 * d] is None:
                        out.append((s, t + 8 * d, ""))
                for df in (-1, 1):
                    ff = f + df
                    if 0 <= ff < 8 and 0 <= r + d < 8:
                        t = (r + d) * 8 + ff
                        if (self.b[t] is not None and not self.own(self.b[t], w)) or t == self.ep:
                            out.extend(self._pawn(s, t, last))
            elif kind in "NK":
                for dr, df in (KNIGHT if kind == "N" else KING):
                    rr, ff = r + dr, f + df
                    if 0 <= rr < 8 and 0 <= ff < 8 and not self.own(self.b[rr * 8 + ff], w):
                        out.append((s, rr * 8 + ff, ""))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for dr, df in dirs:
                    rr, ff = r + dr, f + df
                    while 0 <= rr < 8 and 0 <= ff < 8:
                        t = rr * 8 + ff
                        if self.own(self.b[t], w):
                            break
                        out.append((s, t, ""))
                        if self.b[t] is not None:
                            break
                        rr, ff = rr + dr, ff + df
        # Castling: rights, empty path, king not in or through check.
        home = 0 if w else 56
        k, rk = ("K", "R") if w else ("k", "r")
        if self.b[home + 4] == k and not self.attacked(home + 4, not w):
            if (("K" if w else "k") in self.castle and self.b[home + 7] == rk and self.b[home + 5] is None
                    and self.b[home + 6] is None and not self.attacked(home + 5, not w)
                    and not self.attacked(home + 6, not w)):
                out.append((home + 4, home + 6, ""))
            if (("Q" if w else "q") in self.castle and self.b[home] == rk and self.b[home + 1] is None
                    and self.b[home + 2] is None and self.b[home + 3] is None
                    and not self.attacked(home + 3, not w) and not self.attacked(home + 2, not w)):
                out.append((home + 4, home + 2, ""))
        return out

    @staticmethod
    def _pawn(s, t, last):
        if t // 8 == last:
            return [(s, t, p) for p in "qrbn"]
        return [(s, t, "")]

    def play(self, m):
        s, t, promo = m
        b = self.b
        pc = b[s]
        self.fifty = 0 if pc.upper() == "P" or b[t] is not None else self.fifty + 1
        if pc.upper() == "P" and t == self.ep:
            b[t - 8 if self.white else t + 8] = None
        if pc.upper() == "K" and abs(t - s) == 2:
            if t > s:
                b[s + 1], b[s + 3] = b[s + 3], None
            else:
                b[s - 1], b[s - 4] = b[s - 4], None
        b[t], b[s] = pc, None
        if promo:
            b[t] = promo.upper() if self.white else promo
        self.ep = (s + t) // 2 if pc.upper() == "P" and abs(t - s) == 16 else None
        for sq, right in ((0, "Q"), (4, "KQ"), (7, "K"), (56, "q"), (60, "kq"), (63, "k")):
            if s == sq or t == sq:
                self.castle = "".join(c for c in self.castle if c not in right)
        self.white = not self.white

    def legal(self):
        out = []
        for m in self.pseudo():
            p = self.copy()
            p.play(m)
            k = p.king(self.white)
            if k is not None and not p.attacked(k, p.white):
                out.append(m)
        return out

    @staticmethod
    def text(m):
        return sq_name(m[0]) + sq_name(m[1]) + m[2]

    def parse(self, text):
        text = text.strip().lower()
        for m in self.legal():
            if Position.text(m) == text[:len(Position.text(m))]:
                return m
        return None


# Positions the engine can play (and the model knows), and some it cannot.
GOOD_FENS = [
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "8/4P3/8/8/8/8/k7/4K3 w - - 0 1",
    "3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "7k/8/8/8/8/8/8/K6R w - - 0 1",
    "8/8/8/8/8/8/1k6/K7 w - - 0 1",
    "8/8/8/8/8/5k2/8/4K3 b - - 99 80",
    "4k3/8/8/8/8/8/8/R3K3 w - - 98 60",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/8/8/8/8/pppppppp/k6K b - - 0 1",
    "k7/PPPPPPPP/8/8/8/8/8/7K w - - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "8/8/4k3/8/2p5/8/B2K4/8 b - - 0 1",
    "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
    "K7/8/8/8/8/8/8/7k b - - 0 1",
    "1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1",
]
BAD_FENS = [
    "", "8", "xyz/ppp w - - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "3Pk3/8/8/8/8/8/8/6K1 w - - 0 1", "kkkkkkkk/8/8/8/8/8/8/KKKKKKKK w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8/8 w KQkq - 0 1", "9/9/9/9/9/9/9/9 w - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq z9 -5 -5", "4k3/8/8/8/8/8/8/4K3 w KQkq e3 999 999",
    "4k3/8/8/8/8/8/8/4K3 w KQkq e6 0 1", "4k3/8/8/8/8/8/8/4K3 b - a1 0 1", "4k3/8/8/8/8/8/8/4K3 w - h9 0 1",
    "99/8/8/8/8/8/8/4K2k w - - 0 1", "18/8/8/8/8/8/8/4K2k w - - 0 1", "4k3/8/8/8/8/8/8/4K3",
    "4k3/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/4K3 - - - - -", "4k3/8/8/8/8/8/8/4K3 w KQkqKQkqKQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - -2147483648 2147483647", "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1",
    "11111111/8/8/8/8/8/8/4K2k w - - 0 1", "4k3/8/8/8/8/8/8/4K3 W - - 0 1", "r3k2r/8/8/8/8/8/8/4K3 w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "4k2r/8/8/8/8/8/8/4K1R1 w k - 0 1", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
    "8/8/8/8/8/8/8/4K2k w - - 0 1/8/8", "/////// w - - 0 1", "8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra fields here", "4k3/8/8/8/8/8/8/4K3\tw\t-\t-\t0\t1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", "p7/8/8/8/8/8/8/k6K w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - e3", "4k3/8/8/8/8/8/8/4K3 b - e3 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",
    "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/8/8/8/4K3 b - e6 0 1", "rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w KQkq - 0 1",
    "K7/8/8/8/8/8/8/7k w - - 0 0", "qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqkqqqq/QQQQKQQQ/QQQQQQQQ/8/8 w - - 0 1",
    "NNNNNNNN/NNNNNNNN/NNNNNNNN/NNNkNNNN/nnnnKnnn/nnnnnnnn/8/8 w - - 0 1",
    "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK/k7 b - - 0 1",
]


def chess960_fen(number, shredder):
    """The FEN of Chess960 start array number (0..959, 518 the standard one),
    castling in Shredder's letters (HAha) or X-FEN's (KQkq)."""
    rank = [None] * 8

    def place(n, piece):
        empty = [f for f in range(8) if rank[f] is None]
        rank[empty[n]] = piece

    rank[(number % 4) * 2 + 1] = "B"
    number //= 4
    rank[(number % 4) * 2] = "B"
    number //= 4
    place(number % 6, "Q")
    number //= 6
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][number]
    place(knights[1], "N")
    place(knights[0], "N")
    for piece in "RKR":
        place(0, piece)
    white = "".join(rank)
    rights = "KQkq"
    if shredder:
        rights = "ABCDEFGH"[white.rindex("R")] + "ABCDEFGH"[white.index("R")]
        rights += rights.lower()
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (white.lower(), white, rights)


# Castling words of Chess960 (O-O, a king taking its rook, a king's long step).
CASTLING_WORDS = ["O-O", "O-O-O", "0-0", "0-0-0", "o-o", "e1h1", "e1a1", "e8h8", "e8a8", "b1a1", "g1h1", "f1h1",
                  "c1a1", "d1h1", "b8h8", "g8h8", "b1g1", "f1c1", "O-O-O-O", "O-"]

LONG_GAME_FENS = ["4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/p1p1p1p1/P1P1P1P1/8/8/4K3 w - - 0 1",
                  "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "2b1k3/8/8/8/8/8/8/2B1K3 b - - 0 1"]
NO_MOVES = ["rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",
            "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "k7/8/1Q6/8/8/8/8/7K b - - 0 1"]
PLAUSIBLE = ["e2e4", "e7e5", "g1f3", "b8c6", "d2d4", "d7d5", "c2c4", "g8f6", "f1c4", "f8c5", "e1g1", "e8g8",
             "e1c1", "e8c8", "e7e8q", "a7a8n", "b2b1r", "h2h1b", "e5d6", "d4e3", "a1a8", "h8h1", "d1h5",
             "E2E4", "e2e4q", "e7e8", "e7e8k", "e7e8p", "e7e8x", "a1a1", "h9h9", "i1i2", "e2", "e2e", "0000",
             "e2-e4", "Nf3", "O-O", "e2e4e2e4e2e4", "@@@@", "a0a1", "e2e4\x00", "usermove e2e4"]
HUGE = ["0", "1", "-1", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
        "99999999999999999999999", "-99999999999999999999999", "1e9", "0x7fffffff", "+5", "--5", "5:00",
        "0:01", "9" * 300, "-" + "9" * 300, "nan", "", "1.5", "000000000000000000000000000001"]


PERFT_BAD = ["0", "-1", "11", "12", "99999", "2147483647", "2147483648", "-2147483648", "4294967297", "x", "",
             "99999999999999999999", "-99999999999999999999", "1e9", "3.9", "0x3", "  2", "2 3", "1" + "0" * 300]


# How long a "go" may take before its bestmove, beyond what its limits allow:
# the sanitizer build is slow and the machine shared.
LIMIT_SLACK = 10.0
# What a shallow search (depth 3, mate in 2, 20000 nodes) may take.
SHALLOW_SEARCH = 2.0
# What a go may take whose limit fields give no bound that can be used (only
# an increment or moves to go, values that are no numbers): it still has to
# move by itself.
UNUSABLE_LIMITS = 2.0
# Clocks and move times above this allow a long search: not checked.
LONG_TIME_MS = 5000


def go_bound(pairs):
    """Seconds within which a "go" of these (field, value) pairs must answer
    with bestmove, slack included; None when its limits allow a long search.
    The search ends at the first limit it reaches; a clock or move time at or
    below zero means the time is up, a depth, mate or node count below one
    asks for the least search. Which clock is the mover's is not known here:
    the larger one counts."""
    bounds, clocks, incs, long_search = [], [], [0], False
    for field, value in pairs:
        n = int(value) if re.fullmatch(r"[+-]?[0-9]+", value) else None
        if n is None or field == "movestogo":
            continue
        if field in ("wtime", "btime"):
            clocks.append(max(n, 0))
        elif field in ("winc", "binc"):
            incs.append(max(n, 0))
        elif field == "movetime":
            if n <= LONG_TIME_MS:
                bounds.append(max(n, 0) / 1000.0)
            else:
                long_search = True
        elif n <= {"depth": 3, "mate": 2, "nodes": 20000}[field]:
            bounds.append(SHALLOW_SEARCH)
        else:
            long_search = True
    if clocks:
        ms = max(clocks) + max(incs)
        if ms <= LONG_TIME_MS:
            bounds.append(ms / 1000.0)
        else:
            long_search = True
    if bounds:
        return min(bounds) + LIMIT_SLACK
    return None if long_search else UNUSABLE_LIMITS + LIMIT_SLACK


def overlong(rng, n):
    alphabet = "abcdefgh12345678qrbnkQRBNK/ -:\t"
    return "".join(rng.choices(alphabet, k=n))


def junk_bytes(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def blank_line(rng):
    """A line of white space only (or nothing)."""
    return rng.choice([b"", b" ", b"\t", b"\r", b"   \t  ", b"\x0b\x0c"])


def overlong_line(rng, lengths, heads):
    """A line of one of lengths characters that starts with one of heads."""
    n = rng.choice(lengths)
    head = rng.choice(heads)
    return head + overlong(rng, n - len(head)).encode()


def junk_line(rng):
    """Random bytes, half of the time without a line end among them."""
    data = junk_bytes(rng, rng.randint(1, 300))
    if rng.random() < 0.5:
        data = data.replace(b"\n", b"")
    return data


class Generator:
    """Produces a stream of actions ("line", text bytes), ("sleep", s),
    ("sync", kind), ("close-out",), ("eof",) and keeps a rough model of the
    engine: the position it has, whether it may be searching, analysing."""

    def __init__(self, rng):
        self.rng = rng
        self.pos = Position()  # None when we have lost track
        self.analyzing = False
        self.engine_plays = True  # after start-up the engine plays Black
        self.clock_short = False
        self.hard = False
        # A Chess960 game (xboard's variant, UCI's option) as sent: the
        # engine writes castling otherwise, which the model does not follow.
        self.chess960 = False

    # -- pieces of commands --------------------------------------------------
    def number(self):
        r = self.rng
        return r.choice(HUGE) if r.random() < 0.5 else str(r.randrange(-100, 400))

    def move_text(self):
        r = self.rng
        x = r.random()
        if self.pos is not None and x < 0.75:
            legal = self.pos.legal()
            if legal:
                m = r.choice(legal)
                t = Position.text(m)
                return t.upper() if r.random() < 0.03 else t
        if x < 0.82 or (x < 0.9 and not self.chess960):
            return r.choice(PLAUSIBLE)
        if x < 0.9:
            return r.choice(CASTLING_WORDS)
        sq = lambda: r.choice("abcdefghi") + r.choice("0123456789")
        return sq() + sq() + (r.choice("qrbnkpQ") if r.random() < 0.2 else "")

    def bad_fen(self):
        r = self.rng
        x = r.random()
        if x < 0.4:
            return r.choice(BAD_FENS)
        base = list(r.choice(GOOD_FENS + BAD_FENS) or START_FEN)
        for _ in range(r.randint(1, 6)):
            op = r.randrange(4)
            i = r.randrange(len(base) + 1)
            if op == 0 and base:
                del base[min(i, len(base) - 1)]
            elif op == 1:
                base.insert(i, r.choice("pnbrqkPNBRQK12345678/9 0-wbKQkq"))
            elif op == 2 and base:
                base[min(i, len(base) - 1)] = r.choice("pnbrqkPNBRQK123456789/ -")
            else:
                base[i:i] = list(base[:r.randrange(1 + len(base))])
        return "".join(base)

    def command(self):
        """One random protocol line as text; updates the rough model."""
        r = self.rng
        w = r.choice([
            "protover", "xboard", "new", "setboard", "loadfen", "perft", "eval", "go", "force", "white", "black",
            "playother", "?", "hint", "st", "sd", "level", "time", "otim", "undo", "post", "nopost", "result",
            "analyze", ".", "hard", "easy", "remove", "ping", "random", "accepted", "rejected", "computer",
            "variant", "usermove", "name", "ics", "pause", "resume", "rating", "edit", "exit",
        ])
        if w == "exit" and not self.analyzing:
            w = "analyze"  # "exit" outside analysis ends the engine: only at the end
        if w == "protover":
            return "protover " + (r.choice(["2", "2", "1", "3"]) if r.random() < 0.7 else self.number())
        if w == "new":
            self.pos, self.engine_plays = Position(), True
            self.chess960 = False
            return w
        if w == "variant":
            name = r.choice(["fischerandom", "fischerandom", "normal", "suicide", "", "fischerandom x"])
            self.chess960 = name == "fischerandom"
            if self.chess960:
                self.pos = None
            return ("variant " + name).strip()
        if w in ("setboard", "loadfen"):
            if r.random() < 0.2:
                self.pos = None
                return w + " " + chess960_fen(r.randrange(960), r.random() < 0.5)
            if r.random() < 0.5:
                fen = r.choice(GOOD_FENS)
                self.pos, self.engine_plays = Position(fen), False
            else:
                fen = self.bad_fen()
                self.pos = None
            return w + " " + fen
        if w == "perft":
            # Depths up to 10 are valid and not interruptible: deep ones run for hours.
            return "perft " + (str(r.choice([1, 1, 2, 2, 3, 3, 4])) if r.random() < 0.6 else r.choice(PERFT_BAD))
        if w in ("white", "black") and self.pos is not None and not self.analyzing and r.random() < 0.7:
            # The side to move changes, the board does not: the side given
            # the move may capture a king in check. Keep track, and the move.
            self.pos.white = w == "white"
            self.engine_plays = False
            return w + "\nforce"
        if w in ("go", "white", "black", "playother"):
            self.engine_plays = True
            if w == "go" and r.random() < 0.6:
                w = "go\n?"
            if w in ("white", "black"):
                self.pos = None
            return w
        if w in ("force", "result"):
            self.engine_plays = self.engine_plays if self.analyzing else False
            return w + (" 1-0 {junk}" if w == "result" and r.random() < 0.5 else "")
        if w == "level":
            if r.random() < 0.6:
                return r.choice(["level 0 0:01 0", "level 40 0:01 0", "level 0 1 0", "level 1 0 0"])
            self.clock_short = False
            return "level " + " ".join(self.number() for _ in range(r.randint(0, 5)))
        if w in ("time", "otim"):
            if r.random() < 0.7:
                self.clock_short = True
                return w + " " + r.choice(["50", "20", "1", "0", "-5", "100"])
            if w == "time":
                self.clock_short = False
            return w + " " + self.number()
        if w == "undo":
            if self.pos is not None and not self.engine_plays:
                self.pos = None  # the model keeps no history
            return w
        if w == "analyze":
            self.analyzing = True
            # Without legal moves the analysis waits for each line; with
            # them it searches and reads a line now and then.
            if r.random() < 0.5:
                self.pos, self.engine_plays = None, False
                return "setboard " + r.choice(NO_MOVES) + "\nanalyze"
            return w
        if w == "exit":
            self.analyzing = False
            return w
        if w == "hard":
            self.hard = True
        if w in ("st", "sd"):
            return w + " " + self.number()
        if w in ("ping", "name", "usermove", "rating"):
            return w + " " + r.choice(["1", "Bob", "e2e4", "2000 1800", "normal", self.number()])
        return w

    # -- the stream ----------------------------------------------------------
    def actions(self, length):
        r = self.rng
        # Start-up: usually an xboard hand-shake and a short clock.
        if r.random() < 0.8:
            yield ("line", b"xboard")
            yield ("line", b"protover 2")
        if r.random() < 0.7:
            yield ("line", r.choice([b"time 50", b"time 20", b"level 0 0:01 0"]))
            self.clock_short = True
        sent = 0
        # Now and then the GUI stops reading at a random point of the stream,
        # whatever the engine is doing.
        close_at = r.randrange(length) if r.random() < 0.05 else -1
        while sent < length:
            if close_at >= 0 and sent >= close_at:
                close_at = -1
                yield ("close-out",)
            # An analysis or a search on a long clock reads one line per
            # few thousand nodes: keep those stretches short.
            if self.analyzing and r.random() < 0.3:
                self.analyzing = False
                yield ("line", b"exit")
                sent += 1
                continue
            if not self.clock_short and r.random() < 0.4:
                self.clock_short = True
                yield ("line", r.choice([b"time 50", b"time 10", b"level 0 0:01 0\ntime 30"]))
                sent += 1
                continue
            x = r.random()
            if x < 0.0012 and not self.analyzing:
                # A long game in force mode, up to the end of the game record.
                fen = r.choice(LONG_GAME_FENS)
                yield ("line", b"force")
                yield ("line", ("setboard " + fen).encode())
                self.pos, self.engine_plays = Position(fen), False
                for _ in range(r.randint(380, 480)):
                    legal = self.pos.legal()
                    if not legal:
                        break
                    m = r.choice(legal)
                    self.pos.play(m)
                    yield ("line", Position.text(m).encode())
                sent += 400
                continue
            if x < 0.08 and self.pos is not None and self.clock_short and not self.analyzing:
                # A real game: the engine thinks (and maybe ponders), we reply.
                yield ("sync", "game")
                sent += 8
                continue
            if x < 0.35:
                text = self.move_text()
                if self.engine_plays and r.random() < 0.7:
                    text += "\n?"  # the engine answers at once
                if self.pos is not None:
                    m = self.pos.parse(text)
                    if m is not None and not self.engine_plays:
                        self.pos.play(m)
                    elif m is not None:
                        self.pos = None  # the engine answers and we do not wait
                yield ("line", text.encode("latin-1"))
            elif x < 0.85:
                yield ("line", self.command().encode("latin-1"))
            elif x < 0.89:
                yield ("line", blank_line(r))
            elif x < 0.91:
                yield ("line", overlong_line(r, [255, 256, 257, 511, 1000, 4095, 4096, 9999, 10000],
                                             [b"", b"setboard ", b"time ", b"level 1 ", b"e2e4 ", b"protover ", b"   "]))
            elif x < 0.94:
                yield ("line", junk_line(r))
            elif x < 0.96:
                yield ("line", ("time " + self.number()).encode())
            elif x < 0.975:
                yield ("sleep", r.choice([0.001, 0.01, 0.03, 0.08]))
            elif x < 0.985:
                # Commands glued to one write, and a line with bare CRs.
                yield ("line", b"\r\n".join([b"?", b"post", self.move_text().encode("latin-1")]))
            else:
                yield ("line", b"?")
            sent += 1
        # The end: quit, exit, end of input (maybe mid-line), or a GUI that
        # stops reading our output first.
        y = r.random()
        if y < 0.1:
            yield ("close-out",)
            yield ("line", b"time 50")
            yield ("line", b"go")
            yield ("sleep", 0.05)
        if y < 0.3:
            yield ("line", b"quit")
        elif y < 0.4:
            yield ("line", b"exit")
            if self.analyzing:
                yield ("line", b"quit")
        elif y < 0.6:
            yield ("raw", r.choice([b"setboard rnbqkb", b"e2e", b"quit", b"time 5", b"\xff\xfe"]))
        yield ("eof",)


class UciGenerator(Generator):
    """The same for the UCI conversation: "uci" first, then positions, go
    with every field, stop/ponderhit/isready at any moment, options, junk."""

    GO_FIELDS = ["wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "nodes", "mate"]
    uci = False  # whether the stream speaks UCI (set as it starts)

    def position(self):
        r = self.rng
        x = r.random()
        if x < 0.1:
            self.pos = None
            return "position " + r.choice(["", "startpos moves", "fen", "fen " + self.bad_fen(), "somewhere",
                                           "startpos e2e4", "fen moves e2e4"])
        if x < 0.2:
            # A Chess960 start, maybe with castling words among its moves.
            self.pos = None
            words = ["position fen " + chess960_fen(r.randrange(960), r.random() < 0.5)]
            if r.random() < 0.5:
                words += ["moves"] + [r.choice(CASTLING_WORDS + PLAUSIBLE) for _ in range(r.randint(1, 4))]
            return " ".join(words)
        if x < 0.5:
            words, self.pos = ["position startpos"], Position()
        else:
            fen = r.choice(GOOD_FENS)
            words, self.pos = ["position fen " + fen], Position(fen)
        n = r.choice([0, 0, 1, 2, 5, 20, 60, 200, 500])
        if n:
            words.append("moves")
        for _ in range(n):
            legal = self.pos.legal()
            if not legal:
                break
            m = r.choice(legal)
            self.pos.play(m)
            words.append(Position.text(m))
        if r.random() < 0.1:
            words.append(self.move_text())  # maybe illegal: the model no longer knows
            self.pos = None
        if self.chess960:
            self.pos = None  # its bestmove names castling as the king taking its rook
        return " ".join(words)

    # Values of the go fields: the usual ones, and odd ones a GUI may still
    # send (the time already up, nothing to search, no number at all).
    USUAL_VALUES = {"depth": ["1", "2", "3", "5", "20", "300"], "nodes": ["1", "300", "2000", "20000"],
                    "mate": ["1", "2", "3"], "movetime": ["1", "20", "300", "2000"],
                    "wtime": ["30", "100", "500", "1000"], "btime": ["30", "100", "500", "1000"],
                    "winc": ["0", "10", "100"], "binc": ["0", "10", "100"], "movestogo": ["1", "5", "40"]}
    ODD_TIMES = ["0", "-1", "-5", "-100", "-2147483648", "abc", "1.5", "-", ""]
    ODD_COUNTS = ["0", "-1", "-3", "-2147483648", "x", "1e3", "three", ""]

    def value(self, field):
        r = self.rng
        if r.random() < 0.6:
            return r.choice(self.USUAL_VALUES[field])
        return r.choice(self.ODD_TIMES if field in ("wtime", "btime", "winc", "binc", "movetime") else
                        self.ODD_COUNTS)

    def go(self):
        """A "go" line; whether it may search without end (it then needs
        stop); and, for a go made of field-value pairs, the seconds within
        which its bestmove must come (None when its limits allow long)."""
        r = self.rng
        pairs = []
        x = r.random()
        if x < 0.3:
            fields = r.sample(["depth", "nodes", "movetime"], 2 if r.random() < 0.2 else 1)
            pairs += [(f, None) for f in fields]
        elif x < 0.55:
            y = r.random()
            if y < 0.5:
                t = self.value("wtime")
                pairs += [("wtime", t), ("btime", t)]
            elif y < 0.8:
                pairs += [("wtime", None), ("btime", None)]  # one clock may be odd, the other not
            else:
                pairs.append((r.choice(["wtime", "btime"]), None))  # maybe not the mover's clock
            if r.random() < 0.5:
                pairs += [("winc", None), ("binc", None)]
            if r.random() < 0.3:
                pairs.append(("movestogo", None))
        elif x < 0.7:
            text = "go " + r.choice(["infinite", "ponder wtime 300 btime 300", "ponder", "infinite depth 2"])
            return self.searchmoves(text), True, None
        elif x < 0.8:
            pairs.append(("mate", None))
        else:
            # Anything: fields in any order, values huge or missing, junk words.
            words = ["go"]
            for _ in range(r.randint(0, 6)):
                y = r.random()
                if y < 0.6:
                    words += [r.choice(self.GO_FIELDS), self.number() if r.random() < 0.8 else ""]
                elif y < 0.8:
                    words.append(r.choice(["infinite", "ponder", "searchmoves", "movetime", "x"]))
                else:
                    words.append(self.move_text())
            return self.searchmoves(" ".join(w for w in words if w)), True, None
        pairs = [(f, self.value(f) if v is None else v) for f, v in pairs]
        text = " ".join(["go"] + [w for f, v in pairs for w in (f, v) if w])
        return self.searchmoves(text), False, go_bound(pairs)

    def searchmoves(self, text):
        r = self.rng
        if r.random() < 0.15:
            text += " " + " ".join(["searchmoves"] + [self.move_text() for _ in range(r.randint(0, 4))])
        return text

    def command(self):
        r = self.rng
        w = r.choice(["isready", "ucinewgame", "position", "position", "go", "stop", "ponderhit",
                      "setoption", "debug", "register", "uci", "bogus", "isready", "stop"])
        if w == "position":
            return self.position()
        if w == "go":
            text, open_ended, bound = self.go()
            if open_ended and r.random() < 0.8:
                text += "\n" + r.choice(["stop", "ponderhit\nstop", "isready\nstop", "ponderhit"])
            elif bound is not None and self.uci and r.random() < 0.25:
                # Sent alone, and nothing more until its bestmove: a stop
                # soon after would hide a go that never ends by itself.
                return ("sync", "uci-go", text.encode("latin-1"), bound)
            return text
        if w == "ucinewgame":
            self.pos = Position()
        if w == "setoption":
            name = r.choice(["Hash", "hash", "Ponder", "OwnBook", "Clear Hash", "Log", "Style", "", "name",
                             "UCI_Chess960", "UCI_Chess960"])
            value = r.choice(["1", "2", "16", "0", "4096", "true", "false", "maybe", "", self.number()])
            if name.lower() == "hash" and value.isdigit() and 64 < int(value) < 4096:
                value = "64"  # a bigger table is too much for the sanitizer build, over and over
            head = r.choice(["name ", "", "value "])
            if head == "name " and name == "UCI_Chess960" and value.lower() in ("true", "false"):
                self.chess960 = value.lower() == "true"
            if self.chess960:
                self.pos = None  # castling is written as the king taking its rook
            return "setoption " + head + name + (" value " + value if value else "")
        if w == "debug":
            return "debug " + r.choice(["on", "off", ""])
        return w

    def actions(self, length):
        r = self.rng
        uci = self.uci = r.random() < 0.97  # else the xboard conversation gets these lines
        if uci:
            yield ("line", b"uci")
        sent = 0
        while sent < length:
            x = r.random()
            if x < 0.004 and self.pos is not None and uci:
                yield ("sync", "uci-game")
                sent += 6
                continue
            if x < 0.8:
                c = self.command()
                yield c if isinstance(c, tuple) else ("line", c.encode("latin-1"))
            elif x < 0.84:
                yield ("line", blank_line(r))
            elif x < 0.86:
                yield ("line", overlong_line(r, [255, 256, 257, 4096, 10000, 100000, 262142, 262143, 300000],
                                             [b"", b"position startpos moves ", b"go ", b"setoption name ",
                                              b"position fen "]))
            elif x < 0.9:
                yield ("line", junk_line(r))
            elif x < 0.93:
                yield ("sleep", r.choice([0.001, 0.01, 0.03]))
            elif x < 0.96:
                yield ("line", b"\r\n".join([b"isready", b"stop", b"position startpos moves e2e4", b"go depth 1"]))
            else:
                yield ("line", b"stop")
            sent += 1
        y = r.random()
        if y < 0.3:
            yield ("line", b"quit")
        elif y < 0.5:
            yield ("raw", r.choice([b"position startpos moves e2e", b"go wtime", b"quit", b"\xff\xfe"]))
        yield ("eof",)


# ---------------------------------------------------------------------------
# Running the engine.
# ---------------------------------------------------------------------------
class Engine:
    def __init__(self, exe, args, cwd):
        env = dict(os.environ)
        env.update(SAN_ENV)
        self.p = subprocess.Popen([exe] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, bufsize=0)
        self.out = bytearray()
        self.dropped = 0  # bytes dropped from the head of out: offsets count them
        self.err = bytearray()
        self.out_closed = False
        self.close_out_request = False
        self.lock = threading.Lock()
        self.t_out = threading.Thread(target=self._read_out, daemon=True)
        self.t_err = threading.Thread(target=self._read_err, daemon=True)
        self.t_out.start()
        self.t_err.start()
        os.set_blocking(self.p.stdin.fileno(), False)
        self.in_open = True

    def _read_out(self):
        fd = self.p.stdout.fileno()
        while True:
            if self.close_out_request:
                self.p.stdout.close()
                self.out_closed = True
                return
            ready, _, _ = select.select([fd], [], [], 0.02)
            if not ready:
                continue
            data = os.read(fd, 65536)
            if not data:
                return
            with self.lock:
                self.out += data
                if len(self.out) > 8 << 20:
                    del self.out[:4 << 20]
                    self.dropped += 4 << 20

    def _read_err(self):
        fd = self.p.stderr.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                return
            with self.lock:
                self.err += data

    def write(self, data, stall=60.0):
        """Writes all of data; False when the engine is gone. Raises
        TimeoutError when the engine reads nothing for stall seconds."""
        if not self.in_open:
            return False
        fd = self.p.stdin.fileno()
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [fd], [], stall)
            if not ready:
                raise TimeoutError("engine stopped reading its input")
            try:
                n = os.write(fd, view)
            except BlockingIOError:
                continue
            except (BrokenPipeError, OSError):
                self.in_open = False
                return False
            view = view[n:]
        return True

    def close_in(self):
        if self.in_open:
            try:
                self.p.stdin.close()
            except OSError:
                pass
        self.in_open = False

    def output_len(self):
        """The offset of the next output byte (counting dropped ones)."""
        with self.lock:
            return self.dropped + len(self.out)

    def since(self, start):
        """The output from offset start on (what is still kept of it)."""
        with self.lock:
            return bytes(self.out[max(0, start - self.dropped):])

    def gone(self):
        return self.p.poll() is not None and not self.t_out.is_alive()

    def last_answer(self, start, needle, quiet, timeout):
        """The output after start once it holds needle and has not grown for
        quiet seconds; None after timeout."""
        end = time.monotonic() + timeout
        seen, since = -1, time.monotonic()
        while time.monotonic() < end:
            text = self.since(start)
            if len(text) != seen:
                seen, since = len(text), time.monotonic()
            elif needle in text and time.monotonic() - since >= quiet:
                return text
            if self.gone():
                return text if needle in text else None
            time.sleep(0.01)
        return None

    def wait_for(self, start, needles, timeout):
        """Waits until one of needles appears in the output after start."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            text = self.since(start - 64)
            for n in needles:
                i = text.find(n)
                if i >= 0:
                    return text
            if self.gone():
                return None
            time.sleep(0.003)
        return None


class Stream:
    def __init__(self, cfg, index):
        self.cfg = cfg
        self.index = index
        self.rng = random.Random("%s:%d" % (cfg.seed, index))
        self.record = []  # what was done, for the saved reproducer
        self.commands = 0
        self.waited = 0  # gos with limits whose bestmove was waited for

    def send(self, eng, data, record=True):
        if record:
            self.record.append(("line", data))
        self.commands += data.count(b"\n") + 1
        return eng.write(data + b"\n")

    def stop_all(self, eng, record=True):
        """Whatever ran or waits in the engine's queue ends: "stop" until the
        output rests on something other than a search line. True then, False
        when the engine is gone, or a verdict text."""
        for _ in range(50):
            start = eng.output_len()
            if not self.send(eng, b"stop", record):
                return False
            text = eng.last_answer(start, b"", quiet=0.2, timeout=60.0)
            with eng.lock:
                tail = bytes(eng.out[-300:]).rstrip(b"\n").split(b"\n")[-1]
            if text is not None and not tail.startswith(b"info depth"):
                return True
        return "hang: a search goes on after 50 stops"

    def uci_go(self, eng, text, bound):
        """UCI: a "go" with limits, sent to an engine at rest, and nothing
        more until its bestmove, which must come within bound seconds.
        Recorded whole, so that a replay waits as well. True, False when the
        engine is gone, or a verdict text."""
        settled = self.stop_all(eng, record=False)
        if settled is not True:
            return settled
        self.record.append(("go-wait", bound, text))
        self.waited += 1
        start = eng.output_len()
        if not self.send(eng, text, record=False):
            return False
        end = time.monotonic() + bound
        while True:
            out = eng.since(start)
            if out.startswith(b"bestmove ") or b"\nbestmove " in out:
                return True
            if eng.gone():
                return False
            if time.monotonic() > end:
                return "hang: no bestmove within %g s of %r" % (bound, text.decode("latin-1"))
            time.sleep(0.01)

    def uci_game(self, eng, gen):
        """UCI: a few moves in step with the engine; each bestmove must be
        legal in the model's position ("(none)" only without legal moves).
        Returns False when the engine is gone, or a verdict text."""
        r = self.rng
        # Whatever ran or waits in the engine's queue ends first.
        settled = self.stop_all(eng)
        if settled is not True:
            return settled
        moves = []
        start_fen = gen.pos.fen()
        pos = Position(start_fen)
        for _ in range(r.randint(1, 6)):
            line = "position fen %s%s" % (start_fen, (" moves " + " ".join(moves)) if moves else "")
            start = eng.output_len()
            if not self.send(eng, line.encode()):
                return False
            go = r.choice([b"go movetime 20", b"go depth 2", b"go nodes 3000", b"go wtime 300 btime 300 winc 10 binc 10"])
            if not self.send(eng, go):
                return False
            # Commands the engine still had queued run first: the last
            # bestmove, once the engine has fallen silent, answers this "go".
            text = eng.last_answer(start, b"bestmove ", quiet=0.3, timeout=60.0)
            if text is None:
                return "hang: no bestmove within 60 s of %r" % go
            if b"info string illegal position" in text:
                gen.pos = None  # a position the engine does not play: the model is off
                return True
            i = text.rfind(b"bestmove ")
            word = text[i + 9:].split(b"\n")[0].split(b" ")[0].decode("latin-1").strip()
            legal = pos.legal()
            if word == "(none)":
                if legal:
                    return "bestmove (none) with legal moves in %s" % pos.fen()
                break
            m = pos.parse(word)
            if m is None or Position.text(m) != word.lower():
                return "illegal bestmove %s in %s" % (word, pos.fen())
            pos.play(m)
            moves.append(Position.text(m))
            if not pos.legal():
                break
        gen.pos = pos
        return True

    def game(self, eng, gen):
        """Plays a few moves in step with the engine, keeping the model exact."""
        r = self.rng
        if gen.hard or r.random() < 0.4:
            gen.hard = True
            if not self.send(eng, b"hard"):
                return False
        if not self.send(eng, b"post" if r.random() < 0.8 else b"nopost"):
            return False
        if not self.send(eng, b"time " + r.choice([b"50", b"30", b"10"])):
            return False
        if gen.pos is None or not gen.pos.legal():
            return True
        start = eng.output_len()
        if not self.send(eng, b"go"):
            return False
        for _ in range(r.randint(1, 8)):
            # While it thinks: now and then a "?", a junk move or a setting.
            if r.random() < 0.3:
                self.record.append(("sleep", 0.005))
                time.sleep(0.005)
                extra = r.choice([b"?", b"hint", b"post", b"nopost", b"e2e4", b"time 10", b".", b"otim 5",
                                  b"level 0 0:01 0", b"easy", b"hard", b"undo", b"eval", b"perft 1"])
                if not self.send(eng, extra):
                    return False
                if extra == b"undo":
                    gen.pos = None
                    break
            text = eng.wait_for(start, [b"\nmove ", b"I lost", b"Stalemate", b"Game record full"], 8.0)
            if text is None:
                self.record.append(("note", "no move within 8 s; sending ?"))
                self.send(eng, b"?")
                gen.pos = None
                break
            i = text.rfind(b"\nmove ")
            if i < 0:
                break
            word = text[i + 6:].split(b"\n")[0].decode("latin-1")
            m = gen.pos.parse(word)
            if m is None:
                gen.pos = None
                break
            gen.pos.play(m)
            legal = gen.pos.legal()
            if not legal:
                break
            # Reply: sometimes the predicted move (a ponder hit), else random.
            reply = None
            pv = [l for l in text[:i].split(b"\n") if l.strip()]
            if pv and r.random() < 0.5:
                words = pv[-1].split()
                if len(words) >= 6:
                    reply = gen.pos.parse(words[5].decode("latin-1"))
            reply = reply or r.choice(legal)
            # Give the ponder search a moment now and then.
            if gen.hard and r.random() < 0.5:
                self.record.append(("sleep", 0.02))
                time.sleep(0.02)
            gen.pos.play(reply)
            start = eng.output_len()
            if not self.send(eng, Position.text(reply).encode()):
                return False
            if not gen.pos.legal():
                break
        # Whatever the engine did last, take it back to a known position.
        self.send(eng, b"force")
        if gen.pos is not None and gen.pos.king(True) is not None:
            self.send(eng, b"setboard " + gen.pos.fen().encode())
        gen.engine_plays = False
        return True

    def run(self):
        cfg, r = self.cfg, self.rng
        length = int(r.choice([50, 200, 500, 1000, 2000, 4000]) * r.uniform(0.5, 1.5))
        length = max(1, min(length, cfg.max_stream))
        args = ["hash=1"] + threads_arguments(self.cfg)
        cwd = cfg.build
        tmp = None
        if r.random() < 0.15:
            args.append("logfile=1")
            tmp = tempfile.mkdtemp(prefix="tarquen-fuzz-")
            cwd = tmp
            if r.random() < 0.7:
                for f in BOOK_FILES:
                    if os.path.exists(os.path.join(cfg.build, f)):
                        os.symlink(os.path.join(cfg.build, f), os.path.join(tmp, f))
        if r.random() < 0.05:
            args.append("kibitz=1")
        self.args = args
        try:
            return self._drive((UciGenerator if self.cfg.uci else Generator)(r), length, args, cwd)
        finally:
            if tmp:
                shutil.rmtree(tmp, ignore_errors=True)

    def _drive(self, gen, length, args, cwd, replay=None):
        eng = Engine(self.cfg.exe, args, cwd)
        closed_out = False
        verdict = None
        actions = replay if replay is not None else gen.actions(length)
        try:
            for a in actions:
                kind = a[0]
                if kind == "line":
                    if not self.send(eng, a[1]):
                        break
                elif kind == "raw":
                    self.record.append(("raw", a[1]))
                    self.commands += 1
                    if not eng.write(a[1]):
                        break
                elif kind == "sleep":
                    self.record.append(a)
                    time.sleep(a[1])
                elif kind == "sync" and a[1] in ("uci-game", "uci-go"):
                    if a[1] == "uci-go":
                        result = self.uci_go(eng, a[2], a[3])
                    else:
                        result = self.uci_game(eng, gen) if gen is not None else True
                    if result is False:
                        break
                    if result is not True:
                        verdict = result
                        break
                elif kind == "sync":
                    if not self.game(eng, gen):
                        break
                elif kind == "close-out":
                    self.record.append(a)
                    eng.close_out_request = True
                    closed_out = True
                    eng.t_out.join(2)
                elif kind == "eof":
                    break
        except TimeoutError as e:
            verdict = "hang: %s" % e
        # The engine should read its whole input unless told to end.
        self.early = not eng.in_open and not closed_out
        self.record.append(("eof",))
        eng.close_in()
        try:
            rc = eng.p.wait(timeout=self.cfg.exit_timeout)
        except subprocess.TimeoutExpired:
            eng.p.kill()
            rc = eng.p.wait()
            verdict = verdict or "hang: no exit within %.0f s of the end of input" % self.cfg.exit_timeout
        eng.t_out.join(5)
        eng.t_err.join(5)
        err = bytes(eng.err).decode("latin-1")
        if verdict is None:
            if any(m in err for m in SAN_MARKERS):
                verdict = "sanitizer report"
            elif rc != 0 and not (closed_out and rc == -signal.SIGPIPE):
                verdict = "exit status %d" % rc
            elif not closed_out and not eng.out:
                verdict = "no output at all"
        self.rc = rc
        self.stderr = err
        self.output = bytes(eng.out)
        self.stdout_tail = self.output[-6000:].decode("latin-1")
        return verdict


# ---------------------------------------------------------------------------
# Saved streams.
# ---------------------------------------------------------------------------
def save_stream(path, stream, verdict):
    with open(path, "w", encoding="ascii", errors="backslashreplace") as f:
        f.write("# verdict: %s\n# args: %s\n# seed: %s index %d\n" % (verdict, " ".join(stream.args),
                                                                    stream.cfg.seed, stream.index))
        for a in stream.record:
            if a[0] in ("line", "raw"):
                f.write("%s %r\n" % (a[0], a[1]))
            elif a[0] == "sleep":
                f.write("sleep %g\n" % a[1])
            elif a[0] == "note":
                f.write("# %s\n" % a[1])
            elif a[0] == "go-wait":
                f.write("go-wait %g %r\n" % (a[1], a[2]))
            else:
                f.write("%s\n" % a[0])
    with open(path + ".log", "w", encoding="utf-8", errors="replace") as f:
        f.write("exit status %s\n--- stderr ---\n%s\n--- stdout (tail) ---\n%s\n" % (
            stream.rc, stream.stderr, stream.stdout_tail))


def threads_arguments(cfg):
    """The command line's threads=N of --threads (none without it)."""
    return ["threads=%d" % cfg.threads] if cfg.threads else []


def load_stream(path):
    import ast
    actions, args = [], ["hash=1"]
    for line in open(path, encoding="ascii"):
        line = line.rstrip("\n")
        if line.startswith("# args: "):
            args = line[8:].split()
        elif line.startswith("#") or not line:
            continue
        elif line.startswith(("line ", "raw ")):
            kind, text = line.split(" ", 1)
            actions.append((kind, ast.literal_eval(text)))
        elif line.startswith("sleep "):
            actions.append(("sleep", float(line[6:])))
        elif line.startswith("go-wait "):
            _, bound, text = line.split(" ", 2)
            actions.append(("sync", "uci-go", ast.literal_eval(text), float(bound)))
        else:
            actions.append((line,))
    return actions, args


def replay(cfg, actions, args):
    s = Stream(cfg, 0)
    s.args = args
    cwd = cfg.build
    tmp = None
    if "logfile=1" in args:
        tmp = tempfile.mkdtemp(prefix="tarquen-fuzz-")
        cwd = tmp
    try:
        verdict = s._drive(None, 0, args, cwd, replay=actions)
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)
    return verdict, s


def reduce(cfg, path):
    """Line-based delta debugging: the smallest stream that still fails the
    same way (same first word of the verdict)."""
    actions, args = load_stream(path)
    verdict, _ = replay(cfg, actions, args)
    if verdict is None:
        print("does not fail on replay")
        return 1
    want = verdict.split(":")[0].split()[0]
    print("reducing %d actions, verdict: %s" % (len(actions), verdict))

    def fails(acts):
        v, s = replay(cfg, acts, args)
        return v is not None and v.split(":")[0].split()[0] == want, s

    n = 2
    last = None
    while len(actions) >= 2:
        chunk = max(1, len(actions) // n)
        progress = False
        for i in range(0, len(actions), chunk):
            trial = actions[:i] + actions[i + chunk:]
            ok, s = fails(trial)
            if ok:
                actions, last, progress = trial, s, True
                n = max(n - 1, 2)
                break
        if not progress:
            if chunk == 1:
                break
            n = min(len(actions), n * 2)
        print("  %d actions" % len(actions), flush=True)
    out = path + ".min"
    if last is None:
        _, last = fails(actions)
    save_stream(out, last, verdict)
    print("minimal stream (%d actions) in %s" % (len(actions), out))
    for a in actions:
        print("  ", a)
    return 0


# ---------------------------------------------------------------------------
# The campaign.
# ---------------------------------------------------------------------------
def campaign(cfg):
    os.makedirs(cfg.out, exist_ok=True)
    lock = threading.Lock()
    state = {"commands": 0, "streams": 0, "waited": 0, "next": cfg.first, "findings": [],
             "start": time.monotonic()}
    last_stream = cfg.first + cfg.streams if cfg.streams else None

    def worker():
        while True:
            with lock:
                if state["commands"] >= cfg.commands and not cfg.streams:
                    return
                if last_stream is not None and state["next"] >= last_stream:
                    return
                index = state["next"]
                state["next"] += 1
            s = Stream(cfg, index)
            verdict = s.run()
            with lock:
                state["commands"] += s.commands
                state["waited"] += s.waited
                state["streams"] += 1
                state["early"] = state.get("early", 0) + (1 if getattr(s, "early", False) else 0)
                if verdict:
                    path = os.path.join(cfg.out, "fuzz-%s-%d.stream" % (cfg.seed, index))
                    save_stream(path, s, verdict)
                    state["findings"].append((index, verdict, path))
                    print("FINDING stream %d: %s -> %s" % (index, verdict, path), flush=True)
                if state["streams"] % 20 == 0:
                    el = time.monotonic() - state["start"]
                    print("%6.0f s  %d streams  %d commands  %.0f commands/s  %d findings" % (
                        el, state["streams"], state["commands"], state["commands"] / max(el, 1e-9),
                        len(state["findings"])), flush=True)

    threads = [threading.Thread(target=worker) for _ in range(cfg.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    el = time.monotonic() - state["start"]
    print("done: seed %s, streams %d..%d (%d engine processes), %d commands in %.0f s, %d findings" % (
        cfg.seed, cfg.first, state["next"] - 1, state["streams"], state["commands"], el, len(state["findings"])))
    print("streams whose engine ended before its input did: %d" % state.get("early", 0))
    if cfg.uci:
        print("gos with limits sent alone and waited for: %d" % state["waited"])
    for index, verdict, path in state["findings"]:
        print("  stream %d: %s (%s)" % (index, verdict, path))
    return 1 if state["findings"] else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=DEFAULT_BUILD, help="build folder with the engine and its books")
    ap.add_argument("--exe", help="engine binary (default: BUILD/tarquen)")
    ap.add_argument("--seed", default="tarquen-fuzz-1", help="printable seed of the campaign")
    ap.add_argument("--commands", type=int, default=20000, help="stop after about this many commands")
    ap.add_argument("--streams", type=int, default=0, help="run exactly this many streams instead")
    ap.add_argument("--first", type=int, default=0, help="index of the first stream")
    ap.add_argument("--jobs", type=int, default=1, help="engines run at once (1 or 2)")
    ap.add_argument("--max-stream", type=int, default=6000, help="longest stream, in commands")
    ap.add_argument("--exit-timeout", type=float, default=60.0, help="seconds the engine gets to end")
    ap.add_argument("--out", default="fuzz-findings", help="folder for failing streams")
    ap.add_argument("--replay", help="replay a saved stream")
    ap.add_argument("--reduce", help="reduce a saved failing stream")
    ap.add_argument("--uci", action="store_true", help="UCI command streams")
    ap.add_argument("--threads", type=int, default=0, metavar="N",
                    help="start the engine with threads=N (a replayed stream: instead of its own)")
    cfg = ap.parse_args()
    if cfg.threads < 0:
        ap.error("--threads is a number of threads")
    cfg.build = os.path.abspath(cfg.build)
    cfg.exe = os.path.abspath(cfg.exe or os.path.join(cfg.build, "tarquen"))
    if not os.path.exists(cfg.exe):
        sys.exit("no engine at %s (build it: cmake --preset sanitize && cmake --build --preset sanitize)" % cfg.exe)
    if cfg.replay:
        actions, args = load_stream(cfg.replay)
        if cfg.threads:
            args = [a for a in args if not a.startswith("threads=")] + threads_arguments(cfg)
        verdict, s = replay(cfg, actions, args)
        print("verdict: %s (exit status %s)" % (verdict or "ok", s.rc))
        if s.stderr:
            print(s.stderr[-4000:])
        return 1 if verdict else 0
    if cfg.reduce:
        return reduce(cfg, cfg.reduce)
    print("seed %s, target %d commands, %d job(s), engine %s%s" % (
        cfg.seed, cfg.commands, cfg.jobs, cfg.exe, " threads=%d" % cfg.threads if cfg.threads else ""), flush=True)
    return campaign(cfg)


if __name__ == "__main__":
    sys.exit(main())
