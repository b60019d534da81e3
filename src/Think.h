// SPDX-License-Identifier: GPL-3.0-or-later
// Think.h - the search: iterative deepening, alpha-beta, quiescence, move
// ordering, the clock test and perft, with the search state they share.
#pragma once

#include <atomic>

#include "Defs.h"
#include "Eval.h"

// ---------------------------------------------------------------------------
// What the search is handed: where it starts, its limits, its clock, and the
// requests of the conversation that runs it.
// ---------------------------------------------------------------------------
// The position a search starts from: the game's board, side to move and
// record (the repetition test looks back through it), held as pointers to the
// game's own state. Defined in Game.cpp, which owns that state: the one global
// declared here that this module does not define.
struct SEARCHROOT {
    const uint8_t* board;
    const uint8_t* side;
    const CHESSMOVE* moves;          // MAX_GAME_MOVES records, oldest ply first
    const int* count;                // plies in the record
    const uint32_t* startSignature;  // the game's first position
};
extern const SEARCHROOT searchRoot;

// The limits of one search. Filled by UCI's "go" (ClearLimits first); the
// xboard conversation clears them and sets only elo, its clock going through
// Game's clock functions. Read by the search (nodes, root moves) and by the
// search driving in Game (depth, clock fields). A new feature that limits
// the search adds its field here.
// Every field's initializer is its "none", so the limits hold no limit from
// the start (a search a test runs without ClearLimits searches as the engine
// does).
constexpr int MAX_LINES = 64;  // the most root lines one search keeps
struct SEARCHLIMITS {
    int depth = 0;                   // deepest iteration; 0 for none
    int mate = 0;                    // a mate in this many moves is enough (as deep as
                                     // that takes); 0 for none
    uint32_t nodes = 0;              // the search stops at this node count; 0 for none
    int64_t moveTime = -1;           // a fixed time for the move, ms; -1 for none
    int64_t time[2] = {-1, -1};      // White's and Black's clock, ms; -1 when not given
    int64_t inc[2] = {0, 0};         // their increments, ms
    int movesToGo = 0;               // moves to the next time control; 0 for none
    bool infinite = false;           // until told to stop
    bool ponder = false;             // on the opponent's time, until a hit or a stop
    int nRootMoves = 0;              // the root searches only these moves...
    CHESSMOVE rootMoves[MAX_MOVES];  // ...when there are any
    int lines = 1;                   // root lines per iteration, each the best of the moves
                                     // the lines before it left (1 to MAX_LINES)
    int elo = 0;                     // a game move played at about this rating (the search
                                     // driving's strength levels); 0 for full strength
    int quiesceDepth = MAX_PLY;      // a quiescence node more captures than this below the
                                     // main search takes the static score
    uint32_t levelNodes = 0;         // a level's node budget, in force from the second
                                     // iteration on (replacing nodes); 0 for none
};
extern SEARCHLIMITS searchLimits;
// No limit at all: every field at its "none".
void ClearLimits();

// Move ordering memories.
struct KILLERSLOT {
    CHESSMOVE move;
    int score;  // -32768 when empty
};

// A line of the root kept across iterations when more than one is searched.
struct ROOTLINE {
    int depth;     // the iteration that found it
    int selDepth;  // the deepest ply of that iteration when it was found
    int score;
    PV pv;
};

