// SPDX-License-Identifier: GPL-3.0-or-later
// Log.cpp - the log file.
#include "Log.h"

#include "Platform.h"

// Keeps one optional log file: bLog is set only when OpenLog could make it, and the printing
// functions skip the log while none is open.
int bLog = 0;
FILE* logfile = nullptr;

void OpenLog()
{
    MakeFolder("logs");
    char name[64];
    snprintf(name, sizeof name, "logs%cTarquen-%lld.log", PATH_SEPARATOR, static_cast<long long>(CalendarSeconds()));
    logfile = fopen(name, "w+");
    bLog = logfile ? 1 : 0;
}

void CloseLog()
{
    if (logfile)
        fclose(logfile);
    logfile = nullptr;
    bLog = 0;
}

void LogPrintV(const char* format, va_list args)
{
    if (bLog && logfile)
        vfprintf(logfile, format, args);
}

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Printing uses up a va_list, so the log gets a copy and standard output the original.
    va_list copy;
    va_copy(copy, args);
    LogPrintV(format, copy);
    va_end(copy);
    vprintf(format, args);
    va_end(args);
    // Standard output to a pipe is usually block-buffered; without the flush the reader could wait
    // for the text.
    fflush(stdout);
}

void LogPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintV(format, args);
    va_end(args);
}
