// SPDX-License-Identifier: GPL-3.0-or-later
// Tarquen.cpp - the process entry and the protocol driver: start-up and the
// command loop, console input, the protocol commands, the game record and
// move entry, the engine's turn with pondering and analysis, the thinking
// output and the two diagnostic commands.

#include "Tarquen.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Eval.h"
#include "FEN.h"
#include "Hash.h"
#include "MoveGen.h"
#include "Platform.h"
#include "Think.h"
#include "Uci.h"
#include "book.h"

// ---------------------------------------------------------------------------
// Globals of the driver.
// ---------------------------------------------------------------------------
const char* szVersion = "Tarquen 0.83";  // engine name, banner and "myname"
const char* szInfo = "(2/22/10)";        // build date shown in the banner

int bKibitz = 0;         // thinking lines also go to the server as kibitzes
int bPost = 1;           // thinking lines are printed
int bPondering = 0;      // the engine may think on the opponent's time
int bXboard = 0;         // an interface is attached: no prompt
int bUci = 0;            // the first line was "uci": the UCI conversation runs
char line[256];          // the last input line with its line end
char command[256];       // its first word
int bStoreCommand = 0;   // line/command hold a deferred command

uint32_t nThinkTime = 1000;     // soft budget of one move, ms
uint32_t nClockRemaining = 0;   // the clock counted on, ms (see Tarquen.h)
uint32_t nFischerInc = 0;       // usable increment, ms
int nLevelMoves = 0;            // moves per time control, 0 = whole game
int nMovesBeforeControl = 0;    // moves left to the next control
int nCheckNodes = 8191;         // node mask of the search's input polls
uint32_t nThinkStart = 0;       // tick when the current search started
uint32_t nPonderTime = 0;       // time pondered before a ponder hit

int nEngineMode = ENGINE_IDLE;  // what the engine does now
int nEngineCommand = CMD_NONE;  // request to the running search

BOARD ptGameBoard;                           // the game's position
CHESSMOVE cmGameMoveList[MAX_GAME_MOVES];    // every ply of the game
int nGameMove = 0;                           // plies in the record
uint8_t nGameSideToMove = WHITE;             // side to move in the game
int nCompSide = 0;                           // side the engine plays
uint32_t dwInitialPosSignature = 0;          // signature of the start position
CHESSMOVE cmPonderMove;                      // reply the engine ponders on
int bInBook = 0;                             // a book move was or is due
int nDepth = 1;                              // iteration in progress
int nPrevPVEval = 0;                         // score of the last final thinking line
int nPerftMoves = 0;                         // count of the last "perft"

int is_pipe = 0;  // standard input is a pipe or file, not a console

// The predicted reply stands on the game board as the record's last ply.
static int bPonderMoveMade = 0;

// The record keeps room for the search path in the search's own copy of it
// (and a ply for the predicted reply): a longer game drops its oldest plies.
static constexpr int GAME_PLY_LIMIT = MAX_GAME_MOVES - MAX_PLY - 2;

// Plies of the game dropped from the front of the record.
static int nDroppedPlies = 0;

// Plies played since the game started, the dropped ones included.
static int GamePlies()
{
    return nDroppedPlies + nGameMove;
}

// The book is asked only while the game is younger than this many plies.
static constexpr int BOOK_PLY_LIMIT = 60;

// The least think time handed to the search when the clock is nearly gone.
static constexpr uint32_t MIN_THINK_TIME = 30;

// Deepest "perft" the command accepts; deeper counts would run for days.
static constexpr int MAX_PERFT_DEPTH = 10;


// ---------------------------------------------------------------------------
// Small helpers.
// ---------------------------------------------------------------------------
// Prints a line on standard output and writes the same words to the log.
void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    LogPrintV(format, copy);
    va_end(copy);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

// The n-th whitespace-delimited field of text (0 is the command word) as a
// number; false when the field is missing or does not start with a number.
// Values beyond +-1e9 are clamped there.
static bool IntField(const char* text, int n, long long* out)
{
    const char* p = text;
    for (int i = 0;; i++) {
        while (*p && isspace(static_cast<unsigned char>(*p)))
            p++;
        if (!*p)
            return false;
        if (i == n)
            break;
        while (*p && !isspace(static_cast<unsigned char>(*p)))
            p++;
    }
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(p, &end, 10);
    if (end == p)
        return false;
    if (v > 1000000000LL)
        v = 1000000000LL;
    if (v < -1000000000LL)
        v = -1000000000LL;
    *out = v;
    return true;
}

// The legal moves of side on the game board.
uint16_t GameLegalMoves(CHESSMOVE* list, int side)
{
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptGameBoard, list, &count, side, 0);
    return count;
}

// The legal move with this from-square, to-square and promotion, or null.
const CHESSMOVE* FindLegal(const CHESSMOVE* list, int count, const CHESSMOVE* move)
{
    for (int i = 0; i < count; i++) {
        if (list[i].nFrom != move->nFrom || list[i].nTo != move->nTo)
            continue;
        if ((list[i].wFlags & MF_PROMOTION) != (move->wFlags & MF_PROMOTION))
            continue;
        if ((list[i].wFlags & MF_PROMOTION) && (list[i].wFlags & MF_PROMOTED_TYPE) != (move->wFlags & MF_PROMOTED_TYPE))
            continue;
        return &list[i];
    }
    return nullptr;
}

// The first legal move whose text is a case-insensitive prefix of word.
CHESSMOVE* MatchMoveText(CHESSMOVE* list, int count, const char* word)
{
    char text[16];
    for (int i = 0; i < count; i++) {
        MoveToString(text, &list[i], 0);
        if (strncasecmp(word, text, strlen(text)) == 0)
            return &list[i];
    }
    return nullptr;
}

