// SPDX-License-Identifier: GPL-3.0-or-later
// Think.cpp - the search: one iteration of iterative deepening with aspiration
// windows, the alpha-beta search with transposition table, null move and
// extensions, the quiescence search, move ordering with killers and history,
// the clock test, and perft. The search allocates nothing: per-ply move lists
// live in cmEvalMoveList, each node's line and move copy in its own frame.
#include "Think.h"

#include <cstring>

#include "Eval.h"
#include "Hash.h"
#include "Log.h"
#include "MoveGen.h"
#include "Platform.h"

int nEvalPly;                                       // distance of the current node from the root
int nMaxEvalPly;                                    // deepest ply reached in the iteration
CHESSMOVE cmEvalGameMoveList[MAX_GAME_MOVES];       // game record followed by the search path
int nEvalMove;                                      // records in cmEvalGameMoveList
CHESSMOVE cmEvalMoveList[MAX_PLY][MAX_MOVES];       // the move list of each ply
int nSearchNodes;                                   // nodes visited; ResetSearch (Game) resets it
int nExtDepth;                                      // extended moves on the current path
int nQuiesceDepth;                                  // quiescence plies below the main search
int bFollowPV;                                      // the path still follows prevDepthPV
int bIsNullOk;                                      // null moves allowed (enough material)
int bKeepThinking;                                  // the root just failed low or high
int nCurEval = NO_EVAL;                             // root's best score in this iteration
int nPrevEval = NO_EVAL;                            // score of the last completed iteration
PV evalPV;                                          // the root's line in this iteration
PV prevDepthPV;                                     // the line of the previous iteration
CHESSMOVE cmBestMove;                               // the move the engine will play
KILLERSLOT cmKillers[MAX_PLY + 2][2];               // two killer moves per ply
int32_t cmHistory[128][128];                        // history counters [from][to], kept for a game
int nEngineMode = ENGINE_IDLE;                      // what the engine does now
int nEngineCommand = CMD_NONE;                      // request to the running search
bool bStoppedByLimit = false;                       // the search stopped itself
SEARCHLIMITS searchLimits;                          // the limits of this search
SEARCHHOOKS searchHooks;                            // the running conversation's hooks

// The time control, written by Game's clock functions and search driving.
uint32_t nThinkTime = 1000;                         // soft budget of one move, ms
uint32_t nClockRemaining = 0;                       // the clock counted on, ms (see Think.h)
uint32_t nFischerInc = 0;                           // usable increment, ms
int nCheckNodes = 8191;                             // node mask of the search's input polls
uint32_t nThinkStart = 0;                           // tick when the current search started
uint32_t nPonderTime = 0;                           // time pondered before a ponder hit

// The iteration in progress, and the game's first position, copied from the
// root at its start.
static int nIterationDepth;
static uint32_t dwStartSignature;

// A line of the root kept across iterations when more than one is searched.
struct ROOTLINE {
    int depth;     // the iteration that found it
    int selDepth;  // the deepest ply of that iteration when it was found
    int score;
    PV pv;
};
static ROOTLINE rootLines[MAX_LINES];  // the last iteration's lines, best first
static int nRootLines;                 // lines in rootLines
static ROOTLINE newLines[MAX_LINES];   // the lines the running iteration has finished
// The first moves of the lines this iteration has found: the root leaves them
// out while it searches the next line.
static CHESSMOVE excludedMoves[MAX_LINES];
static int nExcludedMoves;

// Ordering bonuses of the previous iteration's move and the hash move.
static constexpr int32_t PV_BONUS = 0x400000;
static constexpr int32_t HASH_BONUS = 0x300000;
// Exact scores of the two killer slots: just above every quiet move, below captures.
static constexpr int32_t KILLER0_SCORE = 0x200002;
static constexpr int32_t KILLER1_SCORE = 0x200001;
// A history counter above this halves the whole table.
static constexpr int32_t HISTORY_LIMIT = 0xFFFFF;
// Moves selected by score before the rest follow in list order.
static constexpr int SELECTED_MOVES = 4;
static_assert(SELECTED_MOVES > 0, "the search always chooses its first move by score");

static constexpr int NULL_REDUCTION = 4;      // the null move is searched at depth - 4
static constexpr int MAX_EXTENSIONS = 10;     // no extension once ten are active on the path
static constexpr int ASPIRATION = 40;         // half-width of the first window
static constexpr int WIDENING = 110;          // step of the second window
static constexpr int NO_SQUARE_RECAPTURE = 255;
// Quiescence futility margins: a minor piece, and a queen promotion.
static constexpr int CAPTURE_MARGIN = 310;
static constexpr int PROMOTION_MARGIN = 1110;

