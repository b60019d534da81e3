// SPDX-License-Identifier: GPL-3.0-or-later
// Game.cpp - the game layer: the game record and its rules, the clock, the
// book query and the driving of the search, for both conversations.
#include "Game.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Eval.h"
#include "FEN.h"
#include "Hash.h"
#include "Log.h"
#include "MoveGen.h"
#include "Platform.h"
#include "Strength.h"
#include "book.h"

BOARD ptGameBoard;
CHESSMOVE cmGameMoveList[MAX_GAME_MOVES];
int nGameMove = 0;
uint8_t nGameSideToMove = WHITE;
uint32_t dwInitialPosSignature = 0;
int bInBook = 0;
int nDepth = 1;
int bChess960 = 0;
int nSearchThreads = 1;

// The search starts from the game.
const SEARCHROOT searchRoot = {ptGameBoard, &nGameSideToMove, cmGameMoveList, &nGameMove, &dwInitialPosSignature};

int nMovesBeforeControl = 0;    // moves left to the next control
int nMoveOverhead = 0;

// The record keeps room for the search path in the search's own copy of it
// (and a ply for the predicted reply): a longer game drops its oldest plies.
static constexpr int GAME_PLY_LIMIT = MAX_GAME_MOVES - MAX_PLY - 2;

// Plies of the game dropped from the front of the record.
static int nDroppedPlies = 0;

// The positions as the draw rules compare them: the signature of the game's
// first position and of the position after each ply of the record, less the
// en-passant key where no en-passant capture is legal. The rules call two
// positions the same when the same moves are possible, so a double step that
// no pawn can take does not make its position new; the search's signatures
// (the record's dwSignature) keep the key.
static uint32_t dwInitialRuleSignature = 0;
static uint32_t dwRuleSignatures[MAX_GAME_MOVES];

// The book is asked only while the game is younger than this many plies.
static constexpr int BOOK_PLY_LIMIT = 60;

// The least think time handed to the search when the clock is nearly gone.
static constexpr uint32_t MIN_THINK_TIME = 30;

// The nap between two input checks of a strength level's wait.
static constexpr uint32_t WAIT_NAP_MS = 5;

// ---------------------------------------------------------------------------
// The game record.
// ---------------------------------------------------------------------------
int GamePlies()
{
    return nDroppedPlies + nGameMove;
}

uint16_t GameLegalMoves(CHESSMOVE* list, int side)
{
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptGameBoard, list, &count, side, 0);
    return count;
}

const CHESSMOVE* FindLegal(const CHESSMOVE* list, int count, const CHESSMOVE* move)
{
    for (int i = 0; i < count; i++)
        if (SameAction(list[i], *move))
            return &list[i];
    return nullptr;
}

// The move's squares as text ("e2e4", "e7e8Q"): castling as the generator
// names it, by the king's destination or (MF_ROOK_SQUARE) the rook's square.
static char* CoordinateText(char* text, const CHESSMOVE* move, int withPrefix)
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

static bool IsCastling(const CHESSMOVE& move)
{
    return (move.wFlags & (MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE)) != 0;
}

// The square of the rook a castling move takes along.
static int CastlingRookSquare(const CHESSMOVE& move)
{
    if (move.wFlags & MF_ROOK_SQUARE)
        return move.nTo;
    return (move.nFrom & 0xF0) | ((move.wFlags & MF_CASTLE_KINGSIDE) ? 7 : 0);
}

// The squares of word when it is exactly two square names ("e1h1").
static bool TwoSquares(const char* word, int* from, int* to)
{
    auto square = [](const char* s) {
        const int file = tolower(static_cast<unsigned char>(s[0])) - 'a', rank = s[1] - '1';
        return file >= 0 && file < 8 && rank >= 0 && rank < 8 ? (7 - rank) * 16 + file : -1;
    };
    if (strlen(word) != 4)
        return false;
    *from = square(word);
    *to = square(word + 2);
    return *from >= 0 && *to >= 0;
}

