// SPDX-License-Identifier: GPL-3.0-or-later
// CommandLine.h - what the program does when the command line asks for
// something other than the engine: --help, --version, bench [depth].
#pragma once

// Carries out such a request and returns true with the exit status in
// *status; returns false when the engine is to start (no arguments, or the
// engine options hash=N, logfile=1, kibitz=1).
bool RunCommandLine(int argc, char** argv, int* status);
