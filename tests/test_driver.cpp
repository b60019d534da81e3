// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's own arithmetic and text, run in this process: the clock and
// level commands, move text, the thinking line, a new game; and through the
// real binary, a game longer than the record.
#include <gtest/gtest.h>

// GCC 12 with the sanitizers warns falsely inside <regex> (std::function).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include "Eval.h"
#include "Hash.h"
#include "LongGame.h"
#include "ProtocolHelpers.h"
#include "Game.h"
#include "Input.h"
#include "Options.h"
#include "Tarquen.h"
#include "Think.h"
#include "Uci.h"

namespace {

// Dispatches one command line as the command loop does.
void Command(const char* text)
{
    snprintf(line, sizeof line, "%s\n", text);
    sscanf(line, "%255s", command);
    HandleCommand();
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        bXboard = 1;
        bLog = 0;
        bKibitz = 0;
        bPost = 1;
        nEngineMode = ENGINE_IDLE;
        nEngineCommand = CMD_NONE;
        heldLine = HeldLine::NONE;
        NewGame(ptGameBoard);
    }
};

TEST_F(Driver, LevelAndTimeGiveTheThinkTimeAndPollingMask)
{
    struct Case {
        const char* level;
        int plies;  // nGameMove when "time" arrives
        const char* time;
        uint32_t thinkTime;
        int checkNodes;
        uint32_t clock;
    };
    const Case cases[] = {
        {"level 0 0 0", 0, "time 12000", 1966, 2047, 118000},
        {"level 0 0 0", 0, "time 12200", 2000, 4095, 120000},  // 120 s still counts 60 moves
        {"level 0 0 0", 0, "time 12300", 3025, 4095, 121000},
        {"level 0 0 0", 0, "time 20000", 4950, 4095, 198000},
        {"level 0 0 0", 0, "time 5000", 800, 511, 48000},
        {"level 0 0 0", 0, "time 62000", 15450, 12287, 618000},
        {"level 0 0 0", 0, "time 150000", 37450, 20479, 1498000},
        {"level 0 0 0", 0, "time 360000", 89950, 32767, 3598000},
        {"level 40 5 0", 0, "time 30000", 7450, 8191, 298000},
        {"level 40 5 0", 41, "time 30000", 15684, 12287, 298000},  // 21 moves played, 19 to go
        {"level 40 5 0", 79, "time 30000", 7450, 8191, 298000},    // a new control begins
        {"level 0 5 3", 0, "time 30000", 10150, 12287, 298000},
        {"level 0 5 3", 0, "time 6000", 3666, 4095, 58000},
        // Less than the safety margin left: half the clock, and never less
        // than a few tens of milliseconds to think.
        {"level 0 0 0", 0, "time 100", 30, 511, 500},
        {"level 0 0 0", 0, "time 0", 30, 511, 0},
        {"level 0 0 0", 0, "time -50", 30, 511, 0},
        {"level 0 5 2", 0, "time -50", 1800, 2047, 0},
        {"level 0 0 0", 0, "time", 30, 511, 0},
        {"level 0 0 0", 0, "time 999999999999", 50000000, 32767, 2000000000},
        // Missing or negative fields count as 0.
        {"level", 0, "time 12000", 1966, 2047, 118000},
        {"level 40", 0, "time 30000", 7450, 8191, 298000},
        {"level -5 5 -3", 0, "time 12000", 1966, 2047, 118000},
        {"level 1 0:30 0", 7, "time 12000", 118000, 32767, 118000},
    };
    for (const Case& c : cases) {
        Command(c.level);
        nGameMove = c.plies;
        Command(c.time);
        EXPECT_EQ(nThinkTime, c.thinkTime) << c.level << " / " << c.time;
        EXPECT_EQ(nCheckNodes.load(), c.checkNodes) << c.level << " / " << c.time;
        EXPECT_EQ(nClockRemaining, c.clock) << c.level << " / " << c.time;
    }
    nGameMove = 0;
}

