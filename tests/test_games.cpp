// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's turn end to end through the real binary: move lines and
// result claims, the single-reply rule, stopping a search, pondering with
// hits and misses, commands that arrive during a think or ponder search, and
// analysis up to the depth limit.
#include <gtest/gtest.h>

// GCC 12 with the sanitizers warns falsely inside <regex> (std::function).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include "ProtocolHelpers.h"

namespace {

// A quiet position that no book knows, where Black can always answer with
// b7b6 or g7g6 whatever White plays first.
const char* kQuiet = "r1bqkb1r/pppppppp/n6n/8/8/N6N/PPPPPPPP/R1BQKB1R w KQkq - 4 3";
const char* kQuietPlacement = "r1bqkb1r/pppppppp/n6n/8/8/N6N/PPPPPPPP/R1BQKB1R";
const std::string kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// A conversation kept open: the test answers what the engine says.
class Talk {
public:
    explicit Talk(const std::vector<std::string>& args = WithTestThreads({"hash=4"}), const char* dir = BUILD_DIR)
        : engine_(args, dir)
    {
    }

    void Say(const std::string& text) { engine_.Send(text); }

    // Waits until the output after the last match matches re; returns the
    // groups of the match (empty when it timed out).
    std::vector<std::string> Expect(const std::string& pattern, int timeoutMs = 30000)
    {
        std::regex re(pattern);
        uint32_t start = GetTickCount();
        for (;;) {
            std::string tail = engine_.Output().substr(from_);
            std::smatch m;
            if (std::regex_search(tail, m, re)) {
                from_ += static_cast<size_t>(m.position(0) + m.length(0));
                std::vector<std::string> groups;
                for (const auto& g : m)
                    groups.push_back(g.str());
                return groups;
            }
            if (static_cast<int>(GetTickCount() - start) > timeoutMs)
                return {};
            engine_.Drain(20);
        }
    }

    // Ends the engine with "quit" and returns its exit status.
    int Quit()
    {
        engine_.Send("quit\n");
        engine_.CloseInput();
        return engine_.WaitExit(30000);
    }

