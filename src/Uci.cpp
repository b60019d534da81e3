// SPDX-License-Identifier: GPL-3.0-or-later
// Uci.cpp - the UCI conversation. It speaks for the same engine as the xboard
// driver: positions go onto the driver's game record move by move, the clock
// fields feed the driver's time arithmetic, the book is asked and the search
// run through the driver's own steps. Only the words differ.

#include "Uci.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Hash.h"
#include "MoveGen.h"
#include "Platform.h"
#include "Tarquen.h"
#include "Think.h"

char uciLine[UCI_LINE_SIZE];

static bool bOwnBook = true;     // "OwnBook": the book answers when it knows the position
static bool bUciPonder = false;  // "Ponder": the GUI may send "go ponder" (nothing to change here)
static bool bStopped = false;    // "stop" or a deferred command ended the running "go"
static int nLastScore = 0;       // score of the last info line of this search
static uint32_t nHashfullTick = 0;  // when "hashfull" was last reported

// The default size of the hash table in megabytes, for "uci".
static constexpr long DEFAULT_HASH_MB = 128;
// "hashfull" goes out at most once in this many milliseconds.
static constexpr uint32_t HASHFULL_INTERVAL = 1000;

// ---------------------------------------------------------------------------
// Input.
// ---------------------------------------------------------------------------
bool UciReadLine()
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

// The next blank-separated word of *p (at most size - 1 characters of it) into
// out; false when there is none. *p moves past the word.
static bool NextWord(const char** p, char* out, size_t size)
{
    const char* s = *p;
    while (*s && isspace(static_cast<unsigned char>(*s)))
        s++;
    if (!*s)
        return false;
    size_t n = 0;
    while (s[n] && !isspace(static_cast<unsigned char>(s[n])))
        n++;
    size_t kept = n < size - 1 ? n : size - 1;
    memcpy(out, s, kept);
    out[kept] = 0;
    *p = s + n;
    return true;
}

// A whole word as a number; false when it is not one.
static bool WordNumber(const char* word, long long* out)
{
    char* end = nullptr;
    long long v = strtoll(word, &end, 10);
    if (end == word || *end)
        return false;
    *out = v;
    return true;
}

// ---------------------------------------------------------------------------
// Output.
// ---------------------------------------------------------------------------

// UCI move text: from, to and a lower-case promotion letter.
static char* UciMoveText(char* text, const CHESSMOVE* move)
{
    MoveToString(text, move, 0);
    for (char* p = text; *p; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return text;
}

// The legal move of the game position that word names exactly, or null.
static const CHESSMOVE* FindUciMove(CHESSMOVE* list, int count, const char* word)
{
    const CHESSMOVE* found = MatchMoveText(list, count, word);
    char text[16];
    if (found && strlen(word) != strlen(UciMoveText(text, found)))
        return nullptr;
    return found;
}

// Per mille of the table's first thousand entries written in this search.
static int Hashfull()
{
    if (!HashTable)
        return 0;
    uint32_t sample = dwHashSize < 1000 ? dwHashSize : 1000;
    uint32_t used = 0;
    for (uint32_t i = 0; i < sample; i++)
        if (HashTable[i].dwKey != 0 && static_cast<int16_t>(HashTable[i].wAge) == nHashAge)
            used++;
    return static_cast<int>(used * 1000 / sample);
}

// One "info" line of the search; "hashfull" now and then, and when asked.
static void PrintInfo(int score, const char* bound, bool hashfull)
{
    char text[128 + MAX_PLY * 8];
    uint32_t ms = GetTickCount() - nThinkStart;
    uint32_t nodes = static_cast<uint32_t>(nSearchNodes);
    uint64_t nps = ms ? static_cast<uint64_t>(nodes) * 1000 / ms : 0;
    char scoreText[32];
    if (score >= MATE_BOUND)
        snprintf(scoreText, sizeof scoreText, "mate %d", (MATE - score + 1) / 2);
    else if (score <= -MATE_BOUND)
        snprintf(scoreText, sizeof scoreText, "mate -%d", (MATE + score) / 2);
    else
        snprintf(scoreText, sizeof scoreText, "cp %d", score);
    int len = snprintf(text, sizeof text, "info depth %d seldepth %d score %s%s nodes %u nps %llu time %u", nDepth,
                       nMaxEvalPly, scoreText, bound, nodes, static_cast<unsigned long long>(nps), ms);
    if (hashfull || GetTickCount() - nHashfullTick >= HASHFULL_INTERVAL) {
        nHashfullTick = GetTickCount();
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " hashfull %d", Hashfull());
    }
    int count = evalPV.nCount < MAX_PLY ? evalPV.nCount : MAX_PLY;
    if (count > 0)
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " pv");
    for (int i = 0; i < count; i++) {
        char move[16];
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len), " %s", UciMoveText(move, &evalPV.cmMoves[i]));
    }
    Say("%s\n", text);
}

