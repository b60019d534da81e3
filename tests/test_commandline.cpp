// SPDX-License-Identifier: GPL-3.0-or-later
// The engine binary from the command line, as a user or a testing framework
// starts it: --help, --version and bench end without starting the engine;
// and the book is found beside the program and in the installed data folder
// whatever the working directory, the working directory's files first.
#include <gtest/gtest.h>

#include <regex>
#include <sys/resource.h>

#include "BookRecords.h"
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
                         "looked for in this order:\n  the working directory\n",
                         "first line it reads is \"uci\"", "  Hash           1 to 4095 MB, default 128\n",
                         "  OwnBook        true or false, default true\n", "  Clear Hash     a button\n",
                         "[threads=N]", "  threads=N      search with N threads (1 to 256, default 1)\n",
                         "  Threads        1 to 256, default 1\n", "  Move Overhead  0 to 5000 ms, default 0\n"}},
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

// Without memory for its table the engine cannot play: it says so and ends
// with a failure status, before reading anything. The engine gets a data
// limit far below the table it asks for (a sanitizer's shadow memory would not
// fit under it, and neither qemu's guest nor wine's program is held by it).
TEST(CommandLine, NoMemoryForTheTableIsAFailure)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ENGINE_WRITES_CRLF)
    GTEST_SKIP() << "the data limit does not apply to this build's engine";
#else
    if (ENGINE_EMULATOR[0])
        GTEST_SKIP() << "the data limit does not reach the emulated engine";
    rlimit normal{};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &normal), 0);
    rlimit low = normal;
    low.rlim_cur = rlim_t{256} << 20;
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &low), 0);
    EngineProcess engine({"hash=1024"});
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &normal), 0);
    engine.Send("xboard\nprotover 2\n");
    engine.CloseInput();
    EXPECT_EQ(engine.WaitExit(30000), 1) << engine.Output();
    EXPECT_NE(engine.Output().find("allocating hash table of 1073741824 (1024MB) size\n"
                                   "Unable to allocate hash table...exiting\n"),
              std::string::npos)
        << engine.Output();
    EXPECT_EQ(engine.Output().find("feature done=1"), std::string::npos) << engine.Output();
#endif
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

// The bench's node count is the search's signature: a change that makes the
// search decide differently changes it, and is then stated here, in the
// README and in docs/design.md, on purpose.
TEST(CommandLine, BenchSignatureIsTheStatedCount)
{
    const std::string signature = "2559630";
    RunResult bench = RunProgram({}, "", BUILD_DIR, BUILD_DIR "/bench", 600000);
    ASSERT_EQ(bench.status, 0) << bench.output;
    EXPECT_NE(bench.output.find("Depth: 5\n"), std::string::npos) << bench.output;
    EXPECT_NE(bench.output.find("Nodes searched: " + signature + "\n"), std::string::npos) << bench.output;
    for (const char* doc : {"/README.md", "/docs/design.md"})
        EXPECT_NE(ReadFile(std::string(SOURCE_DIR) + doc).find(signature), std::string::npos) << doc;
}