void ClearLimits()
{
    searchLimits = SEARCHLIMITS{};
}

// ---------------------------------------------------------------------------
// Move ordering
// ---------------------------------------------------------------------------

// Adds history to every move and gives the ply's killers their fixed scores.
void ScoreMoves(CHESSMOVE* list, int count)
{
    const KILLERSLOT* killers = cmKillers[nEvalPly];
    for (int i = 0; i < count; i++) {
        CHESSMOVE& m = list[i];
        m.nScore += cmHistory[m.nFrom][m.nTo];
        if (m.nScore > KILLER0_SCORE)
            continue;
        if (SameMove(m, killers[0].move))
            m.nScore = KILLER0_SCORE;
        if (SameMove(m, killers[1].move))
            m.nScore = KILLER1_SCORE;
    }
}

// Brings the best-scored of count records to the front; the first of equal
// maxima wins, so equal moves keep their list order.
void GetNextMove(CHESSMOVE* list, int count)
{
    int best = 0;
    int32_t bestScore = list[0].nScore;
    for (int i = 1; i < count; i++)
        if (list[i].nScore > bestScore) {
            best = i;
            bestScore = list[i].nScore;
        }
    if (best != 0) {
        CHESSMOVE t = list[0];
        list[0] = list[best];
        list[best] = t;
    }
}

// Whole-record equality, field by field (the record has padding bytes).
static bool SameRecord(const CHESSMOVE& a, const CHESSMOVE& b)
{
    return a.nFrom == b.nFrom && a.nTo == b.nTo && a.wFlags == b.wFlags && a.dwSignature == b.dwSignature &&
           a.nScore == b.nScore && a.dwPrevSignature == b.dwPrevSignature &&
           a.nPrevCastleStatus == b.nPrevCastleStatus && a.nPrevEPSquare == b.nPrevEPSquare &&
           a.nPrevCheckFlag == b.nPrevCheckFlag && a.nPrevFifty == b.nPrevFifty &&
           a.nCaptureSquare == b.nCaptureSquare && a.nCapturedPiece == b.nCapturedPiece;
}

// Offers a move that cut off at ply to that ply's two killer slots.
void UpdateKiller(int ply, const CHESSMOVE* move, int score)
{
    KILLERSLOT* k = cmKillers[ply];
    if (SameRecord(*move, k[0].move) || SameRecord(*move, k[1].move))
        return;
    if (score > k[0].score) {
        k[1] = k[0];
        k[0].move = *move;
        k[0].score = score;
    } else if (score > k[1].score) {
        k[1].move = *move;
        k[1].score = score;
    }
}

// scoresOnly 0 empties every slot; otherwise only the scores are reset.
void ClearKillers(int scoresOnly)
{
    for (auto& ply : cmKillers)
        for (auto& slot : ply) {
            if (!scoresOnly)
                slot.move = CHESSMOVE{};
            slot.score = -INFINITY_SCORE;
        }
}

// Rewards a quiet move that raised alpha; the table is halved before any
// counter could climb into the killer band.
void UpdateHistory(const CHESSMOVE* move, int depth)
{
    int32_t& h = cmHistory[move->nFrom][move->nTo];
    h += depth * depth;
    if (h > HISTORY_LIMIT)
        for (auto& row : cmHistory)
            for (auto& counter : row)
                counter /= 2;
}

void ClearHistory()
{
    std::memset(cmHistory, 0, sizeof cmHistory);
}

// ---------------------------------------------------------------------------
// Time control
// ---------------------------------------------------------------------------

// Time allowed by the table when the score of this iteration is dropping.
static uint32_t DropLimit(int drop, int cur)
{
    const uint32_t t = nThinkTime;
    const uint32_t halfClock = nClockRemaining >> 1;
    const int column = cur <= 50 ? 0 : cur <= 100 ? 1 : cur <= 149 ? 2 : 3;
    constexpr uint32_t STOP = 0;
    if (drop <= 10)
        return STOP;
    if (drop <= 25)
        return column == 0 ? (t * 3) >> 1 : STOP;
    if (drop <= 50) {
        const uint32_t cells[4] = {t * 2, t * 2, (t * 3) >> 1, STOP};
        return cells[column];
    }
    if (drop <= 100)
        return column <= 1 ? t * 4 : t * 2;
    return column <= 1 ? halfClock : t * 4;
}

