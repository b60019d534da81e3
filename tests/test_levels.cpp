// SPDX-License-Identifier: GPL-3.0-or-later
// test_levels.cpp - several analysis lines (MultiPV) and strength levels
// (UCI_LimitStrength, UCI_Elo, elo=N), through the real engine binary: the
// lines of each iteration, one line as the search always gave it, the
// options' bad values, and what every level must keep: mates and lone moves
// played, the move that alone holds never given up, a wait that answers at
// once, choices a replayed game repeats, analysis and pondering at full
// strength, and an xboard game limited from the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProtocolHelpers.h"
#include "UciEngine.h"

namespace {

// A middle-game position no book knows.
const char* kMiddleGame = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// One info line of a search of several lines.
struct LineInfo {
    int depth;
    int line;          // multipv, 1 for the best
    long long score;   // centipawns; a mate in n as 100000 - n, mated in n as n - 100000
    bool mate;
    std::string move;  // the first move of its pv
};

LineInfo ReadLine(const std::string& text)
{
    LineInfo l{static_cast<int>(Field(text, "depth")), static_cast<int>(Field(text, "multipv")), 0, false, ""};
    const long long mate = Field(text, "mate");
    l.mate = text.find(" score mate ") != std::string::npos;
    l.score = !l.mate ? Field(text, "cp") : mate > 0 ? 100000 - mate : -100000 - mate;
    const size_t pv = text.find(" pv ");
    if (pv != std::string::npos)
        std::istringstream(text.substr(pv + 4)) >> l.move;
    return l;
}

// The info lines of a search, in blocks: one block per run of lines that
// starts at multipv 1.
std::vector<std::vector<LineInfo>> Blocks(const std::string& out)
{
    std::vector<std::vector<LineInfo>> blocks;
    for (const std::string& text : LinesStarting(out, "info depth")) {
        const LineInfo l = ReadLine(text);
        if (l.line == 1 || blocks.empty())
            blocks.emplace_back();
        blocks.back().push_back(l);
    }
    return blocks;
}

// The search's text without the fields that depend on the clock.
std::string WithoutTiming(const std::string& out)
{
    return std::regex_replace(out, std::regex(" (nps|time|hashfull) \\d+"), "");
}

// A UCI engine without its book.
struct Engine : UciEngine {
    explicit Engine(const std::vector<std::string>& args = {"hash=1"}) : UciEngine(args)
    {
        Send("setoption name OwnBook value false\n");
    }

    // The whole answer to a "go" on a position.
    std::string Go(const std::string& position, const std::string& go)
    {
        Send(position + "\n" + go + "\n");
        return Until("bestmove");
    }

    void Limit(int elo)
    {
        Send("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " + std::to_string(elo) + "\n");
    }
};

std::string Fen(const char* fen)
{
    return std::string("position fen ") + fen;
}

// The node counts of xboard thinking lines (depth, score, centiseconds,
// nodes, line), in their order.
std::vector<unsigned> ThinkingNodes(const std::string& out)
{
    std::vector<unsigned> nodes;
    for (const std::string& l : Lines(out)) {
        std::istringstream in(l);
        int depth = 0, score = 0;
        unsigned centis = 0, count = 0;
        if (in >> depth >> score >> centis >> count)
            nodes.push_back(count);
    }
    return nodes;
}

// The node counts of UCI info lines, in their order.
std::vector<unsigned> InfoNodes(const std::string& out)
{
    std::vector<unsigned> nodes;
    for (const std::string& l : LinesStarting(out, "info depth"))
        nodes.push_back(static_cast<unsigned>(Field(l, "nodes")));
    return nodes;
}

// Reads what the engine says from offset from on until one of its search
// lines (as counts reads them) reports more than nodes: true; or until the
// search ends (end comes) or a minute has passed: false. A search beyond a
// level's work is seen so however slow the build, and without a guess at
// how far a search gets in a given time.
bool SearchesBeyond(EngineProcess& engine, size_t from, unsigned nodes,
                    std::vector<unsigned> (*counts)(const std::string&), const std::string& end)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        const std::string out = engine.Output().substr(from);
        const std::vector<unsigned> seen = counts(out);
        if (std::any_of(seen.begin(), seen.end(), [&](unsigned n) { return n > nodes; }))
            return true;
        if (out.find(end) != std::string::npos || static_cast<int>(GetTickCount() - start) > 60000)
            return false;
        engine.Drain(20);
    }
}

