// SPDX-License-Identifier: GPL-3.0-or-later
// The engine binary from the command line, as a user or a testing framework
// starts it: --help, --version and bench end without starting the engine;
// and the book is found beside the program and in the installed data folder
// whatever the working directory, the working directory's files first.
#include <gtest/gtest.h>

#include <regex>

#include "ProtocolHelpers.h"
#include "Game.h"
#include "Input.h"
#include "Options.h"
#include "Tarquen.h"

namespace {

// Runs program (the engine unless told otherwise) with args in dir, input
// fed and closed.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& input = "quit\n",
              const char* dir = BUILD_DIR, const std::string& program = ENGINE_PATH, int timeoutMs = 60000)
{
    EngineProcess p(args, dir, program);
    p.Send(input);
    p.CloseInput();
    int status = p.WaitExit(timeoutMs);
    return {p.Output(), status};
}

// The node count of the last line "<N> nodes <M> nps" of the engine's bench,
// or -1 when the output does not end in such a line.
long long BenchNodes(const std::string& output)
{
    std::smatch m;
    static const std::regex last("(?:^|\n)([0-9]+) nodes [0-9]+ nps\n$");
    return std::regex_search(output, m, last) ? std::stoll(m[1]) : -1;
}

}  // namespace

TEST(CommandLine, HelpVersionAndErrorsEndWithoutStartingTheEngine)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> shown;  // texts the output must contain
    } cases[] = {
        {{"--help"}, 0, {"Usage: tarquen [hash=N]", "tarquen bench [DEPTH]", "logfile=1", "kibitz=1", "--version",
                         "looked for in this order:\n  the working directory\n"}},
        {{"hash=4", "-h"}, 0, {"Usage: tarquen [hash=N]"}},
        {{"--version"}, 0, {std::string(szVersion) + "\nLicense GPLv3+"}},
        {{"--hash=4"}, 2, {"tarquen: unknown option --hash=4 (tarquen --help lists the options)\n"}},
        {{"bench", "0"}, 2, {"bench depth must be a number from 1 to 30, not \"0\"\n"}},
        {{"bench", "3x"}, 2, {"not \"3x\"\n"}},
        {{"bench", "3", "4"}, 2, {"bench takes at most one argument, the depth\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        RunResult r = RunProgram(c.args);
        EXPECT_EQ(r.status, c.status);
        for (const std::string& text : c.shown)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n---\n" << r.output;
        EXPECT_EQ(r.output.find("feature done=0"), std::string::npos) << r.output;
        if (c.status != 0) {
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        }
    }
    // The version line is the first line, exactly.
    EXPECT_EQ(RunProgram({"--version"}).output.rfind(std::string(szVersion) + "\n", 0), 0u);
}

// The count is the search's signature: the same on every run, and the same as
// the bench program's, which searches the same table the same way.
TEST(CommandLine, BenchCountIsStableAndMatchesTheBenchProgram)
{
    RunResult first = RunProgram({"bench", "3"});
    RunResult second = RunProgram({"bench", "3"});
    RunResult program = RunProgram({"3"}, "", BUILD_DIR, BUILD_DIR "/bench");
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(program.status, 0) << program.output;
    long long nodes = BenchNodes(first.output);
    EXPECT_GT(nodes, 0) << first.output;
    EXPECT_EQ(BenchNodes(second.output), nodes) << second.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(program.output, m, std::regex("Nodes searched: ([0-9]+)\n"))) << program.output;
    EXPECT_EQ(std::stoll(m[1]), nodes);
    // Both print the same line for each position before their totals.
    EXPECT_EQ(first.output.substr(0, first.output.rfind('\n', first.output.size() - 2)),
              program.output.substr(0, program.output.find("Depth: ") - 1));
}

namespace {

// The move the engine plays at the start position and whether its log calls
// it a book move; the engine runs in dir (where its log goes) as program.
struct FirstMove {
    std::string move;
    bool fromBook;
};

FirstMove PlayFirstMove(const std::string& program, const TempDir& dir)
{
    EngineProcess p({"hash=1", "logfile=1"}, dir.Path().c_str(), program);
    p.Send("xboard\nnew\ngo\n");
    p.WaitFor("\nmove ", 30000);
    p.Send("quit\n");
    p.WaitExit(10000);
    std::smatch m;
    std::string out = p.Output();
    std::string move = std::regex_search(out, m, std::regex("\nmove ([a-h][1-8][a-h][1-8])\n")) ? m[1].str() : "";
    return {move, ReadOnlyLog(dir).find("< book move " + move) != std::string::npos};
}

const char* const kBookFiles[] = {"random1.bin", "random2.bin", "mainbook.bin", "tourbook.bin"};

}  // namespace

TEST(DataFiles, BookFoundBesideTheProgramInTheInstalledFolderAndWorkingDirectoryFirst)
{
    namespace fs = std::filesystem;
    const std::string name = fs::path(ENGINE_PATH).filename().string();
    TempDir install;  // an unpacked archive or the Debian layout: games/ and share/games/tarquen/
    fs::create_directories(install.Path() + "/games");
    fs::create_directories(install.Path() + "/share/games/tarquen");
    const std::string installed = install.Path() + "/games/" + name;
    fs::copy_file(ENGINE_PATH, installed);
    TempDir alone;  // the program by itself, no book anywhere
    fs::copy_file(ENGINE_PATH, alone.Path() + "/" + name);
    for (const char* file : kBookFiles)
        fs::copy_file(std::string(BUILD_DIR) + "/" + file, install.Path() + "/share/games/tarquen/" + file);

    {
        SCOPED_TRACE("the build folder's engine started elsewhere: the book beside it");
        TempDir cwd;
        FirstMove m = PlayFirstMove(ENGINE_PATH, cwd);
        EXPECT_TRUE(m.fromBook) << m.move;
    }
    {
        SCOPED_TRACE("installed: the book in share/games/tarquen");
        TempDir cwd;
        FirstMove m = PlayFirstMove(installed, cwd);
        EXPECT_TRUE(m.fromBook) << m.move;
    }
    {
        SCOPED_TRACE("installed, a tournament book in the working directory: that one is asked");
        TempDir cwd;
        // One line, 1.h4: from h2 (cell 15) to h4 (cell 31), last move of its
        // line and playable; the loader makes the record after it the end.
        std::ofstream(cwd.Path() + "/tourbook.bin", std::ios::binary) << std::string("\xCF\x5F\xFF\xFF", 4);
        FirstMove m = PlayFirstMove(installed, cwd);
        EXPECT_EQ(m.move, "h2h4");
        EXPECT_TRUE(m.fromBook);
    }
    {
        SCOPED_TRACE("no book anywhere: the engine searches");
        TempDir cwd;
        FirstMove m = PlayFirstMove(alone.Path() + "/" + name, cwd);
        EXPECT_EQ(m.move.size(), 4u);
        EXPECT_FALSE(m.fromBook);
    }
}
