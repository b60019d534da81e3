// SPDX-License-Identifier: GPL-3.0-or-later
// Tarquen.cpp - the xboard conversation: start-up and the command loop, the
// protocol commands and move entry, the engine's turn with pondering and
// analysis, the thinking output and the two diagnostic commands. The game,
// its clock and the search driving are the game layer's (Game.h).

#include "Tarquen.h"

#include <cstring>

#include "Eval.h"
#include "FEN.h"
#include "Game.h"
#include "Hash.h"
#include "Input.h"
#include "MoveGen.h"
#include "Options.h"
#include "Platform.h"
#include "Think.h"

// ---------------------------------------------------------------------------
// Globals of the conversation.
// ---------------------------------------------------------------------------
int bKibitz = 0;         // thinking lines also go to the server as kibitzes
int bPost = 1;           // thinking lines are printed
int bPondering = 0;      // the engine may think on the opponent's time
int bXboard = 0;         // an interface is attached: no prompt
char line[256];          // the last input line with its line end
char command[256];       // its first word
HeldLine heldLine = HeldLine::NONE;  // what line/command hold

int nLevelMoves = 0;     // moves per time control, 0 = whole game
int nCompSide = 0;       // side the engine plays
CHESSMOVE cmPonderMove;  // reply the engine ponders on
int nPrevPVEval = 0;     // score of the last final thinking line
int nPerftMoves = 0;     // count of the last "perft"

// The predicted reply stands on the game board as the record's last ply.
static int bPonderMoveMade = 0;
// The opponent's move missed the prediction: it waits until the ponder
// search has unwound, and is then played without a prompt of its own.
static bool bPonderMissHeld = false;


// ---------------------------------------------------------------------------
// The game as xboard plays it.
// ---------------------------------------------------------------------------
// Takes the predicted reply off the game board, once.
static void TakeBackPonderMove()
{
    if (!bPonderMoveMade)
        return;
    bPonderMoveMade = 0;
    if (nGameMove > 0)
        TakeBackGameMove();
}

// Draw claims after the last ply of the record.
static void ClaimDraws()
{
    if (GamePositionRepeated())
        Say("1/2-1/2 {Draw by Repetition}\n");
    else if (ptGameBoard[FIFTY] >= 100)
        Say("1/2-1/2 {Draw by 50-move rule}\n");
}

// ---------------------------------------------------------------------------
// Console input.
// ---------------------------------------------------------------------------
void PromptForInput()
{
    if (bXboard)
        return;
    printf("> ");
    fflush(stdout);
}