TEST(Lines, EachLineIsTheBestOfTheMovesTheLinesBeforeIt)
{
    struct Case {
        const char* name;
        std::string position;
        int asked;
        const char* go;
        size_t lines;               // lines per iteration
        std::vector<int> mates;     // the mate distance of each line, 0 for none ("mate -1" is -1)
        std::set<std::string> moves;  // the moves the lines may start with; empty for any legal one
    };
    const Case cases[] = {
        {"three lines of the start", "position startpos", 3, "go depth 5", 3, {0, 0, 0}, {}},
        {"every legal move and no more", "position startpos", 64, "go depth 2", 20, {}, {}},
        {"a mate and two slower ones", Fen("7k/8/6K1/8/8/8/8/1Q6 w - - 0 1"), 3, "go depth 4", 3, {1, 2, 2}, {}},
        {"two mates by promotion, then none", Fen("7k/4P3/6K1/8/8/8/8/8 w - - 0 1"), 3, "go depth 4", 3, {1, 1, 0},
         {}},
        {"one legal move, three asked", Fen("r7/8/8/8/8/8/5k2/7K w - - 0 1"), 3, "go depth 3", 1, {-1}, {"h1h2"}},
        {"searchmoves limit the lines", "position startpos", 5, "go depth 4 searchmoves a2a3 h2h4 b1c3", 3,
         {0, 0, 0}, {"a2a3", "h2h4", "b1c3"}},
    };
    Engine e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.Send("setoption name MultiPV value " + std::to_string(c.asked) + "\nucinewgame\n");
        const std::string out = e.Go(c.position, c.go);
        const std::vector<std::vector<LineInfo>> blocks = Blocks(out);
        ASSERT_GE(blocks.size(), 2u) << out;
        for (const std::vector<LineInfo>& block : blocks) {
            ASSERT_EQ(block.size(), c.lines) << out;
            std::set<std::string> first;
            for (size_t k = 0; k < block.size(); k++) {
                EXPECT_EQ(block[k].line, static_cast<int>(k) + 1) << out;
                EXPECT_EQ(block[k].depth, block[0].depth) << out;
                if (k > 0) {
                    EXPECT_LE(block[k].score, block[k - 1].score) << out;
                }
                EXPECT_TRUE(first.insert(block[k].move).second) << "move repeated: " << block[k].move << "\n" << out;
                if (!c.moves.empty()) {
                    EXPECT_EQ(c.moves.count(block[k].move), 1u) << block[k].move;
                }
            }
        }
        // The last block comes before bestmove, which is its first line's move.
        const std::vector<LineInfo>& last = blocks.back();
        EXPECT_EQ(BestMove(out), last[0].move) << out;
        for (size_t k = 0; k < c.mates.size() && k < last.size(); k++) {
            const long long distance = !last[k].mate ? 0 : last[k].score > 0 ? 100000 - last[k].score
                                                                              : -100000 - last[k].score;
            EXPECT_EQ(distance, c.mates[k]) << "line " << k + 1 << "\n" << out;
        }
    }
}

// MultiPV 1 is the search of one line as it always was: no "multipv" field,
// the same lines and node counts as an engine never told of MultiPV, also
// after searches of several lines.
TEST(Lines, OneLineSearchesAsBefore)
{
    const std::string searches = "ucinewgame\nposition startpos\ngo depth 6\n"
                                 "ucinewgame\nposition fen " + std::string(kMiddleGame) + "\ngo depth 5\n"
                                 "ucinewgame\nposition startpos moves e2e4\ngo depth 4 searchmoves e7e5 c7c5\n";
    auto run = [&](const std::string& before) {
        Engine e;
        e.Send(before + "isready\n");
        e.Until("readyok");
        std::string all;
        std::istringstream in(searches);
        for (std::string l; std::getline(in, l);) {
            e.Send(l + "\n");
            if (l.compare(0, 3, "go ") == 0)
                all += e.Until("bestmove");
        }
        return WithoutTiming(all);
    };
    const std::string plain = run("");
    EXPECT_EQ(plain.find("multipv"), std::string::npos) << plain;
    EXPECT_EQ(run("setoption name MultiPV value 1\n"), plain);
    EXPECT_EQ(run("setoption name MultiPV value 4\nposition startpos\ngo depth 4\nsetoption name MultiPV value 1\n"),
              plain);
}

