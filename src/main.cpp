// main.cpp - the engine executable.
#include "Tarquen.h"

int main(int argc, char** argv)
{
    return TarquenMain(argc, argv);
}