// Everything a search changes while it runs, in one record: its copy of the
// limits, its board and path, its move lists and ordering memories, its lines
// and its evaluation's memory. Large (several megabytes): it lives on the heap
// (MainSearch, or one per helper thread), never on a stack. Think
// initialises the per-iteration fields at every iteration; the search driving
// (Game) resets the per-search ones (ResetSearch) and the killers and history
// at a new game.
struct SEARCHSTATE {
    SEARCHLIMITS limits;                 // this search's limits, fixed while it runs
    BOARD board;                         // the search board, a copy of the root's
    uint8_t side = WHITE;                // side to move on board
    int ply = 0;                         // distance of the current node from the root
    int maxPly = 0;                      // deepest ply reached in the iteration
    CHESSMOVE path[MAX_GAME_MOVES];      // game record followed by the search path
    int pathCount = 0;                   // records in path
    CHESSMOVE moveLists[MAX_PLY][MAX_MOVES];  // one move list per ply
    // Nodes visited since ResetSearch. Atomic so that the main thread may
    // read a helper's count while it runs; only its own thread writes it.
    std::atomic<uint32_t> nodes{0};
    uint32_t nodeLimit = 0;              // the node limit of this iteration; 0 for none
    int extDepth = 0;                    // extended moves on the current path
    int quiesceDepth = 0;                // quiescence plies below the main search
    int followPV = 0;                    // the path still follows prevPV
    int nullOk = 1;                      // null moves allowed (material test)
    int keepThinking = 0;                // the root just failed low or high
    int curEval = NO_EVAL;               // root's best score in this iteration
    int prevEval = NO_EVAL;              // score of the last completed iteration
    PV rootPV;                           // the root's line in this iteration
    PV prevPV;                           // the line of the previous iteration
    CHESSMOVE bestMove;                  // the move the engine will play
    KILLERSLOT killers[MAX_PLY + 2][2];  // two killer moves per ply
    int32_t history[128][128];           // history counters [from][to], kept for a game
    int iterationDepth = 0;              // the iteration in progress
    uint32_t startSignature = 0;         // the game's first position
    ROOTLINE rootLines[MAX_LINES];       // the last iteration's lines, best first
    int nRootLines = 0;                  // lines in rootLines
    ROOTLINE newLines[MAX_LINES];        // the lines the running iteration has finished
    // The first moves of the lines this iteration has found: the root leaves
    // them out while it searches the next line.
    CHESSMOVE excludedMoves[MAX_LINES];
    int nExcludedMoves = 0;
    EVALSTATE eval;                      // the evaluation's memory (pawn structures)
    // A helper thread's search (lazy SMP): it neither reads input nor
    // watches the clock nor reports, and it starts no search generation.
    bool helper = false;
    SEARCHSTATE* nextHelper = nullptr;   // the next helper searching beside this one
};

// The nodes of a search and of the helpers searching beside it.
uint32_t SearchNodes(const SEARCHSTATE* s);

// The search of the conversation: made on first use, kept for the process.
SEARCHSTATE* MainSearch();

// The time control. Written only by Game (its clock functions and the
// search driving); read by the clock test.
extern uint32_t nThinkTime;        // soft budget of the current move
// The clock the engine counts on: its own clock less CLOCK_MARGIN, but never
// less than half the clock, so never negative (0 when the clock shows zero or
// less). Below twice the margin it is therefore exactly half the real clock.
constexpr uint32_t CLOCK_MARGIN = 2000;
extern uint32_t nClockRemaining;
extern uint32_t nFischerInc;       // usable increment per move
// Node mask for input polling. Atomic: the conversation may change it (a
// clock given during a ponder search) while helper threads read it.
extern std::atomic<int> nCheckNodes;
extern uint32_t nThinkStart;       // tick when the search of this move started
extern uint32_t nPonderTime;       // time pondered before a ponder hit

// What the engine is doing (ENGINE_*), set by the conversations and the
// search driving; the clock test reads it.
extern int nEngineMode;
// The request to the running search (CMD_*): set by the conversations'
// in-search handlers and the search driving, and by the search itself
// (CMD_MOVE_NOW) when the clock or the node limit says stop.
// Atomic: helper threads read it at every node.
extern std::atomic<int> nEngineCommand;
// Whether the search stopped itself (its clock or its node limit said so)
// while nothing had asked it to; cleared by the first iteration of a search.
extern bool bStoppedByLimit;
// Stops the running search as its own limit would (bStoppedByLimit when
// nothing else asked for a stop).
void StopAtLimit();
// Whether the running search has been told to stop.
inline bool StopRequested()
{
    const int request = nEngineCommand.load(std::memory_order_relaxed);
    return request == CMD_MOVE_NOW || request == CMD_ABORT;
}

