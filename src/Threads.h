// SPDX-License-Identifier: GPL-3.0-or-later
// Threads.h - helper threads for a search on several cores ("lazy SMP"):
// they search the same root beside the main search, sharing only the
// transposition table, so that what they find leads the main search's
// ordering and cut-offs. Only the main search reads input, watches the
// clock, reports and chooses the move.
#pragma once

#include "Think.h"

constexpr int MAX_SEARCH_THREADS = 256;  // the most threads a search may use

// Starts threads - 1 helpers beside main, which has finished its first
// iteration: each copies main's limits (one root line) and its line so far
// and deepens from main's next iteration on, every other helper one iteration
// further, up to maxDepth. The helpers are made on first use and kept.
// Helpers chain from main->nextHelper so that SearchNodes counts them. The
// stop request (nEngineCommand) ends them.
void StartHelpers(SEARCHSTATE* main, int threads, int maxDepth);
// Stops the running helpers and waits until every one has left its search;
// nEngineCommand is as it was before once they have. Nothing happens when no
// helper runs. The main search's node count keeps the helpers' nodes.
void StopHelpers(SEARCHSTATE* main);
// A new game: the helpers forget their killers and history.
void ClearHelpers();
