#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""referee.py - plays two engines against each other through pipes, as a
chess interface does, and checks everything they say. Each engine speaks
xboard, or UCI when its --uciN switch is given.

Each game starts both engines afresh (the engines announce reuse=0), sends
"xboard", "protover 2", "new", "easy" and the level, then "time"/"otim" before
every move and "go" or the opponent's move. Every move is checked against the
rules of chess kept here; the game ends by checkmate, stalemate, the
fifty-move rule, threefold repetition, insufficient material, a move limit
(the only adjudication; --max-plies 0 turns it off), an illegal move, a time
forfeit, a crash or a hang. Result claims of the engines are compared with the
referee's own verdict.

With --fen the games start from the given positions ("force", "setboard", and
"go" for each engine on its first turn), with --opening after the given moves
from the initial position ("force", the moves, and "go" likewise: for
engines without setboard), each start played twice with the colours
swapped; otherwise from the initial position.

A UCI engine is greeted with "uci" (answered by "uciok"), then its options
of --option1/--option2 NAME=VALUE as "setoption" lines, and "isready"; it gets
"ucinewgame" per game, and before each of its moves "position startpos moves
..." and "go wtime .. btime .. winc .. binc .." in milliseconds; its
"bestmove" is its move.

Usage:
  referee.py --engine1 CMD --engine2 CMD [--games 20] [--base 10] [--inc 0.1]
             [--uci1] [--uci2] [--option1 NAME=VALUE ...] [--option2 NAME=VALUE ...]
             [--dir DIR] [--max-plies 400] [--fen FEN ... | --opening MOVES ...] [--chess960] [--pgn FILE]
             [--verbose]