int CheckTimeRemaining()
{
    if (nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING)
        return 1;
    const uint32_t elapsed = GetTickCount() - nThinkStart - nPonderTime;
    uint32_t hardLimit = (nClockRemaining + nFischerInc) / 4;
    // The increment only comes after the move. Below twice the margin
    // nClockRemaining is half the real clock: never go on past a quarter of
    // what is really left. Above it, never past the clock less the margin,
    // however large the increment.
    if (nClockRemaining < CLOCK_MARGIN) {
        if (hardLimit > nClockRemaining / 2)
            hardLimit = nClockRemaining / 2;
    } else if (hardLimit > nClockRemaining) {
        hardLimit = nClockRemaining;
    }
    if (elapsed > hardLimit)
        return 0;
    if (bKeepThinking)
        return 1;
    if (elapsed < nThinkTime)
        return 1;
    if (nCurEval == NO_EVAL)
        return prevDepthPV.nCount == 0 ? 1 : 0;
    if (nCurEval >= nPrevEval || nCurEval > 200)
        return 0;
    const uint32_t limit = DropLimit(nPrevEval - nCurEval, nCurEval);
    return limit != 0 && elapsed <= limit ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

// Null moves are safe while either side has a piece, or many men are left.
int IsNullOk(const uint8_t* board)
{
    for (int colour = 0; colour < 2; colour++)
        for (int type = QUEEN; type <= KNIGHT; type++)
            if (PieceCount(board, colour, type) > 0)
                return 1;
    return MenTotal(board) > 10 ? 1 : 0;
}

// Counts the node; every few thousand nodes lets the conversation read waiting
// input and asks the clock. Returns 1 when the clock says stop.
static int PollTimeUp()
{
    nSearchNodes = static_cast<int>(static_cast<uint32_t>(nSearchNodes) + 1u);
    const uint32_t nodeLimit = searchLimits.nodes;
    if ((nSearchNodes & nCheckNodes) != 0 && static_cast<uint32_t>(nSearchNodes) != nodeLimit)
        return 0;
    if (searchHooks.poll)
        searchHooks.poll();
    const bool nodesLeft = nodeLimit == 0 || static_cast<uint32_t>(nSearchNodes) < nodeLimit;
    if (nodesLeft && CheckTimeRemaining())
        return 0;
    if (nEngineCommand == CMD_NONE)
        bStoppedByLimit = true;
    if (nEngineCommand != CMD_ABORT)
        nEngineCommand = CMD_MOVE_NOW;
    return 1;
}

// A pawn on either square of the move may change the pawn structure.
static void MarkPawns(const CHESSMOVE& m)
{
    if (PieceType(ptEvalBoard[m.nFrom]) == PAWN || PieceType(ptEvalBoard[m.nTo]) == PAWN)
        bPawnsDirty = 1;
}

// After a move or a null move was made on the search board: the other side
// moves, and the record goes onto the path one ply deeper.
static void EnterChild(CHESSMOVE& m)
{
    nEvalSideToMove ^= 0x30;
    m.dwSignature = BoardSignature(ptEvalBoard);
    cmEvalGameMoveList[nEvalMove++] = m;
    if (++nEvalPly > nMaxEvalPly)
        nMaxEvalPly = nEvalPly;
}

static void LeaveChild()
{
    nEvalMove--;
    nEvalSideToMove ^= 0x30;
    nEvalPly--;
}

// Makes m on the search board and appends it to the path.
static void PushMove(CHESSMOVE& m)
{
    MarkPawns(m);
    MakeMove(&m, ptEvalBoard);
    EnterChild(m);
}

// The same for a move whose signature after it is known.
static void PushMove(CHESSMOVE& m, uint32_t signature)
{
    MarkPawns(m);
    MakeMoveKnowing(&m, ptEvalBoard, signature);
    EnterChild(m);
}

static void PopMove(CHESSMOVE& m)
{
    UnMakeMove(&m, ptEvalBoard);
    MarkPawns(m);
    LeaveChild();
}

// pv becomes m followed by child.
static void SetLine(PV* pv, const CHESSMOVE& m, const PV& child)
{
    int n = child.nCount < MAX_PLY - 1 ? child.nCount : MAX_PLY - 1;
    pv->cmMoves[0] = m;
    std::memcpy(&pv->cmMoves[1], child.cmMoves, static_cast<size_t>(n) * sizeof(CHESSMOVE));
    pv->nCount = n + 1;
}

// The path cannot grow past the end of the record (a very long game): such a
// node, like one at the deepest ply, is scored statically.
static bool PathFull()
{
    return nEvalPly >= MAX_PLY || nEvalMove >= MAX_GAME_MOVES;
}

// The legal moves of the node into list. Below the root every node is
// reached by a legal move, or by a null move made out of no check: the side
// that just moved is known not to be in check, and the check flag is right
// unless that move castled. (A node without a move on the path, as a test
// may set one up, is treated as a root.)
static uint16_t NodeMoves(CHESSMOVE* list, int32_t capturesOnly)
{
    const bool afterLegalMove = nEvalPly > 0 && nEvalMove > 0 && !MayHideCheck(cmEvalGameMoveList[nEvalMove - 1]);
    uint16_t count = 0;
    GenerateLegalMoves(ptEvalBoard, list, &count, nEvalSideToMove, capturesOnly, afterLegalMove);
    return count;
}

int Quiesce(int alpha, int beta, PV* pv, unsigned char recaptureSquare)
{
    if (PollTimeUp() || StopRequested())
        return 0;
    PV child;
    child.nCount = 0;
    const int score = Evaluate(alpha, beta);
    if (nQuiesceDepth > searchLimits.quiesceDepth || PathFull() || score >= beta) {
        pv->nCount = 0;
        return score;
    }
    CHESSMOVE* list = cmEvalMoveList[nEvalPly];
    const uint16_t count = NodeMoves(list, 1);
    if (count == 0) {
        pv->nCount = 0;
        return score;
    }
    int best = score > alpha ? score : alpha;
    ScoreMoves(list, count);
    const int opponentWood = Wood(ptEvalBoard, ColorIndex(OtherSide(nEvalSideToMove)));
    for (int i = 0; i < count; i++) {
        if (i < SELECTED_MOVES)
            GetNextMove(list + i, count - i);
        CHESSMOVE m = list[i];
        const bool promotion = (m.wFlags & MF_PROMOTION) != 0;
        int margin;
        if (promotion) {
            if ((m.wFlags & MF_PROMOTED_TYPE) != QUEEN)
                continue;
            margin = PROMOTION_MARGIN;
        } else {
            // Long capture sequences only recapture on the last square.
            if (nQuiesceDepth > 3 && recaptureSquare != NO_SQUARE_RECAPTURE && m.nTo != recaptureSquare)
                continue;
            margin = CAPTURE_MARGIN;
        }
        const int captured = nPieceVals[PieceType(ptEvalBoard[m.nTo])];
        if (score + margin + captured < best)
            continue;
        // A capture that cannot lift the score is still tried near the end of
        // the game, when the opponent keeps little material.
        if (score + captured + 200 < best && !promotion && opponentWood - captured > 1000)
            continue;
        if (!(m.wFlags & (MF_CAPTURE | MF_PROMOTION)))
            continue;

        PushMove(m);
        nQuiesceDepth++;
        const unsigned char childSquare = nQuiesceDepth > 1 ? m.nTo : NO_SQUARE_RECAPTURE;
        const int v = -Quiesce(-beta, -best, &child, childSquare);
        PopMove(m);
        nQuiesceDepth--;
        if (StopRequested())
            return best;
        if (v > best) {
            if (v >= beta) {
                if (!(m.wFlags & MF_CAPTURE))
                    UpdateKiller(nEvalPly, &m, v);
                return v;
            }
            SetLine(pv, m, child);
            best = v;
        }
    }
    return best;
}

// Gives the previous iteration's move or, failing that, the hash move its
// bonus: the first match in list order wins and ends the scan.
static void MarkPVAndHashMove(CHESSMOVE* list, int count, const HASHENTRY* entry)
{
    const int followed = bFollowPV;
    const CHESSMOVE& pvMove = prevDepthPV.cmMoves[nEvalPly];
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        CHESSMOVE& m = list[i];
        if (bFollowPV && SameMove(m, pvMove)) {
            m.nScore += PV_BONUS;
            found = true;
        } else if (entry && m.nFrom == entry->nMoveFrom && m.nTo == entry->nMoveTo &&
                   m.wFlags == entry->wMoveFlags) {
            m.nScore += HASH_BONUS;
            found = true;
        }
    }
    if (followed)
        bFollowPV = found ? 1 : 0;
}

