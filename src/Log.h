// SPDX-License-Identifier: GPL-3.0-or-later
// Log.h - the log file of the conversation and of the engine's statistics
// ("logfile=1" on the command line): every module may write to it.
#pragma once

#include <cstdarg>
#include <cstdio>

extern int bLog;        // a log file is open (or, in tests, statistics are kept)
extern FILE* logfile;   // the log, null when none is open

// Opens logs/Tarquen-<seconds>.log in the working folder; bLog tells whether
// the file could be made.
void OpenLog();
void CloseLog();

// Writes formatted text to the log when logging is on.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintV(const char* format, va_list args);

// Prints on standard output, and to the log when logging is on.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
