#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays Tarquen against Debian engines in the real xboard GUI, headless under Xvfb.

    tools/match.py [--games N] [--tc MIN] [--inc SEC] [--ponder] [--uci] [--engine PATH] OPPONENT...
    tools/match.py --tally PGN...

OPPONENT is one of fairymax, phalanx, hoichess, sjeng, gnuchess (found in
/usr/games) or a command line. For each opponent xboard plays a match of N
games with alternating colours; the games go to match-OPPONENT.pgn and the
protocol log to match-OPPONENT.debug in --out. The script then prints a table:
games, wins/draws/losses from Tarquen's side, score, Elo difference with its
95% margin, and the illegal moves, time forfeits and crashes of Tarquen.
With --uci xboard runs Tarquen as a UCI engine through polyglot (-fUCI), as
it runs any UCI engine, with the same 128 MB hash table as in xboard mode.
Exit status 1 when Tarquen made an illegal move, lost on time or crashed.
With --tally nothing is played: the finished games in the PGN files (of
several runs, say) are merged into the same table, one row per opponent.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys

OPPONENTS = {
    "fairymax": "/usr/games/fairymax",
    "phalanx": "/usr/games/phalanx",
    "hoichess": "/usr/games/hoichess",
    "sjeng": "/usr/games/sjeng",
    # gnuchess answers protover late and then dies of xboard's SIGINT: see the wrapper
    "gnuchess": os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnuchess-xboard"),
}


def elo(games, points):
    """Elo difference and its 95% margin from per-game points (1, 0.5, 0)."""
    mean = sum(points) / games if games else 0.0
    if mean in (0.0, 1.0):
        return float("nan"), float("nan")  # a clean sweep has no finite estimate
    var = sum((p - mean) ** 2 for p in points) / games
    margin = 1.96 * math.sqrt(var / games)

    def to_elo(s):
        s = min(max(s, 1e-3), 1 - 1e-3)
        return -400 * math.log10(1 / s - 1)

    diff = to_elo(mean)
    return diff, (to_elo(min(mean + margin, 1)) - to_elo(max(mean - margin, 0))) / 2


def parse_games(pgn_text):
    """Yields (white, black, result, termination comment) per game."""
    for game in re.split(r"\n(?=\[Event )", pgn_text):
        white = re.search(r'\[White "([^"]*)"\]', game)
        black = re.search(r'\[Black "([^"]*)"\]', game)
        result = re.search(r'\[Result "([^"]*)"\]', game)
        if not (white and black and result):
            continue
        comments = re.findall(r"\{([^}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$", game.strip())
        yield white.group(1), black.group(1), result.group(1), comments[-1] if comments else ""


