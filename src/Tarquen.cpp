// Tarquen.cpp - STUB; replaced by the real protocol driver.
#include "Tarquen.h"

#include <cstdarg>

const char* szVersion = "Tarquen 0.83";
const char* szInfo = "(2/22/10)";
int bLog, bKibitz, bPost = 1, bPondering, bXboard, bStoreCommand;
FILE* logfile;
char line[256];
char command[256];
uint32_t nThinkTime = 1000, nClockRemaining, nFischerInc, nThinkStart, nPonderTime;
int nLevelMoves, nMovesBeforeControl, nCheckNodes = 8191;
int nEngineMode, nEngineCommand;
BOARD ptGameBoard;
CHESSMOVE cmGameMoveList[MAX_GAME_MOVES];
int nGameMove;
uint8_t nGameSideToMove = WHITE;
int nCompSide;
uint32_t dwInitialPosSignature;
CHESSMOVE cmPonderMove;
int bInBook, nDepth, nPrevPVEval, nPerftMoves;
int is_pipe;

void InitializeInput() {}
int IsInputAvailable() { return 0; }
void PromptForInput() {}
int CheckForInput(int) { return 0; }
void HandleCommand() {}
void NotHandled() {}
void NewGame(uint8_t*) {}
char* MoveToString(char* text, const CHESSMOVE*, int) { text[0] = 0; return text; }
int GamePositionRepeated(uint32_t) { return 0; }
void PrintPV(int, int, const char*, int) {}
void ParseCommandline(int, char**) {}

void LogPrint(const char* format, ...)
{
    if (!bLog || !logfile)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(logfile, format, args);
    va_end(args);
}

int TarquenMain(int, char**) { return 0; }
