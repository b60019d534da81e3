// SPDX-License-Identifier: GPL-3.0-or-later
// book.cpp - the opening book.
//
// A book is an opening tree stored move by move in depth-first order, two
// bytes a move. The lookup walks the tree, replays every line from the initial
// position on a board of its own, recognises the wanted placement by a pair of
// 32-bit keys (so transpositions are found), collects the moves marked
// playable for the side to move, and picks one with weights that favour the
// moves found first. The tournament book lives in memory and is asked first;
// the main book is read from disk at every lookup.
//
// The book files are data a user may replace, so every index taken from them
// is bounded: a line deeper than the line stack ends the walk, candidates past
// the weight table are dropped, and the tournament book is cut to its buffer.

#include "book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "DataFiles.h"
#include "Log.h"

char EPD[208] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
char FROM[16];
char TO[16];
unsigned char ERR;

char BOOKFILE[320];
char TOERFILE[320];
static_assert(sizeof BOOKFILE == DATA_PATH_SIZE && sizeof TOERFILE == DATA_PATH_SIZE);

uint32_t RANDOM1[BOEK_KEYS];
uint32_t RANDOM2[BOEK_KEYS];
unsigned char _GB[BOEK_GB_SIZE] = {0xFF, 0xFF};

signed char _BORD[BOEK_CELLS];
signed char* p_BORD = _BORD;
uint32_t HK1, HK2;
int XD, XE;
int RND;

int AZ;
char FROM1[BOEK_MAX_CAND];
char FROM2[BOEK_MAX_CAND];
char TO1[BOEK_MAX_CAND];
char TO2[BOEK_MAX_CAND];
int BOEKSTAT[BOEK_MAX_CAND];
const signed char BOEKRND[BOEK_MAX_CAND] = {8, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};

// The open main book during a lookup.
static FILE* FPB;

// Set once both key tables were read in full; without them no lookup is made.
static bool bKeysLoaded = false;

// Key pair of the initial position under the loaded key tables.
static uint32_t HK1_BEGIN, HK2_BEGIN;

// Bytes of _GB that hold the tournament book, end marker included.
static int nGBLength = 2;

// The cells of each candidate, in the order found.
static int nCandFrom[BOEK_MAX_CAND];
static int nCandTo[BOEK_MAX_CAND];

// One book record: from-square with the sibling and line-end bits, to-square
// with the playable bits.
struct BOEKREC {
    unsigned char b0;
    unsigned char b1;
};

// The current line of the walk, first move at the bottom.
static BOEKREC L[BOEK_MAX_LINE];

// Book square (a1 = 0, h8 = 63) to _BORD cell.
static constexpr struct BveldTable {
    int8_t v[64];
    constexpr BveldTable() : v()
    {
        for (int s = 0; s < 64; s++)
            v[s] = static_cast<int8_t>((s % 8) * 10 + s / 8 + 1);
    }
} BVELD;

// FEN order (a8 = 0, h1 = 63) to _BORD cell.
static constexpr struct BordposTable {
    int8_t v[64];
    constexpr BordposTable() : v()
    {
        for (int p = 0; p < 64; p++)
            v[p] = static_cast<int8_t>((p % 8) * 10 + 8 - p / 8);
    }
} BORDPOS;

// File letter (TA) and rank digit (TN) of a square cell.
static constexpr struct CellTextTable {
    char ta[BOEK_CELLS];
    char tn[BOEK_CELLS];
    constexpr CellTextTable() : ta(), tn()
    {
        for (int cell = 0; cell < BOEK_CELLS; cell++) {
            ta[cell] = static_cast<char>('A' + cell / 10);
            tn[cell] = static_cast<char>('0' + cell % 10);
        }
    }
} CELLTEXT;
static constexpr const char* TA = CELLTEXT.ta;
static constexpr const char* TN = CELLTEXT.tn;

