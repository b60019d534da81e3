#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""uci_peer_check.py - holds the same UCI conversations with Tarquen and with
a peer UCI engine (Debian's stockfish) and compares the kinds of replies.

    tools/uci_peer_check.py [--engine build/release/tarquen] [--peer /usr/games/stockfish]

Each conversation is a short script of commands; both engines get exactly
the same lines. What must agree is the shape of the answers a GUI relies on:
the lines that end a command (uciok, readyok, bestmove; a ponder move is
each engine's own choice) in the same order, "id name"/"id author" and options before uciok,
readyok while a search runs, the same mate distance for a forced mate,
"bestmove (none)" where there is no legal move, and info lines whose fields
are UCI fields the peer uses too. Prints one line per conversation; exits 1
when any of them differs. Standard library only.
"""

import argparse
import os
import queue
import re
import subprocess
import sys
import threading
import time

# Fields of an "info" line that take a value (the word after them).
VALUED = {"depth", "seldepth", "multipv", "nodes", "nps", "time", "hashfull", "tbhits", "currmove",
          "currmovenumber", "cpuload", "wdl"}
# Fields that a peer may simply not send in a given conversation.
ALWAYS_ALLOWED = {"string", "lowerbound", "upperbound", "score mate", "score cp", "hashfull", "seldepth"}


class Engine:
    def __init__(self, argv):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def read(self, seconds, pattern=None):
        """The lines that come within seconds, up to and including the first
        that matches pattern (when given); and whether one did."""
        out = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            out.append(line)
            if pattern and re.match(pattern, line):
                return out, True
        return out, False

    def quit(self):
        try:
            self.send("quit")
            return self.p.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()
            return None


def info_fields(line):
    """The field names of an info line ("score cp" and "score mate" as one)."""
    words = line.split()[1:]
    fields, i = set(), 0
    while i < len(words):
        w = words[i]
        if w == "score" and i + 1 < len(words):
            fields.add("score " + words[i + 1])
            i += 3
            while i < len(words) and words[i] in ("lowerbound", "upperbound"):
                fields.add(words[i])
                i += 1
            continue
        if w in ("pv", "string", "refutation", "currline"):
            fields.add(w)
            break
        fields.add(w)
        i += 2 if w in VALUED else 1
        if w == "wdl":
            i += 2
    return fields


def ends(lines):
    """The lines that end commands, as a GUI waits for them."""
    out = []
    for line in lines:
        w = line.split()
        if not w:
            continue
        if w[0] in ("uciok", "readyok"):
            out.append(w[0])
        elif w[0] == "bestmove":
            if len(w) > 1 and w[1] == "(none)":
                out.append("bestmove (none)")
            else:
                out.append("bestmove" + (" ponder" if "ponder" in w else ""))
    return out


def mate_scores(lines):
    return [m.group(1) for m in (re.search(r"score mate (-?\d+)", l) for l in lines) if m]


def move_ok(lines):
    """Every bestmove names a move in coordinate notation or (none)."""
    for line in lines:
        w = line.split()
        if w and w[0] == "bestmove":
            if len(w) < 2 or not (w[1] == "(none)" or re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", w[1])):
                return False
            if "ponder" in w and not re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", w[-1]):
                return False
    return True


# Each conversation: a list of steps. ("send", text) sends a line; ("until",
# regex) reads up to a matching line; ("wait", seconds) reads what comes.
CONVERSATIONS = [
    ("handshake", [("send", "uci"), ("until", r"uciok$"), ("send", "isready"), ("until", r"readyok$")]),
    # Tarquen's own book would answer the opening positions below without a
    # search (and without a ponder move); the peer has no such option and
    # says so in a line that ends nothing.
    ("options", [("send", "setoption name Hash value 16"), ("send", "setoption name Clear Hash"),
                 ("send", "setoption name OwnBook value false"),
                 ("send", "isready"), ("until", r"readyok$")]),
    ("fixed depth", [("send", "ucinewgame"), ("send", "position startpos moves e2e4 e7e5 g1f3"),
                     ("send", "go depth 5"), ("until", r"bestmove")]),
    ("movetime", [("send", "position startpos moves d2d4"), ("send", "go movetime 300"), ("until", r"bestmove")]),
    ("clock", [("send", "position startpos moves e2e4 c7c5"),
               ("send", "go wtime 3000 btime 3000 winc 100 binc 100"), ("until", r"bestmove")]),
    ("isready while searching", [("send", "position startpos"), ("send", "go infinite"), ("wait", 0.3),
                                 ("send", "isready"), ("until", r"readyok$"), ("wait", 0.2),
                                 ("send", "stop"), ("until", r"bestmove")]),
    ("ponder, then ponderhit", [("send", "position startpos moves e2e4 e7e5"),
                                ("send", "go ponder wtime 2000 btime 2000"), ("wait", 0.3),
                                ("send", "ponderhit"), ("until", r"bestmove")]),
    ("mate on the back rank", [("send", "ucinewgame"), ("send", "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"),
                     ("send", "go depth 6"), ("until", r"bestmove")]),
    ("checkmated", [("send", "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"), ("send", "go depth 3"),
                    ("until", r"bestmove")]),
    ("stalemate", [("send", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), ("send", "go depth 3"),
                   ("until", r"bestmove")]),
    ("moves after a FEN", [("send", "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7"),
                           ("send", "go nodes 20000"), ("until", r"bestmove")]),
]


def converse(engine, steps):
    lines = []
    for kind, arg in steps:
        if kind == "send":
            engine.send(arg)
        elif kind == "wait":
            lines += engine.read(arg)[0]
        else:
            got, found = engine.read(30.0, arg)
            lines += got
            if not found:
                lines.append("<no line matching %s>" % arg)
                break
    return lines


def compare(name, ours, peer):
    """A list of differences between the two engines' answers."""
    problems = []
    # "ponder" is optional: an engine names one when its line has a reply.
    if [e.replace(" ponder", "") for e in ends(ours)] != [e.replace(" ponder", "") for e in ends(peer)]:
        problems.append("ends %s, peer %s" % (ends(ours), ends(peer)))
    if not move_ok(ours):
        problems.append("a bestmove is no move")
    if any(l.startswith("<no line") for l in ours):
        problems.append("no answer: " + [l for l in ours if l.startswith("<no line")][0])
    if name == "handshake":
        for prefix in ("id name ", "id author ", "option name "):
            if not any(l.startswith(prefix) for l in ours):
                problems.append("no '%s' line" % prefix.strip())
    if name.startswith("mate") and mate_scores(ours)[-1:] != mate_scores(peer)[-1:]:
        problems.append("mate %s, peer %s" % (mate_scores(ours)[-1:], mate_scores(peer)[-1:]))
    ours_fields = set().union(*[info_fields(l) for l in ours if l.startswith("info ")] or [set()])
    peer_fields = set().union(*[info_fields(l) for l in peer if l.startswith("info ")] or [set()])
    extra = ours_fields - peer_fields - ALWAYS_ALLOWED
    if extra and peer_fields:
        problems.append("info fields the peer does not use: %s" % sorted(extra))
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", default=os.path.join(here, "..", "build", "release", "tarquen"))
    ap.add_argument("--peer", default="/usr/games/stockfish")
    args = ap.parse_args()
    if not os.access(args.peer, os.X_OK):
        print("peer %s not found" % args.peer)
        return 2
    ours, peer = Engine([args.engine]), Engine([args.peer])
    failures = 0
    for name, steps in CONVERSATIONS:
        a, b = converse(ours, steps), converse(peer, steps)
        problems = compare(name, a, b)
        failures += bool(problems)
        print("%-26s %-34s %s" % (name, " ".join(ends(a)) or "-", "ok" if not problems else "; ".join(problems)))
    rc_ours, rc_peer = ours.quit(), peer.quit()
    if rc_ours != 0 or rc_peer != 0:
        print("quit: exit status %s, peer %s" % (rc_ours, rc_peer))
        failures += rc_ours != 0
    print("%d of %d conversations differ" % (failures, len(CONVERSATIONS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
