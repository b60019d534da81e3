// SPDX-License-Identifier: GPL-3.0-or-later
// Uci.cpp - the UCI conversation. It speaks for the same engine as the xboard
// conversation: positions go onto the game layer's record move by move, the
// clock fields feed its time arithmetic, the book is asked and the search run
// through its steps. Only the words differ.

#include "Uci.h"

#include <cstring>
#include <strings.h>

#include "Game.h"
#include "Hash.h"
#include "Input.h"
#include "Log.h"
#include "MoveGen.h"
#include "Options.h"
#include "Platform.h"
#include "Think.h"
#include "Wdl.h"

char uciLine[UCI_LINE_SIZE];

static bool bStopped = false;    // "stop" or a queued command ended the running "go"
static int nLastScore = 0;       // score of the last info line of this search
static uint32_t nHashfullTick = 0;  // when "hashfull" was last reported

// "hashfull" goes out at most once in this many milliseconds.
static constexpr uint32_t HASHFULL_INTERVAL = 1000;

// ---------------------------------------------------------------------------
// Input.
// ---------------------------------------------------------------------------
// Reads the next line into uciLine (ends the process at the end of input).
// False for a line that was too long and has been dropped.
static bool UciReadLine()
{
    // The last byte of the buffer tells whether the reader filled it.
    uciLine[UCI_LINE_SIZE - 1] = 1;
    if (!PlatformReadLine(uciLine, static_cast<int>(UCI_LINE_SIZE)))
        EndOfInput();
    if (uciLine[UCI_LINE_SIZE - 1] != 0 || uciLine[UCI_LINE_SIZE - 2] == '\n')
        return true;
    // Too long: read on to the line end and drop the whole line.
    static char rest[4096];
    do {
        rest[sizeof rest - 1] = 1;
        if (!PlatformReadLine(rest, sizeof rest))
            break;
    } while (rest[sizeof rest - 1] == 0 && rest[sizeof rest - 2] != '\n');
    uciLine[0] = 0;
    Say("info string line longer than %u bytes ignored\n", static_cast<unsigned>(UCI_LINE_SIZE - 2));
    return false;
}

// ---------------------------------------------------------------------------
// Output.
// ---------------------------------------------------------------------------

// Per mille of the table's first thousand entries written in this search.
static int Hashfull()
{
    if (!HashTable)
        return 0;
    uint32_t sample = dwHashSize < 1000 ? dwHashSize : 1000;
    uint32_t used = 0;
    for (uint32_t i = 0; i < sample; i++) {
        const HASHENTRY e = HashSlotEntry(i);
        if (e.dwKey != 0 && static_cast<int16_t>(e.wAge) == nHashAge)
            used++;
    }
    return static_cast<int>(used * 1000 / sample);
}

// One "info" line of the search; "hashfull" now and then, and when asked.
static void PrintInfo(const SEARCHREPORT& r, bool hashfull)
{
    char text[128 + MAX_PLY * 8];
    uint64_t nps = r.ms ? static_cast<uint64_t>(r.nodes) * 1000 / r.ms : 0;
    char scoreText[32];
    if (r.score >= MATE_BOUND)
        snprintf(scoreText, sizeof scoreText, "mate %d", (MATE - r.score + 1) / 2);
    else if (r.score <= -MATE_BOUND)
        snprintf(scoreText, sizeof scoreText, "mate -%d", (MATE + r.score) / 2);
    else
        snprintf(scoreText, sizeof scoreText, "cp %d", r.score);
    const char* bound = r.bound == ScoreBound::UPPER ? " upperbound" : r.bound == ScoreBound::LOWER ? " lowerbound" : "";
    char wdlText[32] = "";
    if (OptionValue(OPT_SHOW_WDL)) {
        const WDL chances = ScoreWdl(r.score, MaterialCount(ptGameBoard));
        snprintf(wdlText, sizeof wdlText, " wdl %d %d %d", chances.win, chances.draw, chances.loss);
    }
    // With more than one line asked for, each line says which it is.
    char lineText[24] = "";
    if (OptionValue(OPT_MULTIPV) > 1)
        snprintf(lineText, sizeof lineText, " multipv %d", r.line + 1);
    int len = snprintf(text, sizeof text, "info depth %d seldepth %d%s score %s%s%s nodes %u nps %llu time %u",
                       r.depth, r.selDepth, lineText, scoreText, wdlText, bound, r.nodes,
                       static_cast<unsigned long long>(nps), r.ms);
    if (hashfull || GetTickCount() - nHashfullTick >= HASHFULL_INTERVAL) {
        nHashfullTick = GetTickCount();
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " hashfull %d", Hashfull());
    }
    int count = r.pv->nCount < MAX_PLY ? r.pv->nCount : MAX_PLY;
    if (count > 0)
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " pv");
    for (int i = 0; i < count; i++) {
        char move[16];
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " %s", UciMoveText(move, &r.pv->cmMoves[i]));
    }
    Say("%s\n", text);
}