TEST(Levels, OptionsRefuseValuesOutOfRangeAndKeepTheirValue)
{
    struct Case {
        const char* line;
        const char* reply;  // "" for none
    };
    const Case cases[] = {
        {"setoption name MultiPV value 0", "info string bad value '0' for MultiPV (1 to 64): unchanged"},
        {"setoption name MultiPV value 65", "info string bad value '65' for MultiPV (1 to 64): unchanged"},
        {"setoption name UCI_Elo value 599", "info string bad value '599' for UCI_Elo (600 to 2100): unchanged"},
        {"setoption name UCI_Elo value 2101", "info string bad value '2101' for UCI_Elo (600 to 2100): unchanged"},
        {"setoption name UCI_Elo value strong", "info string bad value 'strong' for UCI_Elo (600 to 2100): unchanged"},
        {"setoption name UCI_LimitStrength value yes",
         "info string bad value 'yes' for UCI_LimitStrength (true or false): unchanged"},
        {"setoption name uci_elo value 600", ""},
        {"setoption name UCI_LimitStrength value true", ""},
    };
    Engine e;
    for (const Case& c : cases) {
        e.Send(std::string(c.line) + "\nisready\n");
        EXPECT_EQ(e.Until("readyok"), std::string(c.reply) + (c.reply[0] ? "\n" : "") + "readyok\n") << c.line;
    }
    // The level of 600 stayed: its search ends after its first iteration,
    // long before the time the move may take (a clock could only end it
    // sooner). 2100 then searches on, past 20000 nodes within its minute.
    const std::string out = e.Go(Fen(kMiddleGame), "go movetime 300");
    EXPECT_LT(Field(LinesStarting(out, "info depth").back(), "nodes"), 5000) << out;
    e.Send("setoption name UCI_Elo value 2100\n");
    const size_t from = e.engine.Output().size();
    e.Send(Fen(kMiddleGame) + "\ngo movetime 60000\n");
    EXPECT_TRUE(SearchesBeyond(e.engine, from, 20000, InfoNodes, "bestmove")) << e.engine.Output().substr(from);
    e.Send("stop\n");
    EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(e.Until("bestmove"))));
}

// While a level waits out its think time, isready, stop and quit are
// answered at once; undisturbed it takes from a half to three quarters of
// the think time (966 ms on a 60 s clock). "At once" is measured against a
// wait of several seconds (a 10-minute clock), so that a slow build (under
// qemu or the sanitizers) on a busy machine still tells the two apart.
TEST(Levels, TheWaitAnswersAtOnce)
{
    Engine e;
    e.Limit(800);
    uint32_t start = GetTickCount();
    std::string out = e.Go(Fen(kMiddleGame), "go wtime 60000 btime 60000");
    const int alone = static_cast<int>(GetTickCount() - start);
    EXPECT_GE(alone, 470);
    EXPECT_LE(alone, 966 + 2000);
    EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(out)));

    // Here the wait is at least 7 s (half of 14.95 s).
    const std::string go = "go wtime 600000 btime 600000";
    e.Send(Fen(kMiddleGame) + "\n" + go + "\n");
    e.engine.Drain(150);
    start = GetTickCount();
    e.Send("isready\n");
    out = e.Until("readyok");
    EXPECT_LT(static_cast<int>(GetTickCount() - start), 3000);
    EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
    e.Send("stop\n");
    out = e.Until("bestmove");
    EXPECT_LT(static_cast<int>(GetTickCount() - start), 3000);
    EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(out)));

    e.Send(Fen(kMiddleGame) + "\n" + go + "\n");
    e.engine.Drain(150);
    start = GetTickCount();
    e.Send("quit\n");
    EXPECT_EQ(e.engine.WaitExit(5000), 0);
    EXPECT_LT(static_cast<int>(GetTickCount() - start), 3000);
}

