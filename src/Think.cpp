// SPDX-License-Identifier: GPL-3.0-or-later
// Think.cpp - the search: one iteration of iterative deepening with aspiration
// windows, the alpha-beta search with transposition table, null move and
// extensions, the quiescence search, move ordering with killers and history,
// the clock test, and perft. The search allocates nothing: per-ply move lists
// live in s->moveLists, each node's line and move copy in its own frame.
#include "Think.h"

#include <cstring>

#include "Eval.h"
#include "Hash.h"
#include "Log.h"
#include "MoveGen.h"
#include "Platform.h"

int nEngineMode = ENGINE_IDLE;                      // what the engine does now
std::atomic<int> nEngineCommand{CMD_NONE};          // request to the running search
bool bStoppedByLimit = false;                       // the search stopped itself
SEARCHLIMITS searchLimits;                          // the limits of this search
SEARCHHOOKS searchHooks;                            // the running conversation's hooks

// The time control, written by Game's clock functions and search driving.
uint32_t nThinkTime = 1000;                         // soft budget of one move, ms
uint32_t nClockRemaining = 0;                       // the clock counted on, ms (see Think.h)
uint32_t nFischerInc = 0;                           // usable increment, ms
std::atomic<int> nCheckNodes{8191};                  // node mask of the search's input polls
uint32_t nThinkStart = 0;                           // tick when the current search started
uint32_t nPonderTime = 0;                           // time pondered before a ponder hit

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

void StopAtLimit()
{
    if (nEngineCommand == CMD_NONE)
        bStoppedByLimit = true;
    if (nEngineCommand != CMD_ABORT)
        nEngineCommand = CMD_MOVE_NOW;
}

uint32_t SearchNodes(const SEARCHSTATE* s)
{
    uint32_t total = 0;
    for (; s; s = s->nextHelper)
        total += s->nodes.load(std::memory_order_relaxed);
    return total;
}

SEARCHSTATE* MainSearch()
{
    static SEARCHSTATE* const state = new SEARCHSTATE();
    return state;
}

// ---------------------------------------------------------------------------
// Move ordering
// ---------------------------------------------------------------------------