// The search's report hook: the lines the GUI asked for (a strength level
// may search more).
static void ReportLine(const SEARCHREPORT& report)
{
    if (report.line >= OptionValue(OPT_MULTIPV))
        return;
    if (report.bound == ScoreBound::EXACT && report.line == 0)
        nLastScore = report.score;
    PrintInfo(report, false);
}

// The last lines of a search before its bestmove: every line asked for, or
// the one line with the final score.
static void PrintFinalLines()
{
    const int asked = OptionValue(OPT_MULTIPV);
    const SEARCHSTATE* s = MainSearch();
    const int count = RootLineCount(s) < asked ? RootLineCount(s) : asked;
    if (asked == 1 || count == 0) {
        PrintInfo(RootReport(s, nDepth, nLastScore, ScoreBound::EXACT, nGameSideToMove), true);
        return;
    }
    for (int k = 0; k < count; k++)
        PrintInfo(LineReport(s, k, nGameSideToMove), k == 0);
}

// ---------------------------------------------------------------------------
// Commands.
// ---------------------------------------------------------------------------
static void Identify()
{
    // The start-up banner ended with a prompt: begin on a line of our own.
    static bool greeted = false;
    if (!greeted)
        Say("\n");
    greeted = true;
    Say("id name %s\n", szVersion);
    Say("id author the Tarquen developers\n");
    for (const OPTION& o : options) {
        if (!o.name)
            continue;
        if (o.type == OptionType::SPIN)
            Say("option name %s type spin default %d min %d max %d\n", o.name, o.def, o.min, o.max);
        else if (o.type == OptionType::CHECK)
            Say("option name %s type check default %s\n", o.name, o.def ? "true" : "false");
        else
            Say("option name %s type button\n", o.name);
    }
    Say("uciok\n");
}

static bool ParseBool(const char* value, bool* out)
{
    if (!strcasecmp(value, "true")) {
        *out = true;
        return true;
    }
    if (!strcasecmp(value, "false")) {
        *out = false;
        return true;
    }
    return false;
}

// setoption name <id> [value <x>]; the name may have blanks, its case does not count.
static void SetOption(const char* text)
{
    const char* p = text;
    char word[64];
    NextWord(&p, word, sizeof word);  // "setoption"
    if (!NextWord(&p, word, sizeof word) || strcasecmp(word, "name")) {
        Say("info string setoption needs: setoption name <id> [value <x>]\n");
        return;
    }
    char name[64] = "";
    char value[64] = "";
    bool inValue = false;
    while (NextWord(&p, word, sizeof word)) {
        if (!inValue && !strcasecmp(word, "value")) {
            inValue = true;
            continue;
        }
        char* target = inValue ? value : name;
        size_t size = inValue ? sizeof value : sizeof name;
        size_t used = strlen(target);
        size_t length = strlen(word);
        if (used + length + 2 > size)
            continue;
        if (used)
            target[used++] = ' ';
        memcpy(target + used, word, length + 1);
    }
    OPTION* option = FindOption(name);
    if (!option) {
        Say("info string unknown option '%s'\n", name);
        return;
    }
    long long number = 0;
    bool flag = false;
    if (option->type == OptionType::SPIN) {
        if (!WordNumber(value, &number) || number < option->min || number > option->max) {
            Say("info string bad value '%s' for %s (%d to %d%s%s): unchanged\n", value, option->name, option->min,
                option->max, option->unit ? " " : "", option->unit ? option->unit : "");
            return;
        }
    } else if (option->type == OptionType::CHECK) {
        if (!ParseBool(value, &flag)) {
            Say("info string bad value '%s' for %s (true or false): unchanged\n", value, name);
            return;
        }
        number = flag ? 1 : 0;
    }
    SetOptionValue(option, static_cast<int32_t>(number), "info string ");
}