int CheckForInput(int wait)
{
    // A deferred command still waits in line/command: read nothing over it.
    if (heldLine == HeldLine::DEFERRED)
        return 0;
    if (!wait && !IsInputAvailable())
        return 0;
    if (!PlatformReadLine(line, sizeof line)) {
        // The interface is gone: end as "quit" does, wherever we are.
        EndOfInput();
        return -1;
    }
    if (line[0] == '\n' || (line[0] == '\r' && line[1] == '\n'))
        return 0;
    LogPrint("> Received %s", line);
    // A line of blanks only is as empty as an empty one.
    return FirstWord(line, command, sizeof command) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Search output.
// ---------------------------------------------------------------------------
// The mark behind the first move of a line whose score is a bound.
static const char* BoundMarker(ScoreBound bound)
{
    return bound == ScoreBound::UPPER ? "?" : bound == ScoreBound::LOWER ? "!" : "";
}

// The thinking line of a report; kibitz also sends it to a chess server.
static void PrintThinking(const SEARCHREPORT& r, int kibitz)
{
    char text[512];
    char move[16];
    const char* marker = BoundMarker(r.bound);
    int shown = (nEngineMode == ENGINE_ANALYZING && r.side == BLACK) ? -r.score : r.score;
    uint32_t centis = r.ms / 10;
    int len;
    if (is_pipe)
        len = snprintf(text, sizeof text, "%2d %5d %6u %9u ", r.depth, shown, centis, r.nodes);
    else
        len = snprintf(text, sizeof text, "%2d/%2d %5d %6u %9u  ", r.depth, r.selDepth, shown, centis, r.nodes);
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
    int count = r.pv->nCount < MAX_PLY ? r.pv->nCount : MAX_PLY;
    for (int i = 0; i < count && shown + i <= MATE - 1; i++) {
        append(MoveToString(move, &r.pv->cmMoves[i], 0));
        if (i == 0)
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

void PrintPV(int score, int side, const char* marker, int kibitz)
{
    ScoreBound bound = ScoreBound::EXACT;
    if (marker && marker[0] == '?')
        bound = ScoreBound::UPPER;
    else if (marker && marker[0] == '!')
        bound = ScoreBound::LOWER;
    PrintThinking(RootReport(MainSearch(), nDepth, score, bound, side), kibitz);
}

// The search's report hook: its lines are never kibitzed. Of the lines a
// strength level weighs only the best is shown.
static void ReportLine(const SEARCHREPORT& report)
{
    if (report.line == 0)
        PrintThinking(report, 0);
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

// Defers the command until the running search has unwound; true when it did.
static bool Defer(int stopRequest)
{
    if (heldLine == HeldLine::DEFERRED || !Searching())
        return false;
    nEngineCommand = stopRequest;
    heldLine = HeldLine::DEFERRED;
    return true;
}

// The deferred command (if it was one) has run: input is read again.
static void Release()
{
    heldLine = HeldLine::NONE;
}

// A chess server's opponent is greeted at every new game.
static void Greet()
{
    if (bKibitz)
        printf("tellics kibitz Hello, this is Tarquen, a fledgling chess engine that plays around 2000 ELO. Thanks for playing!\n");
}

// A new game as the interface sees it: the game layer's, then the greeting.
static void StartNewGame()
{
    NewGame(ptGameBoard);
    bPonderMoveMade = 0;
    Greet();
}

static void Protover()
{
    long long version = 0;
    if (IntField(line, 1, &version) && version == 2) {
        printf("feature done=0\n");
        printf("feature setboard=1 playother=1 draw=0\n");
        printf("feature sigint=0 sigterm=0 reuse=0 analyze=1\n");
        printf("feature variants=normal\n");
        printf("feature variants=\"normal,fischerandom\"\n");
        printf("feature myname=\"%s\"\n", szVersion);
        printf("feature name=1\n");
        printf("feature ping=1 memory=1\n");
        printf("feature smp=1\n");
        printf("feature done=1\n");
        fflush(stdout);
    }
    PromptForInput();
    LogPrint("< Finished protover\n");
}

static void SetBoardCommand()
{
    if (Defer(CMD_ABORT))
        return;
    if (strlen(line) <= 10) {
        printf("Invalid command: %s\n", command);
        PromptForInput();
        Release();
        return;
    }
    char text[256];
    TextAfterFirstWord(line, text, sizeof text);
    if (!LoadPosition(text, true)) {
        Say("tellusererror Illegal position\n");
        if (nEngineMode != ENGINE_ANALYZING)
            PromptForInput();
        Release();
        return;
    }
    bPonderMoveMade = 0;
    Greet();
    nCompSide = 0;
    if (nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    LogPrint("< Finished setboard\n");
    Release();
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
    BOARD board;
    memcpy(board, ptGameBoard, sizeof(BOARD));
    uint32_t start = GetTickCount();
    int64_t count = doPerft(board, nGameSideToMove, static_cast<int>(depth));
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
    EVALSTATE* eval = &MainSearch()->eval;
    eval->pawnsDirty = 1;
    uint32_t signature = GetSignature(ptGameBoard, nGameSideToMove);
    int score = Evaluate(eval, ptGameBoard, nGameSideToMove, -INFINITY_SCORE, INFINITY_SCORE);
    char fen[128];
    BoardToForsythe(ptGameBoard, nGameSideToMove, 0, fen);
    printf("static evaluation of %s = %d, sig = %08X\n", fen, score, signature);
    if (bLog) {
        LogPrint("static evaluation of %s = %d, sig = %08X\n", fen, score, signature);
        for (int i = nGameMove - 1; i >= 0; i--)
            LogPrint("\t%d = %08X\n", i, cmGameMoveList[i].dwSignature);
    }
    PromptForInput();
    LogPrint("< Finished eval\n");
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

static void UndoCommand()
{
    if (nGameMove == 0) {
        printf("No moves to undo!\n");
        if (nEngineMode != ENGINE_ANALYZING)
            PromptForInput();
        Release();
        return;
    }
    if (Defer(CMD_MOVE_NOW))
        return;
    TakeBackPonderMove();
    if (nGameMove > 0)
        TakeBackGameMove();
    nCompSide = 0;
    if (nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    LogPrint("< Finished undo\n");
    Release();
}

static void AnalyzeCommand()
{
    // The analysis is of the real position, from an empty table: a running
    // search is dropped first (a ponder search's predicted reply comes off
    // the board as it ends).
    if (Defer(CMD_ABORT))
        return;
    nEngineMode = ENGINE_ANALYZING;
    SetAnalysisTime();
    ClearHash();
    LogPrint("< Finished analyze\n");
    Release();
}

// Whether word names the move predicted for the opponent, which stands on the
// game board while the engine ponders: read on a copy of the position before
// it, so that the game is not touched while the search runs.
static bool NamesPonderMove(const char* word)
{
    if (!bPonderMoveMade || nGameMove == 0)
        return false;
    BOARD before;
    memcpy(before, ptGameBoard, sizeof before);
    CHESSMOVE made = cmGameMoveList[nGameMove - 1];
    UnMakeMove(&made, before);
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(before, list, &count, nGameSideToMove ^ 0x30, 0);
    const CHESSMOVE* found = MatchMoveText(list, count, word);
    return found && SameMove(*found, cmPonderMove);
}

// The opponent played the predicted move: it already stands on the board,
// and the ponder search goes on as the engine's own.
static void TakePonderHit()
{
    bPonderMoveMade = 0;
    char text[16];
    LogPrint("< move accepted: %s, nFifty=%d\n", MoveToString(text, &cmPonderMove, 0), ptGameBoard[FIFTY]);
    ClaimDraws();
    PonderHit(true);
    if (nEngineMode != ENGINE_PONDERING)
        PromptForInput();
}

// Any word that is not a command: the opponent's move.
static void MoveEntry()
{
    LogPrint("In move handling with %s\n", command);
    if (nEngineMode == ENGINE_THINKING) {
        NotHandled();
        return;
    }
    if (nEngineMode == ENGINE_ANALYZING && heldLine != HeldLine::DEFERRED) {
        nEngineCommand = CMD_MOVE_NOW;
        heldLine = HeldLine::DEFERRED;
        nCompSide = 0;
        return;
    }
    LogPrint("We just got a move -- nSideToMove = %d, nEngineMode == %d, nEngineCommand = %d\n", nGameSideToMove,
             nEngineMode, nEngineCommand.load());
    if (nEngineMode == ENGINE_PONDERING) {
        if (NamesPonderMove(command)) {
            TakePonderHit();
            return;
        }
        // Any other move (or no move): the ponder search is stopped, and the
        // line waits until it has unwound and its prediction is off the board.
        LogPrint("No Ponder hit!\n");
        nEngineCommand = CMD_MOVE_NOW;
        heldLine = HeldLine::DEFERRED;
        bPonderMissHeld = true;
        return;
    }
    const bool quietAfter = bPonderMissHeld || nEngineMode == ENGINE_ANALYZING;
    bPonderMissHeld = false;

    CHESSMOVE list[MAX_MOVES];
    uint16_t count = GameLegalMoves(list, nGameSideToMove);
    CHESSMOVE* found = MatchMoveText(list, count, command);
    if (!found) {
        Say("< Illegal move/command:%s\n", command);
        if (!quietAfter)
            PromptForInput();
        Release();
        return;
    }

    CHESSMOVE move = *found;
    char text[16];
    PlayGameMove(&move);
    LogPrint("< move accepted: %s, nFifty=%d\n", MoveToString(text, &move, 0), ptGameBoard[FIFTY]);
    LogPrint("pieces = %d, twWhite = %d, twBlack = %d\n", MenTotal(ptGameBoard), Wood(ptGameBoard, 0),
             Wood(ptGameBoard, 1));
    ClaimDraws();
    if (!quietAfter)
        PromptForInput();
    Release();
}

static void XboardCommand()
{
    bXboard = 1;
}

static void NewCommand()
{
    if (Defer(CMD_ABORT))
        return;
    StartNewGame();
    bChess960 = 0;
    SetIncrement(0);
    nCompSide = BLACK;
    if (nEngineMode != ENGINE_ANALYZING)
        PromptForInput();
    Release();
    LogPrint("< Finished new\n");
}

static void QuitCommand()
{
    Quit();
}

static void ExitCommand()
{
    if (nEngineMode != ENGINE_ANALYZING)
        Quit();
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_ABORT;
    nCompSide = 0;
}

static void GoCommand()
{
    if (nEngineMode != ENGINE_IDLE) {
        Refuse();
        return;
    }
    nCompSide = nGameSideToMove;
    LogPrint("< Finished go\n");
}

// "force", "white", "black" and "playother": who plays which side.
static void SideCommand()
{
    if (nEngineMode == ENGINE_ANALYZING) {
        Refuse();
        return;
    }
    // A running think or ponder search is dropped first: the command runs
    // once it has unwound (a ponder search's predicted reply comes off the
    // board, so the side to move is the real one).
    if (Defer(CMD_ABORT))
        return;
    const char* c = command;
    if (!strcmp(c, "force")) {
        nCompSide = 0;
    } else if (!strcmp(c, "white")) {
        SetSideToMove(WHITE);
        nCompSide = BLACK;
    } else if (!strcmp(c, "black")) {
        SetSideToMove(BLACK);
        nCompSide = WHITE;
    } else {
        nCompSide = nGameSideToMove ^ 0x30;
    }
    PromptForInput();
    LogPrint("< Finished %s\n", c);
    Release();
}

// "?": move now.
static void MoveNowCommand()
{
    if (nEngineMode == ENGINE_PONDERING || nEngineMode == ENGINE_ANALYZING) {
        Refuse();
        return;
    }
    if (nEngineMode == ENGINE_THINKING)
        nEngineCommand = CMD_MOVE_NOW;
    PromptForInput();
    LogPrint("< Finished ?\n");
}

static void HintCommand()
{
    if (nEngineMode == ENGINE_ANALYZING) {
        Refuse();
        return;
    }
    PromptForInput();
    LogPrint("< hint not supported\n");
}

static void PostCommand()
{
    const int mode = nEngineMode;
    if (mode == ENGINE_ANALYZING) {
        Refuse();
        return;
    }
    bPost = !strcmp(command, "post") ? 1 : 0;
    if (mode != ENGINE_THINKING && mode != ENGINE_PONDERING)
        PromptForInput();
    LogPrint("< Finished %s\n", command);
}

static void ResultCommand()
{
    if (nEngineMode == ENGINE_ANALYZING) {
        NotHandled();
        return;
    }
    if (Defer(CMD_ABORT))
        return;
    nCompSide = 0;
    PromptForInput();
    if (bKibitz)
        printf("tellics kibitz Good Game!\n");
    LogPrint("< Finished result\n");
    Release();
}

// ".": the analysis status request.
static void UpdateCommand()
{
    if (nEngineMode == ENGINE_ANALYZING)
        printf("update command not implemented\n");
    LogPrint("< Finished .\n");
}

// "hard" and "easy": pondering on and off.
static void PonderingCommand()
{
    bPondering = !strcmp(command, "hard") ? 1 : 0;
    PromptForInput();
    LogPrint("< Finished %s\n", command);
}

// "ping N": every line before it has been carried out (a deferred command
// is carried out before the next line is read), so "pong N" goes at once,
// while thinking, pondering or analysing too.
static void PingCommand()
{
    char number[64];
    TextAfterFirstWord(line, number, sizeof number);
    Say("pong%s%s\n", number[0] ? " " : "", number);
    if (nEngineMode != ENGINE_THINKING)
        PromptForInput();
}

// "memory N": the table size in megabytes, as "hash=N" and UCI's Hash set
// it. A running search keeps its table: the size can change only between
// searches.
static void MemoryCommand()
{
    long long megabytes = 0;
    if (Searching()) {
        Refuse();
        return;
    }
    if (!IntField(line, 1, &megabytes)) {
        printf("Error (memory needs a size in megabytes): %s\n", command);
        PromptForInput();
        return;
    }
    SetOptionValue(&options[OPT_HASH], static_cast<int32_t>(megabytes), "");
    PromptForInput();
    LogPrint("< Finished memory\n");
}

// "cores N": the search threads, as "threads=N" and UCI's Threads set them,
// kept within the option's range (1 to MAX_SEARCH_THREADS). A running search
// keeps its threads: the count is read when a search starts.
static void CoresCommand()
{
    long long cores = 0;
    if (IntField(line, 1, &cores))
        SetOptionValue(&options[OPT_THREADS], static_cast<int32_t>(cores), "");
    else
        printf("Error (cores needs a number of threads): %s\n", command);
    if (nEngineMode != ENGINE_THINKING)
        PromptForInput();
    LogPrint("< Finished cores\n");
}

// variant fischerandom: castling read and written as this variant asks
// (O-O, O-O-O) until the next "new"; any other variant is played as normal
// chess, as before.
static void VariantCommand()
{
    char name[32] = "";
    TextAfterFirstWord(line, name, sizeof name);
    bChess960 = !strcmp(name, "fischerandom");
    if (nEngineMode != ENGINE_THINKING)
        PromptForInput();
    LogPrint("< Finished variant %s\n", name);
}

// Commands of the protocol that this engine accepts and ignores.
static void UnsupportedCommand()
{
    if (nEngineMode != ENGINE_THINKING)
        PromptForInput();
    LogPrint("< %s not supported\n", command);
}

struct XBOARDCOMMAND {
    const char* name;
    void (*run)();
};

static constexpr XBOARDCOMMAND kCommands[] = {
    {"protover", Protover},         {"xboard", XboardCommand},   {"new", NewCommand},
    {"setboard", SetBoardCommand},  {"loadfen", SetBoardCommand}, {"perft", PerftCommand},
    {"eval", EvalCommand},          {"quit", QuitCommand},       {"exit", ExitCommand},
    {"go", GoCommand},              {"force", SideCommand},      {"white", SideCommand},
    {"black", SideCommand},         {"playother", SideCommand},  {"?", MoveNowCommand},
    {"hint", HintCommand},          {"st", Refuse},              {"sd", Refuse},
    {"level", LevelCommand},        {"time", TimeCommand},       {"undo", UndoCommand},
    {"post", PostCommand},          {"nopost", PostCommand},     {"result", ResultCommand},
    {"analyze", AnalyzeCommand},    {".", UpdateCommand},        {"hard", PonderingCommand},
    {"easy", PonderingCommand},     {"otim", UnsupportedCommand}, {"remove", UnsupportedCommand},
    {"ping", PingCommand},          {"memory", MemoryCommand},   {"cores", CoresCommand},
    {"random", UnsupportedCommand}, {"accepted", UnsupportedCommand},
    {"rejected", UnsupportedCommand}, {"computer", UnsupportedCommand}, {"variant", VariantCommand},
    {"usermove", UnsupportedCommand}, {"name", UnsupportedCommand}, {"ics", UnsupportedCommand},
    {"pause", UnsupportedCommand},  {"resume", UnsupportedCommand}, {"rating", UnsupportedCommand},
    {"edit", UnsupportedCommand},
};

void HandleCommand()
{
    LogPrint("Handling Command %s\n", command);
    // Any word that is not a command is the opponent's move.
    void (*run)() = MoveEntry;
    for (const XBOARDCOMMAND& k : kCommands)
        if (!strcmp(command, k.name)) {
            run = k.run;
            break;
        }
    run();
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// The engine's turn.
// ---------------------------------------------------------------------------

// The search's poll hook: a line per poll goes to the dispatcher, which
// answers it, defers it or sets the stop request.
static void PollInput()
{
    if (CheckForInput(0) == 1)
        HandleCommand();
}

// The wait hook: reads and dispatches lines until a stop request arrives (or a
// ponder hit turns the wait into the engine's own turn).
void WaitForCommand(const char* message)
{
    while (!StopRequested() && nEngineMode != ENGINE_THINKING && nEngineMode != ENGINE_IDLE) {
        printf("%s\n", message);
        fflush(stdout);
        LogPrint("%s\n", message);
        if (CheckForInput(1) == 1)
            HandleCommand();
    }
}

// Plays a book move for the position if the book knows a legal one.
static bool PlayBookMove()
{
    CHESSMOVE* move = &MainSearch()->bestMove;
    if (!AskBook(move))
        return false;
    char text[16];
    MoveToString(text, move, 1);
    printf("\n%s\n", text);
    fflush(stdout);
    LogPrint("< book %s\n", text);
    PlayGameMove(move);
    return true;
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

// Plays the move the search chose: the last thinking line (kibitzed too),
// the move line, and the result it brings about.
static void PlaySearchMove(const CHESSMOVE* legal, int nLegal, int score)
{
    TakeSearchMove(legal, nLegal);
    if (score == INFINITY_SCORE || score == -INFINITY_SCORE) {
        PrintPV(nPrevPVEval, nGameSideToMove ^ 0x30, "", 1);
    } else {
        PrintPV(score, nGameSideToMove ^ 0x30, "", 1);
        nPrevPVEval = score;
    }
    CHESSMOVE* move = &MainSearch()->bestMove;
    char text[16];
    MoveToString(text, move, 1);
    printf("\n%s\n", text);
    fflush(stdout);
    PlayGameMove(move);
    LogPrint("< %s, nFifty=%d\n", text, ptGameBoard[FIFTY]);
    CHESSMOVE replies[MAX_MOVES];
    if (GameLegalMoves(replies, nGameSideToMove) == 0 && KingInDanger(ptGameBoard, nGameSideToMove))
        Say("%s {Checkmate}\n", nCompSide == WHITE ? "1-0" : "0-1");
    else
        ClaimDraws();
}

// The engine is to move and has no legal move: the game is over.
static void AnnounceNoMoves()
{
    if (KingInDanger(ptGameBoard, nGameSideToMove))
        printf("I lost\n");
    else
        printf("1/2-1/2 {Stalemate}\n");
    fflush(stdout);
    nCompSide = 0;
}

// Searches the game position: thinking (and then playing the move), pondering
// or analysing. True when a move was played.
static bool SearchTurn()
{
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
    // elo=N: the game's moves (and not the analysis) at that strength.
    ClearLimits();
    if (OptionValue(OPT_LIMIT_STRENGTH) && nEngineMode != ENGINE_ANALYZING)
        searchLimits.elo = OptionValue(OPT_ELO);
    int score = 0;
    if (nLegal == 0) {
        if (nEngineMode == ENGINE_ANALYZING)
            WaitForCommand("<no legal moves ... waiting for command>");
    } else {
        score = DeepenSearch(nLegal, MAX_PLY, true, bPondering ? 3 : 1);
    }
    if (nEngineMode == ENGINE_THINKING && nEngineCommand != CMD_ABORT && nLegal > 0) {
        PlaySearchMove(legal, nLegal, score);
        return true;
    }
    if (nLegal == 0 && nEngineMode == ENGINE_THINKING && !StopRequested())
        AnnounceNoMoves();
    return false;
}

static void EngineTurn()
{
    bool played = false;
    if (nEngineMode == ENGINE_ANALYZING || nEngineCommand == CMD_PONDER || !PlayBookMove())
        played = SearchTurn();

    LogPrint("Before Pondering Prep -- nEngineMode == %d, nEngineCommand = %d\n", nEngineMode, nEngineCommand.load());
    // No ponder search while a deferred command waits: it has to run first.
    if (bPondering && !bInBook && played && nEngineMode == ENGINE_THINKING && nCompSide != 0 &&
        heldLine != HeldLine::DEFERRED)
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
bool StartEngine()
{
    bKibitz = OptionValue(OPT_KIBITZ);
    ApplyOptions();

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
        return false;
    }
    OpenBook();
    StartNewGame();
    heldLine = HeldLine::NONE;
    nEngineMode = ENGINE_IDLE;
    nEngineCommand = CMD_NONE;
    printf("> ");
    fflush(stdout);
    return true;
}

void ReadFirstCommand()
{
    for (;;) {
        LogPrint("waiting for input\n");
        if (CheckForInput(1) == 1)
            return;
    }
}

void XboardMain()
{
    searchHooks = {PollInput, ReportLine, WaitForCommand};
    // The first command has been read already.
    HandleCommand();
    for (;;) {
        fflush(stdout);
        if (nEngineMode == ENGINE_ANALYZING)
            nCompSide = nGameSideToMove;
        if (nGameSideToMove == nCompSide)
            EngineTurn();
        // A deferred command runs now, still marked as deferred so that it
        // does not defer itself again; it releases the mark when done.
        if (heldLine == HeldLine::DEFERRED)
            HandleCommand();
        if (nEngineMode == ENGINE_ANALYZING || nEngineCommand == CMD_PONDER || nGameSideToMove == nCompSide)
            continue;
        LogPrint("waiting for input\n");
        if (CheckForInput(1) == 1)
            HandleCommand();
    }
}
