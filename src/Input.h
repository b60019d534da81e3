// SPDX-License-Identifier: GPL-3.0-or-later
// Input.h - input from the interface: whether a line is waiting on the
// console (or pipe), the one tokenizer that both conversations take their
// lines apart with, and the end of input. Each conversation reads its own
// lines (PlatformReadLine).
#pragma once

#include <cstddef>

extern int is_pipe;  // standard input is a pipe or a file, not a console; set by InitializeInput

// Prepares standard input and output (see PlatformInitInput).
void InitializeInput();
// Nonzero when a line (or the end of input) is waiting. Never blocks.
int IsInputAvailable();

// The next blank-separated word of *p into out (at most size - 1 characters
// of it, the rest of the word skipped); false when there is none. *p moves
// past the word.
bool NextWord(const char** p, char* out, size_t size);
// The first word of text into out, as NextWord; false when text has none.
bool FirstWord(const char* text, char* out, size_t size);
// Numbers in commands are kept to +-1e9: beyond it no clock, depth or count
// means anything, and arithmetic on them stays within 64 bits.
constexpr long long NUMBER_LIMIT = 1000000000LL;
inline long long ClampNumber(long long v)
{
    return v < -NUMBER_LIMIT ? -NUMBER_LIMIT : v > NUMBER_LIMIT ? NUMBER_LIMIT : v;
}
// A whole word as a number; false when it is not one.
bool WordNumber(const char* word, long long* out);
// The n-th word of text (0 is the command word) as a number; false when the
// word is missing or does not start with a number. Values beyond +-1e9 are
// clamped there.
bool IntField(const char* text, int n, long long* out);
// The text after the first word, from its first non-blank character, without
// the line end.
void TextAfterFirstWord(const char* text, char* out, size_t size);

// The interface is gone: ends the process as "quit" does.
[[noreturn]] void EndOfInput();
