// SPDX-License-Identifier: GPL-3.0-or-later
// Threads.cpp - the helper threads of a search on several cores. Each helper
// waits for a search generation, then deepens the root on its own search
// state until the stop request or its deepest iteration, then waits again.
// The main thread's handshake with them goes through one mutex and two
// condition variables; what they search with (their state, the root, the
// limits) is set before a generation starts and read only after it.
#include "Threads.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct HELPER {
    SEARCHSTATE* state;  // on the heap, like the main search's
    int firstDepth;      // the iteration it starts with
    int maxDepth;        // and the deepest
};

// What the helpers of the process share; made once and never destroyed, so
// that a helper still waiting at the process's exit finds it intact.
struct POOL {
    std::mutex lock;
    std::condition_variable wake;      // a new generation, for the helpers
    std::condition_variable finished;  // a helper left its search, for main
    uint64_t generation = 0;           // searches started so far
    int running = 0;                   // helpers of the generation still searching
    int active = 0;                    // helpers in the generation
    int made = 0;                      // helper threads made so far
    HELPER helpers[MAX_SEARCH_THREADS - 1];
};

POOL& Pool()
{
    static POOL* const pool = new POOL;
    return *pool;
}

// One helper's search: iterative deepening from its first depth.
void Search(HELPER* h)
{
    SEARCHSTATE* s = h->state;
    for (int depth = h->firstDepth; depth <= h->maxDepth && !StopRequested(); depth++)
        Think(s, depth);
}

void HelperLoop(int index)
{
    POOL& pool = Pool();
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        pool.wake.wait(guard, [&] { return pool.generation != seen && index < pool.active; });
        seen = pool.generation;
        HELPER* h = &pool.helpers[index];
        guard.unlock();
        Search(h);
        guard.lock();
        if (--pool.running == 0)
            pool.finished.notify_all();
    }
}

// The helper's state for a new search beside main: main's limits with one
// root line, main's line and score so far, no nodes.
void PrepareHelper(SEARCHSTATE* h, const SEARCHSTATE* main)
{
    h->limits = main->limits;
    h->limits.lines = 1;
    h->limits.nodes = 0;
    h->limits.levelNodes = 0;
    h->nodes.store(0, std::memory_order_relaxed);
    h->prevPV = main->prevPV;
    h->rootPV = main->rootPV;
    h->prevEval = main->prevEval;
    h->nRootLines = 0;
    h->nExcludedMoves = 0;
    h->nextHelper = nullptr;
}

}  // namespace

void StartHelpers(SEARCHSTATE* main, int threads, int maxDepth)
{
    POOL& pool = Pool();
    const int count = threads - 1 < MAX_SEARCH_THREADS - 1 ? threads - 1 : MAX_SEARCH_THREADS - 1;
    const int next = main->iterationDepth + 1;
    if (count <= 0 || next > maxDepth)
        return;
    std::lock_guard<std::mutex> guard(pool.lock);
    SEARCHSTATE** link = &main->nextHelper;
    for (int i = 0; i < count; i++) {
        HELPER& h = pool.helpers[i];
        if (i >= pool.made) {
            h.state = new SEARCHSTATE();
            h.state->helper = true;
            ClearKillers(h.state, 0);
            ClearHistory(h.state);
            std::thread(HelperLoop, i).detach();
            pool.made++;
        }
        PrepareHelper(h.state, main);
        h.firstDepth = next + (i & 1) < maxDepth ? next + (i & 1) : maxDepth;
        h.maxDepth = maxDepth;
        *link = h.state;
        link = &h.state->nextHelper;
    }
    pool.active = count;
    pool.running = count;
    pool.generation++;
    pool.wake.notify_all();
}

void StopHelpers(SEARCHSTATE* main)
{
    POOL& pool = Pool();
    std::unique_lock<std::mutex> guard(pool.lock);
    if (pool.active == 0)
        return;
    const int command = nEngineCommand.load();
    if (command != CMD_MOVE_NOW && command != CMD_ABORT)
        nEngineCommand = CMD_MOVE_NOW;
    pool.finished.wait(guard, [&] { return pool.running == 0; });
    nEngineCommand = command;
    // The helpers' nodes stay in the search's count: they were searched.
    main->nodes.store(SearchNodes(main), std::memory_order_relaxed);
    main->nextHelper = nullptr;
    pool.active = 0;
}

void ClearHelpers()
{
    POOL& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (int i = 0; i < pool.made; i++) {
        ClearKillers(pool.helpers[i].state, 0);
        ClearHistory(pool.helpers[i].state);
    }
}