// Adds history to every move and gives the ply's killers their fixed scores.
void ScoreMoves(SEARCHSTATE* s, CHESSMOVE* list, int count)
{
    const KILLERSLOT* killers = s->killers[s->ply];
    for (int i = 0; i < count; i++) {
        CHESSMOVE& m = list[i];
        m.nScore += s->history[m.nFrom][m.nTo];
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
void UpdateKiller(SEARCHSTATE* s, int ply, const CHESSMOVE* move, int score)
{
    KILLERSLOT* k = s->killers[ply];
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
void ClearKillers(SEARCHSTATE* s, int scoresOnly)
{
    for (auto& ply : s->killers)
        for (auto& slot : ply) {
            if (!scoresOnly)
                slot.move = CHESSMOVE{};
            slot.score = -INFINITY_SCORE;
        }
}

// Rewards a quiet move that raised alpha; the table is halved before any
// counter could climb into the killer band.
void UpdateHistory(SEARCHSTATE* s, const CHESSMOVE* move, int depth)
{
    int32_t& h = s->history[move->nFrom][move->nTo];
    h += depth * depth;
    if (h > HISTORY_LIMIT)
        for (auto& row : s->history)
            for (auto& counter : row)
                counter /= 2;
}

void ClearHistory(SEARCHSTATE* s)
{
    std::memset(s->history, 0, sizeof s->history);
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

int CheckTimeRemaining(const SEARCHSTATE* s)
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
    if (s->keepThinking)
        return 1;
    if (elapsed < nThinkTime)
        return 1;
    if (s->curEval == NO_EVAL)
        return s->prevPV.nCount == 0 ? 1 : 0;
    if (s->curEval >= s->prevEval || s->curEval > 200)
        return 0;
    const uint32_t limit = DropLimit(s->prevEval - s->curEval, s->curEval);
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
static int PollTimeUp(SEARCHSTATE* s)
{
    // Only the state's own thread writes its count: a plain increment.
    const uint32_t nodes = s->nodes.load(std::memory_order_relaxed) + 1;
    s->nodes.store(nodes, std::memory_order_relaxed);
    const uint32_t nodeLimit = s->nodeLimit;
    const uint32_t mask = static_cast<uint32_t>(nCheckNodes.load(std::memory_order_relaxed));
    if (((nodes & mask) != 0 && nodes != nodeLimit) || s->helper)
        return 0;
    if (searchHooks.poll)
        searchHooks.poll();
    const bool nodesLeft = nodeLimit == 0 || SearchNodes(s) < nodeLimit;
    if (nodesLeft && CheckTimeRemaining(s))
        return 0;
    StopAtLimit();
    return 1;
}

// A pawn on either square of the move may change the pawn structure.
static void MarkPawns(SEARCHSTATE* s, const CHESSMOVE& m)
{
    if (PieceType(s->board[m.nFrom]) == PAWN || PieceType(s->board[m.nTo]) == PAWN)
        s->eval.pawnsDirty = 1;
}

// After a move or a null move was made on the search board: the other side
// moves, and the record goes onto the path one ply deeper.
static void EnterChild(SEARCHSTATE* s, CHESSMOVE& m)
{
    s->side ^= 0x30;
    m.dwSignature = BoardSignature(s->board);
    s->path[s->pathCount++] = m;
    if (++s->ply > s->maxPly)
        s->maxPly = s->ply;
}

static void LeaveChild(SEARCHSTATE* s)
{
    s->pathCount--;
    s->side ^= 0x30;
    s->ply--;
}

// Makes m on the search board and appends it to the path.
static void PushMove(SEARCHSTATE* s, CHESSMOVE& m)
{
    MarkPawns(s, m);
    MakeMove(&m, s->board);
    EnterChild(s, m);
}

// The same for a move whose signature after it is known.
static void PushMove(SEARCHSTATE* s, CHESSMOVE& m, uint32_t signature)
{
    MarkPawns(s, m);
    MakeMoveKnowing(&m, s->board, signature);
    EnterChild(s, m);
}

static void PopMove(SEARCHSTATE* s, CHESSMOVE& m)
{
    UnMakeMove(&m, s->board);
    MarkPawns(s, m);
    LeaveChild(s);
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
static bool PathFull(SEARCHSTATE* s)
{
    return s->ply >= MAX_PLY || s->pathCount >= MAX_GAME_MOVES;
}

// The legal moves of the node into list. Below the root every node is
// reached by a legal move, or by a null move made out of no check: the side
// that just moved is known not to be in check, and the check flag is right
// unless that move castled. (A node without a move on the path, as a test
// may set one up, is treated as a root.)
static uint16_t NodeMoves(SEARCHSTATE* s, CHESSMOVE* list, int32_t capturesOnly)
{
    const bool afterLegalMove = s->ply > 0 && s->pathCount > 0 && !MayHideCheck(s->path[s->pathCount - 1]);
    uint16_t count = 0;
    GenerateLegalMoves(s->board, list, &count, s->side, capturesOnly, afterLegalMove);
    return count;
}

int Quiesce(SEARCHSTATE* s, int alpha, int beta, PV* pv, unsigned char recaptureSquare)
{
    if (PollTimeUp(s) || StopRequested())
        return 0;
    PV child;
    child.nCount = 0;
    const int score = Evaluate(&s->eval, s->board, s->side, alpha, beta);
    if (s->quiesceDepth > s->limits.quiesceDepth || PathFull(s) || score >= beta) {
        pv->nCount = 0;
        return score;
    }
    CHESSMOVE* list = s->moveLists[s->ply];
    const uint16_t count = NodeMoves(s, list, 1);
    if (count == 0) {
        pv->nCount = 0;
        return score;
    }
    int best = score > alpha ? score : alpha;
    ScoreMoves(s, list, count);
    const int opponentWood = Wood(s->board, ColorIndex(OtherSide(s->side)));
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
            if (s->quiesceDepth > 3 && recaptureSquare != NO_SQUARE_RECAPTURE && m.nTo != recaptureSquare)
                continue;
            margin = CAPTURE_MARGIN;
        }
        const int captured = nPieceVals[PieceType(s->board[m.nTo])];
        if (score + margin + captured < best)
            continue;
        // A capture that cannot lift the score is still tried near the end of
        // the game, when the opponent keeps little material.
        if (score + captured + 200 < best && !promotion && opponentWood - captured > 1000)
            continue;
        if (!(m.wFlags & (MF_CAPTURE | MF_PROMOTION)))
            continue;

        PushMove(s, m);
        s->quiesceDepth++;
        const unsigned char childSquare = s->quiesceDepth > 1 ? m.nTo : NO_SQUARE_RECAPTURE;
        const int v = -Quiesce(s, -beta, -best, &child, childSquare);
        PopMove(s, m);
        s->quiesceDepth--;
        if (StopRequested())
            return best;
        if (v > best) {
            if (v >= beta) {
                if (!(m.wFlags & MF_CAPTURE))
                    UpdateKiller(s, s->ply, &m, v);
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
static void MarkPVAndHashMove(SEARCHSTATE* s, CHESSMOVE* list, int count, const HASHENTRY* entry)
{
    const int followed = s->followPV;
    const CHESSMOVE& pvMove = s->prevPV.cmMoves[s->ply];
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        CHESSMOVE& m = list[i];
        if (s->followPV && SameMove(m, pvMove)) {
            m.nScore += PV_BONUS;
            found = true;
        } else if (entry && m.nFrom == entry->nMoveFrom && m.nTo == entry->nMoveTo &&
                   m.wFlags == entry->wMoveFlags) {
            m.nScore += HASH_BONUS;
            found = true;
        }
    }
    if (followed)
        s->followPV = found ? 1 : 0;
}

// Whether the position repeats one earlier in the game or on the path with the
// same side to move, is the game's start, or falls under the fifty-move rule.
static bool IsDrawn(SEARCHSTATE* s, uint32_t sig)
{
    for (int i = s->pathCount - 3; i >= 0; i -= 2)
        if (s->path[i].dwSignature == sig)
            return true;
    return sig == s->startSignature || s->board[FIFTY] > 99;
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
static uint16_t KeepRootMoves(SEARCHSTATE* s, CHESSMOVE* list, uint16_t count)
{
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; i++)
        if ((s->limits.nRootMoves == 0 || Listed(list[i], s->limits.rootMoves, s->limits.nRootMoves)) &&
            !Listed(list[i], s->excludedMoves, s->nExcludedMoves))
            list[kept++] = list[i];
    return kept;
}

SEARCHREPORT RootReport(const SEARCHSTATE* s, int depth, int score, ScoreBound bound, int side)
{
    SEARCHREPORT r;
    r.depth = depth;
    r.selDepth = s->maxPly;
    r.score = score;
    r.bound = bound;
    r.side = side;
    r.nodes = SearchNodes(s);
    r.ms = GetTickCount() - nThinkStart;
    r.pv = &s->rootPV;
    r.line = 0;
    return r;
}

// A new best line at the root goes to the conversation. With several lines
// an iteration reports them all once it has found them (ReportLines).
static void ReportRootLine(SEARCHSTATE* s, int score, ScoreBound bound)
{
    if (searchHooks.report && s->limits.lines == 1 && !s->helper)
        searchHooks.report(RootReport(s, s->iterationDepth, score, bound, s->side));
}

// Sends for the table slot of the position after the move a table entry
// keeps. An entry may keep a move of another position: only a move of a man
// of the side to move between two squares, neither castling nor en passant
// nor a promotion to a king or a pawn, is looked at, which is all that
// SignatureAfter needs to read the board and its tables within bounds.
static void PrefetchChild(SEARCHSTATE* s, const HASHENTRY* entry)
{
    CHESSMOVE m{};
    m.nFrom = entry->nMoveFrom;
    m.nTo = entry->nMoveTo;
    m.wFlags = entry->wMoveFlags;
    const int promoted = m.wFlags & MF_PROMOTED_TYPE;
    const bool plain = !((m.nFrom | m.nTo) & 0x88) && m.nFrom != m.nTo &&
                       PieceColor(s->board[m.nFrom]) == s->side &&
                       !(m.wFlags & (MF_EN_PASSANT | MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE)) &&
                       (!(m.wFlags & MF_PROMOTION) || (promoted >= QUEEN && promoted <= KNIGHT));
    if (plain)
        PrefetchHash(SignatureAfter(s->board, m));
}

int AlphaBeta(SEARCHSTATE* s, int depth, int alpha, int beta, PV* pv, int bNullSearch)
{
    const int inCheck = SideToMoveInCheck(s->board);
    if (PollTimeUp(s) || StopRequested())
        return 0;
    PV child;
    child.nCount = 0;
    const uint32_t sig = BoardSignature(s->board);
    // A node that tries the null move searches its child first: that child's
    // table slot is sent for now, while this node's own is on its way.
    const bool tryNull = depth > 1 && !s->followPV && !bNullSearch && s->nullOk && !inCheck;
    if (tryNull)
        PrefetchHash(SignatureAfterNull(s->board));
    if (s->ply != 0 && IsDrawn(s, sig))
        return 0;

    HASHENTRY found;
    const HASHENTRY* entry = ProbeHash(sig, depth, &found) ? &found : nullptr;
    if (entry && s->ply != 0) {
        int v = entry->nValue;
        if (v > MATE_BOUND - 1)
            v -= s->ply;
        else if (v <= -MATE_BOUND - 1)
            v += s->ply;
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

    if (PathFull(s)) {
        pv->nCount = 0;
        return Evaluate(&s->eval, s->board, s->side, alpha, beta);
    }
    if (depth <= 0) {
        s->quiesceDepth = 0;
        return Quiesce(s, alpha, beta, pv, NO_SQUARE_RECAPTURE);
    }

    // The table's move is likely to be searched first (after the null move):
    // its child's slot is sent for before the moves are generated.
    if (entry)
        PrefetchChild(s, entry);

    uint8_t bound = HASH_UPPER;

    if (tryNull) {
        CHESSMOVE n{};
        n.wFlags = MF_NULL;
        MakeNullMove(&n, s->board);
        EnterChild(s, n);
        const int v = -AlphaBeta(s, depth - NULL_REDUCTION, -beta, -beta + 1, &child, 1);
        UnMakeNullMove(&n, s->board);
        LeaveChild(s);
        // A null search cut short by a stop proves nothing.
        if (StopRequested())
            return alpha;
        if (v >= beta) {
            SaveHash(nullptr, depth, beta, HASH_LOWER, s->ply, sig);
            return beta;
        }
    }

    CHESSMOVE* list = s->moveLists[s->ply];
    uint16_t count = NodeMoves(s, list, 0);
    if (s->ply == 0 && (s->limits.nRootMoves > 0 || s->nExcludedMoves > 0))
        count = KeepRootMoves(s, list, count);
    if (count == 0) {
        if (!inCheck)
            return 0;
        const int mated = s->ply - MATE;
        return mated <= alpha ? alpha : mated >= beta ? beta : mated;
    }

    MarkPVAndHashMove(s, list, count, entry);
    ScoreMoves(s, list, count);

    CHESSMOVE best{};
    int v = alpha;
    // Each move is chosen two moves ahead (the scores do not change while the
    // list is searched), so that the table slots of the next two children are
    // on their way from memory while this child is searched.
    uint32_t ahead[2] = {0, 0};  // the signatures after moves i and i + 1
    for (int k = 0; k < 2 && k < count; k++) {
        if (k < SELECTED_MOVES)
            GetNextMove(list + k, count - k);
        ahead[k] = SignatureAfter(s->board, list[k]);
        PrefetchHash(ahead[k]);
    }
    for (int i = 0; i < count; i++) {
        CHESSMOVE m = list[i];
        const uint32_t signature = ahead[0];
        ahead[0] = ahead[1];
        if (i + 2 < count) {
            if (i + 2 < SELECTED_MOVES)
                GetNextMove(list + i + 2, count - i - 2);
            ahead[1] = SignatureAfter(s->board, list[i + 2]);
            PrefetchHash(ahead[1]);
        }
        PushMove(s, m, signature);

        int newDepth = depth - 1;
        bool extended = false;
        if (s->extDepth < MAX_EXTENSIONS && ((m.wFlags & MF_CHECK) || count == 1)) {
            newDepth = depth;
            extended = true;
            s->extDepth++;
        }

        if (i == 0) {
            v = -AlphaBeta(s, newDepth, -beta, -alpha, &child, 0);
        } else {
            v = -AlphaBeta(s, newDepth, -alpha - 1, -alpha, &child, 0);
            if (v > alpha && v < beta && !StopRequested()) {
                child.nCount = 0;
                v = -AlphaBeta(s, newDepth, -beta, -alpha, &child, 0);
            }
        }

        if (extended)
            s->extDepth--;
        PopMove(s, m);
        if (StopRequested())
            break;

        if (v > alpha || (s->ply == 0 && i == 0)) {
            const bool capture = (m.wFlags & MF_CAPTURE) != 0;
            if (depth > 1 && !capture)
                UpdateHistory(s, &m, depth);
            best = m;
            SetLine(pv, m, child);
            if (s->ply == 0) {
                const ScoreBound rootBound = v <= alpha  ? ScoreBound::UPPER
                                             : v >= beta ? ScoreBound::LOWER
                                                         : ScoreBound::EXACT;
                // The clock follows the first line of an iteration only.
                if (s->nExcludedMoves == 0)
                    s->keepThinking = rootBound != ScoreBound::EXACT ? 1 : 0;
                ReportRootLine(s, v, rootBound);
            }
            if (v >= beta) {
                if (!capture)
                    UpdateKiller(s, s->ply, &m, v);
                // A root that left moves out keeps its move out of the table,
                // which would otherwise lead the next iteration's first line.
                if (s->ply != 0 || s->nExcludedMoves == 0)
                    SaveHash(&best, depth, v, HASH_LOWER, s->ply, sig);
                return beta;
            }
            if (s->ply == 0 && s->nExcludedMoves == 0)
                s->curEval = v;
            alpha = v;
            bound = HASH_EXACT;
        }
    }

    // The table gets the score the node returns. A node cut short by a stop
    // stores nothing: a stop leaves the table as it found it. Nor does a root
    // that left moves out: its score is not the position's.
    if (!StopRequested() && (s->ply != 0 || s->nExcludedMoves == 0))
        SaveHash(bound == HASH_EXACT ? &best : nullptr, depth, alpha, bound, s->ply, sig);
    return alpha;
}

// ---------------------------------------------------------------------------
// Iterative deepening
// ---------------------------------------------------------------------------

static int Lower(int v) { return v < -INFINITY_SCORE ? -INFINITY_SCORE : v; }
static int Upper(int v) { return v > INFINITY_SCORE ? INFINITY_SCORE : v; }

// One search of the root in the window alpha..beta.
static int SearchRoot(SEARCHSTATE* s, int depth, int alpha, int beta)
{
    return AlphaBeta(s, depth, alpha, beta, &s->rootPV, 0);
}

// Before a re-search: the failed search's line leads the ordering.
static void KeepFailedLine(SEARCHSTATE* s)
{
    s->prevPV = s->rootPV;
    s->followPV = 1;
}

// The root's best line at this depth (depth 1: one full-window search),
// in aspiration windows around prev.
static int SearchLine(SEARCHSTATE* s, int depth, int prev)
{
    if (depth <= 1)
        return SearchRoot(s, 1, -INFINITY_SCORE, INFINITY_SCORE);
    // The previous iteration left no score (no legal move, or stopped before
    // its first line): search the full window once.
    if (prev == NO_EVAL)
        return SearchRoot(s, depth, -INFINITY_SCORE, INFINITY_SCORE);
    int alpha = Lower(prev - ASPIRATION);
    int beta = Upper(prev + ASPIRATION);
    int v = SearchRoot(s, depth, alpha, beta);
    if (!StopRequested() && (v <= alpha || v >= beta)) {
        KeepFailedLine(s);
        if (v <= alpha)
            alpha = Lower(alpha - WIDENING);
        else
            beta = Upper(beta + WIDENING);
        v = SearchRoot(s, depth, alpha, beta);
        if (!StopRequested() && (v <= alpha || v >= beta)) {
            KeepFailedLine(s);
            v = SearchRoot(s, depth, -INFINITY_SCORE, INFINITY_SCORE);
        }
    }
    return v;
}

// The iteration's line: the one the root's search left, when it left one
// (even from a search cut short), else the previous iteration's.
static int KeepLine(SEARCHSTATE* s, int v)
{
    if (v != INFINITY_SCORE && v != -INFINITY_SCORE && s->rootPV.nCount != 0) {
        s->prevEval = v;
        s->bestMove = s->rootPV.cmMoves[0];
        s->prevPV = s->rootPV;
        return v;
    }
    s->rootPV = s->prevPV;
    s->bestMove = s->prevPV.cmMoves[0];
    return s->prevEval;
}

int RootLineCount(const SEARCHSTATE* s)
{
    return s->nRootLines;
}

SEARCHREPORT LineReport(const SEARCHSTATE* s, int k, int side)
{
    const ROOTLINE& line = s->rootLines[k];
    SEARCHREPORT r = RootReport(s, line.depth, line.score, ScoreBound::EXACT, side);
    r.selDepth = line.selDepth;
    r.pv = &line.pv;
    r.line = k;
    return r;
}

int SelectRootLine(SEARCHSTATE* s, int k)
{
    s->rootPV = s->rootLines[k].pv;
    s->prevPV = s->rootPV;
    s->bestMove = s->rootPV.cmMoves[0];
    s->prevEval = s->rootLines[k].score;
    return s->prevEval;
}

// The moves the root may search: the legal moves, or those the limits name.
static int RootCandidates(SEARCHSTATE* s)
{
    CHESSMOVE* list = s->moveLists[0];
    return KeepRootMoves(s, list, NodeMoves(s, list, 0));
}

// The best line of the last iteration whose move no line of this one took.
static const ROOTLINE* BestLineLeft(SEARCHSTATE* s)
{
    for (int i = 0; i < s->nRootLines; i++)
        if (!Listed(s->rootLines[i].pv.cmMoves[0], s->excludedMoves, s->nExcludedMoves))
            return &s->rootLines[i];
    return nullptr;
}

// The found lines of this iteration by score (ties in the order found), then
// those of the last iteration whose moves they do not hold, up to wanted.
static void MergeLines(SEARCHSTATE* s, int found, int wanted)
{
    for (int i = 1; i < found; i++)
        for (int j = i; j > 0 && s->newLines[j].score > s->newLines[j - 1].score; j--) {
            const ROOTLINE t = s->newLines[j];
            s->newLines[j] = s->newLines[j - 1];
            s->newLines[j - 1] = t;
        }
    int n = found;
    for (int i = 0; i < s->nRootLines && n < wanted; i++) {
        bool held = false;
        for (int j = 0; j < found && !held; j++)
            held = SameMove(s->rootLines[i].pv.cmMoves[0], s->newLines[j].pv.cmMoves[0]);
        if (!held)
            s->newLines[n++] = s->rootLines[i];
    }
    std::memcpy(s->rootLines, s->newLines, static_cast<size_t>(n) * sizeof(ROOTLINE));
    s->nRootLines = n;
}

// An iteration of several lines: line k is the best of the moves that lines
// 0 to k - 1 left, searched in windows around the score of the last
// iteration's best line among those moves. The clock follows line 0; a stop
// keeps what line 0 found, as a search of one line does, and drops a later
// line it cuts short. A finished iteration reports all its lines.
static int ThinkLines(SEARCHSTATE* s, int depth)
{
    int wanted = RootCandidates(s);
    if (wanted > s->limits.lines)
        wanted = s->limits.lines;
    if (wanted > MAX_LINES)
        wanted = MAX_LINES;
    int found = 0;
    bool finished = true;
    s->nExcludedMoves = 0;
    for (int k = 0; k < wanted; k++) {
        const ROOTLINE* left = BestLineLeft(s);
        int prev = NO_EVAL;
        if (depth > 1) {
            s->followPV = left ? 1 : 0;
            if (left) {
                s->prevPV = left->pv;
                prev = left->score;
            }
        }
        s->rootPV.nCount = 0;
        int v = SearchLine(s, depth, prev);
        if (nEngineCommand == CMD_ABORT) {
            s->nExcludedMoves = 0;
            return 0;
        }
        const bool stopped = StopRequested();
        if (k == 0) {
            const bool newLine = v != INFINITY_SCORE && v != -INFINITY_SCORE && s->rootPV.nCount != 0;
            v = KeepLine(s, v);
            if (!newLine) {
                finished = false;
                break;
            }
        } else if (stopped || v == INFINITY_SCORE || v == -INFINITY_SCORE || s->rootPV.nCount == 0) {
            finished = false;
            break;
        }
        s->newLines[found] = {depth, s->maxPly, v, s->rootPV};
        s->excludedMoves[found++] = s->rootPV.cmMoves[0];
        s->nExcludedMoves = found;
        if (stopped) {
            finished = false;
            break;
        }
    }
    s->nExcludedMoves = 0;
    MergeLines(s, found, wanted);
    if (s->nRootLines == 0)
        return s->prevEval;
    const int score = SelectRootLine(s, 0);
    if (finished && searchHooks.report)
        for (int k = 0; k < s->nRootLines; k++)
            searchHooks.report(LineReport(s, k, s->side));
    return score;
}

int Think(SEARCHSTATE* s, int depth)
{
    s->maxPly = 0;
    s->extDepth = 0;
    s->ply = 0;
    s->curEval = NO_EVAL;
    s->eval.pawnsDirty = 1;
    s->side = *searchRoot.side;
    s->keepThinking = 0;
    s->nullOk = IsNullOk(searchRoot.board);
    s->iterationDepth = depth;
    s->nodeLimit = depth > 1 && s->limits.levelNodes != 0 ? s->limits.levelNodes : s->limits.nodes;
    s->startSignature = *searchRoot.startSignature;

    std::memcpy(s->board, searchRoot.board, sizeof(BOARD));
    std::memcpy(s->path, searchRoot.moves, sizeof s->path);
    s->pathCount = *searchRoot.count;
    std::memset(s->moveLists, 0, sizeof s->moveLists);
    std::memset(&s->rootPV, 0, sizeof s->rootPV);

    if (depth <= 1) {
        s->prevEval = NO_EVAL;
        std::memset(&s->prevPV, 0, sizeof s->prevPV);
        ClearKillers(s, 0);
        nHashAge = static_cast<int16_t>(nHashAge + 1);
        s->nRootLines = 0;
        bStoppedByLimit = false;
    } else {
        s->followPV = 1;
        ClearKillers(s, 1);
    }
    if (s->limits.lines > 1)
        return ThinkLines(s, depth);
    const int v = SearchLine(s, depth, s->prevEval);
    if (nEngineCommand == CMD_ABORT)
        return 0;
    return KeepLine(s, v);
}

// ---------------------------------------------------------------------------
// Perft
// ---------------------------------------------------------------------------

// Counts the leaves of the legal move tree; the moves of the last ply are
// counted, not made.
static int64_t Perft(uint8_t* board, uint8_t side, int depth, bool afterLegalMove)
{
    CHESSMOVE list[MAX_MOVES];
    if (depth <= 1)
        return depth == 1 ? CountLegalMoves(board, list, side, afterLegalMove) : 0;
    uint16_t count = 0;
    GenerateLegalMoves(board, list, &count, side, 0, afterLegalMove);
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        MakeMove(&list[i], board);
        total += Perft(board, side ^ 0x30, depth - 1, !MayHideCheck(list[i]));
        UnMakeMove(&list[i], board);
    }
    return total;
}

int64_t doPerft(uint8_t* board, uint8_t side, int depth)
{
    return Perft(board, side, depth, false);
}

int64_t PerftDivide(uint8_t* board, uint8_t side, int depth, void (*each)(const CHESSMOVE& move, int64_t leaves))
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        int64_t leaves = 1;
        if (depth > 1) {
            MakeMove(&list[i], board);
            leaves = Perft(board, side ^ 0x30, depth - 1, !MayHideCheck(list[i]));
            UnMakeMove(&list[i], board);
        }
        each(list[i], leaves);
        total += leaves;
    }
    return total;
}
