// SPDX-License-Identifier: GPL-3.0-or-later
// test_threads.cpp - the search on several threads, through the engine binary
// as a GUI drives it: limits that add every thread's nodes, several lines,
// mates, strength levels that ignore the setting, and the requests (stop,
// ponderhit, quit, "?", end of input) that must reach every thread at once.
// The number of threads is 2, or what TARQUEN_TEST_THREADS says (the
// ThreadSanitizer run sets 2 and 4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UciEngine.h"

namespace {

int TestThreads()
{
    const std::string given = ThreadsArgument();
    return given.empty() ? 2 : std::stoi(given.substr(sizeof "threads=" - 1));
}

std::string ThreadsOption(int threads)
{
    return "setoption name Threads value " + std::to_string(threads) + "\n";
}

// A UCI engine on threads threads, without its book.
struct ThreadedEngine : UciEngine {
    explicit ThreadedEngine(int threads) : UciEngine({"hash=16"})
    {
        Send(ThreadsOption(threads) + "setoption name OwnBook value false\nisready\n");
        Until("readyok");
    }
};

const char* const kMiddleGame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";

TEST(Threads, LimitsLinesAndMatesHoldOnSeveralThreads)
{
    ThreadedEngine uci(TestThreads());

    // go nodes counts the nodes of every thread: the search ends near the
    // limit (the main thread polls every 1024 of its own nodes while the
    // helpers go on), far below the limit once per thread.
    uci.Send(std::string("position fen ") + kMiddleGame + "\ngo nodes 200000\n");
    std::string out = uci.Until("bestmove");
    std::vector<std::string> info = LinesStarting(out, "info depth");
    ASSERT_FALSE(info.empty()) << out;
    const long long nodes = Field(info.back(), "nodes");
    EXPECT_GE(nodes, 200000) << out;
    EXPECT_LT(nodes, 300000) << out;
    EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(out))) << out;

    // Several lines: distinct first moves, best first, all legal.
    uci.Send(std::string("setoption name MultiPV value 3\nposition fen ") + kMiddleGame + "\ngo depth 6\n");
    out = uci.Until("bestmove");
    std::vector<std::string> last;
    for (const std::string& line : LinesStarting(out, "info depth 6 "))
        last.push_back(line);
    ASSERT_GE(last.size(), 3u) << out;
    std::vector<std::string> firsts;
    long long previous = 100000;
    for (size_t i = last.size() - 3; i < last.size(); i++) {
        const std::string& line = last[i];
        const std::string move = line.substr(line.find(" pv ") + 4, line.find(' ', line.find(" pv ") + 4) - line.find(" pv ") - 4);
        EXPECT_TRUE(IsLegal(kMiddleGame, move)) << line;
        for (const std::string& seen : firsts)
            EXPECT_NE(seen, move) << out;
        firsts.push_back(move);
        const long long score = Field(line, "cp");
        EXPECT_LE(score, previous) << out;
        previous = score;
    }

    // Mates: the mating move, found and announced on every thread count.
    const struct {
        const char* fen;
        const char* move;
        int mate;
    } mates[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", 2},
    };
    uci.Send("setoption name MultiPV value 1\n");
    for (const auto& m : mates) {
        uci.Send(std::string("position fen ") + m.fen + "\ngo depth 8\n");
        out = uci.Until("bestmove");
        EXPECT_EQ(BestMove(out), m.move) << out;
        EXPECT_NE(out.find("score mate " + std::to_string(m.mate)), std::string::npos) << out;
    }
}

// A strength level plays on one thread whatever Threads says: the same
// moves with the same node counts as on one thread.
TEST(Threads, LevelsPlayOnOneThread)
{
    auto play = [](int threads) {
        ThreadedEngine uci(threads);
        uci.Send("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\n");
        std::string moves;
        std::string record;
        for (int ply = 0; ply < 6; ply++) {
            uci.Send("position startpos" + (moves.empty() ? "" : " moves" + moves) +
                     "\ngo wtime 60000 btime 60000\n");
            const std::string out = uci.Until("bestmove");
            const std::string move = BestMove(out);
            std::vector<std::string> info = LinesStarting(out, "info depth");
            record += move + ":" + (info.empty() ? "-" : std::to_string(Field(info.back(), "nodes"))) + " ";
            moves += " " + move;
        }
        return record;
    };
    EXPECT_EQ(play(1), play(TestThreads()));
}

// stop, ponderhit and quit reach every thread: the search ends at once with
// a legal move, and a quit in the middle of a search ends the process.
TEST(Threads, RequestsReachEveryThread)
{
    {
        ThreadedEngine uci(TestThreads());
        uci.Send(std::string("position fen ") + kMiddleGame + "\ngo infinite\n");
        EXPECT_TRUE(uci.engine.WaitFor("info depth 5", 60000));
        uci.Send("stop\n");
        const std::string out = uci.Until("bestmove", 10000);
        EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(out))) << out;

        uci.Send(std::string("position fen ") + kMiddleGame + "\ngo ponder wtime 2000 btime 2000\n");
        uci.engine.Drain(300);
        uci.Send("ponderhit\n");
        const std::string hit = uci.Until("bestmove", 10000);
        EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(hit))) << hit;

        uci.Send("isready\n");
        uci.Until("readyok", 5000);
    }
    {
        ThreadedEngine uci(TestThreads());
        uci.Send(std::string("position fen ") + kMiddleGame + "\ngo infinite\n");
        EXPECT_TRUE(uci.engine.WaitFor("info depth 4", 60000));
        uci.Send("quit\n");
        EXPECT_EQ(uci.engine.WaitExit(10000), 0);
    }
}

// xboard: "cores N" sets the threads; "?" moves at once; analysis and its
// exit; the end of input in the middle of a think ends the process.
TEST(Threads, XboardCoresMoveNowAnalysisAndEndOfInput)
{
    EngineProcess engine({"hash=16"});
    engine.Send("xboard\nprotover 2\n");
    ASSERT_TRUE(engine.WaitFor("done=1"));
    const std::string cores = "cores " + std::to_string(TestThreads()) + "\n";
    engine.Send("new\n" + cores + "post\nlevel 0 10 0\nforce\nsetboard " + kMiddleGame + "\ntime 60000\notim 60000\ngo\n");
    ASSERT_TRUE(engine.WaitFor("\n 5 ", 60000)) << engine.Take();
    engine.Send("?\n");
    ASSERT_TRUE(engine.WaitForLine("move ", 10000)) << engine.Take();
    engine.Take();

    engine.Send("force\nsetboard " + std::string(kMiddleGame) + "\nanalyze\n");
    ASSERT_TRUE(engine.WaitFor("\n 6 ", 60000)) << engine.Take();
    engine.Send("exit\nping 7\n");
    ASSERT_TRUE(engine.WaitFor("pong 7", 10000)) << engine.Take();

    engine.Send("setboard " + std::string(kMiddleGame) + "\ntime 60000\ngo\n");
    ASSERT_TRUE(engine.WaitFor("\n 4 ", 60000)) << engine.Take();
    engine.CloseInput();
    EXPECT_EQ(engine.WaitExit(10000), 0);
}

}  // namespace