// The castling move of list that word names otherwise than by its own
// squares: by the king taking its rook, by the king's destination when that
// is two or more files away (no other king move goes there), and with
// castlingWords as "O-O" or "O-O-O" (or with zeros).
static CHESSMOVE* CastlingNamed(CHESSMOVE* list, int count, const char* word, bool castlingWords)
{
    int from = 0, to = 0;
    const bool squares = TwoSquares(word, &from, &to);
    const bool kingside = castlingWords && (!strcasecmp(word, "O-O") || !strcmp(word, "0-0"));
    const bool queenside = castlingWords && (!strcasecmp(word, "O-O-O") || !strcmp(word, "0-0-0"));
    for (int i = 0; i < count; i++) {
        const CHESSMOVE& m = list[i];
        if (!IsCastling(m))
            continue;
        const bool isKingside = (m.wFlags & MF_CASTLE_KINGSIDE) != 0;
        const int kingTo = CastledKingSquare(HomeRow(WHITE) == (m.nFrom & 0xF0) ? WHITE : BLACK, isKingside);
        const int files = kingTo > m.nFrom ? kingTo - m.nFrom : m.nFrom - kingTo;
        if ((kingside && isKingside) || (queenside && !isKingside) ||
            (squares && from == m.nFrom && (to == CastlingRookSquare(m) || (to == kingTo && files >= 2))))
            return &list[i];
    }
    return nullptr;
}

CHESSMOVE* MatchMoveText(CHESSMOVE* list, int count, const char* word)
{
    char text[16];
    for (int i = 0; i < count; i++) {
        CoordinateText(text, &list[i], 0);
        if (strncasecmp(word, text, strlen(text)) == 0)
            return &list[i];
    }
    return bChess960 ? CastlingNamed(list, count, word, true) : nullptr;
}

const CHESSMOVE* FindUciMove(CHESSMOVE* list, int count, const char* word)
{
    char text[16];
    for (int i = 0; i < count; i++) {
        CoordinateText(text, &list[i], 0);
        if (strcasecmp(word, text) == 0)
            return &list[i];
    }
    return CastlingNamed(list, count, word, false);
}

char* MoveToString(char* text, const CHESSMOVE* move, int withPrefix)
{
    if (bChess960 && IsCastling(*move)) {
        sprintf(text, "%s%s", withPrefix ? "move " : "", (move->wFlags & MF_CASTLE_KINGSIDE) ? "O-O" : "O-O-O");
        return text;
    }
    return CoordinateText(text, move, withPrefix);
}

char* UciMoveText(char* text, const CHESSMOVE* move)
{
    CoordinateText(text, move, 0);
    if (bChess960 && IsCastling(*move)) {
        const int rook = CastlingRookSquare(*move);
        text[2] = static_cast<char>('a' + (rook & 7));
        text[3] = static_cast<char>('8' - (rook >> 4));
    }
    for (char* p = text; *p; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return text;
}

// Drops the oldest ply of a full record. A position before the last capture
// or pawn move cannot come back, and the fifty-move rule counts no further,
// so the record keeps all that the draw rules and the search's repetition
// test can see (unless 460 plies passed without either, long after the
// fifty-move draw).
static void DropOldestPly()
{
    memmove(cmGameMoveList, cmGameMoveList + 1, static_cast<size_t>(nGameMove - 1) * sizeof(CHESSMOVE));
    memmove(dwRuleSignatures, dwRuleSignatures + 1, static_cast<size_t>(nGameMove - 1) * sizeof(uint32_t));
    nGameMove--;
    memset(&cmGameMoveList[nGameMove], 0, sizeof(CHESSMOVE));
    nDroppedPlies++;
}

// The game position's signature as the draw rules compare it: without the
// en-passant key when the side to move has no legal en-passant capture.
static uint32_t RuleSignature(uint32_t signature)
{
    const int ep = ptGameBoard[EP_SQ];
    if (ep == NO_SQUARE)
        return signature;
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = GameLegalMoves(list, nGameSideToMove);
    for (int i = 0; i < count; i++)
        if (list[i].wFlags & MF_EN_PASSANT)
            return signature;
    return signature ^ aEPArray[Index64(ep)];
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
    dwRuleSignatures[nGameMove] = RuleSignature(signature);
    cmGameMoveList[nGameMove++] = *move;
}

void PlayGameMove(CHESSMOVE* move)
{
    MakeMove(move, ptGameBoard);
    AppendGameMove(move);
}

void TakeBackGameMove()
{
    nGameMove--;
    UnMakeMove(&cmGameMoveList[nGameMove], ptGameBoard);
    memset(&cmGameMoveList[nGameMove], 0, sizeof(CHESSMOVE));
    nGameSideToMove ^= 0x30;
    SetBoardSignature(ptGameBoard, GetSignature(ptGameBoard, nGameSideToMove));
}

void SetSideToMove(int side)
{
    nGameSideToMove = static_cast<uint8_t>(side);
}

int GamePositionRepeated()
{
    if (nGameMove == 0)
        return 0;
    const uint32_t now = dwRuleSignatures[nGameMove - 1];
    int seen = 0;
    for (int i = nGameMove - 2; i >= 0; i--)
        if (dwRuleSignatures[i] == now && ++seen >= 2)
            return 1;
    // The position the game began with counts like any other, while the
    // record still reaches back to it.
    return nDroppedPlies == 0 && dwInitialRuleSignature == now && ++seen >= 2;
}

void NewGame(uint8_t* board)
{
    nHashAge = 0;
    ClearHash();
    ClearHistory(MainSearch());
    ClearKillers(MainSearch(), 0);
    ClearHelpers();
    SetStartPosition(board);
}

// The standard start array's board with its state cells.
static void StandardStartBoard(uint8_t* board)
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
    CheckCastleLegality(board);
    SetMenWords(board);
}