// Whether the position repeats one earlier in the game or on the path with the
// same side to move, is the game's start, or falls under the fifty-move rule.
static bool IsDrawn(uint32_t sig)
{
    for (int i = nEvalMove - 3; i >= 0; i -= 2)
        if (cmEvalGameMoveList[i].dwSignature == sig)
            return true;
    return sig == dwStartSignature || ptEvalBoard[FIFTY] > 99;
}

static bool Listed(const CHESSMOVE& m, const CHESSMOVE* moves, int count)
{
    for (int i = 0; i < count; i++)
        if (SameMove(m, moves[i]))
            return true;
    return false;
}

// Keeps of the root's list, in list order, the moves the limits' root moves
// allow (all when there are none) that no line of this iteration has taken.
static uint16_t KeepRootMoves(CHESSMOVE* list, uint16_t count)
{
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; i++)
        if ((searchLimits.nRootMoves == 0 || Listed(list[i], searchLimits.rootMoves, searchLimits.nRootMoves)) &&
            !Listed(list[i], excludedMoves, nExcludedMoves))
            list[kept++] = list[i];
    return kept;
}

SEARCHREPORT RootReport(int depth, int score, ScoreBound bound, int side)
{
    SEARCHREPORT r;
    r.depth = depth;
    r.selDepth = nMaxEvalPly;
    r.score = score;
    r.bound = bound;
    r.side = side;
    r.nodes = static_cast<uint32_t>(nSearchNodes);
    r.ms = GetTickCount() - nThinkStart;
    r.pv = &evalPV;
    r.line = 0;
    return r;
}

