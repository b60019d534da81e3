// SPDX-License-Identifier: GPL-3.0-or-later
// Wdl.cpp - the win/draw/loss model of a score.
#include "Wdl.h"

#include <cmath>

// The model, fitted by tools/fit-wdl to Tarquen's games at full strength
// (results/wdl: the samples and the fit's figures). With x the material
// over its starting 78, a score s has win = 1 / (1 + exp((a - s) / b)) and
// loss = 1 / (1 + exp((a + s) / b)), where a = A0 + A1 x + A2 x^2 is the
// score at which a win is as likely as a draw (above 70 for every x from 0
// to 1) and b = B0 + B1 x + B2 x^2 (at least MIN_B) its spread.
static constexpr double A0 = 478.5, A1 = -1115.8, A2 = 768.1;
static constexpr double B0 = 91.5, B1 = 21.0, B2 = 84.4;
static constexpr double MIN_B = 10.0;
static constexpr int START_MATERIAL = 78;

int MaterialCount(const uint8_t* board)
{
    static constexpr int value[8] = {0, 9, 5, 3, 3, 1, 0, 0};  // by piece type
    int total = 0;
    for (int sq = 0; sq < 128; sq++)
        if (OnBoard(sq) && board[sq])
            total += value[PieceType(board[sq])];
    return total;
}

WDL ScoreWdl(int score, int material)
{
    if (score >= MATE_BOUND)
        return {1000, 0, 0};
    if (score <= -MATE_BOUND)
        return {0, 0, 1000};
    const double x = (material < START_MATERIAL ? material : START_MATERIAL) / double{START_MATERIAL};
    const double a = A0 + (A1 + A2 * x) * x;
    const double spread = B0 + (B1 + B2 * x) * x;
    const double b = spread > MIN_B ? spread : MIN_B;
    const int win = static_cast<int>(std::lround(1000.0 / (1.0 + std::exp((a - score) / b))));
    const int loss = static_cast<int>(std::lround(1000.0 / (1.0 + std::exp((a + score) / b))));
    // a > 0, so win and loss never add up to more than the whole.
    const int draw = 1000 - win - loss;
    return draw >= 0 ? WDL{win, draw, loss} : WDL{win, 0, 1000 - win};
}