void SetStartPosition(uint8_t* board)
{
    StandardStartBoard(board);
    dwInitialPosSignature = GetSignature(board, WHITE);
    SetBoardSignature(board, dwInitialPosSignature);

    memset(cmGameMoveList, 0, sizeof cmGameMoveList);
    dwInitialRuleSignature = dwInitialPosSignature;
    nGameMove = 0;
    nDroppedPlies = 0;
    nGameSideToMove = WHITE;

    bInBook = 1;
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

bool LoadPosition(const char* text, bool newGame)
{
    // Try the text on a scratch board first, so that a rejected text leaves
    // the game as it was.
    BOARD trial;
    memset(trial, 0, sizeof trial);
    uint8_t side = WHITE;
    bool ok = ForsytheToBoard(text, trial, &side, nullptr) == 0 && (side == WHITE || side == BLACK) &&
              PositionPlayable(trial, side);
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
    dwInitialRuleSignature = RuleSignature(dwInitialPosSignature);
    return true;
}

// ---------------------------------------------------------------------------
// The clock.
// ---------------------------------------------------------------------------
int PollingMask(uint32_t thinkTime)
{
    struct Step {
        uint32_t from;  // think times from this many ms...
        int mask;       // ...poll with this mask
    };
    static constexpr Step kSteps[] = {{60000, 32767}, {30000, 20479}, {10000, 12287},
                                      {5000, 8191},   {2000, 4095},   {1000, 2047}};
    for (const Step& step : kSteps)
        if (thinkTime >= step.from)
            return step.mask;
    return 511;
}

void SetPollingMask(int mask)
{
    nCheckNodes = mask;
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

void SetClock(long long clock, int movesToGo)
{
    clock -= nMoveOverhead;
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
    if (nFischerInc != 0)
        think = nClockRemaining / divisor + static_cast<uint64_t>(nFischerInc);
    else if (movesToGo > 0) {
        nMovesBeforeControl = movesToGo;
        think = nClockRemaining / static_cast<uint32_t>(nMovesBeforeControl);
    }
    else
        think = nClockRemaining / divisor;
    if (think < MIN_THINK_TIME)
        think = MIN_THINK_TIME;
    if (think > 0xFFFFFFFEu)
        think = 0xFFFFFFFEu;
    nThinkTime = static_cast<uint32_t>(think);
    nCheckNodes = PollingMask(nThinkTime);
}

void SetMoveTime(long long ms)
{
    ms -= nMoveOverhead;
    uint32_t budget = ms > 0 ? (ms > 0x7FFFFFFFLL ? 0x7FFFFFFFu : static_cast<uint32_t>(ms)) : 1;
    nThinkTime = budget;
    nFischerInc = 0;
    nClockRemaining = budget * 4 < budget ? 0xFFFFFFFFu : budget * 4;
    if (nClockRemaining > 0x7FFFFFFFu)
        nClockRemaining = 0x7FFFFFFFu;
    nCheckNodes = PollingMask(budget);
}

void SetNoTimeLimit()
{
    nThinkTime = 0xFFFFFFFFu;
    nFischerInc = 0;
    nClockRemaining = 2000000000u;
    nCheckNodes = 8191;
}

void SetAnalysisTime()
{
    nThinkTime = 0xFFFFFFFFu;
    nCheckNodes = 32767;
}

void StartClockAtPonderHit()
{
    nPonderTime = GetTickCount() - nThinkStart;
}

// ---------------------------------------------------------------------------
// The book.
// ---------------------------------------------------------------------------
void OpenBook()
{
    INITIALIZE();
}

// Whether the game started from the standard array with White to move.
static bool StartedFromStandardArray()
{
    BOARD start;
    StandardStartBoard(start);
    return dwInitialPosSignature == GetSignature(start, WHITE);
}

bool AskBook(CHESSMOVE* out)
{
    if (GamePlies() >= BOOK_PLY_LIMIT || (bChess960 && !StartedFromStandardArray()))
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

void PonderHit(bool useBook)
{
    LogPrint("Ponder hit!\n");
    StartClockAtPonderHit();
    nEngineMode = ENGINE_THINKING;
    // A position the book knows is played from the book: the search stops.
    // A game move at a strength level is searched afresh within the level
    // (DeepenLimited): the full-strength ponder search ends at its next
    // input check.
    CHESSMOVE book;
    if (useBook && AskBook(&book))
        nEngineCommand = CMD_ABORT;
    else if (searchLimits.elo > 0)
        StopAtLimit();
}

// ---------------------------------------------------------------------------
// Driving the search.
// ---------------------------------------------------------------------------
bool Searching()
{
    return nEngineMode == ENGINE_THINKING || nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING;
}

void ResetSearch()
{
    bInBook = 0;
    nThinkStart = GetTickCount();
    nPonderTime = 0;
    nDepth = 1;
    SEARCHSTATE* s = MainSearch();
    s->prevEval = s->curEval = NO_EVAL;
    s->nodes = 0;
    s->rootPV.nCount = 0;
    s->prevPV.nCount = 0;
}

// A ponder or analysis search with nothing left to search waits for its
// stop; its helpers, with nothing left to search either, stop first.
static void WaitForStop(SEARCHSTATE* s)
{
    StopHelpers(s);
    if (searchHooks.wait)
        searchHooks.wait("<max search depth reached ... waiting for command>");
}

// The threads a search runs on: one for a strength level, whose calibration
// counts the nodes of one search, and where the platform has no threads.
static int SearchThreads(const SEARCHSTATE* s)
{
    return s->limits.elo > 0 || !PlatformHasThreads() ? 1 : nSearchThreads;
}

// Iterative deepening as DeepenSearch does it, within s->limits; a level's
// budget (levelNodes) ends the search at that node count once its first
// iteration is done. On several threads the helpers join once the first
// iteration is done and stop when the main search ends or waits.
static int Deepen(SEARCHSTATE* s, int nLegal, int maxDepth, bool stopEarly, int singleMoveDepth)
{
    const uint32_t budget = s->limits.levelNodes;
    const int threads = SearchThreads(s);
    int score = 0;
    int mateSeen = 0;
    for (;;) {
        score = Think(s, nDepth);
        if (StopRequested())
            break;
        if (s->rootPV.nCount == 0 && s->prevPV.nCount == 0) {
            // The search left no line to build on: go no deeper.
            if (nEngineMode != ENGINE_THINKING)
                WaitForStop(s);
            break;
        }
        if (stopEarly && nLegal == 1 && nEngineMode == ENGINE_THINKING && nDepth >= singleMoveDepth)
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
                WaitForStop(s);
            break;
        }
        if (budget != 0 && s->nodes >= budget)
            break;
        if (threads > 1 && !s->nextHelper)
            StartHelpers(s, threads, maxDepth);
        nDepth++;
    }
    StopHelpers(s);
    return score;
}

// Waits until this share (per mille) of the think time has passed since the
// search started, or a request stops the search, reading input meanwhile
// through the poll hook: a stop, "?", "isready" or "quit" is answered at once.
static void WaitOutThinkTime(int perMille)
{
    if (!searchHooks.poll)
        return;
    const uint64_t target = static_cast<uint64_t>(nThinkTime) * static_cast<uint64_t>(perMille) / 1000;
    for (;;) {
        const uint32_t elapsed = GetTickCount() - nThinkStart - nPonderTime;
        if (StopRequested() || elapsed >= target)
            return;
        searchHooks.poll();
        SleepMilliseconds(WAIT_NAP_MS);
    }
}

// A game move at a strength level (s->limits.elo). A ponder search is not
// limited; at a ponder hit it ends, and the move is searched afresh within
// the level from an empty table, so that what the ponder search saw does not
// strengthen the level. The level's search does the level's work on its root
// lines; a line within the allowance may be played instead of the best. A
// move whose search stopped itself or ended early waits out part of the
// think time (not a lone legal move, nor a move the conversation asked for).
static int DeepenLimited(SEARCHSTATE* s, int nLegal, int maxDepth, bool stopEarly, int singleMoveDepth)
{
    bool stopAsked = false;
    if (nEngineMode != ENGINE_THINKING) {
        const int score = Deepen(s, nLegal, maxDepth, stopEarly, singleMoveDepth);
        if (nEngineMode != ENGINE_THINKING || nEngineCommand == CMD_ABORT)
            return score;
        stopAsked = StopRequested() && !bStoppedByLimit;
        ClearHash();
        nEngineCommand = CMD_NONE;
        s->limits.nodes = 0;
        ResetSearch();
    }
    // The level's search: its limits are set before it starts.
    const LEVEL level = LevelFor(s->limits.elo);
    if (s->limits.lines < level.lines)
        s->limits.lines = level.lines;
    s->limits.quiesceDepth = level.quiesceDepth;
    s->limits.levelNodes = level.nodes;
    LogPrint("Strength %d Elo: %u nodes, %d lines, %d cp allowance, quiescence depth %d\n", level.elo, level.nodes,
             s->limits.lines, level.allowance, level.quiesceDepth);
    int score = Deepen(s, nLegal, maxDepth, stopEarly, singleMoveDepth);
    if (nEngineCommand == CMD_ABORT || nLegal < 2)
        return score;
    const uint64_t seed = MoveSeed();
    const int chosen = ChooseLine(s, level, seed);
    if (chosen > 0) {
        score = SelectRootLine(s, chosen);
        LogPrint("Strength: line %d chosen, score %d\n", chosen + 1, score);
    }
    if (stopAsked || (StopRequested() && !bStoppedByLimit))
        return score;
    nEngineCommand = CMD_NONE;
    WaitOutThinkTime(WaitShare(seed));
    return score;
}

int DeepenSearch(int nLegal, int maxDepth, bool stopEarly, int singleMoveDepth)
{
    SEARCHSTATE* s = MainSearch();
    s->limits = searchLimits;
    if (s->limits.elo > 0)
        return DeepenLimited(s, nLegal, maxDepth, stopEarly, singleMoveDepth);
    return Deepen(s, nLegal, maxDepth, stopEarly, singleMoveDepth);
}

CHESSMOVE FallbackMove(const CHESSMOVE* list, int count)
{
    int best = 0;
    for (int i = 1; i < count; i++)
        if (list[i].nScore > list[best].nScore)
            best = i;
    return list[best];
}

void TakeSearchMove(const CHESSMOVE* legal, int nLegal)
{
    // The search's move, as the generator gives it; without a usable line,
    // the best-ordered legal move.
    SEARCHSTATE* s = MainSearch();
    const CHESSMOVE* best = s->rootPV.nCount > 0 ? FindLegal(legal, nLegal, &s->bestMove) : nullptr;
    if (best) {
        s->bestMove = *best;
    } else {
        s->bestMove = FallbackMove(legal, nLegal);
        s->rootPV.nCount = 1;
        s->rootPV.cmMoves[0] = s->bestMove;
    }
}

bool ExpectedReply(CHESSMOVE* out)
{
    const SEARCHSTATE* s = MainSearch();
    const PV& line = s->rootPV;
    const PV& before = s->prevPV;
    CHESSMOVE predicted;
    if (line.nCount >= 2) {
        predicted = line.cmMoves[1];
    } else if (before.nCount >= 2 && line.nCount >= 1 && SameAction(before.cmMoves[0], line.cmMoves[0])) {
        predicted = before.cmMoves[1];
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

void Quit()
{
    // The helpers leave the table before it goes (a quit read during a search).
    StopHelpers(MainSearch());
    CloseHash();
    CloseLog();
    fflush(stdout);
    exit(0);
}