// position startpos|fen <FEN> [moves <move>...]
static void Position(const char* text)
{
    const char* p = text;
    char word[128];
    NextWord(&p, word, sizeof word);  // "position"
    if (!NextWord(&p, word, sizeof word) || (strcmp(word, "startpos") && strcmp(word, "fen"))) {
        Say("info string position needs startpos or fen: position unchanged\n");
        return;
    }
    if (!strcmp(word, "startpos")) {
        SetStartPosition(ptGameBoard);
        if (!NextWord(&p, word, sizeof word))
            return;
    } else {
        char fen[128] = "";
        bool more = false;
        while ((more = NextWord(&p, word, sizeof word)) && strcmp(word, "moves")) {
            if (strlen(fen) + strlen(word) + 2 > sizeof fen)
                break;
            if (fen[0])
                strcat(fen, " ");
            strcat(fen, word);
        }
        if (!LoadPosition(fen, false)) {
            Say("info string illegal position '%s': position unchanged\n", fen);
            return;
        }
        if (!more)
            return;
    }
    if (strcmp(word, "moves")) {
        Say("info string position: '%s' where moves were expected\n", word);
        return;
    }
    while (NextWord(&p, word, sizeof word)) {
        CHESSMOVE list[MAX_MOVES];
        uint16_t count = GameLegalMoves(list, nGameSideToMove);
        const CHESSMOVE* found = FindUciMove(list, count, word);
        if (!found) {
            Say("info string illegal move '%s': the moves before it stand\n", word);
            return;
        }
        CHESSMOVE move = *found;
        PlayGameMove(&move);
    }
}

static bool IsGoKeyword(const char* word)
{
    static const char* const keywords[] = {"wtime", "btime",    "winc",   "binc",     "movestogo", "movetime",
                                           "depth", "nodes",    "mate",   "infinite", "ponder",    "searchmoves"};
    for (const char* k : keywords)
        if (!strcmp(word, k))
            return true;
    return false;
}

// Where the number after a field of "go" goes, or null for a field without one.
static int64_t* NumberField(const char* word, int64_t* depth, int64_t* nodes, int64_t* mate, int64_t* movesToGo)
{
    SEARCHLIMITS& l = searchLimits;
    if (!strcmp(word, "wtime"))
        return &l.time[0];
    if (!strcmp(word, "btime"))
        return &l.time[1];
    if (!strcmp(word, "winc"))
        return &l.inc[0];
    if (!strcmp(word, "binc"))
        return &l.inc[1];
    if (!strcmp(word, "movestogo"))
        return movesToGo;
    if (!strcmp(word, "movetime"))
        return &l.moveTime;
    if (!strcmp(word, "depth"))
        return depth;
    if (!strcmp(word, "nodes"))
        return nodes;
    if (!strcmp(word, "mate"))
        return mate;
    return nullptr;
}

// Whether the last "go" named a field that limits the search (a clock, a
// move time, a depth, a node count or a mate distance).
static bool bLimitNamed = false;