// ---------------------------------------------------------------------------
// What the search hands back.
// ---------------------------------------------------------------------------
// How a root score relates to the true score.
enum class ScoreBound : uint8_t {
    EXACT,  // the score itself
    UPPER,  // the root failed low: the true score is at most this
    LOWER,  // the root failed high: the true score is at least this
};

// A line of the root, as the search finds it.
struct SEARCHREPORT {
    int depth;         // the iteration
    int selDepth;      // the deepest ply reached in it
    int score;         // centipawns for the side to move at the root
    ScoreBound bound;
    int side;          // the side to move at the root
    uint32_t nodes;    // nodes of this search so far
    uint32_t ms;       // milliseconds since the search started
    const PV* pv;      // the line, its first move the root's move
    int line;          // which of the root's lines: 0 for the best
};

// The conversation that runs the search installs these; the bench installs
// none. The search calls poll at its input checks (at the node counts with none
// of nCheckNodes's bits set: every nCheckNodes + 1 nodes for a mask 2^k - 1):
// the hook reads waiting input, answers what its protocol answers during a
// search, and sets nEngineCommand to stop it. The search calls report for
// each new line at the root. The search driving (and a conversation whose
// search ended by itself) calls wait when a search that must not end by
// itself (pondering, analysis) has nothing left to search: the hook returns
// once nEngineCommand or nEngineMode says the search is over.
struct SEARCHHOOKS {
    void (*poll)();
    void (*report)(const SEARCHREPORT& report);
    void (*wait)(const char* message);
};
extern SEARCHHOOKS searchHooks;

void ScoreMoves(SEARCHSTATE* s, CHESSMOVE* list, int count);
void GetNextMove(CHESSMOVE* list, int count);
void UpdateKiller(SEARCHSTATE* s, int ply, const CHESSMOVE* move, int score);
void ClearKillers(SEARCHSTATE* s, int scoresOnly);
void UpdateHistory(SEARCHSTATE* s, const CHESSMOVE* move, int depth);
void ClearHistory(SEARCHSTATE* s);

// 1 while the search may go on, 0 when it must stop.
int CheckTimeRemaining(const SEARCHSTATE* s);
// The report of the root's current line, with this score and bound.
SEARCHREPORT RootReport(const SEARCHSTATE* s, int depth, int score, ScoreBound bound, int side);

// The root's lines when an iteration searches more than one (lines > 1): the
// lines of the last iteration, best first, distinct in their first moves.
// After a stop in the middle of an iteration, the lines it finished come
// first, then those of the iteration before whose moves they left out.
// Think's score and rootPV are line 0's. 0 lines after a search of one line.
int RootLineCount(const SEARCHSTATE* s);
// Line k as the report hook gets it.
SEARCHREPORT LineReport(const SEARCHSTATE* s, int k, int side);
// Line k becomes the root's line: rootPV, prevPV, bestMove and the score of
// the last iteration. Returns its score.
int SelectRootLine(SEARCHSTATE* s, int k);

int IsNullOk(const uint8_t* board);
int Quiesce(SEARCHSTATE* s, int alpha, int beta, PV* pv, unsigned char recaptureSquare);
int AlphaBeta(SEARCHSTATE* s, int depth, int alpha, int beta, PV* pv, int bNullSearch);
// One iteration of depth from the root (searchRoot) within s->limits.
int Think(SEARCHSTATE* s, int depth);

// Leaf count of the legal move tree of board with side to move; depth >= 1.
// The board is worked on and left as it was.
// The commands that count take depths up to MAX_PERFT_DEPTH: deeper counts
// would run for days.
constexpr int MAX_PERFT_DEPTH = 10;
int64_t doPerft(uint8_t* board, uint8_t side, int depth);
// The same for depth 1 or more, root move by root move: each receives every
// legal move of the board in generation order and the leaves under it;
// returns the total.
int64_t PerftDivide(uint8_t* board, uint8_t side, int depth, void (*each)(const CHESSMOVE& move, int64_t leaves));
