// SPDX-License-Identifier: GPL-3.0-or-later
// Tarquen.h - the xboard conversation: start-up, the command loop, the
// commands, move entry, the engine's turn with pondering and analysis, and the
// thinking output. It plays the game layer's game (Game.h) and installs the
// search's hooks (Think.h) for its own poll, thinking lines and waits.
#pragma once

#include <cstdio>

#include "Defs.h"
#include "Log.h"

// Switches and buffers of the conversation.
extern int bKibitz;            // thinking lines also go out as "tellics kibitz"
extern int bPost;              // thinking lines are printed
extern int bPondering;         // the engine may think on the opponent's time
extern int bXboard;            // an interface said "xboard": no prompt
extern char line[256];         // the last input line, with its line end
extern char command[256];      // the first word of line

// What line and command hold while a search runs. A command that changes the
// game is deferred: the search is told to stop, nothing more is read, and the
// command runs once the search has unwound (still marked DEFERRED, so that it
// does not defer itself again; it releases the mark when done).
enum class HeldLine : uint8_t { NONE, DEFERRED };
extern HeldLine heldLine;

extern int nLevelMoves;        // moves per time control, 0 = whole game
extern int nCompSide;          // side the engine plays, 0 for none
extern CHESSMOVE cmPonderMove; // predicted reply while pondering
extern int nPrevPVEval;        // score of the last final thinking line
extern int nPerftMoves;        // count of the last "perft"

void PromptForInput();
// Reads a line when one waits (or, with wait, blocks for one) into line and
// its first word into command: 1 for a command, 0 for nothing or an empty line.
int CheckForInput(int wait);
// Carries out the command in line/command: the xboard dispatcher.
void HandleCommand();
void NotHandled();
// Reads and dispatches lines until the running search is told to stop.
void WaitForCommand(const char* message);
// The thinking line of the root's current line (kibitz: also to the server).
void PrintPV(int score, int side, const char* marker, int kibitz);

// Start-up: the options of the command line put into effect, the banner, the
// hash table, the book and a new game, then the first prompt. False when
// there is no memory for the table.
bool StartEngine();
// Reads up to the first command (into line/command).
void ReadFirstCommand();
// The xboard conversation from the first command on; never returns.
[[noreturn]] void XboardMain();