namespace {

// The move the engine plays at the start position, whether its log calls it a
// book move, and the book folder its log names; the engine runs in dir
// (where its log goes) as program.
struct FirstMove {
    std::string move;
    bool fromBook;
    std::string folder;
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
    std::string log = ReadOnlyLog(dir);
    std::string folder = std::regex_search(log, m, std::regex("(^|\n)book folder: ([^\n]*)\n")) ? m[2].str() : "";
    // Without a book the engine says nothing about it: no error, no warning.
    EXPECT_FALSE(std::regex_search(out, std::regex("book|rror|arning|issing|telluser", std::regex::icase))) << out;
    return {move, log.find("< book move " + move) != std::string::npos, folder};
}

// The folder that --help says the book comes from, for program run in dir.
std::string HelpFolder(const std::string& program, const TempDir& dir)
{
    RunResult r = RunProgram({"--help"}, "", dir.Path().c_str(), program);
    std::smatch m;
    return std::regex_search(r.output, m, std::regex("holds mainbook.bin: ([^\n]*)\n")) ? m[1].str() : "";
}

const char* const kBookFiles[] = {"random1.bin", "random2.bin", "mainbook.bin", "tourbook.bin"};

struct File {
    const char* name;
    Bytes bytes;
};

void WriteFiles(const std::string& folder, const std::vector<File>& files)
{
    for (const File& f : files)
        ASSERT_TRUE(WriteBytes(folder + f.name, f.bytes)) << folder << f.name;
}

Bytes Shipped(const char* name)
{
    std::ifstream in(std::string(BUILD_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A book is four files taken together from one folder: the first of the
// working directory, the installed data folder and the program's folder that
// holds a main book. A folder with some of the files but no main book is
// passed over as a whole; the tournament book and the key tables never come
// from another folder than the main book.
TEST(DataFiles, BookFilesComeTogetherFromTheFirstFolderWithAMainBook)
{
    namespace fs = std::filesystem;
    const std::string name = fs::path(ENGINE_PATH).filename().string();
    const std::string ownFolder = "the working directory";
    const std::string noFolder = "none (no folder holds mainbook.bin)";
    const Bytes e4 = OneMoveBook("e2", "e4", false);
    uint64_t seed = 99;
    const Bytes otherKeys1 = KeyTable(1120, &seed), otherKeys2 = KeyTable(1120, &seed);

    enum Install { FULL_SET, NO_TOURNAMENT_BOOK, NOTHING };
    struct Case {
        const char* what;
        std::vector<File> own;  // files in the working directory
        Install install;        // beside the program: the shipped keys, main book 1.d4, tournament book 1.h4
        const char* move;       // the book move wanted, null when the engine must search
        bool ownBook;           // the log and --help name the working directory
        int starts;
    } cases[] = {
        {"own main book and keys: its 1.e4 every time, not the installed tournament book",
         {{"random1.bin", Shipped("random1.bin")}, {"random2.bin", Shipped("random2.bin")}, {"mainbook.bin", e4}},
         FULL_SET, "e2e4", true, 4},
        {"own tournament book only: passed over, the installed set plays",
         {{"tourbook.bin", OneMoveBook("a2", "a4", true)}}, FULL_SET, "h2h4", false, 2},
        {"own key tables only: passed over, the installed set plays",
         {{"random1.bin", otherKeys1}, {"random2.bin", otherKeys2}}, FULL_SET, "h2h4", false, 2},
        {"own main book without key tables: no book, the installed keys are not taken",
         {{"mainbook.bin", e4}}, FULL_SET, nullptr, true, 1},
        {"the installed set: its tournament book first", {}, FULL_SET, "h2h4", false, 2},
        {"the installed set without a tournament book: its main book", {}, NO_TOURNAMENT_BOOK, "d2d4", false, 2},
        {"no book anywhere: the engine searches", {}, NOTHING, nullptr, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir install;  // an unpacked archive or the Debian layout: games/ and share/games/tarquen/
        const std::string data = install.Path() + "/games/../share/games/tarquen/";
        fs::create_directories(install.Path() + "/games");
        fs::create_directories(data);
        const std::string program = install.Path() + "/games/" + name;
        fs::copy_file(ENGINE_PATH, program);
        std::vector<File> installed;
        if (c.install != NOTHING)
            installed = {{"random1.bin", Shipped("random1.bin")},
                         {"random2.bin", Shipped("random2.bin")},
                         {"mainbook.bin", OneMoveBook("d2", "d4", false)}};
        if (c.install == FULL_SET)
            installed.push_back({"tourbook.bin", OneMoveBook("h2", "h4", true)});
        WriteFiles(data, installed);
        std::string folder = c.ownBook ? ownFolder : c.install == NOTHING ? noFolder : data;

        for (int start = 0; start < c.starts; start++) {
            TempDir cwd;
            WriteFiles(cwd.Path() + "/", c.own);
            FirstMove m = PlayFirstMove(program, cwd);
            EXPECT_EQ(m.folder, folder);
            EXPECT_EQ(HelpFolder(program, cwd), folder);
            EXPECT_EQ(m.move.size(), 4u);
            if (c.move) {
                EXPECT_EQ(m.move, c.move) << "start " << start;
                EXPECT_TRUE(m.fromBook);
            } else {
                EXPECT_FALSE(m.fromBook) << m.move;
            }
        }
    }
}

TEST(DataFiles, TheBuildFoldersEngineStartedElsewhereUsesTheBookBesideIt)
{
    TempDir cwd;
    FirstMove m = PlayFirstMove(ENGINE_PATH, cwd);
    EXPECT_TRUE(m.fromBook) << m.move;
    EXPECT_EQ(m.folder.rfind(BUILD_DIR, 0), 0u) << m.folder;
    // A folder of the build's own four files is used whole, from anywhere
    // (a folder of its own: each start leaves a log there).
    TempDir own;
    for (const char* file : kBookFiles)
        WriteFiles(own.Path() + "/", {{file, Shipped(file)}});
    m = PlayFirstMove(ENGINE_PATH, own);
    EXPECT_TRUE(m.fromBook) << m.move;
    EXPECT_EQ(m.folder, "the working directory");
}
