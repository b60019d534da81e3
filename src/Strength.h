// SPDX-License-Identifier: GPL-3.0-or-later
// Strength.h - strength levels: what a rating allows the search of a game
// move (its work, the captures its quiescence search follows, the root lines
// it weighs and the loss it may accept), and the choice among those lines.
// The search driving (Game) applies them; this module reads the search's
// root lines and root position and nothing of the game layer.
#pragma once

#include <cstdint>

#include "Think.h"

// The range of the levels, in Elo on the CCRL blitz scale.
constexpr int MIN_LEVEL_ELO = 600;
constexpr int MAX_LEVEL_ELO = 2100;

// What a rating allows one game move.
struct LEVEL {
    int elo;           // the rating, within the range
    uint32_t nodes;    // the work of the move's search: it ends at this node
                       // count once its first iteration is done
    int lines;         // root lines searched, to choose among
    int allowance;     // centipawns the chosen line may score below the best
    int quiesceDepth;  // for searchLimits.quiesceDepth
};

// The level of a rating (clamped to the range).
LEVEL LevelFor(int elo);

// The seed of the choices of one move: a mix of the game's first position,
// the position now and the plies of the record before it, so that a game
// replayed move by move chooses alike.
uint64_t MoveSeed();

// The root line (an index for SelectRootLine) that the level plays, after a
// search of several lines: line 0 when a mate is on the board for either
// side or no other line is within the allowance; else each line within it
// gets a bonus drawn from the seed, below the allowance, and the highest
// score with its bonus is played.
int ChooseLine(const SEARCHSTATE* s, const LEVEL& level, uint64_t seed);

// The part of the think time (per mille) that a move whose work was done
// early waits out: from a half to three quarters, drawn from the seed.
int WaitShare(uint64_t seed);
