// SPDX-License-Identifier: GPL-3.0-or-later
// Wdl.h - what a score means for the result: the chances of a win, a draw and
// a loss that Tarquen's own games give a search score, by the material on the
// board (UCI's "wdl" beside the score).
#pragma once

#include "Defs.h"

// Chances in permille, summing to 1000, for the side whose score it is.
struct WDL {
    int win, draw, loss;
};

// Material of both sides on board: pawn 1, knight and bishop 3, rook 5,
// queen 9 (78 at the start).
int MaterialCount(const uint8_t* board);
// The chances for a score in centipawns (or a mate score) of a position with
// this much material: the model that tools/fit-wdl fits to the games.
WDL ScoreWdl(int score, int material);
