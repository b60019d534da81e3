// SPDX-License-Identifier: GPL-3.0-or-later
// Game.h - the game layer under both conversations: the game record and its
// rules, the clock, the book query, and the driving of the search (reset,
// deepening to a limit, the move it chose, the reply it expects). Nothing here
// reads input or knows a protocol's words.
#pragma once

#include "Defs.h"
#include "Think.h"
#include "Threads.h"

// ---------------------------------------------------------------------------
// The game record. Written only by this module (the functions below).
// ---------------------------------------------------------------------------
extern BOARD ptGameBoard;                          // the game's position
extern CHESSMOVE cmGameMoveList[MAX_GAME_MOVES];   // the plies of the game, oldest first
extern int nGameMove;                              // plies in the record
extern uint8_t nGameSideToMove;                    // side to move in the game
extern uint32_t dwInitialPosSignature;             // signature of the game's first position
extern int bInBook;                                // a book move was or is due
extern int nDepth;                                 // the iteration the search driving is in
// The game is Chess960 (UCI_Chess960, xboard's "variant fischerandom"):
// castling is written as the king taking its rook (UCI) or O-O, O-O-O
// (xboard), and the book is asked only in a game from the standard array.
extern int bChess960;

// The threads a search is to use, 1 to MAX_SEARCH_THREADS (UCI's Threads,
// xboard's "cores", threads=N): read by the search driving when a search
// starts, so a change during a search counts from the next one.
extern int nSearchThreads;

// Clears the hash table, history and killers, then SetStartPosition.
void NewGame(uint8_t* board);
// The start position as the game position, with an empty record.
void SetStartPosition(uint8_t* board);
// Makes a FEN the game position with an empty record (newGame: as a new game
// does, with the search's tables cleared). False, the game untouched, when
// the reader or the playability test rejects it.
bool LoadPosition(const char* fen, bool newGame);
// Gives the move to side without a move (a command that says who is to move).
void SetSideToMove(int side);

// The legal moves of side on the game board.
uint16_t GameLegalMoves(CHESSMOVE* list, int side);
// The legal move with this from-square, to-square and promotion, or null.
const CHESSMOVE* FindLegal(const CHESSMOVE* list, int count, const CHESSMOVE* move);
// The first legal move whose coordinate text is a case-insensitive prefix of
// word (the console's and xboard's move entry); in a Chess960 game also a
// castling move named "O-O", "O-O-O", by the king taking its rook or by the
// king's destination two or more files away.
CHESSMOVE* MatchMoveText(CHESSMOVE* list, int count, const char* word);
// The legal move that word names exactly in UCI's notation, or null; a
// castling move also by the king taking its rook ("e1h1"), or by the king's
// destination two or more files away, in either kind of game.
const CHESSMOVE* FindUciMove(CHESSMOVE* list, int count, const char* word);
// Coordinate text: "e2e4", a promotion with an upper-case letter ("e7e8Q"),
// after "move " when withPrefix; castling in a Chess960 game "O-O" or "O-O-O".
char* MoveToString(char* text, const CHESSMOVE* move, int withPrefix);
// UCI's text of a move: coordinates with a lower-case promotion letter;
// castling in a Chess960 game as the king taking its rook.
char* UciMoveText(char* text, const CHESSMOVE* move);

// Makes a legal move on the game board and appends it to the record.
void PlayGameMove(CHESSMOVE* move);
// Takes back the last ply of the record (there must be one).
void TakeBackGameMove();
// Plies played since the game started, those dropped from a full record included.
int GamePlies();
// Whether the game's position after the last ply of the record stood twice
// before in the game (its first position included), as the draw rules
// compare positions.
int GamePositionRepeated();

// ---------------------------------------------------------------------------
// The clock: the search's time globals (Think.h) are written only here.
// ---------------------------------------------------------------------------
extern int nMovesBeforeControl;  // moves left to the next time control (with no increment)
// Milliseconds taken off the own clock and off a fixed move time before the
// budget is computed (UCI's Move Overhead): the time the moves spend between
// the engine and the clock, a network's included. 0 by default.
extern int nMoveOverhead;

// The increment per move in milliseconds.
void SetIncrement(long long ms);
// The own clock in milliseconds, less nMoveOverhead; movesToGo > 0 spreads
// the clock over that many moves when there is no increment.
void SetClock(long long clockMs, int movesToGo);
// A fixed time for the move: think time and hard limit are both ms, less
// nMoveOverhead.
void SetMoveTime(long long ms);
// No time limit at all: the search runs until a stop (or a depth or node limit).
void SetNoTimeLimit();
// Analysis: an unlimited think time, the clock kept for the game after it.
void SetAnalysisTime();
// The input polling mask for a think time: rarer polls for longer thinks.
int PollingMask(uint32_t thinkTime);
// Polls the input when the node count has none of mask's bits set.
void SetPollingMask(int mask);
// The time before a ponder hit, from the search's start; the search is on the
// clock from now.
void StartClockAtPonderHit();

// ---------------------------------------------------------------------------
// The book.
// ---------------------------------------------------------------------------
// Loads the book's key tables and tournament book (at start-up).
void OpenBook();
// A legal book move for the game position, while the game is young enough.
bool AskBook(CHESSMOVE* out);
// The ponder search becomes the timed search of the move; with useBook, a
// position the book knows ends it (CMD_ABORT, bInBook set) for a book move.
// Under a strength level the ponder search ends for a search of the move
// within the level.
void PonderHit(bool useBook);

// ---------------------------------------------------------------------------
// Driving the search.
// ---------------------------------------------------------------------------
// The clock and counters of a search that starts now, from depth 1.
void ResetSearch();
// Iterative deepening from nDepth up to maxDepth or a stop; stopEarly also
// ends a timed search at a mate seen twice, or at a single legal move once
// singleMoveDepth is searched (deeper than 1 when a ponder move is wanted).
// A ponder or analysis search that ends by itself calls the conversation's
// wait hook. With searchLimits.elo a game move is searched and chosen at
// that strength level (Strength.h), and a move found early waits out part of
// the think time, polling input; a ponder search stays at full strength
// until its ponder hit.
int DeepenSearch(int nLegal, int maxDepth, bool stopEarly, int singleMoveDepth);
// The search's bestMove becomes the legal move the search chose (or the fallback).
void TakeSearchMove(const CHESSMOVE* legal, int nLegal);
// The legal move the engine falls back on when the search left none: the
// first of the best-scored moves in generation order.
CHESSMOVE FallbackMove(const CHESSMOVE* list, int count);
// The reply the search expects after the move on the game board, if legal.
bool ExpectedReply(CHESSMOVE* out);
// The same before the move is played: the game stays as it is.
bool ExpectedReplyAfter(CHESSMOVE move, CHESSMOVE* out);
// Whether a search is running (thinking, pondering or analysing).
bool Searching();

// Ends the process: the hash table freed, the log closed.
[[noreturn]] void Quit();
