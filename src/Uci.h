// SPDX-License-Identifier: GPL-3.0-or-later
// Uci.h - the UCI conversation: the same engine (game layer, book, clock and
// search) as the xboard conversation, spoken to in the Universal Chess
// Interface. The process entry hands over to it when the first line is "uci".
#pragma once

#include <cstddef>

// A UCI line may carry a whole game ("position startpos moves ..."): lines
// up to this many bytes are read whole; a longer one is dropped with a word.
constexpr size_t UCI_LINE_SIZE = 1u << 18;
extern char uciLine[UCI_LINE_SIZE];  // the last UCI input line

// Carries out one line between searches (a "go" searches, and the lines that
// arrive meanwhile run after it, in order).
void UciCommand(const char* text);
// The conversation after its first line, "uci"; never returns.
[[noreturn]] void UciMain();