// The initial position, file by file from rank 0 to rank 9.
static constexpr struct BeginTable {
    signed char v[BOEK_CELLS];
    constexpr BeginTable() : v()
    {
        constexpr signed char back[8] = {5, 3, 4, 6, 7, 4, 3, 5};
        for (int f = 0; f < 8; f++) {
            signed char* col = v + f * 10;
            col[0] = 0;
            col[1] = back[f];
            col[2] = 2;
            for (int r = 3; r <= 6; r++)
                col[r] = 1;
            col[7] = 8;
            col[8] = static_cast<signed char>(back[f] + 6);
            col[9] = 0;
        }
    }
} BEGIN;

// A cell that is a square of the board, not a border cell.
static bool SquareCell(int cell)
{
    return cell > 0 && cell < BOEK_CELLS && cell % 10 != 0 && cell % 10 != 9;
}

void BOEK_BEGIN()
{
    memcpy(_BORD, BEGIN.v, sizeof _BORD);
}

void MAKE_HASHKEY()
{
    uint32_t k1 = 0, k2 = 0;
    for (int cell = 1; cell <= 78; cell++) {
        int code = _BORD[cell];
        if (code > 1) {
            k1 ^= RANDOM1[code * BOEK_CELLS + cell];
            k2 ^= RANDOM2[code * BOEK_CELLS + cell];
        }
    }
    HK1 = k1;
    HK2 = k2;
}

void BOEKIN()
{
    if (!SquareCell(XD) || !SquareCell(XE))
        return;
    int c = _BORD[XD];
    int t = _BORD[XE];
    HK1 ^= RANDOM1[c * BOEK_CELLS + XD] ^ RANDOM1[c * BOEK_CELLS + XE];
    HK2 ^= RANDOM2[c * BOEK_CELLS + XD] ^ RANDOM2[c * BOEK_CELLS + XE];
    _BORD[XE] = static_cast<signed char>(c);
    _BORD[XD] = 1;
    if (t != 1) {
        HK1 ^= RANDOM1[t * BOEK_CELLS + XE];
        HK2 ^= RANDOM2[t * BOEK_CELLS + XE];
    }

    int step = XE - XD;
    if ((c == 7 || c == 13) && (step == 20 || step == -20)) {
        // Castling: the king's two-file move brings its rook beside it.
        int rookFrom = step == 20 ? XE + 10 : XE - 20;
        int rookTo = step == 20 ? XE - 10 : XE + 10;
        if (SquareCell(rookFrom)) {
            _BORD[rookTo] = static_cast<signed char>(c - 2);
            _BORD[rookFrom] = 1;
        }
        MAKE_HASHKEY();
    } else if (c == 2 && t == 1 && step != 1 && step != 2) {
        // En passant: the Black pawn behind the target square goes.
        if (SquareCell(XE - 1))
            _BORD[XE - 1] = 1;
        MAKE_HASHKEY();
    } else if (c == 8 && t == 1 && -step != 1 && -step != 2) {
        if (SquareCell(XE + 1))
            _BORD[XE + 1] = 1;
        MAKE_HASHKEY();
    }
}

