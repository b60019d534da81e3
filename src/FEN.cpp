// SPDX-License-Identifier: GPL-3.0-or-later
// FEN.cpp - positions in and out as Forsyth-Edwards text: the reader behind
// "setboard", the writer behind the book lookup and "eval", and the state
// cells that follow from a placement alone.

#include "FEN.h"

#include <cstdio>
#include <cstring>


const char* ForsytheSymbols = "KQRBNP";
const char ePieceLabel[8] = {'K', 'Q', 'R', 'B', 'N', 'P', 0, 0};

static constexpr int MAX_FIELDS = 6;  // fields the reader looks at; later ones are ignored

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A field read as a decimal number: optional sign, then digits up to the
// first other character (none gives 0). Saturates far beyond 32 bits.
static int64_t ReadDecimal(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; IsDigit(*text); text++) {
        if (value < 100000000000LL)
            value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

// Places the piece named by letter on row/file; false when the
// square is off the board or the letter names no piece.
static bool PlacePiece(uint8_t* board, int row, int file, char letter)
{
    if (file > 7 || row > 7 || row < 0)
        return false;
    char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    const char* found = upper ? strchr(ForsytheSymbols, upper) : nullptr;
    if (!found)
        return false;
    int type = static_cast<int>(found - ForsytheSymbols);
    int colour = letter == upper ? WHITE : BLACK;
    // A run below 8 steps back a rank and may land on a man already placed:
    // the later letter replaces it (CharacterizeBoard counts the men after).
    board[row * 16 + file] = static_cast<uint8_t>(type | colour);
    return true;
}

// Reads the placement field; false when the text must be rejected.
static bool ReadPlacement(uint8_t* board, const char* field)
{
    int row = 0, file = 0;
    for (const char* c = field; *c; c++) {
        if (IsDigit(c[0]) && IsDigit(c[1])) {
            // A two-digit run: with the "/" after it, n / 8 whole empty ranks.
            int n = (c[0] - '0') * 10 + (c[1] - '0');
            row += n / 8 - 1;
            c++;
        } else if (IsDigit(c[0])) {
            file += c[0] - '0';
        } else if (c[0] == '/') {
            row++;
            file = 0;
        } else if (!PlacePiece(board, row, file, c[0])) {
            return false;
        } else {
            file++;
        }
    }
    return true;
}

// The right a castling letter names on board, or -1: "K", "Q" (White) and
// "k", "q" (Black) the outermost rook on that side of the king, a file letter
// ("A" to "H" for White, "a" to "h" for Black) the rook on that file, with
// the (first) king on its first rank; *rook receives the rook's square.
static int CastleRightOf(const uint8_t* board, char c, int* rook)
{
    const bool white = (c >= 'A' && c <= 'Z');
    const int colour = white ? WHITE : BLACK;
    const char lower = white ? static_cast<char>(c - 'A' + 'a') : c;
    const int row = HomeRow(colour);
    int king = row;
    while (king < (row | 8) && board[king] != (colour | KING))
        king++;
    if (king == (row | 8))
        return -1;
    const uint8_t ownRook = static_cast<uint8_t>(colour | ROOK);
    if (lower == 'k' || lower == 'q') {
        const bool kingside = lower == 'k';
        for (int file = kingside ? 7 : 0; file != Col(king); file += kingside ? -1 : 1) {
            if (board[row | file] == ownRook) {
                *rook = row | file;
                return CastleRight(colour, kingside);
            }
        }
        return -1;
    }
    if (lower < 'a' || lower > 'h' || board[row | (lower - 'a')] != ownRook)
        return -1;
    *rook = row | (lower - 'a');
    return CastleRight(colour, lower - 'a' > Col(king));
}

void NoteCastleFiles(uint8_t* board)
{
    board[CASTLE_ANY_FILE] = 0;
    for (int right = 0; right < 4; right++) {
        const int colour = CastleRightColour(right);
        const int corner = HomeRow(colour) | (CastleRightKingside(right) ? 7 : 0);
        if ((board[CASTLE_STATUS] & (1 << right)) &&
            (board[CASTLE_ROOK + right] != corner || board[HomeRow(colour) | 4] != (colour | KING)))
            board[CASTLE_ANY_FILE] = 1;
    }
}

int32_t ForsytheToBoard(const char* text, uint8_t* board, uint8_t* side, int32_t* moveNumber)
{
    char buffer[256];
    size_t length = 0;
    while (length < sizeof buffer - 1 && text[length])
        length++;
    memcpy(buffer, text, length);
    buffer[length] = 0;

    memset(board, 0, sizeof(BOARD));

    const char* fields[MAX_FIELDS];
    int fieldCount = 0;
    char* p = buffer;
    while (fieldCount < MAX_FIELDS) {
        while (IsBlank(*p))
            p++;
        if (!*p)
            break;
        fields[fieldCount++] = p;
        while (*p && !IsBlank(*p))
            p++;
        if (*p)
            *p++ = 0;
    }
    if (fieldCount == 0)
        return -1;

    if (!ReadPlacement(board, fields[0]))
        return -1;
    CharacterizeBoard(board);
    *side = WHITE;

    if (fieldCount < 2)
        return 0;
    char c = fields[1][0];
    if (c == 'W' || c == 'w')
        *side = WHITE;
    else if (c == 'B' || c == 'b')
        *side = BLACK;
    else
        return -1;

    if (fieldCount < 3)
        return 0;
    int rights = 0;
    for (const char* r = fields[2]; *r && *r != '-'; r++) {
        int rook = 0;
        const int right = CastleRightOf(board, *r, &rook);
        // One rook a right: a second letter for it must name the same rook.
        if (right < 0 || ((rights >> right) & 1 && board[CASTLE_ROOK + right] != rook))
            return -1;
        rights |= 1 << right;
        board[CASTLE_ROOK + right] = static_cast<uint8_t>(rook);
    }
    board[CASTLE_STATUS] = static_cast<uint8_t>(rights);
    NoteCastleFiles(board);

    if (fieldCount < 4)
        return 0;
    const char* ep = fields[3];
    if (ep[0] != '-') {
        if (ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6') || ep[2] != 0)
            return -1;
        // The cell holds the pawn that advanced, one rank beyond the named square.
        int passed = ('8' - ep[1]) * 16 + (ep[0] - 'a');
        int pawnSq = ep[1] == '3' ? passed - 16 : passed + 16;
        int pawn = ep[1] == '3' ? (WHITE | PAWN) : (BLACK | PAWN);
        if (board[pawnSq] != pawn)
            return -1;
        board[EP_SQ] = static_cast<uint8_t>(pawnSq);
    }

    if (fieldCount < 5)
        return 0;
    int64_t fifty = ReadDecimal(fields[4]);
    board[FIFTY] = static_cast<uint8_t>(fifty < 0 ? 0 : fifty > FIFTY_MAX ? FIFTY_MAX : fifty);

    if (fieldCount < 6)
        return 0;
    int64_t number = ReadDecimal(fields[5]);
    if (moveNumber)
        *moveNumber = number < 1 ? 1 : number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
    return 0;
}

void CheckCastleLegality(uint8_t* board)
{
    int status = 0;
    if (board[SQ_E1] == (WHITE | KING)) {
        if (board[SQ_A1] == (WHITE | ROOK))
            status |= CASTLE_WHITE_QUEENSIDE;
        if (board[SQ_H1] == (WHITE | ROOK))
            status |= CASTLE_WHITE_KINGSIDE;
    }
    if (board[SQ_E8] == (BLACK | KING)) {
        if (board[SQ_A8] == (BLACK | ROOK))
            status |= CASTLE_BLACK_QUEENSIDE;
        if (board[SQ_H8] == (BLACK | ROOK))
            status |= CASTLE_BLACK_KINGSIDE;
    }
    board[CASTLE_STATUS] = static_cast<uint8_t>(status);
    board[CASTLE_ROOK + 0] = SQ_H1;
    board[CASTLE_ROOK + 1] = SQ_A1;
    board[CASTLE_ROOK + 2] = SQ_H8;
    board[CASTLE_ROOK + 3] = SQ_A8;
    board[CASTLE_ANY_FILE] = 0;
}

void CharacterizeBoard(uint8_t* board)
{
    CheckCastleLegality(board);
    for (int sq = 0; sq < 128; sq++) {
        if (OnBoard(sq) && board[sq] && PieceType(board[sq]) == KING)
            board[KING_SQ + ColorIndex(PieceColor(board[sq]))] = static_cast<uint8_t>(sq);
    }
    board[EP_SQ] = NO_SQUARE;
    board[CHECK_FLAG] = 0;
    SetMenWords(board);
}

char* StrCatC(char* text, char c)
{
    size_t n = strlen(text);
    text[n] = c;
    text[n + 1] = 0;
    return text;
}

// The letter of a castling right: a file letter in Shredder's style; in
// X-FEN's, "K" or "Q" when the rook is the outermost on its side of the
// king, else its file. White's letters are capitals.
static char CastleLetter(const uint8_t* board, int right, CastlingStyle style)
{
    const int colour = CastleRightColour(right), rook = board[CASTLE_ROOK + right];
    const bool kingside = CastleRightKingside(right);
    char letter = static_cast<char>('a' + Col(rook));
    if (style == CastlingStyle::XFEN) {
        bool outermost = true;
        for (int file = kingside ? 7 : 0; file != Col(rook); file += kingside ? -1 : 1)
            outermost = outermost && board[HomeRow(colour) | file] != (colour | ROOK);
        if (outermost)
            letter = kingside ? 'k' : 'q';
    }
    return colour == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
}

char* BoardToForsythe(const uint8_t* board, int side, int moveNumber, char* out, CastlingStyle style)
{
    out[0] = 0;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int piece = board[row * 16 + file];
            if (piece == 0) {
                empty++;
                continue;
            }
            if (empty)
                StrCatC(out, static_cast<char>('0' + empty));
            empty = 0;
            char letter = ePieceLabel[PieceType(piece)];
            if (PieceColor(piece) == BLACK)
                letter = static_cast<char>(letter - 'A' + 'a');
            StrCatC(out, letter);
        }
        if (empty)
            StrCatC(out, static_cast<char>('0' + empty));
        if (row < 7)
            StrCatC(out, '/');
    }
    strcat(out, side == WHITE ? " w" : " b");

    int status = board[CASTLE_STATUS];
    if (status == 0) {
        strcat(out, " -");
    } else {
        StrCatC(out, ' ');
        for (int right = 0; right < 4; right++) {
            if (status & (1 << right))
                StrCatC(out, CastleLetter(board, right, style));
        }
    }

    // The text names the square the pawn passed over, behind the pawn in the cell.
    int ep = board[EP_SQ];
    int passed = 0x88;
    if (ep != NO_SQUARE && OnBoard(ep))
        passed = static_cast<uint8_t>(PieceColor(board[ep]) == WHITE ? ep + 16 : ep - 16);
    if (!OnBoard(passed)) {
        strcat(out, " -");
    } else {
        StrCatC(out, ' ');
        StrCatC(out, static_cast<char>('a' + Col(passed)));
        StrCatC(out, static_cast<char>('8' - Row(passed)));
    }

    char tail[24];
    snprintf(tail, sizeof tail, " 0 %d", moveNumber);
    strcat(out, tail);
    return out;
}