// A new best line at the root goes to the conversation. With several lines
// an iteration reports them all once it has found them (ReportLines).
static void ReportRootLine(int score, ScoreBound bound)
{
    if (searchHooks.report && searchLimits.lines == 1)
        searchHooks.report(RootReport(nIterationDepth, score, bound, nEvalSideToMove));
}

// Sends for the table slot of the position after the move a table entry
// keeps. An entry may keep a move of another position: only a move of a man
// of the side to move between two squares, neither castling nor en passant
// nor a promotion to a king or a pawn, is looked at, which is all that
// SignatureAfter needs to read the board and its tables within bounds.
static void PrefetchChild(const HASHENTRY* entry)
{
    CHESSMOVE m{};
    m.nFrom = entry->nMoveFrom;
    m.nTo = entry->nMoveTo;
    m.wFlags = entry->wMoveFlags;
    const int promoted = m.wFlags & MF_PROMOTED_TYPE;
    const bool plain = !((m.nFrom | m.nTo) & 0x88) && m.nFrom != m.nTo &&
                       PieceColor(ptEvalBoard[m.nFrom]) == nEvalSideToMove &&
                       !(m.wFlags & (MF_EN_PASSANT | MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE)) &&
                       (!(m.wFlags & MF_PROMOTION) || (promoted >= QUEEN && promoted <= KNIGHT));
    if (plain)
        PrefetchHash(SignatureAfter(ptEvalBoard, m));
}