// The lowest level plays a mate in one it has and a lone legal move at
// once, and never gives up the only move that keeps the material.
TEST(Levels, MatesLoneMovesAndTheOnlyMoveThatHolds)
{
    struct Case {
        const char* fen;
        std::set<std::string> moves;
    };
    const Case mates[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/1R4K1 w - - 0 1", {"b1b8"}},
        {"1r4k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", {"b8b1"}},
        {"6rk/6pp/7N/8/8/8/8/6K1 w - - 0 1", {"h6f7"}},
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", {"g1g8"}},
        {"7k/4P3/6K1/8/8/8/8/8 w - - 0 1", {"e7e8q", "e7e8r"}},
        {"8/8/8/8/8/2k5/7q/K7 b - - 0 1", {"h2b2"}},
    };
    Engine e;
    e.Limit(600);
    for (const Case& c : mates) {
        const std::string best = BestMove(e.Go(Fen(c.fen), "go wtime 10000 btime 10000"));
        EXPECT_EQ(c.moves.count(best), 1u) << c.fen << ": " << best;
    }
    // The lone move comes without the wait (which would be 7 s or more here).
    const uint32_t start = GetTickCount();
    EXPECT_EQ(BestMove(e.Go(Fen("r7/8/8/8/8/8/5k2/7K w - - 0 1"), "go wtime 600000 btime 600000")), "h1h2");
    EXPECT_LT(static_cast<int>(GetTickCount() - start), 3000);

    // 3.Bxh6: only gxh6 keeps Black level, at every level and whatever the
    // seed (each knight tour before the moves changes it). Any depth sees
    // it; the first iteration, cut only by the hard limit (2 s on this
    // clock), always ends, however slow the build.
    for (int elo : {600, 800, 1000, 1200, 1500}) {
        e.Limit(elo);
        std::string tours;
        for (int tour = 0; tour < 5; tour++) {
            SCOPED_TRACE(std::to_string(elo) + " Elo, tours " + std::to_string(tour));
            const std::string position = "position startpos moves" + tours + " d2d3 g8h6 c1h6";
            EXPECT_EQ(BestMove(e.Go(position, "go wtime 10000 btime 10000")), "g7h6");
            tours += " g1f3 g8f6 f3g1 f6g8";
        }
    }
}

// The choices of a level come from the game: the same game played by two
// new engines (side by side, to halve the waits) gets the same moves. The
// level's work (3325 nodes) ends each search long before the second a move
// allows, and the move then waits out at most three quarters of it; a
// search that reports the whole time or more may have been cut by the clock
// (a slow build on a busy machine), and the game is played again with twice
// the time. A level whose choices come from the clock, or from anything but
// the game, shows; a slow machine does not.
TEST(Levels, AReplayedGameGetsTheSameMoves)
{
    for (int ms = 1000;; ms *= 2) {
        SCOPED_TRACE(std::to_string(ms) + " ms a move");
        Engine first, second;
        first.Limit(900);
        second.Limit(900);
        std::string firstMoves, secondMoves;
        bool onTime = true;
        auto play = [&](Engine& e, std::string& moves) {
            const std::string out = e.Until("bestmove");
            const std::vector<std::string> info = LinesStarting(out, "info depth");
            if (!info.empty() && Field(info.back(), "time") >= ms)
                onTime = false;
            moves += " " + BestMove(out);
        };
        const std::string go = "\ngo movetime " + std::to_string(ms) + "\n";
        for (int ply = 0; ply < 12; ply++) {
            first.Send("position startpos moves" + firstMoves + go);
            second.Send("position startpos moves" + secondMoves + go);
            play(first, firstMoves);
            play(second, secondMoves);
        }
        if (onTime) {
            EXPECT_EQ(secondMoves, firstMoves);
            return;
        }
        ASSERT_LT(ms, 8000) << "the searches always ran into the clock:" << firstMoves << " /" << secondMoves;
    }
}