char* Chess960Fen(int number, CastlingStyle style, char* out)
{
    if (number < 0 || number > 959)
        return nullptr;
    char rank[9] = {};
    // The n-th square still empty, from the a-file.
    auto place = [&rank](int n, char piece) {
        for (int file = 0; file < 8; file++)
            if (!rank[file] && n-- == 0) {
                rank[file] = piece;
                return;
            }
    };
    rank[(number % 4) * 2 + 1] = 'B';
    number /= 4;
    rank[(number % 4) * 2] = 'B';
    number /= 4;
    place(number % 6, 'Q');
    number /= 6;
    // The knights' two squares among the five left, by the remaining 0..9.
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    place(knights[number][1], 'N');
    place(knights[number][0], 'N');
    place(0, 'R');
    place(0, 'K');
    place(0, 'R');
    char black[9];
    for (int file = 0; file < 9; file++)
        black[file] = rank[file] ? static_cast<char>(rank[file] - 'A' + 'a') : 0;
    char rights[5] = "KQkq";
    if (style == CastlingStyle::SHREDDER) {
        rights[0] = static_cast<char>('A' + (strrchr(rank, 'R') - rank));
        rights[1] = static_cast<char>('A' + (strchr(rank, 'R') - rank));
        rights[2] = static_cast<char>(rights[0] - 'A' + 'a');
        rights[3] = static_cast<char>(rights[1] - 'A' + 'a');
    }
    snprintf(out, CHESS960_FEN_SIZE, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1", black, rank, rights);
    return out;
}