// Reads the fields of "go" into the search limits (cleared first); the root
// moves of "searchmoves" are taken from the legal moves. A clock at or below
// zero, or a move time below zero, means the time is up: 0. A depth, mate
// distance or node count below 1 asks for the least search: 1. A clock or a
// move time that is no number is taken as 0, so that the move comes at once
// rather than never.
static void ParseGo(const char* text, const CHESSMOVE* legal, int nLegal)
{
    ClearLimits();
    bLimitNamed = false;
    int64_t depth = 0, nodes = 0, mate = 0, movesToGo = 0;
    const char* p = text;
    char word[64];
    NextWord(&p, word, sizeof word);  // "go"
    bool moves = false;
    while (NextWord(&p, word, sizeof word)) {
        if (moves && !IsGoKeyword(word)) {
            CHESSMOVE copy[MAX_MOVES];
            memcpy(copy, legal, sizeof(CHESSMOVE) * static_cast<size_t>(nLegal));
            const CHESSMOVE* found = FindUciMove(copy, nLegal, word);
            if (found && searchLimits.nRootMoves < MAX_MOVES)
                searchLimits.rootMoves[searchLimits.nRootMoves++] = *found;
            else
                Say("info string searchmoves: '%s' is no legal move here\n", word);
            continue;
        }
        moves = false;
        int64_t* number = NumberField(word, &depth, &nodes, &mate, &movesToGo);
        if (!strcmp(word, "infinite"))
            searchLimits.infinite = true;
        else if (!strcmp(word, "ponder"))
            searchLimits.ponder = true;
        else if (!strcmp(word, "searchmoves"))
            moves = true;
        else if (!number)
            Say("info string go: unknown field '%s' ignored\n", word);
        if (!number)
            continue;
        bLimitNamed = true;
        const bool time = number == &searchLimits.time[0] || number == &searchLimits.time[1] ||
                          number == &searchLimits.moveTime;
        const bool least = number == &depth || number == &mate || number == &nodes;
        const char* before = p;
        char value[64];
        long long v = 0;
        if (NextWord(&p, value, sizeof value) && WordNumber(value, &v)) {
            v = ClampNumber(v);
            if (time && v < 0)
                v = 0;
            if (least && v < 1)
                v = 1;
            *number = v;
        } else if (time) {
            Say("info string go: '%s' needs a number: taken as 0\n", word);
            *number = 0;
            p = before;
        } else {
            Say("info string go: '%s' needs a number: ignored\n", word);
            p = before;
        }
    }
    searchLimits.depth = static_cast<int>(depth);
    searchLimits.mate = static_cast<int>(mate);
    searchLimits.nodes = static_cast<uint32_t>(nodes);
    searchLimits.movesToGo = movesToGo > 0 ? static_cast<int>(movesToGo) : 0;
}

// The deepest iteration the limits allow.
static int MaxDepth(const SEARCHLIMITS& l)
{
    int maxDepth = MAX_PLY;
    if (l.depth > 0)
        maxDepth = l.depth < MAX_PLY ? l.depth : MAX_PLY;
    if (l.mate > 0)
        maxDepth = l.mate < MAX_PLY / 2 ? 2 * l.mate - 1 : MAX_PLY;
    return maxDepth;
}

// The time a "go" gets that names a limit but leaves none the search can use
// (only the other side's clock, or fields that were no numbers).
static constexpr int64_t SHORT_BUDGET_MS = 500;

// Sets the clock for the search; true when it is on the clock (a single
// legal move or an early mate may end it). Only "go infinite", "go ponder"
// or a "go" without any limit searches until "stop".
static bool SetSearchClock()
{
    const SEARCHLIMITS& l = searchLimits;
    int side = nGameSideToMove == WHITE ? 0 : 1;
    if (l.moveTime >= 0) {
        SetMoveTime(l.moveTime);
        return true;
    }
    if (l.time[side] >= 0) {
        SetIncrement(l.inc[side]);
        SetClock(l.time[side], l.movesToGo);
        return true;
    }
    const bool bounded = l.depth > 0 || l.mate > 0 || l.nodes > 0;
    if (bLimitNamed && !bounded && !l.infinite && !l.ponder) {
        Say("info string go: %s, moving on a short budget\n",
            l.time[1 - side] >= 0 ? "no clock for the side to move" : "no limit that can be used");
        SetMoveTime(SHORT_BUDGET_MS);
        return true;
    }
    if (l.time[1 - side] >= 0)
        Say("info string go: no clock for the side to move, searching without a time limit\n");
    SetNoTimeLimit();
    return false;
}

