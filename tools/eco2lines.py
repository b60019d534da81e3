#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""eco2lines - turns the ECO opening lines of pgn-extract's eco.pgn into the
move-list source of the main book: one line of SAN moves per text line, no
headers, move numbers or results. Run once; the output is committed:

    tools/eco2lines.py /usr/share/pgn-extract/eco.pgn > book/eco.txt
"""
import re
import sys

text = open(sys.argv[1], encoding="latin-1").read()
text = text[text.index("[ECO"):]
print("; Main book lines: the ECO classification lines distributed with pgn-extract")
print("; (eco.pgn, compiled by Ewart Shaw, Franz Hemmer and others), moves only.")
print("; Written by tools/eco2lines.py; one opening line of SAN moves per text line.")
for game in re.split(r"\n\s*\n(?=\[)", text):
    movetext = " ".join(l for l in game.split("\n") if l and not l.startswith("["))
    moves = []
    for tok in movetext.split():
        tok = re.sub(r"^\d+\.+", "", tok)
        if tok and tok not in ("*", "1-0", "0-1", "1/2-1/2"):
            moves.append(tok)
    if moves:
        print(" ".join(moves))