// Drops the oldest ply of a full record. A position before the last capture
// or pawn move cannot come back, and the fifty-move rule counts no further,
// so the record keeps all that the draw rules and the search's repetition
// test can see (unless 460 plies passed without either, long after the
// fifty-move draw).
static void DropOldestPly()
{
    memmove(cmGameMoveList, cmGameMoveList + 1, static_cast<size_t>(nGameMove - 1) * sizeof(CHESSMOVE));
    nGameMove--;
    memset(&cmGameMoveList[nGameMove], 0, sizeof(CHESSMOVE));
    nDroppedPlies++;
}

// Appends move, just made on the game board for the side to move, to the
// record with the signature of the position after it. The one place where
// the record grows: a full one drops its oldest ply first.
static void AppendGameMove(CHESSMOVE* move)
{
    if (nGameMove >= GAME_PLY_LIMIT)
        DropOldestPly();
    nGameSideToMove ^= 0x30;
    uint32_t signature = GetSignature(ptGameBoard, nGameSideToMove);
    move->dwSignature = signature;
    SetBoardSignature(ptGameBoard, signature);
    cmGameMoveList[nGameMove++] = *move;
}

void PlayGameMove(CHESSMOVE* move)
{
    MakeMove(move, ptGameBoard);
    AppendGameMove(move);
}

// Takes back the last ply of the record.
static void TakeBackGameMove()
{
    nGameMove--;
    UnMakeMove(&cmGameMoveList[nGameMove], ptGameBoard);
    memset(&cmGameMoveList[nGameMove], 0, sizeof(CHESSMOVE));
    nGameSideToMove ^= 0x30;
}

// Takes the predicted reply off the game board, once.
static void TakeBackPonderMove()
{
    if (!bPonderMoveMade)
        return;
    bPonderMoveMade = 0;
    if (nGameMove > 0)
        TakeBackGameMove();
}

// Draw claims after a ply that produced signature.
static void ClaimDraws(uint32_t signature)
{
    if (GamePositionRepeated(signature))
        Say("1/2-1/2 {Draw by Repetition}\n");
    else if (ptGameBoard[FIFTY] >= 100)
        Say("1/2-1/2 {Draw by 50-move rule}\n");
}

// ---------------------------------------------------------------------------
// Console input.
// ---------------------------------------------------------------------------
void InitializeInput()
{
    is_pipe = PlatformInitInput();
}

int IsInputAvailable()
{
    return PlatformInputWaiting();
}

void PromptForInput()
{
    if (bXboard || bUci)
        return;
    printf("> ");
    fflush(stdout);
}

// Copies the first word of text into command; false when text has none.
static bool TakeCommandWord(const char* text)
{
    const char* p = text;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        p++;
    if (!*p)
        return false;
    size_t n = 0;
    while (p[n] && !isspace(static_cast<unsigned char>(p[n])) && n < sizeof command - 1)
        n++;
    memcpy(command, p, n);
    command[n] = 0;
    return true;
}

int CheckForInput(int wait)
{
    // A deferred command still waits in line/command: read nothing over it.
    if (bStoreCommand)
        return 0;
    if (!wait && !IsInputAvailable())
        return 0;
    if (bUci) {
        if (!UciReadLine())
            return 0;
        LogPrint("> Received %s", uciLine);
        return TakeCommandWord(uciLine) ? 1 : 0;
    }
    if (!PlatformReadLine(line, sizeof line)) {
        // The interface is gone: end as "quit" does, wherever we are.
        EndOfInput();
        return -1;
    }
    if (line[0] == '\n' || (line[0] == '\r' && line[1] == '\n'))
        return 0;
    LogPrint("> Received %s", line);
    // A line of blanks only is as empty as an empty one.
    if (!TakeCommandWord(line))
        return 0;
    return 1;
}

void EndOfInput()
{
    LogPrint("< end of input\n");
    Quit();
}

// ---------------------------------------------------------------------------
// The game record and move text.
// ---------------------------------------------------------------------------
void NewGame(uint8_t* board)
{
    nHashAge = 0;
    ClearHash();
    ClearHistory();
    ClearKillers(0);
    SetStartPosition(board);
    if (bKibitz && !bUci)
        printf("tellics kibitz Hello, this is Tarquen, a fledgling chess engine that plays around 2000 ELO. Thanks for playing!\n");
}

void SetStartPosition(uint8_t* board)
{
    memset(board, 0, sizeof(BOARD));
    static constexpr uint8_t backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int f = 0; f < 8; f++) {
        board[f] = static_cast<uint8_t>(BLACK | backRank[f]);
        board[16 + f] = BLACK | PAWN;
        board[96 + f] = WHITE | PAWN;
        board[112 + f] = static_cast<uint8_t>(WHITE | backRank[f]);
    }
    board[KING_SQ] = SQ_E1;
    board[KING_SQ + 1] = SQ_E8;
    board[EP_SQ] = NO_SQUARE;
    board[CASTLE_STATUS] = 15;
    board[CHECK_FLAG] = 0;
    board[FIFTY] = 0;
    board[14] = 0;
    dwInitialPosSignature = GetSignature(board, WHITE);
    SetBoardSignature(board, dwInitialPosSignature);

    memset(cmGameMoveList, 0, sizeof cmGameMoveList);
    nGameMove = 0;
    nDroppedPlies = 0;
    nGameSideToMove = WHITE;
    bPonderMoveMade = 0;

    static constexpr int32_t startCount[6] = {1, 1, 2, 2, 2, 8};
    nTotalWood[0] = nTotalWood[1] = 3940;
    nTotalPieces = 32;
    for (int t = 0; t < 6; t++)
        nPieces[t] = nPieces[6 + t] = startCount[t];

    bInBook = 1;
    bPawnsDirty = 1;
    bIsNullOk = 1;
}

