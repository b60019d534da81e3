// FEN.cpp - STUB, replaced by the real FEN reader and writer.
#include "FEN.h"
const char* ForsytheSymbols = "KQRBNP";
const char ePieceLabel[8] = {'K', 'Q', 'R', 'B', 'N', 'P', 0, 0};
int32_t ForsytheToBoard(const char*, uint8_t*, uint8_t*, int32_t*) { return -1; }
void CharacterizeBoard(uint8_t*) {}
void CheckCastleLegality(uint8_t*) {}
char* BoardToForsythe(const uint8_t*, int, int, char* out) { out[0] = 0; return out; }
char* StrCatC(char* text, char c) { size_t n = strlen(text); text[n] = c; text[n + 1] = 0; return text; }