    const std::string& Output() const { return engine_.Output(); }

private:
    EngineProcess engine_;
    size_t from_ = 0;
};

const char* kMoveLine = "\n\nmove ([a-h][1-8][a-h][1-8][QRBN]?)\n";
const char* kPonderLine = "\\(([a-h][1-8][a-h][1-8][QRBN]?)\\) ";
const char* kThinkingLine = "\n ?[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ ";

int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

TEST(Games, MoveLinesAndResultClaims)
{
    struct Case {
        const char* name;
        const char* fen;
        const char* after;  // the text that must follow the last thinking line
    };
    const Case cases[] = {
        // A mate is played once two iterations in a row have seen it: the
        // last thinking line is of depth 2.
        {"White mates", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "\n 2 32766 [^\n]*\n\nmove a1a8\n1-0 {Checkmate}\n"},
        {"Black mates", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "\n 2 32766 [^\n]*\n\nmove a8a1\n0-1 {Checkmate}\n"},
        {"the engine is mated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "I lost\n"},
        {"the engine is stalemated", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", "1/2-1/2 {Stalemate}\n"},
    };
    for (const Case& c : cases) {
        Talk t;
        t.Say(std::string("xboard\nsetboard ") + c.fen + "\nlevel 0 1 0\ntime 1000\ngo\n");
        EXPECT_FALSE(t.Expect(std::regex_replace(c.after, std::regex("[{}]"), "\\$&")).empty())
            << c.name << "\n" << t.Output();
        EXPECT_EQ(t.Quit(), 0) << c.name;
    }
}

// From the start position the book (in the build folder) answers at once:
// no search, no thinking line, and no ponder search after a book move.
TEST(Games, BookMoveWithoutSearch)
{
    Talk t({"hash=1"});
    t.Say("xboard\nhard\nlevel 0 1 0\ntime 1000\ngo\n");
    ASSERT_FALSE(t.Expect("\nmove [a-h][1-8][a-h][1-8]\n").empty()) << t.Output();
    t.Say("force\n");
    EXPECT_EQ(t.Quit(), 0);
    EXPECT_TRUE(std::regex_match(AfterStartUp(t.Output()), std::regex("\nmove [a-h][1-8][a-h][1-8]\n")))
        << t.Output();
}

// Exactly one legal move (Ka1-a2): played after depth 1, or after depth 3
// when the engine may ponder. The clock (15 s to think) never ends these
// few searches before their depth.
TEST(Games, SingleReplyStopsEarly)
{
    for (const char* pondering : {"easy", "hard"}) {
        Talk t;
        t.Say(std::string("xboard\n") + pondering + "\nsetboard 7k/8/8/8/3b4/8/8/K6r w - - 0 1\nlevel 0 10 0\ntime 60000\ngo\n");
        std::vector<std::string> m = t.Expect("\n ?([0-9]+) [^\n]*\n\nmove a1a2\n");
        ASSERT_FALSE(m.empty()) << pondering << "\n" << t.Output();
        EXPECT_EQ(m[1], std::string(pondering) == "hard" ? "3" : "1") << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
}

// "?" stops a think search that has minutes left; the move comes at once.
// It arrives in one write behind another command: the search's poll must see
// the second line in the reader's buffer.
TEST(Games, MoveNowPlaysTheBestMoveSoFar)
{
    Talk t;
    t.Say(std::string("xboard\nsetboard ") + kQuiet + "\nlevel 0 60 0\ntime 1000000\ngo\n");
    ASSERT_FALSE(t.Expect(kThinkingLine).empty()) << t.Output();
    t.Say("hint\n?\n");
    EXPECT_FALSE(t.Expect(kMoveLine, 30000).empty()) << t.Output();
    EXPECT_EQ(t.Quit(), 0);
}

// A ponder miss, then a ponder hit, read back from the log.
TEST(Games, PonderMissThenHit)
{
    TempDir dir;
    Talk t({"hash=4", "logfile=1"}, dir.Path().c_str());
    t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 1 0\ntime 3000\notim 3000\ngo\n");
    ASSERT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
    std::vector<std::string> predicted = t.Expect(kPonderLine);
    ASSERT_FALSE(predicted.empty()) << t.Output();
    t.Say("time 2900\n" + std::string(predicted[1] == "b7b6" ? "g7g6" : "b7b6") + "\n");
    ASSERT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
    predicted = t.Expect(kPonderLine);
    ASSERT_FALSE(predicted.empty()) << t.Output();
    t.Say("time 2800\n" + predicted[1] + "\n");
    ASSERT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
    EXPECT_EQ(t.Quit(), 0);

    std::string log = ReadOnlyLog(dir);
    EXPECT_EQ(Count(log, "No Ponder hit!\n"), 1) << log;
    EXPECT_EQ(Count(log, "Ponder hit!\n"), 2) << "one of them inside \"No Ponder hit!\"";
    // After each move the engine ponders, or says why it cannot.
    EXPECT_EQ(Count(log, "Pondering on ") + Count(log, "Bailing on pondering as there is no expected reply in the PV\n"), 3)
        << log;
    EXPECT_GE(Count(log, "think start, setting to ENGINE_PONDERING\n"), 2);
    // After the hit the running search goes on: no new search starts before
    // the move.
    size_t hit = log.find("\nPonder hit!\n");
    ASSERT_NE(hit, std::string::npos);
    size_t moved = log.find("\n< move ", hit);
    ASSERT_NE(moved, std::string::npos);
    EXPECT_EQ(log.substr(hit, moved - hit).find("think start"), std::string::npos) << log.substr(hit, moved - hit);
}

// A ponder hit that lands in a book position: the running search is dropped
// and the book move is played at once. The engine's move (the bishop takes
// the queen) and the predicted recapture are found by the search; the
// tournament book of this folder reaches the position after them by another
// move order, so the position the engine searched is in no book.
TEST(Games, PonderHitIntoTheBook)
{
    TempDir dir;
    for (const char* file : {"random1.bin", "random2.bin", "mainbook.bin"})
        std::filesystem::copy_file(std::string(BUILD_DIR) + "/" + file, dir.Path() + "/" + file);
    // 1.d3 e6 2.a3 Qg5 3.Bxg5 h6 4.a4 hxg5 5.Ra3: two bytes a move (from,
    // to as a1 = 0 .. h8 = 63), every move playable, the last one ends the line.
    const char* line[] = {"d2d3", "e7e6", "a2a3", "d8g5", "c1g5", "h7h6", "a3a4", "h6g5", "a1a3"};
    std::string book;
    for (int i = 0; i < 9; i++) {
        const char* move = line[i];
        book += static_cast<char>(((move[1] - '1') * 8 + (move[0] - 'a')) | (i == 8 ? 0xC0 : 0));
        book += static_cast<char>(((move[3] - '1') * 8 + (move[2] - 'a')) | 0x40);
    }
    book += "\xFF\xFF";  // the loader turns the last record into the end marker
    std::ofstream(dir.Path() + "/tourbook.bin", std::ios::binary) << book;

    Talk t(WithTestThreads({"hash=4", "logfile=1"}), dir.Path().c_str());
    t.Say("xboard\nhard\nforce\nd2d3\ne7e6\na2a3\nd8g5\na3a4\nh7h6\nlevel 0 1 0\ntime 3000\notim 3000\ngo\n");
    std::vector<std::string> m = t.Expect(kMoveLine);
    ASSERT_FALSE(m.empty()) << t.Output();
    ASSERT_EQ(m[1], "c1g5") << t.Output();
    std::vector<std::string> predicted = t.Expect(kPonderLine);
    ASSERT_FALSE(predicted.empty()) << t.Output();
    ASSERT_EQ(predicted[1], "h6g5") << t.Output();
    t.Say("time 2900\nh6g5\n");
    m = t.Expect("\nmove ([a-h][1-8][a-h][1-8])\n");
    ASSERT_FALSE(m.empty()) << t.Output();
    EXPECT_EQ(m[1], "a1a3") << t.Output();
    EXPECT_EQ(t.Quit(), 0);

    std::string log = ReadOnlyLog(dir);
    size_t hit = log.find("\nPonder hit!\n");
    ASSERT_NE(hit, std::string::npos) << log;
    size_t moved = log.find("\n< book move a1a3", hit);
    ASSERT_NE(moved, std::string::npos) << log;
    EXPECT_EQ(log.substr(hit, moved - hit).find("think start"), std::string::npos) << log.substr(hit, moved - hit);
}

// Commands that arrive while the engine ponders on its predicted reply.
TEST(Games, CommandsDuringAPonderSearch)
{
    {
        SCOPED_TRACE("force takes the predicted reply back, so undo takes back the engine's own move");
        Talk t;
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 1 0\ntime 1000\ngo\n");
        ASSERT_FALSE(t.Expect(kPonderLine).empty()) << t.Output();
        t.Say("force\nundo\neval\n");
        EXPECT_FALSE(t.Expect(std::string("static evaluation of ") + kQuietPlacement + " w ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
    {
        SCOPED_TRACE("analyze analyses the real position: the predicted reply comes off the board");
        Talk t;
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 1 0\ntime 1000\ngo\n");
        ASSERT_FALSE(t.Expect(kPonderLine).empty()) << t.Output();
        t.Say("analyze\n");
        t.Expect("\n 4 ");  // the analysis has started again from depth 1
        t.Say("exit\neval\n");
        EXPECT_FALSE(t.Expect("static evaluation of [^ ]+ b ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
    {
        SCOPED_TRACE("an illegal word ends the ponder search; the game goes on");
        Talk t;
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 1 0\ntime 1000\ngo\n");
        std::vector<std::string> predicted = t.Expect(kPonderLine);
        ASSERT_FALSE(predicted.empty()) << t.Output();
        t.Say("e2e5\n" + predicted[1] + "\n");
        EXPECT_FALSE(t.Expect("< Illegal move/command:e2e5\n").empty()) << t.Output();
        EXPECT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
}

// Commands that arrive during a long think search with pondering on.
TEST(Games, DeferredCommandsDuringAThinkSearch)
{
    {
        SCOPED_TRACE("new: no move, no ponder search, the new game waits for input");
        TempDir dir;
        Talk t(WithTestThreads({"hash=4", "logfile=1"}), dir.Path().c_str());
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 60 0\ntime 1000000\ngo\n");
        ASSERT_FALSE(t.Expect(kThinkingLine).empty()) << t.Output();
        t.Say("new\neval\n");
        EXPECT_FALSE(t.Expect("static evaluation of " + kStartFen + " w ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
        EXPECT_EQ(t.Output().find("move "), std::string::npos);
        std::string log = ReadOnlyLog(dir);
        EXPECT_EQ(Count(log, "Handling Command new\n"), 2) << log;
        EXPECT_EQ(Count(log, "< Finished new\n"), 1);
        EXPECT_EQ(Count(log, "Pondering on"), 0);
    }
    {
        SCOPED_TRACE("undo: the engine plays, the undo takes the move back, no ponder search");
        TempDir dir;
        Talk t(WithTestThreads({"hash=4", "logfile=1"}), dir.Path().c_str());
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nforce\nd2d4\nlevel 0 60 0\ntime 1000000\ngo\n");
        ASSERT_FALSE(t.Expect(kThinkingLine).empty()) << t.Output();
        t.Say("undo\neval\n");
        EXPECT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
        EXPECT_FALSE(t.Expect("static evaluation of r1bqkb1r/pppppppp/n6n/8/3P4/N6N/PPP1PPPP/R1BQKB1R b ").empty())
            << t.Output();
        EXPECT_EQ(t.Quit(), 0);
        EXPECT_EQ(Count(ReadOnlyLog(dir), "Pondering on"), 0);
    }
    {
        SCOPED_TRACE("a move while thinking is refused and lost");
        Talk t;
        t.Say(std::string("xboard\nsetboard ") + kQuiet + "\nlevel 0 60 0\ntime 1000000\ngo\n");
        ASSERT_FALSE(t.Expect(kThinkingLine).empty()) << t.Output();
        t.Say("b7b6\nforce\neval\n");
        EXPECT_FALSE(t.Expect("b7b6 command not handled while engine is thinking\n").empty()) << t.Output();
        EXPECT_FALSE(t.Expect(std::string("static evaluation of ") + kQuietPlacement + " w ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
        EXPECT_EQ(t.Output().find("\nmove "), std::string::npos);
    }
}

// "ping" is answered at once in every mode, and only after every line before
// it has been carried out; "memory" waits for no search: it is refused while
// one runs, which goes on undisturbed.
TEST(Games, PingAndMemoryDuringSearches)
{
    {
        SCOPED_TRACE("pondering: pong at once, then the ponder hit plays on");
        Talk t;
        t.Say(std::string("xboard\nhard\nsetboard ") + kQuiet + "\nlevel 0 1 0\ntime 1000\ngo\n");
        ASSERT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
        std::vector<std::string> predicted = t.Expect(kPonderLine);
        ASSERT_FALSE(predicted.empty()) << t.Output();
        t.Say("ping 11\nmemory 8\nping 12\n");
        EXPECT_FALSE(t.Expect("pong 11\n(.|\n)*memory command not handled while engine is thinking\n(.|\n)*pong 12\n")
                         .empty())
            << t.Output();
        t.Say(predicted[1] + "\n");
        EXPECT_FALSE(t.Expect(kMoveLine).empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
    {
        SCOPED_TRACE("analysing: pong at once, and after exit");
        Talk t;
        t.Say("xboard\nanalyze\n");
        ASSERT_FALSE(t.Expect("\n 3 ").empty()) << t.Output();
        t.Say("ping 21\nmemory 8\n");
        EXPECT_FALSE(t.Expect("pong 21\n(.|\n)*memory command not handled while engine is analyzing\n").empty())
            << t.Output();
        t.Say("e2e4\nping 22\n");
        EXPECT_FALSE(t.Expect("pong 22\n").empty()) << t.Output();
        EXPECT_FALSE(t.Expect("\n ?[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ [a-h][78][a-h][3-6]").empty()) << t.Output();
        t.Say("exit\nping 23\neval\n");
        EXPECT_FALSE(t.Expect("pong 23\nstatic evaluation of [^ ]+ b ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
    }
    {
        SCOPED_TRACE("thinking: pong at once; after a deferred new, only once the new game is set up");
        Talk t;
        t.Say(std::string("xboard\nsetboard ") + kQuiet + "\nlevel 0 60 0\ntime 1000000\ngo\n");
        ASSERT_FALSE(t.Expect(kThinkingLine).empty()) << t.Output();
        t.Say("ping 31\n");
        EXPECT_FALSE(t.Expect("pong 31\n").empty()) << t.Output();
        t.Say("new\nping 32\neval\n");
        EXPECT_FALSE(t.Expect("pong 32\nstatic evaluation of " + kStartFen + " w ").empty()) << t.Output();
        EXPECT_EQ(t.Quit(), 0);
        EXPECT_EQ(t.Output().find("\nmove "), std::string::npos);
    }
}

TEST(Games, AnalysisFollowsMovesAndStopsAtTheDepthLimit)
{
    Talk t;
    t.Say("xboard\nanalyze\n");
    ASSERT_FALSE(t.Expect("\n 3 ").empty()) << t.Output();
    t.Say("e2e4\n");
    // Black to move now: the lines show White's point of view.
    ASSERT_FALSE(t.Expect("\n 3 +-?[0-9]+ +[0-9]+ +[0-9]+ [a-h][78][a-h][3-6]").empty()) << t.Output();
    t.Say("undo\n");
    ASSERT_FALSE(t.Expect("\n 3 +-?[0-9]+ +[0-9]+ +[0-9]+ [a-h][12][a-h][1-4]").empty()) << t.Output();
    t.Say("setboard 8/8/8/4k3/8/8/8/4K3 w - - 0 1\n");
    EXPECT_FALSE(t.Expect("\n50 [^\n]*\n<max search depth reached ... waiting for command>\n").empty()) << t.Output();
    t.Say("hint\n");
    EXPECT_FALSE(t.Expect("hint command not handled while engine is analyzing\n<max search depth reached").empty());
    t.Say("exit\neval\n");
    EXPECT_FALSE(t.Expect("static evaluation of 8/8/8/4k3/8/8/8/4K3 w ").empty()) << t.Output();
    EXPECT_EQ(t.Quit(), 0);
}

// With TARQUEN_TEST_THREADS set the engine searches with that many threads:
// every one of them must end with the input.
TEST(Games, EndOfInputWhileSearchingEndsTheEngine)
{
    const std::vector<std::string> args = WithTestThreads({"hash=4"});
    for (const char* mode : {"analyze\n", "hard\ngo\n", "level 0 60 0\ntime 1000000\ngo\n"}) {
        EngineProcess engine(args);
        engine.Send(std::string("xboard\nsetboard ") + kQuiet + "\n" + mode);
        ASSERT_TRUE(engine.WaitFor("\n 2 ")) << mode << engine.Output();
        engine.CloseInput();
        EXPECT_EQ(engine.WaitExit(30000), 0) << mode;
    }
}

}  // namespace