char* MoveToString(char* text, const CHESSMOVE* move, int withPrefix)
{
    sprintf(text, "%s%c%c%c%c", withPrefix ? "move " : "",
            'a' + (move->nFrom & 7), '8' - ((move->nFrom >> 4) & 7),
            'a' + (move->nTo & 7), '8' - ((move->nTo >> 4) & 7));
    if (move->wFlags & MF_PROMOTION) {
        static constexpr char promoted[8] = {'Q', 'Q', 'R', 'B', 'N', 'Q', 'Q', 'Q'};
        StrCatC(text, promoted[move->wFlags & MF_PROMOTED_TYPE]);
    }
    return text;
}

int GamePositionRepeated(uint32_t signature)
{
    int seen = 0;
    for (int i = nGameMove - 2; i >= 0; i--) {
        if (cmGameMoveList[i].dwSignature == 0)
            break;
        if (cmGameMoveList[i].dwSignature == signature && ++seen >= 2)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Search output.
// ---------------------------------------------------------------------------
void PrintPV(int score, int side, const char* marker, int kibitz)
{
    if (bUci) {
        UciPrintPV(score, marker);
        return;
    }
    char text[512];
    char move[16];
    int shown = (nEngineMode == ENGINE_ANALYZING && side == BLACK) ? -score : score;
    uint32_t centis = (GetTickCount() - nThinkStart) / 10;
    int len;
    if (is_pipe)
        len = snprintf(text, sizeof text, "%2d %5d %6u %9u ", nDepth, shown, centis, static_cast<uint32_t>(nSearchNodes));
    else
        len = snprintf(text, sizeof text, "%2d/%2d %5d %6u %9u  ", nDepth, nMaxEvalPly, shown, centis,
                       static_cast<uint32_t>(nSearchNodes));
    auto append = [&](const char* s) {
        if (len < 0 || len >= static_cast<int>(sizeof text))
            return;
        int n = snprintf(text + len, sizeof text - static_cast<size_t>(len), "%s", s);
        if (n > 0)
            len = len + n < static_cast<int>(sizeof text) ? len + n : static_cast<int>(sizeof text) - 1;
    };
    if (nEngineMode == ENGINE_PONDERING) {
        append("(");
        append(MoveToString(move, &cmPonderMove, 0));
        append(") ");
    }
    int count = evalPV.nCount < MAX_PLY ? evalPV.nCount : MAX_PLY;
    for (int i = 0; i < count && shown + i <= MATE - 1; i++) {
        append(MoveToString(move, &evalPV.cmMoves[i], 0));
        if (i == 0 && marker)
            append(marker);
        append(" ");
    }
    // The line end always fits: keep one character for it.
    if (len > static_cast<int>(sizeof text) - 2)
        len = static_cast<int>(sizeof text) - 2;
    text[len] = '\n';
    text[len + 1] = 0;

    if (bPost)
        printf("%s", text);
    if (kibitz && bKibitz)
        printf("tellics kibitz %s\n", text);
    LogPrint("%s", text);
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// Commands.
// ---------------------------------------------------------------------------
void NotHandled()
{
    Say("%s command not handled while engine is %s\n", command,
        nEngineMode == ENGINE_ANALYZING ? "analyzing" : "thinking");
}

// The refusal as most commands give it: the message, then a prompt.
static void Refuse()
{
    NotHandled();
    PromptForInput();
}

static bool Searching()
{
    return nEngineMode == ENGINE_THINKING || nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING;
}

// Defers the command until the running search has unwound; true when it did.
static bool Defer(int stopRequest)
{
    if (bStoreCommand || !Searching())
        return false;
    nEngineCommand = stopRequest;
    bStoreCommand = 1;
    return true;
}

void Quit()
{
    CloseHash();
    CloseLog();
    fflush(stdout);
    exit(0);
}

static void Protover()
{
    long long version = 0;
    if (IntField(line, 1, &version) && version == 2) {
        printf("feature done=0\n");
        printf("feature setboard=1 playother=1 draw=0\n");
        printf("feature sigint=0 sigterm=0 reuse=0 analyze=1\n");
        printf("feature variants=normal\n");
        printf("feature myname=\"%s\"\n", szVersion);
        printf("feature name=1\n");
        printf("feature done=1\n");
        fflush(stdout);
    }
    PromptForInput();
    LogPrint("< Finished protover\n");
}

// A position the engine can play: one king a side, no pawn on its first or
// last rank, the side not to move not in check.
static bool PositionPlayable(uint8_t* board, int side)
{
    int kings[2] = {0, 0};
    int kingSquare[2] = {0, 0};
    for (int sq = 0; sq < 128; sq++) {
        if (!OnBoard(sq) || board[sq] == 0)
            continue;
        int piece = board[sq];
        int colour = PieceColor(piece);
        if ((colour != WHITE && colour != BLACK) || PieceType(piece) > PAWN)
            return false;
        if (PieceType(piece) == KING) {
            kings[ColorIndex(colour)]++;
            kingSquare[ColorIndex(colour)] = sq;
        }
        if (PieceType(piece) == PAWN && (Row(sq) == 0 || Row(sq) == 7))
            return false;
    }
    if (kings[0] != 1 || kings[1] != 1)
        return false;
    board[KING_SQ] = static_cast<uint8_t>(kingSquare[0]);
    board[KING_SQ + 1] = static_cast<uint8_t>(kingSquare[1]);
    return !KingInDanger(board, OtherSide(side));
}

// The position text after the command word, without its line end.
static void PositionText(char* out, size_t size)
{
    const char* p = line;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        p++;
    while (*p && !isspace(static_cast<unsigned char>(*p)))
        p++;
    while (*p == ' ' || *p == '\t')
        p++;
    snprintf(out, size, "%s", p);
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r'))
        out[--n] = 0;
}

static void SetBoardCommand()
{
    if (Defer(CMD_ABORT))
        return;
    if (strlen(line) <= 10) {
        printf("Invalid command: %s\n", command);
        PromptForInput();
        bStoreCommand = 0;
        return;
    }
    char text[256];
    PositionText(text, sizeof text);
    if (!LoadPosition(text, true)) {
        Say("tellusererror Illegal position\n");
        if (nEngineMode != ENGINE_ANALYZING)
            PromptForInput();
        bStoreCommand = 0;
        return;
    }
    nCompSide = 0;
    if (nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    LogPrint("< Finished setboard\n");
    bStoreCommand = 0;
}

bool LoadPosition(const char* text, bool newGame)
{
    // Try the text on a scratch board first, so that a rejected text leaves
    // the game (and the material counts) as they were.
    int32_t wood[2] = {nTotalWood[0], nTotalWood[1]};
    int32_t pieces = nTotalPieces;
    int32_t perPiece[12];
    memcpy(perPiece, nPieces, sizeof perPiece);
    BOARD trial;
    memset(trial, 0, sizeof trial);
    uint8_t side = WHITE;
    bool ok = ForsytheToBoard(text, trial, &side, nullptr) == 0 && (side == WHITE || side == BLACK) &&
              PositionPlayable(trial, side);
    nTotalWood[0] = wood[0];
    nTotalWood[1] = wood[1];
    nTotalPieces = pieces;
    memcpy(nPieces, perPiece, sizeof perPiece);
    if (!ok)
        return false;

    if (newGame)
        NewGame(ptGameBoard);
    else
        SetStartPosition(ptGameBoard);
    ForsytheToBoard(text, ptGameBoard, &nGameSideToMove, nullptr);
    ptGameBoard[KING_SQ] = trial[KING_SQ];
    ptGameBoard[KING_SQ + 1] = trial[KING_SQ + 1];
    dwInitialPosSignature = GetSignature(ptGameBoard, nGameSideToMove);
    SetBoardSignature(ptGameBoard, dwInitialPosSignature);
    ptGameBoard[CHECK_FLAG] = KingInDanger(ptGameBoard, nGameSideToMove) ? 1 : 0;
    bIsNullOk = IsNullOk();
    return true;
}

static void PerftCommand()
{
    if (nEngineMode != ENGINE_IDLE) {
        Refuse();
        return;
    }
    long long depth = 0;
    if (!IntField(line, 1, &depth) || depth < 1 || depth > MAX_PERFT_DEPTH) {
        printf("Error (perft needs a depth from 1 to %d): %s\n", MAX_PERFT_DEPTH, command);
        PromptForInput();
        return;
    }
    memcpy(ptEvalBoard, ptGameBoard, sizeof(BOARD));
    nEvalSideToMove = nGameSideToMove;
    uint32_t start = GetTickCount();
    int64_t count = doPerft(static_cast<int>(depth));
    uint32_t elapsed = GetTickCount() - start;
    nPerftMoves = static_cast<int>(count);
    printf("perft %d = %lld in time %ld\n", static_cast<int>(depth), static_cast<long long>(count),
           static_cast<long>(elapsed));
    PromptForInput();
}

static void EvalCommand()
{
    if (nEngineMode != ENGINE_IDLE) {
        Refuse();
        return;
    }
    memcpy(ptEvalBoard, ptGameBoard, sizeof(BOARD));
    nEvalSideToMove = nGameSideToMove;
    bPawnsDirty = 1;
    uint32_t signature = GetSignature(ptGameBoard, nGameSideToMove);
    int score = Evaluate(-INFINITY_SCORE, INFINITY_SCORE);
    BoardToForsythe(ptGameBoard, nGameSideToMove, 0, line);
    printf("static evaluation of %s = %d, sig = %08X\n", line, score, signature);
    if (bLog) {
        LogPrint("static evaluation of %s = %d, sig = %08X\n", line, score, signature);
        for (int i = nGameMove - 1; i >= 0; i--)
            LogPrint("\t%d = %08X\n", i, cmGameMoveList[i].dwSignature);
    }
    PromptForInput();
    LogPrint("< Finished eval\n");
}

// "force", "white", "black", "playother" and "result": a running think or
// ponder search is dropped first (the predicted reply comes off the board, so
// the side to move is the real one).
static bool StopForSideChange()
{
    if (nEngineMode == ENGINE_ANALYZING) {
        return false;
    }
    if (nEngineMode == ENGINE_THINKING || nEngineMode == ENGINE_PONDERING) {
        nEngineCommand = CMD_ABORT;
        if (nEngineMode == ENGINE_PONDERING)
            TakeBackPonderMove();
    }
    return true;
}

// The polling mask for a think time: rarer polls for longer thinks.
int PollingMask(uint32_t thinkTime)
{
    if (thinkTime >= 60000)
        return 32767;
    if (thinkTime >= 30000)
        return 20479;
    if (thinkTime >= 10000)
        return 12287;
    if (thinkTime >= 5000)
        return 8191;
    if (thinkTime >= 2000)
        return 4095;
    if (thinkTime >= 1000)
        return 2047;
    return 511;
}

static void LevelCommand()
{
    long long moves = 0, increment = 0;
    if (!IntField(line, 1, &moves) || moves < 0)
        moves = 0;
    if (!IntField(line, 3, &increment) || increment < 0)
        increment = 0;
    if (increment > 1000000)
        increment = 1000000;
    nLevelMoves = static_cast<int>(moves);
    SetIncrement(increment * 1000);
    if (nEngineMode != ENGINE_THINKING)
        PromptForInput();
    LogPrint("< Finished level, nFischerInc = %d, nLevelMoves = %d\n", static_cast<int>(nFischerInc), nLevelMoves);
}

void SetIncrement(long long ms)
{
    // Nine tenths of the increment: the rest covers the moves' transit.
    if (ms < 0)
        ms = 0;
    if (ms > 1000000000LL)
        ms = 1000000000LL;
    nFischerInc = static_cast<uint32_t>(ms * 9 / 10);
}

static void TimeCommand()
{
    long long centis = 0;
    IntField(line, 1, &centis);
    long long clock = centis * 10;
    if (centis <= 0) {
        LogPrint("Clock is negative = %d!\n", static_cast<int>(centis));
        clock = 0;
    }
    int movesToGo = 0;
    if (nFischerInc == 0 && nLevelMoves != 0) {
        int played = (GamePlies() + 1) / 2;
        movesToGo = nLevelMoves - played % nLevelMoves;
    }
    SetClock(clock, movesToGo);
    PromptForInput();
    LogPrint("< Finished time -- nThinkTime = %d, nGameMove = %d\n", static_cast<int>(nThinkTime), nGameMove);
}

void SetClock(long long clock, int movesToGo)
{
    if (clock < 0)
        clock = 0;
    long long remaining = clock - CLOCK_MARGIN;
    if (remaining < clock / 2)
        remaining = clock / 2;
    // Keep clock plus increment within 32 bits for the clock test.
    if (remaining > 2000000000LL)
        remaining = 2000000000LL;
    nClockRemaining = static_cast<uint32_t>(remaining);
    uint32_t divisor = nClockRemaining <= 120000 ? 60 : 40;
    uint64_t think;
    if (nFischerInc != 0) {
        think = nClockRemaining / divisor + static_cast<uint64_t>(nFischerInc);
    } else if (movesToGo > 0) {
        nMovesBeforeControl = movesToGo;
        think = nClockRemaining / static_cast<uint32_t>(nMovesBeforeControl);
    } else {
        think = nClockRemaining / divisor;
    }
    if (think < MIN_THINK_TIME)
        think = MIN_THINK_TIME;
    if (think > 0xFFFFFFFEu)
        think = 0xFFFFFFFEu;
    nThinkTime = static_cast<uint32_t>(think);
    nCheckNodes = PollingMask(nThinkTime);
}

static void UndoCommand()
{
    if (nGameMove == 0) {
        printf("No moves to undo!\n");
        if (nEngineMode != ENGINE_ANALYZING)
            PromptForInput();
        bStoreCommand = 0;
        return;
    }
    if (Defer(CMD_MOVE_NOW))
        return;
    TakeBackPonderMove();
    if (nGameMove > 0) {
        TakeBackGameMove();
        SetBoardSignature(ptGameBoard, GetSignature(ptGameBoard, nGameSideToMove));
    }
    nCompSide = 0;
    if (nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    LogPrint("< Finished undo\n");
    bStoreCommand = 0;
}

static void AnalyzeCommand()
{
    // The analysis is of the real position: a ponder search is dropped and
    // its predicted reply taken back.
    if (nEngineMode == ENGINE_PONDERING) {
        TakeBackPonderMove();
        nEngineCommand = CMD_ABORT;
    }
    nEngineMode = ENGINE_ANALYZING;
    nThinkTime = 0xFFFFFFFFu;
    nCheckNodes = 32767;
    ClearHash();
    LogPrint("< Finished analyze\n");
}

// Any word that is not a command: the opponent's move.
static void MoveEntry()
{
    LogPrint("In move handling with %s\n", command);
    if (nEngineMode == ENGINE_THINKING) {
        NotHandled();
        return;
    }
    if (nEngineMode == ENGINE_ANALYZING && !bStoreCommand) {
        nEngineCommand = CMD_MOVE_NOW;
        bStoreCommand = 1;
        nCompSide = 0;
        return;
    }
    LogPrint("We just got a move -- nSideToMove = %d, nEngineMode == %d, nEngineCommand = %d\n", nGameSideToMove,
             nEngineMode, nEngineCommand);
    bool pondering = nEngineMode == ENGINE_PONDERING;
    if (pondering && bPonderMoveMade) {
        LogPrint("Backing out the pondering move\n");
        TakeBackPonderMove();
    }
    bool quietAfter = nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING;

    CHESSMOVE list[MAX_MOVES];
    uint16_t count = GameLegalMoves(list, nGameSideToMove);
    CHESSMOVE* found = MatchMoveText(list, count, command);
    if (!found) {
        Say("< Illegal move/command:%s\n", command);
        // A ponder search on a reply that is no longer on the board is of no use.
        if (pondering)
            nEngineCommand = CMD_MOVE_NOW;
        if (!quietAfter)
            PromptForInput();
        bStoreCommand = 0;
        return;
    }

    CHESSMOVE move = *found;
    char text[16];
    PlayGameMove(&move);
    LogPrint("< move accepted: %s, nFifty=%d\n", MoveToString(text, &move, 0), ptGameBoard[FIFTY]);
    LogPrint("pieces = %d, twWhite = %d, twBlack = %d\n", nTotalPieces, nTotalWood[0], nTotalWood[1]);
    ClaimDraws(move.dwSignature);

    if (pondering) {
        if (move.nFrom == cmPonderMove.nFrom && move.nTo == cmPonderMove.nTo && move.wFlags == cmPonderMove.wFlags) {
            PonderHit(true);
        } else {
            LogPrint("No Ponder hit!\n");
            nEngineCommand = CMD_MOVE_NOW;
        }
    }
    if (nEngineMode != ENGINE_PONDERING && nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    bStoreCommand = 0;
}

void PonderHit(bool useBook)
{
    LogPrint("Ponder hit!\n");
    nPonderTime = GetTickCount() - nThinkStart;
    nEngineMode = ENGINE_THINKING;
    // A position the book knows is played from the book: the search stops.
    if (!useBook)
        return;
    BoardToForsythe(ptGameBoard, nGameSideToMove, 0, EPD);
    FROM[0] = 0;
    FIND_OPENING();
    if (FROM[0]) {
        nEngineCommand = CMD_ABORT;
        bInBook = 1;
    }
}

static bool IsOneOf(const char* word, const char* const* words, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (strcmp(word, words[i]) == 0)
            return true;
    return false;
}

void HandleCommand()
{
    LogPrint("Handling Command %s\n", command);
    // The first command line chooses the conversation for the whole process.
    static bool firstLine = true;
    if (firstLine && !strcmp(command, "uci"))
        bUci = 1;
    firstLine = false;
    if (bUci) {
        UciCommand();
        return;
    }
    const int mode = nEngineMode;
    const char* c = command;

    if (!strcmp(c, "protover")) {
        Protover();
    } else if (!strcmp(c, "xboard")) {
        bXboard = 1;
    } else if (!strcmp(c, "new")) {
        if (Defer(CMD_ABORT))
            return;
        NewGame(ptGameBoard);
        nFischerInc = 0;
        nCompSide = BLACK;
        if (nEngineMode != ENGINE_ANALYZING)
            PromptForInput();
        bStoreCommand = 0;
        LogPrint("< Finished new\n");
    } else if (!strcmp(c, "setboard") || !strcmp(c, "loadfen")) {
        SetBoardCommand();
    } else if (!strcmp(c, "perft")) {
        PerftCommand();
    } else if (!strcmp(c, "eval")) {
        EvalCommand();
    } else if (!strcmp(c, "quit")) {
        Quit();
    } else if (!strcmp(c, "exit")) {
        if (mode != ENGINE_ANALYZING)
            Quit();
        nEngineMode = ENGINE_IDLE;
        nEngineCommand = CMD_ABORT;
        nCompSide = 0;
    } else if (!strcmp(c, "go")) {
        if (mode != ENGINE_IDLE) {
            Refuse();
            return;
        }
        nCompSide = nGameSideToMove;
        LogPrint("< Finished go\n");
    } else if (!strcmp(c, "force") || !strcmp(c, "white") || !strcmp(c, "black") || !strcmp(c, "playother")) {
        if (!StopForSideChange()) {
            Refuse();
            return;
        }
        if (!strcmp(c, "force")) {
            nCompSide = 0;
        } else if (!strcmp(c, "white")) {
            nGameSideToMove = WHITE;
            nCompSide = BLACK;
        } else if (!strcmp(c, "black")) {
            nGameSideToMove = BLACK;
            nCompSide = WHITE;
        } else {
            nCompSide = nGameSideToMove ^ 0x30;
        }
        PromptForInput();
        LogPrint("< Finished %s\n", c);
    } else if (!strcmp(c, "?")) {
        if (mode == ENGINE_PONDERING || mode == ENGINE_ANALYZING) {
            Refuse();
            return;
        }
        if (mode == ENGINE_THINKING)
            nEngineCommand = CMD_MOVE_NOW;
        PromptForInput();
        LogPrint("< Finished ?\n");
    } else if (!strcmp(c, "hint")) {
        if (mode == ENGINE_ANALYZING) {
            Refuse();
            return;
        }
        PromptForInput();
        LogPrint("< hint not supported\n");
    } else if (!strcmp(c, "st") || !strcmp(c, "sd")) {
        Refuse();
    } else if (!strcmp(c, "level")) {
        LevelCommand();
    } else if (!strcmp(c, "time")) {
        TimeCommand();
    } else if (!strcmp(c, "undo")) {
        UndoCommand();
    } else if (!strcmp(c, "post") || !strcmp(c, "nopost")) {
        if (mode == ENGINE_ANALYZING) {
            Refuse();
            return;
        }
        bPost = !strcmp(c, "post") ? 1 : 0;
        if (mode != ENGINE_THINKING && mode != ENGINE_PONDERING)
            PromptForInput();
        LogPrint("< Finished %s\n", c);
    } else if (!strcmp(c, "result")) {
        if (mode == ENGINE_ANALYZING) {
            NotHandled();
            return;
        }
        StopForSideChange();
        nCompSide = 0;
        PromptForInput();
        if (bKibitz)
            printf("tellics kibitz Good Game!\n");
        LogPrint("< Finished result\n");
    } else if (!strcmp(c, "analyze")) {
        AnalyzeCommand();
    } else if (!strcmp(c, ".")) {
        if (mode == ENGINE_ANALYZING)
            printf("update command not implemented\n");
        LogPrint("< Finished .\n");
    } else if (!strcmp(c, "hard") || !strcmp(c, "easy")) {
        bPondering = !strcmp(c, "hard") ? 1 : 0;
        PromptForInput();
        LogPrint("< Finished %s\n", c);
    } else {
        static const char* const unsupported[] = {"otim",     "remove", "ping",     "random", "accepted",
                                                  "rejected", "computer", "variant", "usermove", "name",
                                                  "ics",      "pause",  "resume",   "rating", "edit"};
        if (IsOneOf(c, unsupported, sizeof unsupported / sizeof unsupported[0])) {
            if (mode != ENGINE_THINKING)
                PromptForInput();
            LogPrint("< %s not supported\n", c);
        } else {
            MoveEntry();
        }
    }
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// The engine's turn.
// ---------------------------------------------------------------------------

// Reads and dispatches lines until a stop request arrives (or a ponder hit
// turns the wait into the engine's own turn).
void WaitForCommand(const char* message)
{
    while (nEngineCommand != CMD_MOVE_NOW && nEngineCommand != CMD_ABORT && nEngineMode != ENGINE_THINKING &&
           nEngineMode != ENGINE_IDLE) {
        if (!bUci) {
            printf("%s\n", message);
            fflush(stdout);
        }
        LogPrint("%s\n", message);
        if (CheckForInput(1) == 1)
            HandleCommand();
    }
}

// The legal move the engine falls back on when the search left none: the
// first of the best-scored moves in generation order.
CHESSMOVE FallbackMove(const CHESSMOVE* list, int count)
{
    int best = 0;
    for (int i = 1; i < count; i++)
        if (list[i].nScore > list[best].nScore)
            best = i;
    return list[best];
}

bool AskBook(CHESSMOVE* out)
{
    if (GamePlies() >= BOOK_PLY_LIMIT)
        return false;
    BoardToForsythe(ptGameBoard, nGameSideToMove, 0, EPD);
    FROM[0] = 0;
    FIND_OPENING();
    if (!FROM[0])
        return false;
    char bookText[40];
    snprintf(bookText, sizeof bookText, "%s%s", FROM, TO);
    for (char* p = bookText; *p; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = GameLegalMoves(list, nGameSideToMove);
    CHESSMOVE* found = MatchMoveText(list, count, bookText);
    if (!found) {
        LogPrint("< book move %s is not legal here, searching\n", bookText);
        return false;
    }
    bInBook = 1;
    *out = *found;
    return true;
}

// Plays a book move for the position if the book knows a legal one.
static bool PlayBookMove()
{
    if (!AskBook(&cmBestMove))
        return false;
    char text[16];
    MoveToString(text, &cmBestMove, 1);
    printf("\n%s\n", text);
    fflush(stdout);
    LogPrint("< book %s\n", text);
    PlayGameMove(&cmBestMove);
    return true;
}

bool ExpectedReply(CHESSMOVE* out)
{
    CHESSMOVE predicted;
    if (evalPV.nCount >= 2) {
        predicted = evalPV.cmMoves[1];
    } else if (prevDepthPV.nCount >= 2 && evalPV.nCount >= 1 && prevDepthPV.cmMoves[0].nFrom == evalPV.cmMoves[0].nFrom &&
               prevDepthPV.cmMoves[0].nTo == evalPV.cmMoves[0].nTo) {
        predicted = prevDepthPV.cmMoves[1];
    } else {
        return false;
    }
    // Only a reply that is legal here counts, as the generator gives it, so
    // that a hit compares like with like.
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = GameLegalMoves(list, nGameSideToMove);
    const CHESSMOVE* found = FindLegal(list, count, &predicted);
    if (!found)
        return false;
    *out = *found;
    return true;
}

bool ExpectedReplyAfter(CHESSMOVE move, CHESSMOVE* out)
{
    MakeMove(&move, ptGameBoard);
    nGameSideToMove ^= 0x30;
    bool found = ExpectedReply(out);
    nGameSideToMove ^= 0x30;
    UnMakeMove(&move, ptGameBoard);
    SetBoardSignature(ptGameBoard, GetSignature(ptGameBoard, nGameSideToMove));
    return found;
}

// Makes the expected reply on the board and asks for a ponder search.
static void PreparePonder()
{
    if (!ExpectedReply(&cmPonderMove)) {
        LogPrint("Bailing on pondering as there is no expected reply in the PV\n");
        return;
    }
    PlayGameMove(&cmPonderMove);
    bPonderMoveMade = 1;
    CHESSMOVE list[MAX_MOVES];
    char text[16];
    LogPrint("Pondering on %s\n", MoveToString(text, &cmPonderMove, 0));
    if (GameLegalMoves(list, nGameSideToMove) == 0) {
        TakeBackPonderMove();
        return;
    }
    nEngineCommand = CMD_PONDER;
}

void ResetSearch()
{
    bInBook = 0;
    nThinkStart = GetTickCount();
    nPonderTime = 0;
    nDepth = 1;
    nPrevEval = nCurEval = NO_EVAL;
    nSearchNodes = 0;
}

int DeepenSearch(int nLegal, int maxDepth, bool stopEarly)
{
    int score = 0;
    int mateSeen = 0;
    for (;;) {
        score = Think(nDepth);
        if (nEngineCommand == CMD_MOVE_NOW || nEngineCommand == CMD_ABORT)
            break;
        if (evalPV.nCount == 0 && prevDepthPV.nCount == 0) {
            // The search left no line to build on: go no deeper.
            if (nEngineMode != ENGINE_THINKING)
                WaitForCommand("<max search depth reached ... waiting for command>");
            break;
        }
        if (stopEarly && nLegal == 1 && nEngineMode == ENGINE_THINKING && (!bPondering || nDepth >= 3))
            break;
        if (stopEarly && nEngineMode == ENGINE_THINKING && score >= MATE - nDepth) {
            if (mateSeen)
                break;
            mateSeen = 1;
        } else {
            mateSeen = 0;
        }
        if (nDepth >= maxDepth) {
            if (nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING)
                WaitForCommand("<max search depth reached ... waiting for command>");
            break;
        }
        nDepth++;
    }
    return score;
}

void TakeSearchMove(const CHESSMOVE* legal, int nLegal)
{
    // The search's move, as the generator gives it; without a usable line,
    // the best-ordered legal move.
    const CHESSMOVE* best = evalPV.nCount > 0 ? FindLegal(legal, nLegal, &cmBestMove) : nullptr;
    if (best) {
        cmBestMove = *best;
    } else {
        cmBestMove = FallbackMove(legal, nLegal);
        evalPV.nCount = 1;
        evalPV.cmMoves[0] = cmBestMove;
    }
}

static void EngineTurn()
{
    int played = 0;
    int score = 0;
    FROM[0] = 0;

    if (nEngineMode != ENGINE_ANALYZING && nEngineCommand != CMD_PONDER && GamePlies() < BOOK_PLY_LIMIT &&
        PlayBookMove()) {
        played = 0;
    } else {
        ResetSearch();
        if (nEngineMode != ENGINE_ANALYZING) {
            LogPrint("think start, setting to ENGINE_THINKING\n");
            nEngineMode = ENGINE_THINKING;
        }
        if (nEngineCommand == CMD_PONDER) {
            LogPrint("think start, setting to ENGINE_PONDERING\n");
            nEngineMode = ENGINE_PONDERING;
        }
        nEngineCommand = CMD_NONE;
        CHESSMOVE legal[MAX_MOVES];
        uint16_t nLegal = GameLegalMoves(legal, nGameSideToMove);
        evalPV.nCount = 0;
        prevDepthPV.nCount = 0;
        if (nLegal == 0) {
            if (nEngineMode == ENGINE_ANALYZING)
                WaitForCommand("<no legal moves ... waiting for command>");
        } else {
            score = DeepenSearch(nLegal, MAX_PLY, true);
        }

        // The engine's move.
        if (nEngineMode == ENGINE_THINKING && nEngineCommand != CMD_ABORT && nLegal > 0) {
            TakeSearchMove(legal, nLegal);
            if (score == INFINITY_SCORE || score == -INFINITY_SCORE) {
                PrintPV(nPrevPVEval, nGameSideToMove ^ 0x30, "", 1);
            } else {
                PrintPV(score, nGameSideToMove ^ 0x30, "", 1);
                nPrevPVEval = score;
            }
            char text[16];
            MoveToString(text, &cmBestMove, 1);
            printf("\n%s\n", text);
            fflush(stdout);
            MakeMove(&cmBestMove, ptGameBoard);
            LogPrint("< %s, nFifty=%d\n", text, ptGameBoard[FIFTY]);
            AppendGameMove(&cmBestMove);
            played = 1;
            CHESSMOVE replies[MAX_MOVES];
            if (GameLegalMoves(replies, nGameSideToMove) == 0 && KingInDanger(ptGameBoard, nGameSideToMove))
                Say("%s {Checkmate}\n", nCompSide == WHITE ? "1-0" : "0-1");
            else
                ClaimDraws(cmBestMove.dwSignature);
        } else if (nLegal == 0 && nEngineMode == ENGINE_THINKING && nEngineCommand != CMD_MOVE_NOW &&
                   nEngineCommand != CMD_ABORT) {
            if (KingInDanger(ptGameBoard, nGameSideToMove))
                printf("I lost\n");
            else
                printf("1/2-1/2 {Stalemate}\n");
            fflush(stdout);
            nCompSide = 0;
        }
    }

    LogPrint("Before Pondering Prep -- nEngineMode == %d, nEngineCommand = %d\n", nEngineMode, nEngineCommand);
    // No ponder search while a deferred command waits: it has to run first.
    if (bPondering && !bInBook && played && nEngineMode == ENGINE_THINKING && nCompSide != 0 && !bStoreCommand)
        PreparePonder();

    if (nEngineMode == ENGINE_ANALYZING || nEngineCommand == CMD_PONDER)
        return;
    if (nEngineMode == ENGINE_PONDERING)
        TakeBackPonderMove();
    LogPrint("Engine holding...\n");
    PromptForInput();
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_NONE;
}

// ---------------------------------------------------------------------------
// Start-up and the command loop.
// ---------------------------------------------------------------------------
void ParseCommandline(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strncmp(arg, "logfile=", 8)) {
            if (arg[8] == '1')
                bLog = 1;
        } else if (!strncmp(arg, "kibitz=", 7)) {
            if (arg[7] == '1')
                bKibitz = 1;
        } else if (!strncmp(arg, "hash=", 5)) {
            long n = 0;
            for (const char* p = arg + 5; *p >= '0' && *p <= '9' && n < 100000; p++)
                n = n * 10 + (*p - '0');
            dwHashSize = HashEntriesFor(n);
        }
    }
}

uint32_t HashEntriesFor(long megabytes)
{
    // Megabytes, kept to 1..4095 so that the size in bytes fits 32 bits.
    long n = megabytes < 1 ? 1 : megabytes > 4095 ? 4095 : megabytes;
    uint32_t m = static_cast<uint32_t>(n);
    if (m & (m - 1)) {
        uint32_t half = m / 2;
        m = 1;
        while (m < half)
            m <<= 1;
    }
    return static_cast<uint32_t>((static_cast<uint64_t>(m) << 20) / 16);
}

int TarquenMain(int argc, char** argv)
{
    bKibitz = 0;
    bLog = 0;
    ParseCommandline(argc, argv);
    if (bLog)
        OpenLog();
    bPost = 1;
    bPondering = 0;
    bXboard = 0;
    nThinkTime = 1000;
    nCheckNodes = 8191;

    // Standard output is made unbuffered before anything is written to it.
    InitializeInput();
    printf("\n");
    printf("----------------------------------\n");
    printf("- %s - %-14s -\n", szVersion, szInfo);
#ifdef TARQUEN_32BIT
    printf("- 32-bit version                 -\n");
#else
    printf("- 64-bit version                 -\n");
#endif
    printf("----------------------------------\n\n");
    printf("feature done=0\n\n");
    fflush(stdout);

    if (!InitHash()) {
        printf("Unable to allocate hash table...exiting\n");
        fflush(stdout);
        CloseLog();
        return 0;
    }
    INITIALIZE();
    NewGame(ptGameBoard);
    bStoreCommand = 0;
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_NONE;
    printf("> ");
    fflush(stdout);

    for (;;) {
        fflush(stdout);
        if (nEngineMode == ENGINE_ANALYZING)
            nCompSide = nGameSideToMove;
        if (nGameSideToMove == nCompSide)
            EngineTurn();
        if (bStoreCommand)
            HandleCommand();
        if (nEngineMode == ENGINE_ANALYZING || nEngineCommand == CMD_PONDER || nGameSideToMove == nCompSide)
            continue;
        LogPrint("waiting for input\n");
        if (CheckForInput(1) == 1)
            HandleCommand();
    }
}
