// SPDX-License-Identifier: GPL-3.0-or-later
// Tarquen.h - the process entry and protocol driver: start-up, the command
// loop, console input, the commands, the game record and move entry, the
// engine's turn with pondering and analysis, and the thinking output.
#pragma once

#include <cstdio>

#include "Defs.h"
#include "Log.h"

extern const char* szVersion;  // "Tarquen 0.83"
extern const char* szInfo;     // build date shown in the banner

// Switches and buffers shared by the protocol driver.
extern int bKibitz;            // thinking lines also go out as "tellics kibitz"
extern int bPost;              // thinking lines are printed
extern int bPondering;         // the engine may think on the opponent's time
extern int bXboard;            // an interface said "xboard": no prompt
extern char line[256];         // the last input line, with its line end
extern char command[256];      // the first word of line
extern int bStoreCommand;      // line/command hold a deferred command

// Time control (milliseconds unless noted).
extern uint32_t nThinkTime;        // soft budget of the current move
// The clock the engine counts on: its own clock less CLOCK_MARGIN, but never
// less than half the clock, so never negative (0 when the clock shows zero or
// less). Below twice the margin it is therefore exactly half the real clock.
constexpr uint32_t CLOCK_MARGIN = 2000;
extern uint32_t nClockRemaining;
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
void NewGame(uint8_t* board);
char* MoveToString(char* text, const CHESSMOVE* move, int withPrefix);
int GamePositionRepeated(uint32_t signature);
void PrintPV(int score, int side, const char* marker, int kibitz);
void ParseCommandline(int argc, char** argv);

// The whole program: start-up, then the command loop; never returns.
int TarquenMain(int argc, char** argv);