// Move Overhead comes off the clock and off a fixed move time before the
// budget is reckoned: a clock of C with an overhead of O gives the budget of
// a clock of C - O without one (the least budget when O eats it all).
TEST_F(Driver, MoveOverheadComesOffTheClockAndTheMoveTime)
{
    struct Case {
        const char* what;
        long long given;  // the clock or the move time, ms
        int overhead;
        int movesToGo;    // -1: a move time instead of a clock
        long long same;   // the clock or move time without overhead that gives the same budget
    };
    const Case cases[] = {
        {"clock", 60000, 0, 0, 60000},
        {"clock", 60000, 5000, 0, 55000},
        {"clock, moves to go", 30000, 1000, 10, 29000},
        {"clock smaller than the overhead", 3000, 5000, 0, 0},
        {"move time", 2000, 500, -1, 1500},
        {"move time smaller than the overhead", 100, 500, -1, 0},
    };
    auto budget = [](const Case& c, long long ms, int overhead) {
        SetOptionValue(FindOption("Move Overhead"), overhead, "");
        SetIncrement(0);
        if (c.movesToGo < 0)
            SetMoveTime(ms);
        else
            SetClock(ms, c.movesToGo);
        return std::vector<uint32_t>{nThinkTime, nClockRemaining, static_cast<uint32_t>(nCheckNodes)};
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> with = budget(c, c.given, c.overhead);
        EXPECT_EQ(nMoveOverhead, c.overhead) << c.what;
        EXPECT_EQ(with, budget(c, c.same, 0)) << c.what;
        if (c.overhead > 0) {
            EXPECT_NE(with, budget(c, c.given, 0)) << c.what;
        }
    }
    // The increment is left as it is: the overhead is taken once per move.
    SetOptionValue(FindOption("Move Overhead"), 300, "");
    SetIncrement(2000);
    SetClock(10000, 0);
    EXPECT_EQ(nFischerInc, 1800u);
    EXPECT_EQ(nThinkTime, (10000u - 300 - CLOCK_MARGIN) / 60 + 1800);
    SetOptionValue(FindOption("Move Overhead"), 0, "");
    SetIncrement(0);
    nMovesBeforeControl = 0;
}

// The search threads come from xboard's "cores", UCI's Threads and the
// command line's threads=N, each kept within 1 to MAX_SEARCH_THREADS; a
// "cores" that is no number is refused in one line and changes nothing.
TEST_F(Driver, SearchThreadsFromEachConversationStayWithinTheRange)
{
    struct Case {
        const char* how;    // "xboard", "uci" or "argument"
        const char* text;   // the command, or the command-line word
        int threads;        // nSearchThreads after it
        const char* reply;  // what the xboard command writes
    };
    const Case cases[] = {
        {"xboard", "cores 4", 4, ""},
        {"xboard", "cores 0", 1, ""},
        {"xboard", "cores 100000000000", MAX_SEARCH_THREADS, ""},
        {"xboard", "cores -3", 1, ""},
        {"xboard", "cores 12", 12, ""},
        {"xboard", "cores many", 12, "Error (cores needs a number of threads): cores\n"},
        {"xboard", "cores", 12, "Error (cores needs a number of threads): cores\n"},
        {"uci", "setoption name Threads value 3", 3, nullptr},
        {"uci", "setoption name threads value 257", 3, nullptr},  // out of range: unchanged
        {"uci", "setoption name Threads value 256", 256, nullptr},
        {"argument", "threads=7", 7, nullptr},
        {"argument", "threads=999", MAX_SEARCH_THREADS, nullptr},
        {"argument", "threads=x", 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string how = c.how;
        if (how == "xboard") {
            testing::internal::CaptureStdout();
            Command(c.text);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.reply) << c.text;
        } else if (how == "uci") {
            testing::internal::CaptureStdout();
            UciCommand((std::string(c.text) + "\n").c_str());
            testing::internal::GetCapturedStdout();
        } else {
            std::string word = c.text;
            char* argv[] = {nullptr, word.data()};
            ReadOptionArguments(2, argv);
            options[OPT_THREADS].apply(OptionValue(OPT_THREADS), "");  // as ApplyOptions does at start-up
        }
        EXPECT_EQ(nSearchThreads, c.threads) << c.text;
        EXPECT_EQ(OptionValue(OPT_THREADS), c.threads) << c.text;
    }
    SetOptionValue(&options[OPT_THREADS], 1, "");
}

TEST_F(Driver, LevelStoresNinetyPercentOfTheIncrement)
{
    Command("level 40 5 12");
    EXPECT_EQ(nLevelMoves, 40);
    EXPECT_EQ(nFischerInc, 10800u);
    Command("level 0 2 99999999999");
    EXPECT_EQ(nFischerInc, 900000000u);
    Command("new");
    EXPECT_EQ(nFischerInc, 0u) << "a new game drops the increment";
    EXPECT_EQ(nCompSide, BLACK);
}