With --chess960 the --fen positions are Chess960 ones (castling fields in
X-FEN's or Shredder's letters): castling is checked by the Chess960 rules,
xboard engines get "variant fischerandom" after "new" and castling as O-O or
O-O-O, UCI engines castling as the king taking its rook (give them
UCI_Chess960=true with --option1/--option2).
"""

import argparse
import os
import re
import select
import shlex
import subprocess
import sys
import time

# ---------------------------------------------------------------------------
# Rules of chess. Squares are 0..63, a1 = 0, h8 = 63; pieces are letters,
# upper case White, lower case Black, "." empty.
# ---------------------------------------------------------------------------

KNIGHT_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING_STEPS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
ROOK_DIRS = [(1, 0), (0, 1), (-1, 0), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# Chess960 (--chess960): castling with the king and a rook on any files of the
# first rank, the rights kept as the rooks' files (Shredder's letters, "HAha").
CHESS960 = False


def square(name):
    return (ord(name[1]) - ord("1")) * 8 + (ord(name[0]) - ord("a"))


def square_name(sq):
    return "abcdefgh"[sq % 8] + "12345678"[sq // 8]


def on_board(rank, file):
    return 0 <= rank < 8 and 0 <= file < 8


def is_white(piece):
    return piece.isupper()


class Position:
    """A chess position with the state the rules need."""

    def __init__(self, fen=START_FEN):
        fields = fen.split()
        self.board = ["."] * 64
        for row, text in enumerate(fields[0].split("/")):
            file = 0
            for c in text:
                if c.isdigit():
                    file += int(c)
                else:
                    self.board[(7 - row) * 8 + file] = c
                    file += 1
        self.white = fields[1] == "w"
        self.castling = "" if fields[2] == "-" else fields[2]
        if CHESS960:
            self.castling = self.rook_files(self.castling)
        self.ep = None if fields[3] == "-" else square(fields[3])
        self.halfmove = int(fields[4]) if len(fields) > 4 else 0
        self.fullmove = int(fields[5]) if len(fields) > 5 else 1

    def fen(self):
        rows = []
        for row in range(7, -1, -1):
            text, empty = "", 0
            for piece in self.board[row * 8:row * 8 + 8]:
                if piece == ".":
                    empty += 1
                    continue
                text += (str(empty) if empty else "") + piece
                empty = 0
            rows.append(text + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b", self.castling or "-",
                                      square_name(self.ep) if self.ep is not None else "-", self.halfmove,
                                      self.fullmove)

    def rook_files(self, field):
        """A FEN castling field (X-FEN's KQkq and file letters, or Shredder's)
        as the rooks' file letters, White's in capitals."""
        letters = set()
        for c in field:
            white = c.isupper()
            home = 0 if white else 56
            rook = "R" if white else "r"
            king = self.board.index("K" if white else "k", home, home + 8) - home
            if c in "KQkq":
                files = range(7, king, -1) if c in "Kk" else range(0, king)
                found = [f for f in files if self.board[home + f] == rook]
                if not found:
                    raise ValueError("no rook for " + c)
                c = "abcdefgh"[found[0]]
            letters.add(c.upper() if white else c.lower())
        return "".join(sorted(letters, key=lambda c: (c.islower(), c)))

    def copy(self):
        p = Position.__new__(Position)
        p.board = self.board[:]
        p.white = self.white
        p.castling = self.castling
        p.ep = self.ep
        p.halfmove = self.halfmove
        p.fullmove = self.fullmove
        return p

    def own(self, piece):
        return piece != "." and is_white(piece) == self.white

    def attacked(self, sq, by_white):
        """Whether a piece of the given colour attacks sq."""
        rank, file = divmod(sq, 8)
        b = self.board

        def holds(r, f, letters):
            if not on_board(r, f):
                return False
            piece = b[r * 8 + f]
            return piece != "." and is_white(piece) == by_white and piece.upper() in letters

        pawn_rank = rank - 1 if by_white else rank + 1
        if holds(pawn_rank, file - 1, "P") or holds(pawn_rank, file + 1, "P"):
            return True
        if any(holds(rank + dr, file + df, "N") for dr, df in KNIGHT_STEPS):
            return True
        if any(holds(rank + dr, file + df, "K") for dr, df in KING_STEPS):
            return True
        for dirs, letters in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for dr, df in dirs:
                r, f = rank + dr, file + df
                while on_board(r, f):
                    piece = b[r * 8 + f]
                    if piece != ".":
                        if is_white(piece) == by_white and piece.upper() in letters:
                            return True
                        break
                    r, f = r + dr, f + df
        return False

    def king(self, white):
        return self.board.index("K" if white else "k")

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def pseudo_moves(self):
        """Moves as (from, to, promotion letter or "")."""
        moves = []
        b = self.board
        forward = 1 if self.white else -1
        for sq, piece in enumerate(b):
            if not self.own(piece):
                continue
            rank, file = divmod(sq, 8)
            kind = piece.upper()
            if kind == "P":
                last = 7 if self.white else 0

                def add_pawn(to):
                    if to // 8 == last:
                        moves.extend((sq, to, p) for p in "qrbn")
                    else:
                        moves.append((sq, to, ""))

                one = sq + 8 * forward
                if b[one] == ".":
                    add_pawn(one)
                    start = 1 if self.white else 6
                    two = one + 8 * forward
                    if rank == start and b[two] == ".":
                        moves.append((sq, two, ""))
                for df in (-1, 1):
                    if not on_board(rank + forward, file + df):
                        continue
                    to = (rank + forward) * 8 + file + df
                    if (b[to] != "." and not self.own(b[to])) or to == self.ep:
                        add_pawn(to)
            elif kind in "NK":
                for dr, df in KNIGHT_STEPS if kind == "N" else KING_STEPS:
                    if on_board(rank + dr, file + df):
                        to = (rank + dr) * 8 + file + df
                        if not self.own(b[to]):
                            moves.append((sq, to, ""))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for dr, df in dirs:
                    r, f = rank + dr, file + df
                    while on_board(r, f):
                        to = r * 8 + f
                        if self.own(b[to]):
                            break
                        moves.append((sq, to, ""))
                        if b[to] != ".":
                            break
                        r, f = r + dr, f + df
        if CHESS960:
            return moves + self.castling_moves_960()
        # Castling: rights held, rook at home, squares between empty, the king
        # neither in check nor passing over or landing on an attacked square.
        home = 0 if self.white else 56
        k, q = ("K", "Q") if self.white else ("k", "q")
        rook = "R" if self.white else "r"
        king = "K" if self.white else "k"
        if b[home + 4] == king and not self.attacked(home + 4, not self.white):
            if k in self.castling and b[home + 7] == rook and b[home + 5] == b[home + 6] == ".":
                if not self.attacked(home + 5, not self.white) and not self.attacked(home + 6, not self.white):
                    moves.append((home + 4, home + 6, ""))
            if q in self.castling and b[home] == rook and b[home + 1] == b[home + 2] == b[home + 3] == ".":
                if not self.attacked(home + 3, not self.white) and not self.attacked(home + 2, not self.white):
                    moves.append((home + 4, home + 2, ""))
        return moves

    def castling_moves_960(self):
        """Chess960 castling as (king square, rook square, "O"): the right
        held, every square between the king and its destination and between
        the rook and its own empty but for those two, the king not in check
        and no square it crosses or reaches attacked (its destination once
        the rook has moved is tested with the move's legality)."""
        moves = []
        home = 0 if self.white else 56
        rook = "R" if self.white else "r"
        king = self.board.index("K" if self.white else "k")
        if king // 8 != home // 8 or self.attacked(king, not self.white):
            return moves
        for letter in self.castling:
            if letter.isupper() != self.white:
                continue
            r = home + "abcdefgh".index(letter.lower())
            if self.board[r] != rook:
                continue
            kingside = r > king
            king_to, rook_to = home + (6 if kingside else 2), home + (5 if kingside else 3)
            span = set(range(min(king, king_to), max(king, king_to) + 1))
            span |= set(range(min(r, rook_to), max(r, rook_to) + 1))
            if any(self.board[sq] != "." for sq in span - {king, r}):
                continue
            crossed = range(min(king, king_to), max(king, king_to) + 1)
            if any(self.attacked(sq, not self.white) for sq in crossed):
                continue
            moves.append((king, r, "O"))
        return moves

    def make(self, move):
        """The position after move (a tuple from pseudo_moves)."""
        frm, to, promo = move
        p = self.copy()
        b = p.board
        if promo == "O":  # Chess960 castling: the king on frm, the rook on to
            home = frm - frm % 8
            king, rook = b[frm], b[to]
            b[frm] = b[to] = "."
            b[home + (6 if to > frm else 2)] = king
            b[home + (5 if to > frm else 3)] = rook
            p.castling = "".join(c for c in p.castling if c.isupper() != self.white)
            p.ep = None
            p.halfmove = self.halfmove + 1
            if not self.white:
                p.fullmove += 1
            p.white = not self.white
            return p
        piece = b[frm]
        captured = b[to]
        kind = piece.upper()
        if kind == "P" and to == self.ep:
            b[to - 8 if self.white else to + 8] = "."
            captured = "p"
        b[to] = piece if not promo else (promo.upper() if self.white else promo.lower())
        b[frm] = "."
        if kind == "K" and abs(to - frm) == 2 and not CHESS960:
            if to > frm:
                b[frm + 1], b[frm + 3] = b[frm + 3], "."
            else:
                b[frm - 1], b[frm - 4] = b[frm - 4], "."
        if CHESS960:
            for letter in p.castling:
                rook_sq = (0 if letter.isupper() else 56) + "abcdefgh".index(letter.lower())
                if frm == rook_sq or to == rook_sq or (kind == "K" and letter.isupper() == self.white):
                    p.castling = p.castling.replace(letter, "")
        for corner, right in ((0, "Q"), (7, "K"), (56, "q"), (63, "k"), (4, "KQ"), (60, "kq")):
            if (frm == corner or to == corner) and not CHESS960:
                p.castling = "".join(c for c in p.castling if c not in right)
        p.ep = (frm + to) // 2 if kind == "P" and abs(to - frm) == 16 else None
        p.halfmove = 0 if kind == "P" or captured != "." else self.halfmove + 1
        if not self.white:
            p.fullmove += 1
        p.white = not self.white
        return p

    def legal_moves(self):
        result = []
        for move in self.pseudo_moves():
            after = self.make(move)
            if not after.attacked(after.king(self.white), not self.white):
                result.append(move)
        return result

    def key(self):
        """Identity for repetitions: the en-passant square counts only when a
        capture there is possible."""
        ep = None
        if self.ep is not None and any(m[1] == self.ep and self.board[m[0]].upper() == "P" for m in self.legal_moves()):
            ep = self.ep
        return ("".join(self.board), self.white, "".join(sorted(self.castling)), ep)

    def insufficient_material(self):
        rest = [c for c in self.board if c not in ".Kk"]
        return not rest or (len(rest) == 1 and rest[0].upper() in "NB")

    def parse_move(self, text):
        """The legal move written as coordinates (e2e4, e7e8q), or None. In
        Chess960 castling is O-O or O-O-O, the king taking its rook, or the
        king's move to its destination when no other move has that name."""
        legal = self.legal_moves()
        castles = [m for m in legal if m[2] == "O"]
        if text in ("O-O", "O-O-O", "0-0", "0-0-0"):
            kingside = len(text) == 3
            found = [m for m in castles if (m[1] > m[0]) == kingside]
            return found[0] if found else None
        m = re.fullmatch(r"([a-h][1-8])([a-h][1-8])=?([qrbnQRBN]?)", text)
        if not m:
            return None
        frm, to, promo = square(m.group(1)), square(m.group(2)), m.group(3).lower()
        for move in legal:
            if move[0] == frm and move[1] == to and move[2] == promo:
                return move
        for move in castles:
            if move[0] == frm and not promo and to in (move[1], frm - frm % 8 + (6 if move[1] > frm else 2)):
                return move
        return None


def san(position, move, legal):
    """The move in SAN without check marks."""
    frm, to, promo = move
    piece = position.board[frm].upper()
    if promo == "O" or (piece == "K" and abs(to - frm) == 2):
        return "O-O" if to > frm else "O-O-O"
    capture = position.board[to] != "." or (piece == "P" and to == position.ep)
    if piece == "P":
        return ((square_name(frm)[0] + "x") if capture else "") + square_name(to) + (promo.upper() if promo else "")
    rivals = [m for m in legal if m[1] == to and m[0] != frm and position.board[m[0]].upper() == piece]
    origin = ""
    if rivals:
        if all(m[0] % 8 != frm % 8 for m in rivals):
            origin = square_name(frm)[0]
        elif all(m[0] // 8 != frm // 8 for m in rivals):
            origin = square_name(frm)[1]
        else:
            origin = square_name(frm)
    return piece + origin + ("x" if capture else "") + square_name(to)


def read_move(position, word):
    """The legal move a PGN word names (SAN or coordinates), or None."""
    word = word.rstrip("+#!?").replace("=", "").replace("0-0-0", "O-O-O").replace("0-0", "O-O")
    move = position.parse_move(word)
    if move:
        return move
    legal = position.legal_moves()
    for m in legal:
        if san(position, m, legal) == word:
            return m
    return None


def move_text(move, xboard=False):
    """Coordinates; Chess960 castling as the king taking its rook (UCI) or
    O-O, O-O-O (xboard)."""
    if move[2] == "O":
        return ("O-O" if move[1] > move[0] else "O-O-O") if xboard else square_name(move[0]) + square_name(move[1])
    return square_name(move[0]) + square_name(move[1]) + move[2]


# ---------------------------------------------------------------------------
# Engines
# ---------------------------------------------------------------------------


class Engine:
    """One engine process and the lines it writes."""

    def __init__(self, command, workdir, name, uci=False, options=()):
        self.name = name
        self.uci = uci
        self.options = list(options)  # (name, value) pairs sent to a UCI engine
        self.proc = subprocess.Popen(shlex.split(command), cwd=workdir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
        self.buffer = b""
        self.closed = False
        self.features = {}
        self.log = []

    def send(self, text):
        self.log.append("> " + text)
        try:
            self.proc.stdin.write((text + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            self.closed = True

    def read_line(self, deadline):
        """The next line, or None at the deadline or when the engine has gone."""
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or self.closed:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            data = os.read(self.proc.stdout.fileno(), 65536)
            if not data:
                self.closed = True
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.decode(errors="replace").rstrip("\r")
        self.log.append("< " + text)
        return text

    def start(self, timeout=10.0):
        """Sends the greeting and waits for the feature list to be done (for
        a UCI engine: for "uciok" and "readyok")."""
        if self.uci:
            if not self.wait_for("uci", "uciok", timeout):
                return False
            for name, value in self.options:
                self.send("setoption name %s value %s" % (name, value))
            return self.wait_for("isready", "readyok", timeout)
        self.send("xboard")
        self.send("protover 2")
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(deadline)
            if line is None:
                return False
            if line.startswith("feature "):
                for name, value in re.findall(r'(\w+)=("[^"]*"|\S+)', line):
                    self.features[name] = value.strip('"')
                    self.send("accepted " + name)
                if self.features.get("done") == "1":
                    return True

    def wait_for(self, command, answer, timeout):
        """Sends command and reads up to the line answer; False when it does not come."""
        self.send(command)
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(deadline)
            if line is None:
                return False
            if line.strip() == answer:
                return True

    def stop(self):
        if self.proc.poll() is None:
            self.send("quit")
            try:
                self.proc.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def crashed(self):
        return self.closed or self.proc.poll() is not None


RESULT_RE = re.compile(r"^(1-0|0-1|1/2-1/2)\s*(\{.*\})?")


class Game:
    """One game between two engines; white and black are Engine objects."""

    def __init__(self, white, black, base, inc, max_plies, verbose, fen=None, opening=()):
        self.engines = [white, black]
        self.clock = [base, base]
        self.inc = inc
        self.max_plies = max_plies
        self.verbose = verbose
        self.fen = fen
        self.position = Position(fen or START_FEN)
        self.moves = []
        self.seen = {self.position.key(): 1}
        for text in opening:  # moves played before the engines' first turn
            self.add_move(self.position.parse_move(text))
        self.claims = []  # (engine name, result, comment)
        self.result = None
        self.reason = None
        self.fault = None  # (kind, engine name) for illegal moves, forfeits, crashes, hangs, false claims

    def add_move(self, move):
        self.moves.append(move)
        self.position = self.position.make(move)
        key = self.position.key()
        self.seen[key] = self.seen.get(key, 0) + 1

    def finish(self, result, reason, fault=None):
        self.result, self.reason, self.fault = result, reason, fault

    def verdict(self):
        """The result the rules give the current position, or None."""
        p = self.position
        if not p.legal_moves():
            if p.in_check():
                return ("0-1" if p.white else "1-0"), ("Black" if p.white else "White") + " mates"
            return "1/2-1/2", "Stalemate"
        if self.seen[p.key()] >= 3:
            return "1/2-1/2", "Draw by repetition"
        if p.halfmove >= 100:
            return "1/2-1/2", "Draw by fifty-move rule"
        if p.insufficient_material():
            return "1/2-1/2", "Insufficient material"
        if self.max_plies and len(self.moves) >= self.max_plies:
            return "1/2-1/2", "Move limit"
        return None

    def note_claim(self, engine, line):
        m = RESULT_RE.match(line)
        if m:
            self.claims.append((engine.name, m.group(1), m.group(2) or ""))
        elif line.strip() == "resign" or line.startswith("I lost"):
            self.claims.append((engine.name, "resign", line.strip()))

    def play(self):
        for e in self.engines:
            if e.uci:
                if not e.wait_for("ucinewgame\nisready", "readyok", 10.0):
                    loses = "0-1" if e is self.engines[0] else "1-0"
                    self.finish(loses, e.name + " does not answer isready", ("hang", e.name))
                    return
                continue
            e.send("new")
            if CHESS960:
                e.send("variant fischerandom")
            e.send("easy")
            e.send("level 0 %d:%02d %g" % (int(self.clock[0]) // 60, int(self.clock[0]) % 60, self.inc))
        # An xboard engine is told the moves it has not seen before each of its
        # turns, and "go" on its first turn when it waits in force mode.
        told = [0, 0]
        waiting = [False, False]
        if self.fen or self.moves:
            # Both wait; each is sent "go" on its first turn (a UCI engine
            # gets the position with every "go").
            for i, e in enumerate(self.engines):
                if not e.uci:
                    e.send("force")
                    if self.fen:
                        e.send("setboard " + self.fen)
                    waiting[i] = True
        elif not self.engines[0].uci:
            self.engines[0].send("force")  # White waits for "go"
            waiting[0] = True
        while self.result is None:
            side = 0 if self.position.white else 1
            me, other = self.engines[side], self.engines[1 - side]
            if me.uci:
                start = ("fen " + self.fen) if self.fen else "startpos"
                me.send("position " + start + (" moves " + " ".join(move_text(m) for m in self.moves)
                                               if self.moves else ""))
                ms = [max(0, int(c * 1000)) for c in self.clock]
                me.send("go wtime %d btime %d winc %d binc %d" % (ms[0], ms[1], self.inc * 1000, self.inc * 1000))
            else:
                me.send("time %d" % max(0, int(self.clock[side] * 100)))
                me.send("otim %d" % max(0, int(self.clock[1 - side] * 100)))
                for move in self.moves[told[side]:]:
                    me.send(("usermove " if me.features.get("usermove") == "1" else "") + move_text(move, True))
                if waiting[side]:
                    me.send("go")
                    waiting[side] = False
            self.wait_for_move(side)
            told[side] = len(self.moves)
            if self.result is None:
                v = self.verdict()
                if v:
                    self.finish(*v)
        self.collect_late_claims()
        self.check_claims()
        for e in self.engines:
            if not e.uci:
                e.send("result %s {%s}" % (self.result, self.reason))

    def wait_for_move(self, side):
        me = self.engines[side]
        start = time.monotonic()
        # Hang: no move well after the clock has run out.
        deadline = start + max(self.clock[side], 0) + 5.0
        loses = "0-1" if side == 0 else "1-0"
        while True:
            line = me.read_line(deadline)
            if line is None:
                if me.crashed():
                    self.finish(loses, me.name + " crashed", ("crash", me.name))
                else:
                    self.finish(loses, me.name + " hangs", ("hang", me.name))
                return
            if self.verbose:
                print("  %s: %s" % (me.name, line))
            words = line.split()
            if len(words) >= 2 and words[0] == ("bestmove" if me.uci else "move"):
                elapsed = time.monotonic() - start
                self.clock[side] -= elapsed
                move = self.position.parse_move(words[1])
                if move is None:
                    self.finish(loses, "%s plays illegal move %s" % (me.name, words[1]), ("illegal", me.name))
                    return
                if self.clock[side] < 0:
                    self.finish(loses, "%s forfeits on time (%.2f s over)" % (me.name, -self.clock[side]),
                                ("time", me.name))
                    return
                self.clock[side] += self.inc
                self.add_move(move)
                return
            if line.startswith("Illegal move"):
                self.finish(loses, "%s refuses a legal move: %s" % (me.name, line), ("refused", me.name))
                return
            self.note_claim(me, line)
            if self.claims and self.claims[-1][0] == me.name:
                name, claimed, comment = self.claims[-1]
                if claimed == "resign":
                    self.finish(loses, me.name + " resigns")
                    return
                # A claim before its move: it must hold in the current position.
                v = self.verdict()
                if v:
                    self.finish(*v)
                    return

    def collect_late_claims(self):
        """Reads what the engines say right after the last move (their claims)."""
        deadline = time.monotonic() + 0.3
        for e in self.engines:
            while True:
                line = e.read_line(deadline)
                if line is None:
                    break
                self.note_claim(e, line)

    def check_claims(self):
        """A claim that contradicts the rules is reported as a false claim."""
        if self.fault:
            return
        for name, claimed, comment in self.claims:
            if claimed == "resign":
                continue
            if claimed != self.result:
                self.fault = ("false claim", name)
                self.reason += " (%s claimed %s %s)" % (name, claimed, comment)


# ---------------------------------------------------------------------------
# The match
# ---------------------------------------------------------------------------


def pgn(game, white, black, number):
    words = []
    p = Position(game.fen or START_FEN)
    for i, move in enumerate(game.moves):
        if p.white or i == 0:
            words.append("%d.%s" % (p.fullmove, "" if p.white else ".."))
        words.append(move_text(move, True))
        p = p.make(move)
    setup = '[SetUp "1"]\n[FEN "%s"]\n' % game.fen if game.fen else ""
    if CHESS960:
        setup = '[Variant "Chess960"]\n' + setup
    return ('[Event "referee"]\n[Round "%d"]\n[White "%s"]\n[Black "%s"]\n[Result "%s"]\n%s'
            '[Termination "%s"]\n\n%s {%s} %s\n\n' % (number, white, black, game.result, setup, game.reason,
                                                      " ".join(words), game.reason, game.result))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine1", required=True, help="command line of the first engine")
    ap.add_argument("--engine2", required=True, help="command line of the second engine")
    ap.add_argument("--name1", default="engine1")
    ap.add_argument("--name2", default="engine2")
    ap.add_argument("--uci1", action="store_true", help="the first engine speaks UCI")
    ap.add_argument("--uci2", action="store_true", help="the second engine speaks UCI")
    ap.add_argument("--option1", action="append", default=[], metavar="NAME=VALUE",
                    help="a UCI option of the first engine (repeatable)")
    ap.add_argument("--option2", action="append", default=[], metavar="NAME=VALUE",
                    help="a UCI option of the second engine (repeatable)")
    ap.add_argument("--games", type=int, default=20)
    ap.add_argument("--base", type=float, default=10.0, help="seconds per game")
    ap.add_argument("--inc", type=float, default=0.1, help="seconds added per move")
    ap.add_argument("--dir", default=".", help="working folder of the engines (book files)")
    ap.add_argument("--max-plies", type=int, default=400,
                    help="adjudicate a draw after this many plies; 0: never")
    ap.add_argument("--fen", action="append", default=[],
                    help="start position (repeatable); each is played twice, colours swapped")
    ap.add_argument("--opening", action="append", default=[], metavar="MOVES",
                    help="moves from the initial position, in coordinates (\"e2e4 e7e5\"; repeatable, not with "
                         "--fen): the games start after them, each line played twice, colours swapped")
    ap.add_argument("--chess960", action="store_true",
                    help="Chess960 rules for the --fen positions: xboard engines get \"variant fischerandom\", "
                         "UCI engines need UCI_Chess960=true among their options")
    ap.add_argument("--pgn", help="write the games to this file")
    ap.add_argument("--verbose", action="store_true", help="echo every engine line")
    args = ap.parse_args()
    global CHESS960
    CHESS960 = args.chess960
    for fen in args.fen:
        try:
            if not Position(fen).legal_moves():
                ap.error("no legal move in --fen " + fen)
        except (IndexError, ValueError):
            ap.error("not a position: --fen " + fen)
    if args.fen and args.opening:
        ap.error("--fen and --opening do not go together")
    for line in args.opening:
        p = Position()
        for text in line.split():
            move = p.parse_move(text)
            if move is None:
                ap.error("illegal move %s in --opening %s" % (text, line))
            p = p.make(move)
        if not p.legal_moves():
            ap.error("no legal move after --opening " + line)
    starts = [(fen, ()) for fen in args.fen] + [(None, line.split()) for line in args.opening]

    options = []
    for given in (args.option1, args.option2):
        pairs = [o.partition("=") for o in given]
        if any(not sep or not name for name, sep, _ in pairs):
            ap.error("an option is NAME=VALUE")
        options.append([(name, value) for name, _, value in pairs])
    names = [args.name1, args.name2]
    commands = [args.engine1, args.engine2]
    points = [0.0, 0.0]
    faults = {}
    tally = {"1-0": 0, "0-1": 0, "1/2-1/2": 0}
    pgn_text = ""
    for number in range(1, args.games + 1):
        first = (number - 1) % 2  # colours alternate
        order = [first, 1 - first]
        uci = [args.uci1, args.uci2]
        engines = [Engine(commands[i], args.dir, names[i], uci[i], options[i]) for i in order]
        started = [e.start() for e in engines]
        fen, opening = starts[(number - 1) // 2 % len(starts)] if starts else (None, ())
        game = Game(engines[0], engines[1], args.base, args.inc, args.max_plies, args.verbose, fen, opening)
        if not all(started):
            bad = started.index(False)
            game.finish("0-1" if bad == 0 else "1-0", engines[bad].name + " does not start",
                        ("start", engines[bad].name))
        elif fen and not all(e.uci or e.features.get("setboard") == "1" for e in engines):
            bad = [e.uci or e.features.get("setboard") == "1" for e in engines].index(False)
            game.finish("0-1" if bad == 0 else "1-0", engines[bad].name + " cannot set up a position",
                        ("start", engines[bad].name))
        else:
            game.play()
        for e in engines:
            e.stop()
        tally[game.result] += 1
        white, black = names[order[0]], names[order[1]]
        if game.result == "1-0":
            points[order[0]] += 1
        elif game.result == "0-1":
            points[order[1]] += 1
        else:
            points[0] += 0.5
            points[1] += 0.5
        if game.fault:
            faults.setdefault(game.fault[0], []).append("game %d: %s" % (number, game.fault[1]))
        print("Game %2d: %s - %s  %-7s %3d plies  {%s}" % (number, white, black, game.result,
                                                            len(game.moves), game.reason), flush=True)
        pgn_text += pgn(game, white, black, number)
        # After every game, so that a long match cut short keeps its games.
        if args.pgn:
            with open(args.pgn, "w") as f:
                f.write(pgn_text)
    print("\nScore: %s %.1f - %.1f %s   (white wins %d, black wins %d, draws %d)" % (
        names[0], points[0], points[1], names[1], tally["1-0"], tally["0-1"], tally["1/2-1/2"]))
    for kind in ("illegal", "refused", "time", "crash", "hang", "start", "false claim"):
        items = faults.get(kind, [])
        print("%-12s %d%s" % (kind + ":", len(items), ("  (" + "; ".join(items) + ")") if items else ""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