static void SayBestMove(const CHESSMOVE* best, const CHESSMOVE* reply)
{
    char text[16], replyText[16];
    if (reply)
        Say("bestmove %s ponder %s\n", UciMoveText(text, best), UciMoveText(replyText, reply));
    else
        Say("bestmove %s\n", UciMoveText(text, best));
}

static void SayBookMove(const CHESSMOVE* book)
{
    char text[16];
    Say("info string book move %s\n", UciMoveText(text, book));
    SayBestMove(book, nullptr);
}

// ---------------------------------------------------------------------------
// Lines that arrive during a search.
// ---------------------------------------------------------------------------
// Commands that cannot run during a search wait here for its bestmove, one
// after the other, each ended by a zero byte.
static char pending[UCI_LINE_SIZE];
static size_t pendingLength = 0;

// What the conversation holds back beyond the queue.
enum class Held : uint8_t {
    NOTHING,
    // The queue had no room for the line in uciLine: the search was stopped,
    // no more input is read, and the line runs once the queue has run.
    OVERFLOW_LINE,
};
static Held held = Held::NOTHING;

static size_t NextPending(size_t at)
{
    return at + strlen(pending + at) + 1;
}

// Whether the waiting line at offset at starts with word.
static bool PendingIs(size_t at, const char* word)
{
    char first[16];
    return FirstWord(pending + at, first, sizeof first) && !strcmp(first, word);
}

static void DropPending(size_t at)
{
    size_t next = NextPending(at);
    memmove(pending + at, pending + next, pendingLength - next);
    pendingLength -= next - at;
}

static bool GoIsPending()
{
    for (size_t at = 0; at < pendingLength; at = NextPending(at))
        if (PendingIs(at, "go"))
            return true;
    return false;
}

// A "stop" or "ponderhit" that came after a "go" which had to wait belongs to
// that search as well: taken from the queue as it starts (the lines before
// the next "go"), it ends the search at once or puts it on the clock at once.
static void TakeOwnStop()
{
    for (size_t at = 0; at < pendingLength && !PendingIs(at, "go");) {
        if (PendingIs(at, "stop")) {
            DropPending(at);
            bStopped = true;
            return;
        }
        if (PendingIs(at, "ponderhit")) {
            DropPending(at);
            searchLimits.ponder = false;
            continue;
        }
        at = NextPending(at);
    }
}

// Ends the running search at once.
static void StopSearch()
{
    bStopped = true;
    nEngineCommand = CMD_MOVE_NOW;
}

// The line waits for the running search's bestmove. A search that waits for
// "stop" is stopped for it.
static void Enqueue()
{
    if (pendingLength + strlen(uciLine) + 1 > sizeof pending) {
        // No room left to wait in: the search ends now and this line stays
        // unread until those before it have run.
        held = Held::OVERFLOW_LINE;
        StopSearch();
        return;
    }
    size_t length = strlen(uciLine) + 1;
    memcpy(pending + pendingLength, uciLine, length);
    pendingLength += length;
    if (nEngineMode != ENGINE_THINKING)
        StopSearch();
}

// What is answered alike during a search and between searches; false for
// any other command.
static bool AnswerAtOnce(const char* c)
{
    if (!strcmp(c, "uci"))
        Identify();
    else if (!strcmp(c, "isready"))
        Say("readyok\n");
    else if (!strcmp(c, "quit"))
        Quit();
    else if (!strcmp(c, "debug") || !strcmp(c, "register"))
        ;  // nothing to switch: accepted
    else
        return false;
    return true;
}

static bool ChangesTheGame(const char* c)
{
    return !strcmp(c, "ucinewgame") || !strcmp(c, "position") || !strcmp(c, "go") || !strcmp(c, "setoption");
}

