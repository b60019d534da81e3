// book.cpp - STUB, replaced by the real opening book.
#include "book.h"
char EPD[208] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
char FROM[16];
char TO[16];
unsigned char ERR;
void INITIALIZE() {}
void FIND_OPENING() { FROM[0] = 0; TO[0] = 0; }