TEST_F(Driver, MoveText)
{
    struct Case {
        int from, to, flags, prefix;
        const char* text;
    };
    const Case cases[] = {
        {0x64, 0x44, 0, 0, "e2e4"},
        {0x64, 0x44, 0, 1, "move e2e4"},
        {0x00, 0x77, MF_CAPTURE, 0, "a8h1"},
        {0x74, 0x76, MF_CASTLE_KINGSIDE, 1, "move e1g1"},
        {0x14, 0x04, MF_PROMOTION | QUEEN, 0, "e7e8Q"},
        {0x14, 0x05, MF_PROMOTION | MF_CAPTURE | ROOK, 0, "e7f8R"},
        {0x63, 0x73, MF_PROMOTION | BISHOP, 1, "move d2d1B"},
        {0x63, 0x73, MF_PROMOTION | KNIGHT, 0, "d2d1N"},
        {0x33, 0x24, MF_EN_PASSANT | MF_CAPTURE, 0, "d5e6"},
    };
    for (const Case& c : cases) {
        CHESSMOVE m{};
        m.nFrom = static_cast<uint8_t>(c.from);
        m.nTo = static_cast<uint8_t>(c.to);
        m.wFlags = static_cast<uint16_t>(c.flags);
        char text[32];
        EXPECT_STREQ(MoveToString(text, &m, c.prefix), c.text);
    }
}

TEST_F(Driver, NewGameSetsUpTheStartPosition)
{
    Command("force");
    Command("e2e4");
    ASSERT_EQ(nGameMove, 1);
    NewGame(ptGameBoard);
    EXPECT_EQ(nGameMove, 0);
    EXPECT_EQ(nGameSideToMove, WHITE);
    EXPECT_EQ(cmGameMoveList[0].dwSignature, 0u);
    EXPECT_EQ(BoardSignature(ptGameBoard), dwInitialPosSignature);
    EXPECT_EQ(dwInitialPosSignature, GetSignature(ptGameBoard, WHITE));
    EXPECT_EQ(ptGameBoard[0x74], WHITE | KING);
    EXPECT_EQ(ptGameBoard[0x03], BLACK | QUEEN);
    EXPECT_EQ(ptGameBoard[CASTLE_STATUS], 15);
    EXPECT_EQ(ptGameBoard[EP_SQ], NO_SQUARE);
    EXPECT_EQ(Wood(ptGameBoard, 0), 3940);
    EXPECT_EQ(Wood(ptGameBoard, 1), 3940);
    EXPECT_EQ(MenTotal(ptGameBoard), 32);
    EXPECT_EQ(bInBook, 1);
}

// The thinking line, for a pipe and for a console.
class ThinkingLine : public Driver {
protected:
    void SetUp() override
    {
        Driver::SetUp();
        nDepth = 5;
        MainSearch()->maxPly = 12;
        MainSearch()->nodes = 50000;
        nEngineMode = ENGINE_THINKING;
        const char* moves[][2] = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}, {"f1", "b5"}};
        MainSearch()->rootPV.nCount = 5;
        for (int i = 0; i < 5; i++)
            MainSearch()->rootPV.cmMoves[i] = Move(moves[i][0], moves[i][1]);
        savedPipe_ = is_pipe;
    }
    void TearDown() override
    {
        is_pipe = savedPipe_;
        bKibitz = 0;
        bPost = 1;
        nEngineMode = ENGINE_IDLE;
    }
    static CHESSMOVE Move(const char* from, const char* to)
    {
        CHESSMOVE m{};
        m.nFrom = static_cast<uint8_t>(('8' - from[1]) * 16 + (from[0] - 'a'));
        m.nTo = static_cast<uint8_t>(('8' - to[1]) * 16 + (to[0] - 'a'));
        return m;
    }
    // Prints the line as if the search had started 1234 ms ago; again when
    // the process was held up (a busy machine) past the 1299 ms the
    // patterns allow.
    static std::string Print(int score, int side, const char* marker, int kibitz)
    {
        for (;;) {
            testing::internal::CaptureStdout();
            const uint32_t now = GetTickCount();
            nThinkStart = now - 1234;
            PrintPV(score, side, marker, kibitz);
            const std::string out = testing::internal::GetCapturedStdout();
            if (GetTickCount() - now < 50)
                return out;
        }
    }
    int savedPipe_ = 0;
};

