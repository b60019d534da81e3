// book.h - the opening book: its own board, keys and weighted random choice.
// The caller writes a FEN into EPD, calls FIND_OPENING, and reads FROM and TO
// ("E2", "E4"; FROM empty when the book has no move) and ERR.
#pragma once

#include <cstdint>

extern char EPD[208];
extern char FROM[16];
extern char TO[16];
extern unsigned char ERR;  // 0 ok, 1 key file missing, 2 main book missing, 3 bad FEN

void INITIALIZE();
void FIND_OPENING();