// Analysis, go infinite and a ponder search are not limited; at the ponder
// hit the move is searched within the level.
TEST(Levels, AnalysisAndPonderingAreNotLimited)
{
    Engine e;
    e.Limit(600);
    size_t from = e.engine.Output().size();
    e.Send(Fen(kMiddleGame) + "\ngo infinite\n");
    EXPECT_TRUE(SearchesBeyond(e.engine, from, 20000, InfoNodes, "bestmove"));
    e.Send("stop\n");
    std::string out = e.Until("bestmove");
    // Far beyond the level's budget (under a thousand nodes).
    EXPECT_GT(Field(LinesStarting(out, "info depth").back(), "nodes"), 20000) << out;
    out = e.Go(Fen(kMiddleGame), "go depth 5");
    EXPECT_FALSE(LinesStarting(out, "info depth 5 ").empty()) << out;

    from = e.engine.Output().size();
    e.Send("ucinewgame\n" + Fen(kMiddleGame) + "\ngo ponder wtime 60000 btime 60000\n");
    EXPECT_TRUE(SearchesBeyond(e.engine, from, 20000, InfoNodes, "bestmove"));
    e.Send("ponderhit\n");
    const uint32_t hit = GetTickCount();
    out = e.Until("bestmove");
    const int afterHit = static_cast<int>(GetTickCount() - hit);
    const std::vector<std::string> info = LinesStarting(out, "info depth");
    ASSERT_GE(info.size(), 2u) << out;
    long long pondered = 0;
    for (const std::string& l : info)
        pondered = std::max(pondered, Field(l, "nodes"));
    EXPECT_GT(pondered, 20000) << out;
    EXPECT_LT(Field(info.back(), "nodes"), 5000) << out;
    EXPECT_GE(afterHit, 400);
    EXPECT_TRUE(IsLegal(kMiddleGame, BestMove(out)));
}

// elo=N on the command line: an xboard game plays limited (the log names the
// level, the thinking line shows its small search, the move waits), while
// analysis searches on; --help lists the word.
TEST(Levels, EloOnTheCommandLineLimitsAnXboardGame)
{
    EXPECT_NE(RunEngine("", {"--help"}).output.find("elo=N"), std::string::npos);

    TempDir dir;
    {
        EngineProcess engine({"hash=1", "elo=800", "logfile=1"}, dir.Path().c_str());
        engine.Send(std::string("xboard\nprotover 2\nnew\nforce\nlevel 0 1 0\npost\nsetboard ") + kMiddleGame +
                    "\ntime 6000\notim 6000\n");
        ASSERT_TRUE(engine.WaitFor("feature done=1\n"));
        engine.Take();
        const uint32_t start = GetTickCount();
        engine.Send("go\n");
        ASSERT_TRUE(engine.WaitForLine("\nmove ", 10000));
        EXPECT_GE(static_cast<int>(GetTickCount() - start), 450);
        const std::string out = engine.Take();
        const std::vector<unsigned> thought = ThinkingNodes(out.substr(0, out.find("\nmove ")));
        ASSERT_FALSE(thought.empty()) << out;
        EXPECT_LT(thought.back(), 5000u) << out;

        const size_t from = engine.Output().size();
        engine.Send("force\nanalyze\n");
        EXPECT_TRUE(SearchesBeyond(engine, from, 20000, ThinkingNodes, "\nmove "));
        engine.Send("exit\nquit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
        const std::vector<unsigned> analysed = ThinkingNodes(engine.Take());
        ASSERT_FALSE(analysed.empty());
        EXPECT_GT(*std::max_element(analysed.begin(), analysed.end()), 20000u);
    }
    const std::string log = ReadOnlyLog(dir);
    EXPECT_NE(log.find("Strength 800 Elo: 2212 nodes"), std::string::npos) << log;
}

}  // namespace
