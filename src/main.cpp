// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp - the engine executable.
#include "Tarquen.h"

int main(int argc, char** argv)
{
    return TarquenMain(argc, argv);
}