int AlphaBeta(int depth, int alpha, int beta, PV* pv, int bNullSearch)
{
    const int inCheck = SideToMoveInCheck(ptEvalBoard);
    if (PollTimeUp() || StopRequested())
        return 0;
    PV child;
    child.nCount = 0;
    const uint32_t sig = BoardSignature(ptEvalBoard);
    // A node that tries the null move searches its child first: that child's
    // table slot is sent for now, while this node's own is on its way.
    const bool tryNull = depth > 1 && !bFollowPV && !bNullSearch && bIsNullOk && !inCheck;
    if (tryNull)
        PrefetchHash(SignatureAfterNull(ptEvalBoard));
    if (nEvalPly != 0 && IsDrawn(sig))
        return 0;

    HASHENTRY found;
    const HASHENTRY* entry = ProbeHash(sig, depth, &found) ? &found : nullptr;
    if (entry && nEvalPly != 0) {
        int v = entry->nValue;
        if (v > MATE_BOUND - 1)
            v -= nEvalPly;
        else if (v <= -MATE_BOUND - 1)
            v += nEvalPly;
        const uint8_t bound = entry->nBound;
        int result = 0;
        bool hit = true;
        if (bound & HASH_EXACT)
            result = v;
        else if (v <= alpha && (bound & HASH_UPPER))
            result = alpha;
        else if (v >= beta && (bound & HASH_LOWER))
            result = beta;
        else
            hit = false;
        if (hit) {
            if (bLog)
                nHashReturns++;
            return result;
        }
    }

    if (PathFull()) {
        pv->nCount = 0;
        return Evaluate(alpha, beta);
    }
    if (depth <= 0) {
        nQuiesceDepth = 0;
        return Quiesce(alpha, beta, pv, NO_SQUARE_RECAPTURE);
    }

    // The table's move is likely to be searched first (after the null move):
    // its child's slot is sent for before the moves are generated.
    if (entry)
        PrefetchChild(entry);

    uint8_t bound = HASH_UPPER;

    if (tryNull) {
        CHESSMOVE n{};
        n.wFlags = MF_NULL;
        MakeNullMove(&n, ptEvalBoard);
        EnterChild(n);
        const int v = -AlphaBeta(depth - NULL_REDUCTION, -beta, -beta + 1, &child, 1);
        UnMakeNullMove(&n, ptEvalBoard);
        LeaveChild();
        // A null search cut short by a stop proves nothing.
        if (StopRequested())
            return alpha;
        if (v >= beta) {
            SaveHash(nullptr, depth, beta, HASH_LOWER, nEvalPly, sig);
            return beta;
        }
    }

    CHESSMOVE* list = cmEvalMoveList[nEvalPly];
    uint16_t count = NodeMoves(list, 0);
    if (nEvalPly == 0 && (searchLimits.nRootMoves > 0 || nExcludedMoves > 0))
        count = KeepRootMoves(list, count);
    if (count == 0) {
        if (!inCheck)
            return 0;
        const int mated = nEvalPly - MATE;
        return mated <= alpha ? alpha : mated >= beta ? beta : mated;
    }

    MarkPVAndHashMove(list, count, entry);
    ScoreMoves(list, count);

    CHESSMOVE best{};
    int v = alpha;
    // Each move is chosen two moves ahead (the scores do not change while the
    // list is searched), so that the table slots of the next two children are
    // on their way from memory while this child is searched.
    uint32_t ahead[2] = {0, 0};  // the signatures after moves i and i + 1
    for (int k = 0; k < 2 && k < count; k++) {
        if (k < SELECTED_MOVES)
            GetNextMove(list + k, count - k);
        ahead[k] = SignatureAfter(ptEvalBoard, list[k]);
        PrefetchHash(ahead[k]);
    }
    for (int i = 0; i < count; i++) {
        CHESSMOVE m = list[i];
        const uint32_t signature = ahead[0];
        ahead[0] = ahead[1];
        if (i + 2 < count) {
            if (i + 2 < SELECTED_MOVES)
                GetNextMove(list + i + 2, count - i - 2);
            ahead[1] = SignatureAfter(ptEvalBoard, list[i + 2]);
            PrefetchHash(ahead[1]);
        }
        PushMove(m, signature);

        int newDepth = depth - 1;
        bool extended = false;
        if (nExtDepth < MAX_EXTENSIONS && ((m.wFlags & MF_CHECK) || count == 1)) {
            newDepth = depth;
            extended = true;
            nExtDepth++;
        }

        if (i == 0) {
            v = -AlphaBeta(newDepth, -beta, -alpha, &child, 0);
        } else {
            v = -AlphaBeta(newDepth, -alpha - 1, -alpha, &child, 0);
            if (v > alpha && v < beta && !StopRequested()) {
                child.nCount = 0;
                v = -AlphaBeta(newDepth, -beta, -alpha, &child, 0);
            }
        }

        if (extended)
            nExtDepth--;
        PopMove(m);
        if (StopRequested())
            break;

        if (v > alpha || (nEvalPly == 0 && i == 0)) {
            const bool capture = (m.wFlags & MF_CAPTURE) != 0;
            if (depth > 1 && !capture)
                UpdateHistory(&m, depth);
            best = m;
            SetLine(pv, m, child);
            if (nEvalPly == 0) {
                const ScoreBound rootBound = v <= alpha  ? ScoreBound::UPPER
                                             : v >= beta ? ScoreBound::LOWER
                                                         : ScoreBound::EXACT;
                // The clock follows the first line of an iteration only.
                if (nExcludedMoves == 0)
                    bKeepThinking = rootBound != ScoreBound::EXACT ? 1 : 0;
                ReportRootLine(v, rootBound);
            }
            if (v >= beta) {
                if (!capture)
                    UpdateKiller(nEvalPly, &m, v);
                // A root that left moves out keeps its move out of the table,
                // which would otherwise lead the next iteration's first line.
                if (nEvalPly != 0 || nExcludedMoves == 0)
                    SaveHash(&best, depth, v, HASH_LOWER, nEvalPly, sig);
                return beta;
            }
            if (nEvalPly == 0 && nExcludedMoves == 0)
                nCurEval = v;
            alpha = v;
            bound = HASH_EXACT;
        }
    }

    // The table gets the score the node returns. A node cut short by a stop
    // stores nothing: a stop leaves the table as it found it. Nor does a root
    // that left moves out: its score is not the position's.
    if (!StopRequested() && (nEvalPly != 0 || nExcludedMoves == 0))
        SaveHash(bound == HASH_EXACT ? &best : nullptr, depth, alpha, bound, nEvalPly, sig);
    return alpha;
}

// ---------------------------------------------------------------------------
// Iterative deepening
// ---------------------------------------------------------------------------

static int Lower(int v) { return v < -INFINITY_SCORE ? -INFINITY_SCORE : v; }
static int Upper(int v) { return v > INFINITY_SCORE ? INFINITY_SCORE : v; }

