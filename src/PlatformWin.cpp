// SPDX-License-Identifier: GPL-3.0-or-later
// PlatformWin.cpp - Windows side of the platform layer.
//
// Standard input is read with ReadFile into a buffer of our own, so the
// never-blocking test can see lines that one read fetched together: a GUI
// that writes two commands at once must have both noticed while we search.
// Standard output stays in the runtime's text mode: lines go out as CR LF,
// the line end of Windows consoles and of the GUIs that start us.

#include "Platform.h"

#include <conio.h>
#include <csignal>
#include <cstdio>
#include <direct.h>
#include <time.h>
#include <windows.h>

static HANDLE inputHandle = INVALID_HANDLE_VALUE;  // standard input
static bool inputIsPipe = true;  // standard input is no console: a pipe or a file
static char inBuf[4096];         // bytes read from standard input, not yet consumed
static int inStart = 0;
static int inEnd = 0;
static bool inEof = false;       // the last read met the end of input or an error

int PlatformInitInput()
{
    inputHandle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    inputIsPipe = !GetConsoleMode(inputHandle, &mode);
    if (!inputIsPipe) {
        // Only key presses count as input: no window or mouse events, and
        // nothing typed before we started.
        SetConsoleMode(inputHandle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
        FlushConsoleInputBuffer(inputHandle);
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGINT, SIG_IGN);
    return inputIsPipe ? 1 : 0;
}

int PlatformInputWaiting()
{
    if (inStart < inEnd || inEof)
        return 1;
    if (inputIsPipe) {
        DWORD waiting = 0;
        // A file, or a pipe whose writer is gone, fails the question: let the
        // read report what is there.
        if (!PeekNamedPipe(inputHandle, nullptr, 0, nullptr, &waiting, nullptr))
            return 1;
        return waiting > 0 ? 1 : 0;
    }
    return _kbhit() ? 1 : 0;
}

// Refills the buffer; false at end of input or on an error.
static bool FillInput()
{
    if (inEof)
        return false;
    inStart = inEnd = 0;
    DWORD n = 0;
    if (!ReadFile(inputHandle, inBuf, sizeof inBuf, &n, nullptr) || n == 0) {
        inEof = true;
        return false;
    }
    inEnd = static_cast<int>(n);
    return true;
}

int PlatformReadLine(char* buf, int size)
{
    int len = 0;
    while (len < size - 1) {
        if (inStart == inEnd && !FillInput())
            break;
        char c = inBuf[inStart++];
        if (c == '\n' && len > 0 && buf[len - 1] == '\r')
            len--;
        buf[len++] = c;
        if (c == '\n')
            break;
    }
    buf[len] = 0;
    return len > 0 ? 1 : 0;
}

int64_t CalendarSeconds()
{
    return static_cast<int64_t>(_time64(nullptr));
}

void SleepMilliseconds(uint32_t ms)
{
    Sleep(static_cast<DWORD>(ms));
}

bool PlatformHasThreads()
{
    return true;
}

void MakeFolder(const char* path)
{
    _mkdir(path);
}

bool ExecutablePath(char* buf, int size)
{
    DWORD n = GetModuleFileNameA(nullptr, buf, static_cast<DWORD>(size));
    return n > 0 && n < static_cast<DWORD>(size);
}

// Large pages need a privilege that ordinary accounts lack: plain committed
// pages, which the system hands out zeroed.
void* AllocTable(size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeTable(void* table, size_t bytes)
{
    (void)bytes;
    if (table)
        VirtualFree(table, 0, MEM_RELEASE);
}