TEST_F(ThinkingLine, Layouts)
{
    struct Case {
        const char* name;
        int pipe, mode, score, side;
        const char* marker;
        const char* pattern;  // "12." stands for the centiseconds, 123 or a little more
    };
    const Case cases[] = {
        {"pipe", 1, ENGINE_THINKING, 31, WHITE, "", " 5    31    12.     50000 e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
        {"console", 0, ENGINE_THINKING, 31, WHITE, "", " 5/12    31    12.     50000  e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
        {"fail low", 1, ENGINE_THINKING, -7, WHITE, "?", " 5    -7    12.     50000 e2e4\\? e7e5 g1f3 b8c6 f1b5 \n"},
        {"fail high", 1, ENGINE_THINKING, 7, BLACK, "!", " 5     7    12.     50000 e2e4! e7e5 g1f3 b8c6 f1b5 \n"},
        {"pondering", 1, ENGINE_PONDERING, 3, BLACK, "", " 5     3    12.     50000 \\(d7d5\\) e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
        {"analysing, Black to move", 1, ENGINE_ANALYZING, 55, BLACK, "", " 5   -55    12.     50000 e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
        {"analysing, White to move", 1, ENGINE_ANALYZING, 55, WHITE, "", " 5    55    12.     50000 e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
        {"mate in three plies", 1, ENGINE_THINKING, 32764, WHITE, "", " 5 32764    12.     50000 e2e4 e7e5 g1f3 \n"},
        {"mate in one ply", 1, ENGINE_THINKING, 32766, WHITE, "", " 5 32766    12.     50000 e2e4 \n"},
        {"no moves beyond mate", 1, ENGINE_THINKING, 32767, WHITE, "", " 5 32767    12.     50000 \n"},
        {"being mated shows the line", 1, ENGINE_THINKING, -32764, WHITE, "",
         " 5 -32764    12.     50000 e2e4 e7e5 g1f3 b8c6 f1b5 \n"},
    };
    cmPonderMove = Move("d7", "d5");
    for (const Case& c : cases) {
        is_pipe = c.pipe;
        nEngineMode = c.mode;
        std::string out = Print(c.score, c.side, c.marker, 0);
        EXPECT_TRUE(std::regex_match(out, std::regex(c.pattern))) << c.name << ": [" << out << "]";
    }
}

TEST_F(ThinkingLine, PostAndKibitz)
{
    is_pipe = 1;
    bKibitz = 1;
    std::string both = Print(10, WHITE, "", 1);
    EXPECT_TRUE(std::regex_match(both, std::regex("( 5    10    12.     50000 e2e4 e7e5 g1f3 b8c6 f1b5 \n)"
                                                  "tellics kibitz \\1\n")))
        << both;
    std::string searchLine = Print(10, WHITE, "", 0);
    EXPECT_EQ(searchLine.find("tellics"), std::string::npos) << "lines from the search are never kibitzed";
    bPost = 0;
    EXPECT_EQ(Print(10, WHITE, "", 0), "");
    std::string kibitzOnly = Print(10, WHITE, "", 1);
    EXPECT_EQ(kibitzOnly.compare(0, 15, "tellics kibitz "), 0) << kibitzOnly;
}

TEST_F(ThinkingLine, LongestLineFits)
{
    is_pipe = 0;
    nEngineMode = ENGINE_PONDERING;
    nDepth = 50;
    MainSearch()->maxPly = 50;
    MainSearch()->nodes = 2000000000u;
    MainSearch()->rootPV.nCount = MAX_PLY;
    for (int i = 0; i < MAX_PLY; i++) {
        MainSearch()->rootPV.cmMoves[i] = Move("e7", "e8");
        MainSearch()->rootPV.cmMoves[i].wFlags = MF_PROMOTION | QUEEN;
    }
    cmPonderMove = MainSearch()->rootPV.cmMoves[0];
    std::string out = Print(-32000, WHITE, "?", 0);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_NE(out.find("(e7e8Q) e7e8Q? e7e8Q "), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'Q'), MAX_PLY + 1);
}

// A game of the constructed shuttle (LongGame.h) through the real binary,
// the engine playing Black. Each round is White's move and what the engine
// says up to an "eval" of the position after its reply, thinking lines left
// out: the claims, its move, the position and its signature.
class ShuttleGame {
public:
    explicit ShuttleGame(const std::string& fen) : engine_({"hash=1"})
    {
        engine_.WaitFor(kStartUp);
        engine_.Take();
        engine_.Send("xboard\nsetboard " + fen + "\n");
    }
    // The first move of a game is followed by "go": the engine takes Black.
    std::string Round(const std::string& white, bool first)
    {
        engine_.Send(white + (first ? "\ngo\n" : "\n"));
        engine_.WaitForLine("\nmove ");
        return Say("eval\n");
    }
    // Sends text and "eval"; returns what the engine says up to the eval line.
    std::string Say(const std::string& text)
    {
        engine_.Send(text);
        engine_.WaitForLine(", sig = ");
        static const std::regex thinking("^ ?[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ .*");
        std::istringstream in(engine_.Take());
        std::string said, row;
        while (std::getline(in, row))
            if (!row.empty() && !std::regex_match(row, thinking))
                said += row + "\n";
        return said;
    }

private:
    EngineProcess engine_;
};

// The position an "eval" reported.
std::string EvalFen(const std::string& said)
{
    std::smatch m;
    return std::regex_search(said, m, std::regex("static evaluation of (.*) = ")) ? m[1].str() : "";
}

// Games go on past the record's length: the oldest plies are dropped, and the
// claims come exactly where a short game with the same last plies makes them.
TEST(GameRecord, ALongGameIsPlayedAndClaimedAsAShortOne)
{
    const LongGame game = MakeLongGame();
    const size_t rounds = game.white.size();
    ASSERT_EQ(rounds * 2, 682u);
    const std::regex roundText(
        "(1/2-1/2 \\{Draw by [^}]*\\}\n)?move (a8b8|b8a8)\n(1/2-1/2 \\{Draw by [^}]*\\}\n)?"
        "static evaluation of [^\n]* = -?[0-9]+, sig = [0-9A-F]{8}\n");
    ShuttleGame longGame(kShuttleFen);
    std::vector<std::string> said;
    for (size_t i = 0; i < rounds; i++) {
        said.push_back(longGame.Round(game.white[i], i == 0));
        ASSERT_TRUE(std::regex_match(said[i], roundText) && said[i].find("move " + game.black[i]) != std::string::npos)
            << "ply " << 2 * i + 1 << " " << game.white[i] << ":\n" << said[i];
    }

    // Each stretch from a pawn move on, as a short game from the position
    // before that move, makes the same claims (the record fills at ply 460
    // in the twelfth).
    for (size_t k = 1; k < game.pawnMoves.size(); k++) {
        const size_t from = game.pawnMoves[k];
        const size_t to = k + 1 < game.pawnMoves.size() ? game.pawnMoves[k + 1] : rounds;
        ShuttleGame shortGame(EvalFen(said[from - 1]));
        for (size_t i = from; i < to; i++)
            ASSERT_EQ(shortGame.Round(game.white[i], i == from), said[i]) << "ply " << 2 * i + 1 << " " << game.white[i];
    }
    // The claims of the last stretch: repetitions on the rook's tour, none on
    // its first steps to f1 and g1, then the fifty-move rule from the 100th
    // reversible ply on, until repetitions come back.
    const size_t last = game.pawnMoves.back();
    const std::string repetition = "1/2-1/2 {Draw by Repetition}\n";
    const std::string fifty = "1/2-1/2 {Draw by 50-move rule}\n";
    EXPECT_EQ(said[last + 48].rfind(repetition, 0), 0u) << said[last + 48];
    EXPECT_EQ(said[last + 49].find("1/2-1/2"), std::string::npos) << said[last + 49];
    EXPECT_EQ(said[last + 50].rfind(fifty + "move " + game.black[last + 50] + "\n" + fifty, 0), 0u) << said[last + 50];
    EXPECT_EQ(said[last + 54].rfind(repetition, 0), 0u) << said[last + 54];

    // Undo within the kept plies: the last round again, word for word.
    EXPECT_EQ(longGame.Say("undo\nundo\neval\n"), said[rounds - 2].substr(said[rounds - 2].find("static")));
    EXPECT_EQ(longGame.Round(game.white.back(), true), said.back());
    // The record keeps 460 plies: the position after ply 222 is as far back
    // as undo goes, and the game goes on from there.
    std::string undos = "force\n";
    for (int i = 0; i < 460; i++)
        undos += "undo\n";
    const std::string ply222 = said[110].substr(said[110].find("static"));
    EXPECT_EQ(longGame.Say(undos + "eval\n"), ply222);
    EXPECT_EQ(longGame.Say("undo\neval\n"), "No moves to undo!\n" + ply222);
    EXPECT_NE(longGame.Round(game.white[111], true).find("move " + game.black[111] + "\n"), std::string::npos);
}

}  // namespace
