// SPDX-License-Identifier: GPL-3.0-or-later
// Platform.h - the little the engine needs from the operating system. One
// source file implements it per system: PlatformPosix.cpp, PlatformWin.cpp,
// and PlatformWeb.cpp for the WebAssembly engine in a browser.
#pragma once

#include <cstddef>
#include <cstdint>

// Prepares standard input and output: returns 1 when standard input is not an
// interactive console (a pipe or a file). Makes standard output unbuffered and
// ignores the interrupt signal.
int PlatformInitInput();
// Nonzero when input is waiting: bytes already buffered by our reader, or
// bytes (or an end of input) on the descriptor. Never blocks.
int PlatformInputWaiting();
// Blocking read of one line into buf (at most size - 1 characters, the line
// end kept when it fits; Windows reads a CR LF end as LF, as its runtime's
// text mode does). Returns 0 at end of input or on an error.
int PlatformReadLine(char* buf, int size);
// Milliseconds from an arbitrary start, wrapping at 32 bits. Windows has it
// already (an unsigned long, 32 bits there): declared as the system does.
#ifdef _WIN32
extern "C" __declspec(dllimport) unsigned long __stdcall GetTickCount(void);
#else
uint32_t GetTickCount();
#endif
// Seconds since 1970-01-01 UTC.
int64_t CalendarSeconds();
// Gives up the processor for about ms milliseconds (a wait that polls input
// between its naps).
void SleepMilliseconds(uint32_t ms);
// Whether the system runs more than one thread of the program: true on
// Posix and Windows, false in the browser (the WebAssembly engine is built
// without threads), where a search runs with one thread whatever is set.
bool PlatformHasThreads();
// Creates a folder; an existing folder or a failure is ignored.
void MakeFolder(const char* path);
// Writes the full path of the running program into buf; false when the
// system cannot tell or the path does not fit.
bool ExecutablePath(char* buf, int size);
// Zeroed memory for a large table that is read at random places, on huge
// pages where the system offers them: one address translation then covers
// 2 MB instead of 4 KB, so a probe seldom waits for the page tables as well as
// for the memory. Null when there is no memory. FreeTable takes the same size.
void* AllocTable(size_t bytes);
void FreeTable(void* table, size_t bytes);
// The path separator of log file names.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif
