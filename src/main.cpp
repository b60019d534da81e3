// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp - the process entry: the command line, the engine's start-up, and
// the choice of conversation. The first command chooses it for the whole
// run: "uci" the UCI conversation, anything else the xboard one.
#include <cstring>

#include "CommandLine.h"
#include "DataFiles.h"
#include "Tarquen.h"
#include "Uci.h"

int main(int argc, char** argv)
{
    // An installed or unpacked engine finds its book wherever it was started.
    LookBesideExecutable();
    int status = 0;
    if (RunCommandLine(argc, argv, &status))
        return status;
    // No hash table, no engine: a failure, whatever was printed.
    if (!StartEngine())
        return 1;
    ReadFirstCommand();
    if (!strcmp(command, "uci")) {
        LogPrint("Handling Command %s\n", command);
        UciMain();
    }
    XboardMain();
}
