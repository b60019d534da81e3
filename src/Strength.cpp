// SPDX-License-Identifier: GPL-3.0-or-later
// Strength.cpp - the strength levels and the choice among the root's lines.
//
// A level weakens the engine the way a weaker player is weaker: it looks
// less far ahead and it settles for a move that looks nearly as good.
// - Work: the search of a move ends at a node count that doubles every 100
//   Elo above 1500 and every 170 below, whatever the clock, so that a level
//   plays alike at any time control.
// - Tactics: below 700 the quiescence search follows one capture only, so
//   that exchanges are misjudged at the end of the lines rather than moves
//   picked at random.
// - Choice: a few root lines are searched, and a line that scores within an
//   allowance of the best may be played instead of it. The allowance stays
//   below a minor piece's worth and does not depend on the score: a move the
//   search sees losing material or the game is never chosen when one that
//   holds exists, and the level plays alike ahead, behind and in a decided
//   game.
// The numbers come from matches against engines of known rating and of the
// levels against each other (tools/calibrate-levels).
#include "Strength.h"

#include <cmath>

// The work of a move at 1500 Elo, and the rating that doubles it above and
// below 1500. Matches at 20 s + 0.2 s placed elo=1500 at 1469 +-69 against
// stockfish's own UCI_Elo 1500 and elo=1850 at 1829 +-63 against fairymax,
// with 100 Elo a doubling above 1500; below it a doubling is worth more
// (elo=1200 scored 6 of 100 against elo=1500 at 100 a doubling), so the levels
// there are spread over more Elo a doubling. Cutting the quiescence search
// to one capture cost elo=800 about 250 Elo more than its work did (5 of 100
// against elo=1100), so only the lowest levels have that cut.
static constexpr int PIVOT_ELO = 1500;
static constexpr double NODES_AT_PIVOT = 38400.0;
static constexpr double ELO_PER_DOUBLING_ABOVE = 100.0;
static constexpr double ELO_PER_DOUBLING_BELOW = 170.0;
// Centipawns of allowance per 10 Elo below the top of the range.
static constexpr int ALLOWANCE_STEP = 10;

// The lowest levels' quiescence search follows this many capture plies.
static constexpr int QUIESCE_CUT_BELOW_ELO = 700;
static constexpr int QUIESCE_CUT_DEPTH = 1;

LEVEL LevelFor(int elo)
{
    LEVEL l;
    l.elo = elo < MIN_LEVEL_ELO ? MIN_LEVEL_ELO : elo > MAX_LEVEL_ELO ? MAX_LEVEL_ELO : elo;
    const double perDoubling = l.elo >= PIVOT_ELO ? ELO_PER_DOUBLING_ABOVE : ELO_PER_DOUBLING_BELOW;
    l.nodes = static_cast<uint32_t>(NODES_AT_PIVOT * std::exp2((l.elo - PIVOT_ELO) / perDoubling));
    l.allowance = (MAX_LEVEL_ELO - l.elo) / ALLOWANCE_STEP;
    l.lines = l.allowance >= 50 ? 4 : l.allowance > 0 ? 2 : 1;
    l.quiesceDepth = l.elo < QUIESCE_CUT_BELOW_ELO ? QUIESCE_CUT_DEPTH : MAX_PLY;
    return l;
}

// A 64-bit mixer (splitmix64's finaliser): nearby inputs give unrelated outputs.
static uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t MoveSeed()
{
    uint64_t seed = Mix(*searchRoot.startSignature);
    seed = Mix(seed ^ BoardSignature(searchRoot.board));
    return Mix(seed ^ static_cast<uint64_t>(*searchRoot.count));
}

// A line's bonus: 0 to allowance - 1, drawn from the seed and its move.
static int Bonus(uint64_t seed, const CHESSMOVE& move, int allowance)
{
    const uint64_t key = (static_cast<uint64_t>(move.nFrom) << 24) | (static_cast<uint64_t>(move.nTo) << 16) | move.wFlags;
    return static_cast<int>(Mix(seed ^ key) % static_cast<uint64_t>(allowance));
}

int ChooseLine(const SEARCHSTATE* s, const LEVEL& level, uint64_t seed)
{
    const int count = RootLineCount(s);
    if (count < 2 || level.allowance <= 0)
        return 0;
    const SEARCHREPORT best = LineReport(s, 0, 0);
    if (best.score >= MATE_BOUND || best.score <= -MATE_BOUND)
        return 0;
    int chosen = 0;
    int top = best.score + Bonus(seed, best.pv->cmMoves[0], level.allowance);
    for (int k = 1; k < count; k++) {
        const SEARCHREPORT line = LineReport(s, k, 0);
        if (line.score < best.score - level.allowance || line.score <= -MATE_BOUND)
            continue;
        const int v = line.score + Bonus(seed, line.pv->cmMoves[0], level.allowance);
        if (v > top) {
            top = v;
            chosen = k;
        }
    }
    return chosen;
}

int WaitShare(uint64_t seed)
{
    return 500 + static_cast<int>(Mix(seed ^ 0x57A17ull) % 250);
}