// The in-search handler: the line in uciLine, whose first word is c, while a
// search runs. It starts no search: what must wait is queued.
static void SearchCommand(const char* c)
{
    if (AnswerAtOnce(c))
        return;
    if (!strcmp(c, "stop")) {
        // A stop ends every search asked for before it: the running one at
        // once, a "go" that waits as soon as it starts.
        if (GoIsPending())
            Enqueue();
        StopSearch();
    } else if (!strcmp(c, "ponderhit")) {
        // While a "go" waits, the ponderhit is that go's.
        if (GoIsPending())
            Enqueue();
        else if (nEngineMode == ENGINE_PONDERING)
            PonderHit(OptionValue(OPT_OWNBOOK) != 0);
    } else if (ChangesTheGame(c)) {
        Enqueue();
    } else {
        Say("info string unknown command '%s'\n", c);
    }
}

// Reads the next line when one waits (or, with wait, blocks for one): true,
// with its first word in word, for a line that holds a command.
static bool NextCommand(bool wait, char* word, size_t size)
{
    if (held != Held::NOTHING)
        return false;
    if (!wait && !IsInputAvailable())
        return false;
    if (!UciReadLine())
        return false;
    LogPrint("> Received %s", uciLine);
    return FirstWord(uciLine, word, size);
}

// The search's poll hook: every line that waits (a GUI may send several at
// once) goes to the in-search handler.
static void PollInput()
{
    char word[256];
    while (NextCommand(false, word, sizeof word))
        SearchCommand(word);
}

// The wait hook: a search that must not end by itself (pondering, "go
// infinite") waits here for its stop or ponder hit.
static void WaitForStop(const char* message)
{
    char word[256];
    while (!StopRequested() && nEngineMode != ENGINE_THINKING && nEngineMode != ENGINE_IDLE) {
        LogPrint("%s\n", message);
        if (NextCommand(true, word, sizeof word))
            SearchCommand(word);
    }
}

// ---------------------------------------------------------------------------
// Between searches.
// ---------------------------------------------------------------------------
static void Go(const char* goLine)
{
    CHESSMOVE legal[MAX_MOVES];
    uint16_t nLegal = GameLegalMoves(legal, nGameSideToMove);
    ParseGo(goLine, legal, nLegal);
    const SEARCHLIMITS& l = searchLimits;
    bool onClock = SetSearchClock();
    if (l.depth > 0 || l.mate > 0 || l.nodes > 0)
        onClock = false;
    if (l.nodes && nCheckNodes > 1023)
        SetPollingMask(1023);
    searchLimits.lines = OptionValue(OPT_MULTIPV);
    // A strength limit is for the moves of a game: a search on the clock
    // (pondering included), not one to a depth, node count or stop.
    if (OptionValue(OPT_LIMIT_STRENGTH) && onClock && !l.infinite)
        searchLimits.elo = OptionValue(OPT_ELO);

    // A line already waits behind this "go" (a GUI that does not wait for
    // bestmove): the search is stopped at once, it cannot read "stop".
    bStopped = held != Held::NOTHING;
    TakeOwnStop();
    nEngineCommand = bStopped ? CMD_MOVE_NOW : CMD_NONE;
    nEngineMode = l.ponder ? ENGINE_PONDERING : l.infinite ? ENGINE_ANALYZING : ENGINE_THINKING;
    const bool ownBook = OptionValue(OPT_OWNBOOK) != 0;
    CHESSMOVE book;
    if (nLegal > 0 && ownBook && nEngineMode == ENGINE_THINKING && l.nRootMoves == 0 && AskBook(&book)) {
        SayBookMove(&book);
    } else {
        ResetSearch();
        nHashfullTick = nThinkStart;
        nLastScore = 0;
        int score = 0;
        if (nLegal > 0)
            score = DeepenSearch(l.nRootMoves > 0 ? l.nRootMoves : nLegal, MaxDepth(l), onClock, 1);
        if (!bStopped && (nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING)) {
            nEngineCommand = CMD_NONE;
            WaitForStop("");
        }
        if (nLegal == 0) {
            const bool mated = KingInDanger(ptGameBoard, nGameSideToMove);
            Say("info depth 0 score %s%s\n", mated ? "mate 0" : "cp 0",
                !OptionValue(OPT_SHOW_WDL) ? "" : mated ? " wdl 0 0 1000" : " wdl 0 1000 0");
            Say("bestmove (none)\n");
        } else if (nEngineCommand == CMD_ABORT && bInBook && ownBook && AskBook(&book)) {
            // A ponder hit on a position the book knows.
            SayBookMove(&book);
        } else {
            const CHESSMOVE* choices = l.nRootMoves > 0 ? l.rootMoves : legal;
            TakeSearchMove(choices, l.nRootMoves > 0 ? l.nRootMoves : nLegal);
            const SEARCHSTATE* s = MainSearch();
            if (score != INFINITY_SCORE && score != -INFINITY_SCORE && s->rootPV.nCount > 1)
                nLastScore = score;
            PrintFinalLines();
            CHESSMOVE reply;
            bool hasReply = ExpectedReplyAfter(s->bestMove, &reply);
            SayBestMove(&s->bestMove, hasReply ? &reply : nullptr);
        }
    }
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_NONE;
    ClearLimits();
}

