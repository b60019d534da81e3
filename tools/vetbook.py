#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vetbook - decides offline which book moves are sound enough to be played,
with a strong engine as the judge. Run once per change of the book sources;
the output is committed, so the build needs no engine:

    bookgen candidates book/eco.txt > eco.cand
    bookgen candidates book/tour.txt --all > tour.cand
    tools/vetbook.py /usr/games/stockfish eco.cand tour.cand > book/vetted.txt

Each candidate line is "FEN|path|move move ...". For each position the judge
searches all moves (the best score) and then only the listed moves, both to
DEPTH plies, scores from the side to move's view. A move is playable when it
gives up at most DROP centipawns against the best move and leaves the mover
no worse than FLOOR. Playable moves are written as their line in coordinates
with the move last; rejected ones as comments, with the figures.
"""
import subprocess
import sys

DEPTH = 12
DROP = 30
FLOOR = -70
MATE = 30000


def score(words):
    i = words.index("score")
    value = int(words[i + 2])
    if words[i + 1] == "mate":
        return MATE - abs(value) if value > 0 else -MATE + abs(value)
    return value


class Judge:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 32")
        self.send("isready")
        self.wait("readyok")

    def send(self, text):
        self.p.stdin.write(text + "\n")

    def wait(self, word):
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("judge ended")
            if line.split()[:1] == [word]:
                return line

    def search(self, fen, moves):
        """Scores by first move of each line at the full depth."""
        self.send("setoption name MultiPV value %d" % (len(moves) if moves else 1))
        self.send("position fen " + fen)
        self.send("go depth %d%s" % (DEPTH, " searchmoves " + " ".join(moves) if moves else ""))
        result = {}
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("judge ended")
            w = line.split()
            if w[:1] == ["bestmove"]:
                return result
            if w[:1] == ["info"] and "depth" in w and "pv" in w and "score" in w:
                if int(w[w.index("depth") + 1]) == DEPTH:
                    result[w[w.index("pv") + 1]] = score(w)


def main():
    judge = Judge(sys.argv[1])
    print("; Playable book moves, vetted by tools/vetbook.py: depth %d, a move is playable" % DEPTH)
    print("; when it loses at most %d centipawns against the best move and leaves the" % DROP)
    print("; mover at %d or better. One line per move: its line in coordinates, the" % FLOOR)
    print("; move last; the score of the move and of the best move follow as a comment.")
    seen = set()
    for name in sys.argv[2:]:
        for entry in open(name):
            fen, path, moves = entry.rstrip("\n").split("|")
            moves = [m for m in moves.split() if (path, m) not in seen]
            if not moves:
                continue
            seen.update((path, m) for m in moves)
            best = max(judge.search(fen, []).values())
            scores = judge.search(fen, moves)
            for m in moves:
                s = scores.get(m)
                line = (path + " " + m).strip()
                if s is not None and s >= best - DROP and s >= FLOOR:
                    print("%s ; %d %d" % (line, s, best))
                else:
                    print("; rejected: %s ; %s %d" % (line, "none" if s is None else s, best))
            sys.stdout.flush()
    judge.send("quit")


main()
