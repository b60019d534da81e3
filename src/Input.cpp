// SPDX-License-Identifier: GPL-3.0-or-later
// Input.cpp - waiting input, the tokenizer and the end of input.
#include "Input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Game.h"
#include "Log.h"
#include "Platform.h"

// Takes command text apart without changing it: NextWord moves a cursor from word to word, and
// FirstWord, IntField and TextAfterFirstWord build on it, while start-up and waiting input are
// left to the platform layer.
int is_pipe = 0;

void InitializeInput()
{
    is_pipe = PlatformInitInput();
}

int IsInputAvailable()
{
    return PlatformInputWaiting();
}

static bool IsBlank(char c)
{
    // The cast matters for bytes above 127: isspace is undefined for a negative char.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

bool NextWord(const char** p, char* out, size_t size)
{
    const char* s = *p;
    while (*s && IsBlank(*s))
        s++;
    if (!*s)
        return false;
    size_t n = 0;
    while (s[n] && !IsBlank(s[n]))
        n++;
    // One byte is kept for the terminator, so size must be at least 1: "abcdef" with size 4 gives
    // "abc", yet *p passes all six letters.
    size_t kept = n < size - 1 ? n : size - 1;
    memcpy(out, s, kept);
    out[kept] = 0;
    *p = s + n;
    return true;
}

bool FirstWord(const char* text, char* out, size_t size)
{
    return NextWord(&text, out, size);
}

bool WordNumber(const char* word, long long* out)
{
    char* end = nullptr;
    long long v = strtoll(word, &end, 10);
    // Trailing characters fail the word: "12x" is rejected here, while IntField reads it as 12.
    if (end == word || *end)
        return false;
    *out = v;
    return true;
}

bool IntField(const char* text, int n, long long* out)
{
    const char* p = text;
    char word[64];
    for (int i = 0; i <= n; i++)
        if (!NextWord(&p, word, sizeof word))
            return false;
    char* end = nullptr;
    long long v = strtoll(word, &end, 10);
    if (end == word)
        return false;
    *out = ClampNumber(v);
    return true;
}

void TextAfterFirstWord(const char* text, char* out, size_t size)
{
    const char* p = text;
    // A small buffer is enough: the word is dropped, and NextWord passes all of it however long.
    char word[8];
    NextWord(&p, word, sizeof word);
    while (*p == ' ' || *p == '\t')
        p++;
    snprintf(out, size, "%s", p);
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r'))
        out[--n] = 0;
}

void EndOfInput()
{
    LogPrint("< end of input\n");
    Quit();
}
