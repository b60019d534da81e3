// SPDX-License-Identifier: GPL-3.0-or-later
// PlatformPosix.cpp - POSIX side of the platform layer.
//
// Standard input is read through a buffer of our own rather than stdio, so the
// never-blocking test can see lines that one read() fetched together: a GUI
// that writes two commands at once must have both noticed while we search.

#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static char inBuf[4096];   // bytes read from standard input, not yet consumed
static int inStart = 0;
static int inEnd = 0;
static bool inEof = false;

int PlatformInitInput()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGINT, SIG_IGN);
    // A GUI that closes its end of our output must end us, not leave us
    // writing into nowhere; SIGPIPE's default action does that.
    return isatty(0) ? 0 : 1;
}

int PlatformInputWaiting()
{
    if (inStart < inEnd || inEof)
        return 1;
    pollfd p = {0, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0)
        return 1;  // let the read report the error
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

// Refills the buffer; false at end of input or on an error.
static bool FillInput()
{
    if (inEof)
        return false;
    inStart = inEnd = 0;
    for (;;) {
        ssize_t n = read(0, inBuf, sizeof inBuf);
        if (n > 0) {
            inEnd = static_cast<int>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        inEof = true;
        return false;
    }
}

int PlatformReadLine(char* buf, int size)
{
    int len = 0;
    while (len < size - 1) {
        if (inStart == inEnd && !FillInput())
            break;
        char c = inBuf[inStart++];
        buf[len++] = c;
        if (c == '\n')
            break;
    }
    buf[len] = 0;
    return len > 0 ? 1 : 0;
}

uint32_t GetTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int64_t CalendarSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

void SleepMilliseconds(uint32_t ms)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
        ;
}

bool PlatformHasThreads()
{
    return true;
}

void MakeFolder(const char* path)
{
    mkdir(path, 0777);
}

bool ExecutablePath(char* buf, int size)
{
    ssize_t n = readlink("/proc/self/exe", buf, static_cast<size_t>(size));
    if (n <= 0 || n >= size)
        return false;
    buf[n] = 0;
    return true;
}

static constexpr size_t HUGE_PAGE = size_t(2) << 20;

// Tables of a huge page or more are whole huge pages; smaller ones are not
// rounded up, since a huge page would cost 2 MB for them.
static size_t TableLength(size_t bytes)
{
    return bytes < HUGE_PAGE ? bytes : (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

void* AllocTable(size_t bytes)
{
    size_t length = TableLength(bytes);
    size_t slack = length < HUGE_PAGE ? 0 : HUGE_PAGE;  // room to align the start
    if (length < bytes || length + slack < length)
        return nullptr;
    void* raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    if (slack == 0)
        return raw;
    // Keep the huge-page-aligned stretch, give the rest back.
    uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    size_t head = start - reinterpret_cast<uintptr_t>(raw);
    if (head)
        munmap(raw, head);
    munmap(reinterpret_cast<char*>(start) + length, slack - head);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
    return reinterpret_cast<void*>(start);
}

void FreeTable(void* table, size_t bytes)
{
    if (table)
        munmap(table, TableLength(bytes));
}