// One search of the root in the window alpha..beta.
static int SearchRoot(int depth, int alpha, int beta)
{
    return AlphaBeta(depth, alpha, beta, &evalPV, 0);
}

// Before a re-search: the failed search's line leads the ordering.
static void KeepFailedLine()
{
    prevDepthPV = evalPV;
    bFollowPV = 1;
}

// The root's best line at this depth (depth 1: one full-window search),
// in aspiration windows around prev.
static int SearchLine(int depth, int prev)
{
    if (depth <= 1)
        return SearchRoot(1, -INFINITY_SCORE, INFINITY_SCORE);
    // The previous iteration left no score (no legal move, or stopped before
    // its first line): search the full window once.
    if (prev == NO_EVAL)
        return SearchRoot(depth, -INFINITY_SCORE, INFINITY_SCORE);
    int alpha = Lower(prev - ASPIRATION);
    int beta = Upper(prev + ASPIRATION);
    int v = SearchRoot(depth, alpha, beta);
    if (!StopRequested() && (v <= alpha || v >= beta)) {
        KeepFailedLine();
        if (v <= alpha)
            alpha = Lower(alpha - WIDENING);
        else
            beta = Upper(beta + WIDENING);
        v = SearchRoot(depth, alpha, beta);
        if (!StopRequested() && (v <= alpha || v >= beta)) {
            KeepFailedLine();
            v = SearchRoot(depth, -INFINITY_SCORE, INFINITY_SCORE);
        }
    }
    return v;
}

// The iteration's line: the one the root's search left, when it left one
// (even from a search cut short), else the previous iteration's.
static int KeepLine(int v)
{
    if (v != INFINITY_SCORE && v != -INFINITY_SCORE && evalPV.nCount != 0) {
        nPrevEval = v;
        cmBestMove = evalPV.cmMoves[0];
        prevDepthPV = evalPV;
        return v;
    }
    evalPV = prevDepthPV;
    cmBestMove = prevDepthPV.cmMoves[0];
    return nPrevEval;
}

int RootLineCount()
{
    return nRootLines;
}

SEARCHREPORT LineReport(int k, int side)
{
    const ROOTLINE& line = rootLines[k];
    SEARCHREPORT r = RootReport(line.depth, line.score, ScoreBound::EXACT, side);
    r.selDepth = line.selDepth;
    r.pv = &line.pv;
    r.line = k;
    return r;
}

int SelectRootLine(int k)
{
    evalPV = rootLines[k].pv;
    prevDepthPV = evalPV;
    cmBestMove = evalPV.cmMoves[0];
    nPrevEval = rootLines[k].score;
    return nPrevEval;
}

// The moves the root may search: the legal moves, or those the limits name.
static int RootCandidates()
{
    CHESSMOVE* list = cmEvalMoveList[0];
    return KeepRootMoves(list, NodeMoves(list, 0));
}

// The best line of the last iteration whose move no line of this one took.
static const ROOTLINE* BestLineLeft()
{
    for (int i = 0; i < nRootLines; i++)
        if (!Listed(rootLines[i].pv.cmMoves[0], excludedMoves, nExcludedMoves))
            return &rootLines[i];
    return nullptr;
}

// The found lines of this iteration by score (ties in the order found), then
// those of the last iteration whose moves they do not hold, up to wanted.
static void MergeLines(int found, int wanted)
{
    for (int i = 1; i < found; i++)
        for (int j = i; j > 0 && newLines[j].score > newLines[j - 1].score; j--) {
            const ROOTLINE t = newLines[j];
            newLines[j] = newLines[j - 1];
            newLines[j - 1] = t;
        }
    int n = found;
    for (int i = 0; i < nRootLines && n < wanted; i++) {
        bool held = false;
        for (int j = 0; j < found && !held; j++)
            held = SameMove(rootLines[i].pv.cmMoves[0], newLines[j].pv.cmMoves[0]);
        if (!held)
            newLines[n++] = rootLines[i];
    }
    std::memcpy(rootLines, newLines, static_cast<size_t>(n) * sizeof(ROOTLINE));
    nRootLines = n;
}