void UciPrintPV(int score, const char* marker)
{
    const char* bound = "";
    if (marker && marker[0] == '?')
        bound = " upperbound";
    else if (marker && marker[0] == '!')
        bound = " lowerbound";
    else
        nLastScore = score;
    PrintInfo(score, bound, false);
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
    Say("option name Hash type spin default %ld min 1 max 4095\n", DEFAULT_HASH_MB);
    Say("option name Ponder type check default false\n");
    Say("option name OwnBook type check default true\n");
    Say("option name Clear Hash type button\n");
    Say("option name Log type check default false\n");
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

static void ResizeHash(long megabytes)
{
    uint32_t entries = HashEntriesFor(megabytes);
    if (HashTable && entries == dwHashSize)
        return;
    uint32_t old = dwHashSize;
    CloseHash();
    dwHashSize = entries;
    if (InitHash("info string "))
        return;
    Say("info string no memory for a hash table of %ld MB: the old size stays\n", megabytes);
    dwHashSize = old;
    InitHash("info string ");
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
    bool flag = false;
    long long number = 0;
    if (!strcasecmp(name, "Hash")) {
        if (!WordNumber(value, &number) || number < 1 || number > 4095) {
            Say("info string bad value '%s' for Hash (1 to 4095 MB): unchanged\n", value);
            return;
        }
        ResizeHash(static_cast<long>(number));
    } else if (!strcasecmp(name, "Ponder") || !strcasecmp(name, "OwnBook") || !strcasecmp(name, "Log")) {
        if (!ParseBool(value, &flag)) {
            Say("info string bad value '%s' for %s (true or false): unchanged\n", value, name);
            return;
        }
        if (!strcasecmp(name, "Ponder")) {
            bUciPonder = flag;
        } else if (!strcasecmp(name, "OwnBook")) {
            bOwnBook = flag;
        } else if (flag && !logfile) {
            OpenLog();
        } else if (!flag && logfile) {
            CloseLog();
        }
    } else if (!strcasecmp(name, "Clear Hash")) {
        ClearHash();
    } else {
        Say("info string unknown option '%s'\n", name);
    }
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

struct GoFields {
    long long time[2] = {-1, -1};  // White's, Black's clock (ms); -1 when not given
    long long inc[2] = {0, 0};
    long long movesToGo = 0;
    long long moveTime = -1;
    long long depth = 0;
    long long nodes = 0;
    long long mate = 0;
    bool infinite = false;
    bool ponder = false;
};

static bool IsGoKeyword(const char* word)
{
    static const char* const keywords[] = {"wtime", "btime",    "winc",   "binc",     "movestogo", "movetime",
                                           "depth", "nodes",    "mate",   "infinite", "ponder",    "searchmoves"};
    for (const char* k : keywords)
        if (!strcmp(word, k))
            return true;
    return false;
}

// Reads the fields of "go"; the root moves of "searchmoves" go to cmRootMoves.
static void ParseGo(const char* text, GoFields* f, const CHESSMOVE* legal, int nLegal)
{
    const char* p = text;
    char word[64];
    NextWord(&p, word, sizeof word);  // "go"
    bool moves = false;
    while (NextWord(&p, word, sizeof word)) {
        if (moves && !IsGoKeyword(word)) {
            CHESSMOVE copy[MAX_MOVES];
            memcpy(copy, legal, sizeof(CHESSMOVE) * static_cast<size_t>(nLegal));
            const CHESSMOVE* found = FindUciMove(copy, nLegal, word);
            if (found && nRootMoves < MAX_MOVES)
                cmRootMoves[nRootMoves++] = *found;
            else
                Say("info string searchmoves: '%s' is no legal move here\n", word);
            continue;
        }
        moves = false;
        long long* number = nullptr;
        if (!strcmp(word, "wtime"))
            number = &f->time[0];
        else if (!strcmp(word, "btime"))
            number = &f->time[1];
        else if (!strcmp(word, "winc"))
            number = &f->inc[0];
        else if (!strcmp(word, "binc"))
            number = &f->inc[1];
        else if (!strcmp(word, "movestogo"))
            number = &f->movesToGo;
        else if (!strcmp(word, "movetime"))
            number = &f->moveTime;
        else if (!strcmp(word, "depth"))
            number = &f->depth;
        else if (!strcmp(word, "nodes"))
            number = &f->nodes;
        else if (!strcmp(word, "mate"))
            number = &f->mate;
        else if (!strcmp(word, "infinite"))
            f->infinite = true;
        else if (!strcmp(word, "ponder"))
            f->ponder = true;
        else if (!strcmp(word, "searchmoves"))
            moves = true;
        else
            Say("info string go: unknown field '%s' ignored\n", word);
        if (!number)
            continue;
        const char* before = p;
        char value[64];
        long long v = 0;
        if (NextWord(&p, value, sizeof value) && WordNumber(value, &v)) {
            *number = v < -1000000000LL ? -1000000000LL : v > 1000000000LL ? 1000000000LL : v;
        } else {
            Say("info string go: '%s' needs a number: ignored\n", word);
            p = before;
        }
    }
}

// Sets the clock for the search; true when it is on the clock (a single
// legal move or an early mate may end it).
static bool SetSearchClock(const GoFields& f)
{
    int side = nGameSideToMove == WHITE ? 0 : 1;
    if (f.moveTime >= 0) {
        // A fixed budget: think time and hard limit are both movetime.
        uint32_t budget = f.moveTime > 0 ? static_cast<uint32_t>(f.moveTime) : 1;
        nThinkTime = budget;
        nFischerInc = 0;
        nClockRemaining = budget * 4 < budget ? 0xFFFFFFFFu : budget * 4;
        if (nClockRemaining > 0x7FFFFFFFu)
            nClockRemaining = 0x7FFFFFFFu;
        nCheckNodes = PollingMask(budget);
        return true;
    }
    if (f.time[side] >= 0) {
        SetIncrement(f.inc[side]);
        SetClock(f.time[side], f.movesToGo > 0 ? static_cast<int>(f.movesToGo) : 0);
        return true;
    }
    if (f.time[1 - side] >= 0)
        Say("info string go: no clock for the side to move, searching without a time limit\n");
    nThinkTime = 0xFFFFFFFFu;
    nFischerInc = 0;
    nClockRemaining = 2000000000u;
    nCheckNodes = 8191;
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

// Waits, in a search that must not end by itself, for "stop" or "ponderhit".
static void WaitForStop()
{
    if (bStopped || (nEngineMode != ENGINE_PONDERING && nEngineMode != ENGINE_ANALYZING))
        return;
    nEngineCommand = CMD_NONE;
    WaitForCommand("");
}

// Commands that cannot run during a search wait here for its bestmove, one
// after the other, each ended by a zero byte.
static char pending[UCI_LINE_SIZE];
static size_t pendingLength = 0;

static size_t NextPending(size_t at)
{
    return at + strlen(pending + at) + 1;
}

// Whether the waiting line at offset at starts with word.
static bool PendingIs(size_t at, const char* word)
{
    const char* p = pending + at;
    char first[16];
    return NextWord(&p, first, sizeof first) && !strcmp(first, word);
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
static void TakeOwnStop(GoFields* f)
{
    for (size_t at = 0; at < pendingLength && !PendingIs(at, "go");) {
        if (PendingIs(at, "stop")) {
            DropPending(at);
            bStopped = true;
            return;
        }
        if (PendingIs(at, "ponderhit")) {
            DropPending(at);
            f->ponder = false;
            continue;
        }
        at = NextPending(at);
    }
}

static void Go(const char* goLine)
{
    CHESSMOVE legal[MAX_MOVES];
    uint16_t nLegal = GameLegalMoves(legal, nGameSideToMove);
    GoFields f;
    nRootMoves = 0;
    ParseGo(goLine, &f, legal, nLegal);
    bool onClock = SetSearchClock(f);
    int maxDepth = MAX_PLY;
    if (f.depth > 0)
        maxDepth = f.depth < MAX_PLY ? static_cast<int>(f.depth) : MAX_PLY;
    if (f.mate > 0)
        maxDepth = f.mate < MAX_PLY / 2 ? static_cast<int>(2 * f.mate - 1) : MAX_PLY;
    if (f.depth > 0 || f.mate > 0 || f.nodes > 0)
        onClock = false;
    nNodeLimit = f.nodes > 0 ? static_cast<uint32_t>(f.nodes) : 0;
    if (nNodeLimit && nCheckNodes > 1023)
        nCheckNodes = 1023;

    // A line already waits behind this "go" (a GUI that does not wait for
    // bestmove): the search is stopped at once, it cannot read "stop".
    bStopped = bStoreCommand != 0;
    TakeOwnStop(&f);
    nEngineCommand = bStopped ? CMD_MOVE_NOW : CMD_NONE;
    nEngineMode = f.ponder ? ENGINE_PONDERING : f.infinite ? ENGINE_ANALYZING : ENGINE_THINKING;
    CHESSMOVE book;
    if (nLegal > 0 && bOwnBook && nEngineMode == ENGINE_THINKING && nRootMoves == 0 && AskBook(&book)) {
        char text[16];
        Say("info string book move %s\n", UciMoveText(text, &book));
        SayBestMove(&book, nullptr);
    } else {
        ResetSearch();
        nHashfullTick = nThinkStart;
        nLastScore = 0;
        evalPV.nCount = 0;
        prevDepthPV.nCount = 0;
        int score = 0;
        if (nLegal > 0)
            score = DeepenSearch(nRootMoves > 0 ? nRootMoves : nLegal, maxDepth, onClock);
        WaitForStop();
        if (nLegal == 0) {
            Say("info depth 0 score %s\n", KingInDanger(ptGameBoard, nGameSideToMove) ? "mate 0" : "cp 0");
            Say("bestmove (none)\n");
        } else if (nEngineCommand == CMD_ABORT && bInBook && bOwnBook && AskBook(&book)) {
            // A ponder hit on a position the book knows.
            char text[16];
            Say("info string book move %s\n", UciMoveText(text, &book));
            SayBestMove(&book, nullptr);
        } else {
            CHESSMOVE* choices = legal;
            int nChoices = nLegal;
            if (nRootMoves > 0) {
                choices = cmRootMoves;
                nChoices = nRootMoves;
            }
            TakeSearchMove(choices, nChoices);
            if (score != INFINITY_SCORE && score != -INFINITY_SCORE && evalPV.nCount > 1)
                nLastScore = score;
            PrintInfo(nLastScore, "", true);
            CHESSMOVE reply;
            bool hasReply = ExpectedReplyAfter(cmBestMove, &reply);
            SayBestMove(&cmBestMove, hasReply ? &reply : nullptr);
        }
    }
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_NONE;
    nNodeLimit = 0;
    nRootMoves = 0;
}

static bool Searching()
{
    return nEngineMode != ENGINE_IDLE;
}

// The commands that change the position, the options or start a search.
static void Run(const char* word, const char* text)
{
    if (!strcmp(word, "ucinewgame"))
        NewGame(ptGameBoard);
    else if (!strcmp(word, "position"))
        Position(text);
    else if (!strcmp(word, "go"))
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
        const char* p = work;
        char word[16];
        if (NextWord(&p, word, sizeof word))
            Run(word, work);
    }
}

// Ends the running search at once.
static void StopSearch()
{
    bStopped = true;
    nEngineCommand = CMD_MOVE_NOW;
}

// Not while a search runs: the line waits for its bestmove. A search that
// waits for "stop" is stopped for it.
static void Wait()
{
    if (pendingLength + strlen(uciLine) + 1 > sizeof pending) {
        // No room left to wait in: the search ends now and this line stays
        // unread until those before it have run.
        bStoreCommand = 1;
        StopSearch();
        return;
    }
    size_t length = strlen(uciLine) + 1;
    memcpy(pending + pendingLength, uciLine, length);
    pendingLength += length;
    if (nEngineMode != ENGINE_THINKING)
        StopSearch();
}

void UciCommand()
{
    const char* c = command;
    if (!Searching())
        bStoreCommand = 0;
    if (!strcmp(c, "uci")) {
        Identify();
    } else if (!strcmp(c, "isready")) {
        Say("readyok\n");
    } else if (!strcmp(c, "quit")) {
        Quit();
    } else if (!strcmp(c, "stop")) {
        // A stop ends every search asked for before it: the running one at
        // once, a "go" that waits as soon as it starts.
        if (GoIsPending())
            Wait();
        if (Searching())
            StopSearch();
    } else if (!strcmp(c, "ponderhit")) {
        // While a "go" waits, the ponderhit is that go's.
        if (GoIsPending())
            Wait();
        else if (nEngineMode == ENGINE_PONDERING)
            PonderHit(bOwnBook);
    } else if (!strcmp(c, "debug") || !strcmp(c, "register")) {
        // Nothing to switch: accepted.
    } else if (!strcmp(c, "ucinewgame") || !strcmp(c, "position") || !strcmp(c, "go") || !strcmp(c, "setoption")) {
        if (!Searching()) {
            Run(c, uciLine);
            RunPending();
        } else {
            Wait();
        }
    } else {
        Say("info string unknown command '%s'\n", c);
    }
    fflush(stdout);
}