// go perft <depth>: the leaves under each legal move ("e2e4: 20") and their
// total ("Nodes searched: 8902"), as other engines print them. Returns false
// for a "go" of another kind.
static bool GoPerft(const char* text)
{
    const char* p = text;
    char word[32];
    NextWord(&p, word, sizeof word);  // "go"
    if (!NextWord(&p, word, sizeof word) || strcmp(word, "perft"))
        return false;
    long long depth = 0;
    if (!NextWord(&p, word, sizeof word) || !WordNumber(word, &depth) || depth < 1 || depth > MAX_PERFT_DEPTH) {
        Say("info string go perft needs a depth from 1 to %d\n", MAX_PERFT_DEPTH);
        return true;
    }
    BOARD board;
    memcpy(board, ptGameBoard, sizeof(BOARD));
    const int64_t total = PerftDivide(board, nGameSideToMove, static_cast<int>(depth), [](const CHESSMOVE& move, int64_t leaves) {
        char moveText[16];
        Say("%s: %lld\n", UciMoveText(moveText, &move), static_cast<long long>(leaves));
    });
    Say("\nNodes searched: %lld\n\n", static_cast<long long>(total));
    return true;
}

// The commands that change the position, the options or start a search.
static void Run(const char* word, const char* text)
{
    if (!strcmp(word, "ucinewgame"))
        NewGame(ptGameBoard);
    else if (!strcmp(word, "position"))
        Position(text);
    else if (!strcmp(word, "go") && !GoPerft(text))
        Go(text);
    else if (!strcmp(word, "setoption"))
        SetOption(text);
    // A "stop" or "ponderhit" left over: its search has already ended.
}

// Runs the commands that waited for the search, oldest first.
static void RunPending()
{
    static char work[UCI_LINE_SIZE];
    while (pendingLength > 0) {
        size_t length = strlen(pending) + 1;
        memcpy(work, pending, length);
        memmove(pending, pending + length, pendingLength - length);
        pendingLength -= length;
        char word[16];
        if (FirstWord(work, word, sizeof word))
            Run(word, work);
    }
}

void UciCommand(const char* text)
{
    char c[256];
    if (!FirstWord(text, c, sizeof c) || AnswerAtOnce(c))
        return;
    if (ChangesTheGame(c)) {
        Run(c, text);
        RunPending();
    } else if (strcmp(c, "stop") && strcmp(c, "ponderhit")) {
        Say("info string unknown command '%s'\n", c);
    }
}

void UciMain()
{
    searchHooks = {PollInput, ReportLine, WaitForStop};
    UciCommand("uci");
    char word[256];
    for (;;) {
        if (held == Held::OVERFLOW_LINE) {
            // The queue has run: now the line that did not fit.
            held = Held::NOTHING;
            UciCommand(uciLine);
            continue;
        }
        if (NextCommand(true, word, sizeof word))
            UciCommand(uciLine);
    }
}