// An iteration of several lines: line k is the best of the moves that lines
// 0 to k - 1 left, searched in windows around the score of the last
// iteration's best line among those moves. The clock follows line 0; a stop
// keeps what line 0 found, as a search of one line does, and drops a later
// line it cuts short. A finished iteration reports all its lines.
static int ThinkLines(int depth)
{
    int wanted = RootCandidates();
    if (wanted > searchLimits.lines)
        wanted = searchLimits.lines;
    if (wanted > MAX_LINES)
        wanted = MAX_LINES;
    int found = 0;
    bool finished = true;
    nExcludedMoves = 0;
    for (int k = 0; k < wanted; k++) {
        const ROOTLINE* left = BestLineLeft();
        int prev = NO_EVAL;
        if (depth > 1) {
            bFollowPV = left ? 1 : 0;
            if (left) {
                prevDepthPV = left->pv;
                prev = left->score;
            }
        }
        evalPV.nCount = 0;
        int v = SearchLine(depth, prev);
        if (nEngineCommand == CMD_ABORT) {
            nExcludedMoves = 0;
            return 0;
        }
        const bool stopped = StopRequested();
        if (k == 0) {
            const bool newLine = v != INFINITY_SCORE && v != -INFINITY_SCORE && evalPV.nCount != 0;
            v = KeepLine(v);
            if (!newLine) {
                finished = false;
                break;
            }
        } else if (stopped || v == INFINITY_SCORE || v == -INFINITY_SCORE || evalPV.nCount == 0) {
            finished = false;
            break;
        }
        newLines[found] = {depth, nMaxEvalPly, v, evalPV};
        excludedMoves[found++] = evalPV.cmMoves[0];
        nExcludedMoves = found;
        if (stopped) {
            finished = false;
            break;
        }
    }
    nExcludedMoves = 0;
    MergeLines(found, wanted);
    if (nRootLines == 0)
        return nPrevEval;
    const int score = SelectRootLine(0);
    if (finished && searchHooks.report)
        for (int k = 0; k < nRootLines; k++)
            searchHooks.report(LineReport(k, nEvalSideToMove));
    return score;
}

int Think(int depth)
{
    nMaxEvalPly = 0;
    nExtDepth = 0;
    nEvalPly = 0;
    nCurEval = NO_EVAL;
    bPawnsDirty = 1;
    nEvalSideToMove = *searchRoot.side;
    bKeepThinking = 0;
    bIsNullOk = IsNullOk(searchRoot.board);
    nIterationDepth = depth;
    dwStartSignature = *searchRoot.startSignature;

    std::memcpy(ptEvalBoard, searchRoot.board, sizeof(BOARD));
    std::memcpy(cmEvalGameMoveList, searchRoot.moves, sizeof cmEvalGameMoveList);
    nEvalMove = *searchRoot.count;
    std::memset(cmEvalMoveList, 0, sizeof cmEvalMoveList);
    std::memset(&evalPV, 0, sizeof evalPV);

    if (depth <= 1) {
        nPrevEval = NO_EVAL;
        std::memset(&prevDepthPV, 0, sizeof prevDepthPV);
        ClearKillers(0);
        nHashAge = static_cast<int16_t>(nHashAge + 1);
        nRootLines = 0;
        bStoppedByLimit = false;
    } else {
        bFollowPV = 1;
        ClearKillers(1);
    }
    if (searchLimits.lines > 1)
        return ThinkLines(depth);
    const int v = SearchLine(depth, nPrevEval);
    if (nEngineCommand == CMD_ABORT)
        return 0;
    return KeepLine(v);
}

// ---------------------------------------------------------------------------
// Perft
// ---------------------------------------------------------------------------

// Counts the leaves of the legal move tree; the moves of the last ply are
// counted, not made.
static int64_t Perft(int depth, bool afterLegalMove)
{
    CHESSMOVE list[MAX_MOVES];
    if (depth <= 1)
        return depth == 1 ? CountLegalMoves(ptEvalBoard, list, nEvalSideToMove, afterLegalMove) : 0;
    uint16_t count = 0;
    GenerateLegalMoves(ptEvalBoard, list, &count, nEvalSideToMove, 0, afterLegalMove);
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        MakeMove(&list[i], ptEvalBoard);
        nEvalSideToMove ^= 0x30;
        total += Perft(depth - 1, !MayHideCheck(list[i]));
        UnMakeMove(&list[i], ptEvalBoard);
        nEvalSideToMove ^= 0x30;
    }
    return total;
}

int64_t doPerft(int depth)
{
    return Perft(depth, false);
}

int64_t PerftDivide(int depth, void (*each)(const CHESSMOVE& move, int64_t leaves))
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptEvalBoard, list, &count, nEvalSideToMove, 0);
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        int64_t leaves = 1;
        if (depth > 1) {
            MakeMove(&list[i], ptEvalBoard);
            nEvalSideToMove ^= 0x30;
            leaves = Perft(depth - 1, !MayHideCheck(list[i]));
            UnMakeMove(&list[i], ptEvalBoard);
            nEvalSideToMove ^= 0x30;
        }
        each(list[i], leaves);
        total += leaves;
    }
    return total;
}