// Reads one little-endian 32-bit value; false at the end of the file.
static bool Read32(FILE* f, uint32_t* value)
{
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *value = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

static void EmptyTournamentBook()
{
    _GB[0] = 0xFF;
    _GB[1] = 0xFF;
    nGBLength = 2;
}

// Loads the tournament book; the last record read becomes the end marker. A
// file of odd length loses its last byte so that the marker falls on a record;
// a file larger than _GB is cut to its first BOEK_GB_SIZE bytes.
static void LoadTournamentBook()
{
    EmptyTournamentBook();
    FILE* f = fopen(TOERFILE, "rb");
    if (!f)
        return;
    int n = static_cast<int>(fread(_GB, 1, BOEK_GB_SIZE, f));
    fclose(f);
    n &= ~1;
    if (n < 2) {
        EmptyTournamentBook();
        return;
    }
    _GB[n - 2] = 0xFF;
    _GB[n - 1] = 0xFF;
    nGBLength = n;
}

// The four files of a book, taken together from one folder.
static constexpr const char* KEYS1_NAME = "random1.bin";
static constexpr const char* KEYS2_NAME = "random2.bin";
static constexpr const char* MAIN_NAME = "mainbook.bin";
static constexpr const char* TOUR_NAME = "tourbook.bin";

bool FindBookFolder(char* folder, int size)
{
    return FindDataFolder(MAIN_NAME, folder, size);
}

const char* BookFolderName(bool found, const char* folder)
{
    if (!found)
        return "none (no folder holds mainbook.bin)";
    return folder[0] ? folder : "the working directory";
}

// Writes folder and name into path (DATA_PATH_SIZE bytes); false when the
// path does not fit.
static bool BookPath(char* path, const char* folder, const char* name)
{
    int n = snprintf(path, DATA_PATH_SIZE, "%s%s", folder, name);
    return n > 0 && n < DATA_PATH_SIZE;
}

void INITIALIZE()
{
    ERR = 0;
    bKeysLoaded = false;
    EmptyTournamentBook();
    BOOKFILE[0] = 0;
    TOERFILE[0] = 0;
    // A folder without a main book is passed over with whatever else it
    // holds: a tournament book or key tables never mix with another
    // folder's main book.
    char folder[DATA_PATH_SIZE];
    bool found = FindBookFolder(folder, sizeof folder);
    LogPrint("book folder: %s\n", BookFolderName(found, folder));
    if (!found)
        return;
    char keys1[DATA_PATH_SIZE], keys2[DATA_PATH_SIZE];
    if (!BookPath(BOOKFILE, folder, MAIN_NAME) || !BookPath(TOERFILE, folder, TOUR_NAME) ||
        !BookPath(keys1, folder, KEYS1_NAME) || !BookPath(keys2, folder, KEYS2_NAME)) {
        BOOKFILE[0] = 0;
        TOERFILE[0] = 0;
        return;
    }
    FILE* f1 = fopen(keys1, "rb");
    FILE* f2 = fopen(keys2, "rb");
    bool ok = f1 && f2;
    for (int i = 0; ok && i < BOEK_KEYS; i++)
        ok = Read32(f1, &RANDOM1[i]) && Read32(f2, &RANDOM2[i]);
    if (f1)
        fclose(f1);
    if (f2)
        fclose(f2);
    if (!ok) {
        // A missing or short key file: no key can be trusted.
        memset(RANDOM1, 0, sizeof RANDOM1);
        memset(RANDOM2, 0, sizeof RANDOM2);
        ERR = 1;
        LogPrint("book: the key tables beside the main book are missing or short, no book moves\n");
        return;
    }
    bKeysLoaded = true;

    // The key pair of the initial position belongs to the tables just read.
    BOEK_BEGIN();
    MAKE_HASHKEY();
    HK1_BEGIN = HK1;
    HK2_BEGIN = HK2;

    LoadTournamentBook();
}

int BOEKKEUZE(int t)
{
    int n = AZ < BOEK_MAX_CAND ? AZ : BOEK_MAX_CAND;
    if (n <= 0)
        return -1;
    t &= 63;
    for (int i = 0;; i = (i + 1) % n) {
        t -= BOEKRND[i];
        if (t <= 0)
            return i;
    }
}

// Reads EPD onto _BORD; returns 0 for White to move, 1 for Black, -1 when the
// text is malformed.
static int ReadPosition()
{
    for (int cell = 0; cell < BOEK_CELLS; cell++)
        _BORD[cell] = SquareCell(cell) ? 1 : 0;
    static constexpr char letters[] = "PNBRQKpnbrqk";
    int i = 0;
    for (int p = 0; p < 64; i++) {
        if (i >= static_cast<int>(sizeof EPD))
            return -1;
        char ch = EPD[i];
        if (ch == '/')
            continue;
        if (ch >= '1' && ch <= '8') {
            p += ch - '0';
            continue;
        }
        const char* at = ch ? strchr(letters, ch) : nullptr;
        if (!at)
            return -1;
        _BORD[BORDPOS.v[p]] = static_cast<signed char>(2 + (at - letters));
        p++;
    }
    if (i + 1 >= static_cast<int>(sizeof EPD) || EPD[i] != ' ')
        return -1;
    if (EPD[i + 1] == 'w')
        return 0;
    if (EPD[i + 1] == 'b')
        return 1;
    return -1;
}

// Offers move j of the current line as a candidate of the lookup.
static void Offer(int j, int side, int fromMain)
{
    if (L[j].b1 <= 63 || (j & 1) != side || AZ >= BOEK_MAX_CAND)
        return;
    int from = BVELD.v[L[j].b0 & 63];
    int to = BVELD.v[L[j].b1 & 63];
    for (int i = 0; i < AZ; i++)
        if (nCandFrom[i] == from && nCandTo[i] == to)
            return;
    nCandFrom[AZ] = from;
    nCandTo[AZ] = to;
    FROM1[AZ] = TA[from];
    FROM2[AZ] = TN[from];
    TO1[AZ] = TA[to];
    TO2[AZ] = TN[to];
    BOEKSTAT[AZ] = fromMain;
    AZ++;
}

// Replays the line L[0..k] from the initial position and offers the move that
// stands at the wanted placement, if the line passes through it.
static void Replay(int k, uint32_t t1, uint32_t t2, int side, int fromMain)
{
    BOEK_BEGIN();
    HK1 = HK1_BEGIN;
    HK2 = HK2_BEGIN;
    for (int j = 0; j <= k; j++) {
        if (HK1 == t1 && HK2 == t2) {
            Offer(j, side, fromMain);
            return;
        }
        XD = BVELD.v[L[j].b0 & 63];
        XE = BVELD.v[L[j].b1 & 63];
        BOEKIN();
    }
}

// Next record of the source: the tournament book in memory (offset *pos) or
// the open main book. False at the end of the source.
static bool NextRecord(int fromMain, int* pos, BOEKREC* r)
{
    if (fromMain) {
        int a = fgetc(FPB);
        int b = a == EOF ? EOF : fgetc(FPB);
        if (b == EOF)
            return false;
        r->b0 = static_cast<unsigned char>(a);
        r->b1 = static_cast<unsigned char>(b);
        return true;
    }
    if (*pos + 1 >= nGBLength || (_GB[*pos] == 0xFF && _GB[*pos + 1] == 0xFF))
        return false;
    r->b0 = _GB[*pos];
    r->b1 = _GB[*pos + 1];
    *pos += 2;
    return true;
}

// Walks one source depth-first, replaying each complete line. A line deeper
// than the line stack ends the walk.
static void Walk(int fromMain, uint32_t t1, uint32_t t2, int side)
{
    int pos = 0;
    int k = 0;
    while (NextRecord(fromMain, &pos, &L[k])) {
        if (!(L[k].b0 & 0x80)) {
            if (++k >= BOEK_MAX_LINE)
                return;
            continue;
        }
        Replay(k, t1, t2, side, fromMain);
        if (L[k].b0 & 0x40) {
            // Last alternative at this depth: back up to the deepest move
            // that still has an alternative to come.
            do
                k--;
            while (k >= 0 && L[k].b0 > 63);
            if (k < 0)
                k = 0;
        }
    }
}

void FIND_OPENING()
{
    ERR = 0;
    FROM[0] = 0;
    TO[0] = 0;
    AZ = 0;
    FPB = BOOKFILE[0] ? fopen(BOOKFILE, "rb") : nullptr;
    if (!FPB) {
        ERR = 2;
        return;
    }
    if (!bKeysLoaded) {
        ERR = 1;
        fclose(FPB);
        return;
    }

    unsigned r = static_cast<unsigned>(clock());
    clock();
    srand(static_cast<unsigned>(clock()));
    r += static_cast<unsigned>(rand());
    RND = static_cast<int>(r & 0x7FFFFFFFu);

    int side = ReadPosition();
    if (side < 0) {
        ERR = 3;
        fclose(FPB);
        return;
    }
    MAKE_HASHKEY();
    uint32_t t1 = HK1, t2 = HK2;

    // A tournament book whose first byte is 0xFF is empty.
    if (_GB[0] != 0xFF)
        Walk(0, t1, t2, side);
    if (AZ == 0)
        Walk(1, t1, t2, side);
    fclose(FPB);
    if (AZ == 0)
        return;

    int i = BOEKKEUZE(RND & 63);
    FROM[0] = FROM1[i];
    FROM[1] = FROM2[i];
    FROM[2] = 0;
    TO[0] = TO1[i];
    TO[1] = TO2[i];
    TO[2] = 0;
}
