// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp - the engine executable.
#include "CommandLine.h"
#include "DataFiles.h"
#include "Tarquen.h"

int main(int argc, char** argv)
{
    // An installed or unpacked engine finds its book wherever it was started.
    LookBesideExecutable();
    int status = 0;
    if (RunCommandLine(argc, argv, &status))
        return status;
    return TarquenMain(argc, argv);
}