def game_moves(text):
    """Yields (white, black, start FEN, [move words]) per game."""
    for chunk in re.split(r"\n(?=\[Event )", text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', chunk, re.M))
        body = re.sub(r"^\[.*\]\s*$", "", chunk, flags=re.M)
        body = re.sub(r"\{[^}]*\}|;[^\n]*", " ", body)
        while re.search(r"\([^()]*\)", body):
            body = re.sub(r"\([^()]*\)", " ", body)
        words = [w for w in re.sub(r"\d+\.(\.\.)?", " ", body).split()
                 if not w.startswith("$") and w not in ("1-0", "0-1", "1/2-1/2", "*")]
        if "White" in tags and words:
            yield tags["White"], tags["Black"], tags.get("FEN"), words


def play(opponent, args):
    name = opponent if opponent in OPPONENTS else os.path.basename(opponent.split()[0])
    cmd = OPPONENTS.get(opponent, opponent)
    pgn = os.path.join(args.out, f"match-{name}.pgn")
    debug = os.path.join(args.out, f"match-{name}.debug")
    for f in (pgn, debug):
        if os.path.exists(f):
            os.remove(f)
    engine_dir = os.path.dirname(os.path.abspath(args.engine))
    xboard = [
        "xvfb-run", "-a", "/usr/games/xboard",
        "-fcp", "./" + os.path.basename(args.engine), "-fd", engine_dir,
        "-scp", cmd, "-sd", args.out,
        "-matchGames", str(args.games), "-tc", args.tc, "-inc", f"{args.inc:g}",
        "-saveGameFile", os.path.abspath(pgn), "-debugMode", "true",
        "-nameOfDebugFile", os.path.abspath(debug),
        "-popupExitMessage", "false", "-autoCallFlag", "true",
        "-ponder" if args.ponder else "-xponder",
    ]
    if args.uci:
        polyglot = shutil.which("polyglot", path=os.environ.get("PATH", "") + ":/usr/games") or "polyglot"
        xboard += ["-fUCI", "-defaultHashSize", "128",
                   "-adapterCommand", polyglot + ' -noini -ec "%fcp" -ed "%fd"']
    timeout = args.games * (2 * 60 * args.tc_minutes + 400 * args.inc + 60) + 120
    try:
        subprocess.run(xboard, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        hung = False
    except subprocess.TimeoutExpired:
        hung = True
    text = open(pgn, encoding="latin-1").read() if os.path.exists(pgn) else ""
    row = new_row(name)
    row["crash"] = int(hung)
    tally(row, text)
    return row


def new_row(name):
    return {"opponent": name, "games": 0, "w": 0, "d": 0, "l": 0, "illegal": 0, "forfeit": 0, "crash": 0, "points": []}


def tally(row, text):
    """Adds the finished games of Tarquen in one PGN text to the row."""
    for game in parse_games(text):
        add_game(row, *game)


def add_game(row, white, black, result, why):
    ours_white = white.startswith("Tarquen")
    if not ours_white and not black.startswith("Tarquen"):
        return
    if result not in ("1-0", "0-1", "1/2-1/2"):
        return  # unfinished: the match was cut short
    row["games"] += 1
    if result == "1/2-1/2":
        row["d"] += 1
        row["points"].append(0.5)
        return
    won = (result == "1-0") == ours_white
    row["w" if won else "l"] += 1
    row["points"].append(1.0 if won else 0.0)
    if not won:
        lower = why.lower()
        if "illegal" in lower:
            row["illegal"] += 1
        elif "time" in lower or "flag" in lower:
            row["forfeit"] += 1
        elif "exit" in lower or "crash" in lower or "died" in lower or "disconnect" in lower:
            row["crash"] += 1


def print_row(r):
    diff, margin = elo(r["games"], r["points"])
    score = sum(r["points"]) / r["games"] if r["games"] else 0.0
    rating = "-" if math.isnan(diff) else f"{diff:+.0f} +-{margin:3.0f}"
    print(f"{r['opponent']:10} {r['games']:5} {r['w']:3} {r['d']:3} {r['l']:3} {100 * score:5.1f}% "
          f"{rating:>12} {r['illegal']:7} {r['forfeit']:7} {r['crash']:5}", flush=True)


def opponent_key(pgn_name):
    """The match's name for an engine as a PGN names it ("GNU Chess" is gnuchess)."""
    squeezed = re.sub(r"[^a-z0-9]", "", pgn_name.lower())
    known = [key for key in OPPONENTS if squeezed.startswith(key)]
    return known[0] if known else pgn_name.split()[0].lower()


def tally_files(paths):
    """The table of games already played, merged per opponent from PGN files."""
    rows = {}
    for path in paths:
        for game in parse_games(open(path, encoding="latin-1").read()):
            others = [n for n in game[:2] if not n.startswith("Tarquen")]
            if len(others) != 1:
                continue
            name = opponent_key(others[0])
            add_game(rows.setdefault(name, new_row(name)), *game)
    for name in sorted(rows):
        print_row(rows[name])
    return any(r["illegal"] + r["forfeit"] + r["crash"] for r in rows.values())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("opponents", nargs="+", help="engines to play, or PGN files with --tally")
    parser.add_argument("--tally", action="store_true", help="only count the games in the given PGN files")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--tc", default="1", help="base time per game: minutes, or minutes:seconds")
    parser.add_argument("--inc", type=float, default=1, help="seconds added per move")
    parser.add_argument("--ponder", action="store_true")
    parser.add_argument("--uci", action="store_true", help="Tarquen speaks UCI, through polyglot")
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "release", "tarquen"))
    parser.add_argument("--out", default="match-results")
    args = parser.parse_args()
    header = (f"{'opponent':10} {'games':>5} {'W':>3} {'D':>3} {'L':>3} {'score':>6} {'Elo':>12} "
              f"{'illegal':>7} {'forfeit':>7} {'crash':>5}")
    if args.tally:
        missing = [p for p in args.opponents if not os.path.isfile(p)]
        if missing:
            sys.exit(f"match.py: no such PGN file: {missing[0]}")
        print(header)
        sys.exit(1 if tally_files(args.opponents) else 0)
    if not shutil.which("xvfb-run"):
        sys.exit("xvfb-run not found: apt-get install xvfb xboard")
    os.makedirs(args.out, exist_ok=True)
    args.out = os.path.abspath(args.out)
    minutes, _, seconds = args.tc.partition(":")
    args.tc_minutes = float(minutes or 0) + float(seconds or 0) / 60
    print(header)
    bad = False
    for opponent in args.opponents:
        r = play(opponent, args)
        print_row(r)
        bad |= r["illegal"] + r["forfeit"] + r["crash"] > 0 or r["games"] < args.games
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
