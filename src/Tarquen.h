// SPDX-License-Identifier: GPL-3.0-or-later
// Tarquen.h - the process entry and protocol driver: start-up, the command
// loop, console input, the commands, the game record and move entry, the
// engine's turn with pondering and analysis, and the thinking output.
#pragma once

#include <cstdio>

#include "Defs.h"

extern const char* szVersion;  // "Tarquen 0.83"
extern const char* szInfo;     // build date shown in the banner

// Switches and buffers shared by the protocol driver.
extern int bLog;               // a log file is open
extern FILE* logfile;
extern int bKibitz;            // thinking lines also go out as "tellics kibitz"
extern int bPost;              // thinking lines are printed
extern int bPondering;         // the engine may think on the opponent's time
extern int bXboard;            // an interface said "xboard": no prompt
extern int bUci;               // the first line was "uci": UCI for the whole process
extern char line[256];         // the last input line, with its line end
extern char command[256];      // the first word of line
extern int bStoreCommand;      // line/command hold a deferred command

// Time control (milliseconds unless noted).
extern uint32_t nThinkTime;        // soft budget of the current move
extern uint32_t nClockRemaining;   // own clock less a safety margin
extern uint32_t nFischerInc;       // usable increment per move
extern int nLevelMoves;            // moves per control, 0 = whole game
extern int nMovesBeforeControl;
extern int nCheckNodes;            // node mask for input polling
extern uint32_t nThinkStart;       // tick when the search of this move started
extern uint32_t nPonderTime;       // time pondered before a ponder hit

// Engine state machine.
extern int nEngineMode;        // ENGINE_*
extern int nEngineCommand;     // CMD_*

// The game.
extern BOARD ptGameBoard;
extern CHESSMOVE cmGameMoveList[MAX_GAME_MOVES];
extern int nGameMove;                  // plies in the record
extern uint8_t nGameSideToMove;
extern int nCompSide;                  // side the engine plays, 0 for none
extern uint32_t dwInitialPosSignature;
extern CHESSMOVE cmPonderMove;         // predicted reply while pondering
extern int bInBook;
extern int nDepth;                     // depth of the iteration in progress
extern int nPrevPVEval;
extern int nPerftMoves;

// Console input.
extern int is_pipe;
void InitializeInput();
int IsInputAvailable();
void PromptForInput();
int CheckForInput(int wait);

void HandleCommand();
void NotHandled();
// The interface is gone: ends the process as "quit" does.
void EndOfInput();
// Clears the hash table, history and killers, then SetStartPosition.
void NewGame(uint8_t* board);
// The start position as the game position, with an empty record.
void SetStartPosition(uint8_t* board);
// Makes a FEN the game position with an empty record (newGame: as a new game
// does, with the search's tables cleared). False, the game untouched, when
// the reader or the playability test rejects it.
bool LoadPosition(const char* fen, bool newGame);
void OpenLog();
// Hash table entries for a size in megabytes, rounded as the hash= option is.
uint32_t HashEntriesFor(long megabytes);

// Steps both conversations take on the game.
uint16_t GameLegalMoves(CHESSMOVE* list, int side);
// The legal move with this from-square, to-square and promotion, or null.
const CHESSMOVE* FindLegal(const CHESSMOVE* list, int count, const CHESSMOVE* move);
// The first legal move whose text is a case-insensitive prefix of word.
CHESSMOVE* MatchMoveText(CHESSMOVE* list, int count, const char* word);
// Makes a legal move on the game board and appends it to the record.
void PlayGameMove(CHESSMOVE* move);
// The clock: the increment per move and the own clock, both in
// milliseconds; movesToGo > 0 spreads the clock over that many moves when
// there is no increment.
void SetIncrement(long long ms);
void SetClock(long long clockMs, int movesToGo);
// The input polling mask for a think time.
int PollingMask(uint32_t thinkTime);
// A legal book move for the game position, while the game is young enough.
bool AskBook(CHESSMOVE* out);
// The ponder search becomes the timed search of the move (or ends for a
// book move when useBook).
void PonderHit(bool useBook);
// The clock and counters of a search that starts now, from depth 1.
void ResetSearch();
// Iterative deepening from nDepth up to maxDepth or a stop; stopEarly also
// ends a timed search at a single legal move or a mate seen twice. A ponder
// or analysis search that ends waits for a command that stops it.
int DeepenSearch(int nLegal, int maxDepth, bool stopEarly);
// Reads and handles lines until the running search is told to stop.
void WaitForCommand(const char* message);
// cmBestMove becomes the legal move the search chose (or a fallback).
void TakeSearchMove(const CHESSMOVE* legal, int nLegal);
// The reply the search expects after the move on the game board, if legal.
bool ExpectedReply(CHESSMOVE* out);
// The same before the move is played: the game stays as it is.
bool ExpectedReplyAfter(CHESSMOVE move, CHESSMOVE* out);
char* MoveToString(char* text, const CHESSMOVE* move, int withPrefix);
int GamePositionRepeated(uint32_t signature);
void PrintPV(int score, int side, const char* marker, int kibitz);
void ParseCommandline(int argc, char** argv);

// Prints on standard output, and to the log when logging is on.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process: the hash table freed, the log closed.
[[noreturn]] void Quit();

// Writes a formatted line to the log when logging is on.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole program: start-up, then the command loop; never returns.
int TarquenMain(int argc, char** argv);
