// SPDX-License-Identifier: GPL-3.0-or-later
// book.h - the opening book: its own board, keys and weighted random choice.
// The caller writes a FEN into EPD, calls FIND_OPENING, and reads FROM and TO
// ("E2", "E4"; FROM empty when the book has no move) and ERR.
#pragma once

#include <cstdint>

constexpr int BOEK_CELLS = 80;                   // _BORD: file * 10 + rank, ranks 0 and 9 are border
constexpr int BOEK_KEYS = 14 * BOEK_CELLS;       // entries of each key table
constexpr int BOEK_GB_SIZE = 100000;             // bytes of the tournament book in memory
constexpr int BOEK_MAX_LINE = 208;               // deepest line the walk follows
constexpr int BOEK_MAX_CAND = 16;                // candidates kept per lookup

extern char EPD[208];
extern char FROM[16];
extern char TO[16];
extern unsigned char ERR;  // 0 ok, 1 key file missing, 2 main book missing, 3 bad FEN

extern char BOOKFILE[320];  // path of the main book, read at every lookup; "" without a book
extern char TOERFILE[320];  // path of the tournament book, loaded once

extern uint32_t RANDOM1[BOEK_KEYS];  // first key table, code * 80 + cell
extern uint32_t RANDOM2[BOEK_KEYS];  // second key table
extern unsigned char _GB[BOEK_GB_SIZE];  // tournament book, ends at the record 0xFF 0xFF

extern signed char _BORD[BOEK_CELLS];  // the book's own board
extern signed char* p_BORD;            // points to _BORD
extern uint32_t HK1, HK2;              // key pair of _BORD
extern int XD, XE;                     // from- and to-cell of the move BOEKIN plays
extern int RND;                        // random value of the lookup

extern int AZ;                             // number of candidates found
extern char FROM1[BOEK_MAX_CAND];          // candidate's from-file letter
extern char FROM2[BOEK_MAX_CAND];          // candidate's from-rank digit
extern char TO1[BOEK_MAX_CAND];            // candidate's to-file letter
extern char TO2[BOEK_MAX_CAND];            // candidate's to-rank digit
extern int BOEKSTAT[BOEK_MAX_CAND];        // 1 from the main book, 0 from the tournament book
extern const signed char BOEKRND[BOEK_MAX_CAND];  // weights by candidate position

// Loads the book's key tables and tournament book, from the folder that
// FindBookFolder gives, and says that folder in the log.
void INITIALIZE();
// Writes into folder the folder whose book files the engine uses: the first
// data folder (the working directory first) that holds the main book, ""
// for the working directory. False, with folder empty, when none holds one.
bool FindBookFolder(char* folder, int size);
// The folder that FindBookFolder gave (or its failure) in words.
const char* BookFolderName(bool found, const char* folder);
void FIND_OPENING();
void BOEK_BEGIN();
void MAKE_HASHKEY();
void BOEKIN();
// Index of the candidate that the random value t (0 to 63) picks among AZ.
int BOEKKEUZE(int t);
