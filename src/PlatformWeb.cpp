// SPDX-License-Identifier: GPL-3.0-or-later
// PlatformWeb.cpp - the platform layer of the WebAssembly engine, which runs
// in a Web Worker (or under node for tests).
//
// There is no standard input: the page posts lines to the worker, whose
// script hands them to Module.tarquenInput (below), a queue of bytes. The
// engine reads them as it would read a pipe. A blocking read waits, through
// Asyncify, for the next line to arrive; the search's never-blocking test
// lets the browser run now and then (at most every YIELD_INTERVAL ms), so
// that a "stop" posted during a search is delivered to the queue at all.
// Output goes to Module.print line by line, which the worker script posts
// back to the page.

#include "Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <emscripten.h>
#include <sys/stat.h>

// The input queue, created before main runs. push(text) appends a line
// (its end included), close() ends the input; takeLine(buf, max) copies the
// next whole line, or its first max bytes, into the engine's memory and
// returns their number (0: no whole line waits, -1: end of input); wait()
// resolves when takeLine has something to give.
EM_JS(void, WebCreateInput, (), {
    if (Module.tarquenInput)
        return;
    const encoder = new TextEncoder();
    const input = {
        bytes : new Uint8Array(0),
        closed : false,
        waker : null,
        channel : null,
        push(text) {
            const added = encoder.encode(text);
            const joined = new Uint8Array(this.bytes.length + added.length);
            joined.set(this.bytes);
            joined.set(added, this.bytes.length);
            this.bytes = joined;
            this.wake();
        },
        close() {
            this.closed = true;
            this.wake();
        },
        wake() {
            const w = this.waker;
            this.waker = null;
            if (w)
                w();
        },
        // The length of what takeLine(.., max) would give now.
        lineLength(max) {
            const end = this.bytes.indexOf(10);
            if (end >= 0 && end < max)
                return end + 1;
            if (this.bytes.length >= max)
                return max;
            return this.closed ? (this.bytes.length > 0 ? this.bytes.length : -1) : 0;
        },
        takeLine(buf, max) {
            const n = this.lineLength(max);
            if (n > 0) {
                HEAPU8.set(this.bytes.subarray(0, n), buf);
                this.bytes = this.bytes.slice(n);
            }
            return n;
        },
        wait() {
            return this.lineLength(Infinity) != 0 ? Promise.resolve() : new Promise((resolve) => { this.waker = resolve; });
        },
        // One trip through the event loop: a message to ourselves runs after
        // the messages already queued (the page's lines among them), and
        // without the clamping that nested timers get. Node drains a port's
        // messages in one go, its own new ones too: there setImmediate runs
        // after the timers and input that are due.
        yieldOnce() {
            if (typeof setImmediate == 'function')
                return new Promise((resolve) => setImmediate(resolve));
            if (!this.channel)
                this.channel = new MessageChannel();
            return new Promise((resolve) => {
                this.channel.port1.onmessage = () => resolve();
                this.channel.port2.postMessage(0);
            });
        },
    };
    Module.tarquenInput = input;
});

EM_JS(int, WebInputReady, (), { return Module.tarquenInput.lineLength(Infinity) != 0 ? 1 : 0; });
EM_JS(int, WebTakeLine, (char* buf, int max), { return Module.tarquenInput.takeLine(buf, max); });
EM_ASYNC_JS(void, WebWaitInput, (), { await Module.tarquenInput.wait(); });
EM_ASYNC_JS(void, WebYield, (), { await Module.tarquenInput.yieldOnce(); });

// The search asks for input every few thousand nodes; it hands the thread
// to the browser at most this often (ms).
static constexpr uint32_t YIELD_INTERVAL = 20;

static uint32_t lastYield = 0;  // tick of the last trip through the event loop

int PlatformInitInput()
{
    WebCreateInput();
    setvbuf(stdout, nullptr, _IONBF, 0);
    lastYield = GetTickCount();
    return 1;  // lines come as from a pipe, not typed on a console
}

int PlatformInputWaiting()
{
    if (WebInputReady())
        return 1;
    uint32_t now = GetTickCount();
    if (now - lastYield < YIELD_INTERVAL)
        return 0;
    WebYield();
    lastYield = GetTickCount();
    return WebInputReady();
}

int PlatformReadLine(char* buf, int size)
{
    buf[0] = 0;
    if (size < 2)
        return 0;
    for (;;) {
        int n = WebTakeLine(buf, size - 1);
        if (n < 0)
            return 0;
        if (n > 0) {
            buf[n] = 0;
            return 1;
        }
        WebWaitInput();
        lastYield = GetTickCount();
    }
}

// A nap (while a strength level waits out its think time): the browser runs
// meanwhile, so a line posted now reaches the queue.
EM_ASYNC_JS(void, WebSleep, (uint32_t ms), { await new Promise((resolve) => setTimeout(resolve, ms)); });

void SleepMilliseconds(uint32_t ms)
{
    WebSleep(ms);
    lastYield = GetTickCount();
}

uint32_t GetTickCount()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

int64_t CalendarSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

// Built without threads: one search thread.
bool PlatformHasThreads()
{
    return false;
}

void MakeFolder(const char* path)
{
    mkdir(path, 0777);
}

// The book files are embedded in the working folder: there is no program
// folder to look beside.
bool ExecutablePath(char*, int)
{
    return false;
}

static constexpr size_t TABLE_ALIGN = 64;

void* AllocTable(size_t bytes)
{
    size_t length = (bytes + TABLE_ALIGN - 1) & ~(TABLE_ALIGN - 1);
    if (length < bytes)
        return nullptr;
    void* table = aligned_alloc(TABLE_ALIGN, length);
    if (table)
        memset(table, 0, length);
    return table;
}

void FreeTable(void* table, size_t)
{
    free(table);
}
