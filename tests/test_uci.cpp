// SPDX-License-Identifier: GPL-3.0-or-later
// test_uci.cpp - the UCI conversation through a pipe, as a UCI GUI holds it:
// the choice of protocol and the start-up text, options, positions and their
// game record, every "go" field, stop/ponderhit/isready during a search, the
// search's node counts against the bench, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FEN.h"
#include "LongGame.h"
#include "PositionSetup.h"
#include "ProtocolHelpers.h"
#include "Game.h"
#include "Input.h"
#include "Options.h"
#include "Tarquen.h"
#include "Uci.h"
#include "UciEngine.h"

namespace {

TEST(Uci, FirstLineChoosesTheProtocolAndEveryUciLineStandsAlone)
{
    // The banner and its prompt were printed before the engine knew the
    // protocol: the UCI answer begins on a line of its own.
    RunResult r = RunEngine("uci\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(AfterStartUp(r.output), "\n"
                                      "id name Tarquen 0.83\n"
                                      "id author the Tarquen developers\n"
                                      "option name Hash type spin default 128 min 1 max 4095\n"
                                      "option name Threads type spin default 1 min 1 max 256\n"
                                      "option name Ponder type check default false\n"
                                      "option name OwnBook type check default true\n"
                                      "option name Clear Hash type button\n"
                                      "option name Log type check default false\n"
                                      "option name MultiPV type spin default 1 min 1 max 64\n"
                                      "option name UCI_LimitStrength type check default false\n"
                                      "option name UCI_Elo type spin default 1500 min 600 max 2100\n"
                                      "option name UCI_Chess960 type check default false\n"
                                      "option name UCI_ShowWDL type check default false\n"
                                      "option name Move Overhead type spin default 0 min 0 max 5000\n"
                                      "uciok\n");
    // "uci" after another first line is no protocol switch: the xboard
    // conversation treats it as it treats any unknown word.
    RunResult x = RunEngine("xboard\nuci\nisready\nquit\n");
    EXPECT_EQ(x.output.find("id name"), std::string::npos);
    EXPECT_EQ(x.output.find("readyok"), std::string::npos);
    EXPECT_NE(x.output.find("Illegal move/command:uci"), std::string::npos);
    // In UCI mode no prompt is printed again.
    RunResult u = RunEngine("uci\nisready\nucinewgame\nposition startpos moves e2e4\nisready\nquit\n");
    EXPECT_EQ(AfterStartUp(u.output).find("> "), std::string::npos);
    EXPECT_EQ(LinesStarting(u.output, "readyok").size(), 2u);
}

TEST(Uci, SetOptionAcceptsGoodValuesAndNamesBadOnesInOneLine)
{
    struct Case {
        const char* line;
        const char* reply;  // the one line it gives, "" for none
    };
    const Case cases[] = {
        {"setoption name Hash value 2", "info string allocating hash table of 2097152 (2MB) size"},
        {"setoption name hash value 3", "info string allocating hash table of 1048576 (1MB) size"},
        {"setoption name Hash value 1", ""},  // the size the table has: nothing to do
        {"setoption name Hash value 0", "info string bad value '0' for Hash (1 to 4095 MB): unchanged"},
        {"setoption name Hash value 4096", "info string bad value '4096' for Hash (1 to 4095 MB): unchanged"},
        {"setoption name Hash value lots", "info string bad value 'lots' for Hash (1 to 4095 MB): unchanged"},
        {"setoption name Ponder value true", ""},
        {"setoption name OwnBook value false", ""},
        {"setoption name OwnBook value maybe", "info string bad value 'maybe' for OwnBook (true or false): unchanged"},
        {"setoption name Clear Hash", ""},
        {"setoption name Threads value 2", ""},
        {"setoption name Threads value 0", "info string bad value '0' for Threads (1 to 256): unchanged"},
        {"setoption name Move Overhead value 100", ""},
        {"setoption name move overhead value 5001",
         "info string bad value '5001' for Move Overhead (0 to 5000 ms): unchanged"},
        {"setoption name Style value solid", "info string unknown option 'Style'"},
        {"setoption Hash 4", "info string setoption needs: setoption name <id> [value <x>]"},
    };
    UciEngine e;
    for (const Case& c : cases) {
        e.Send(std::string(c.line) + "\nisready\n");
        std::string out = e.Until("readyok");
        std::string expected = std::string(c.reply) + (c.reply[0] ? "\n" : "") + "readyok\n";
        EXPECT_EQ(out, expected) << c.line;
    }
    // OwnBook false was kept: the start position is searched, not looked up.
    e.Send("position startpos\ngo depth 2\n");
    std::string out = e.Until("bestmove");
    EXPECT_EQ(out.find("book move"), std::string::npos);
    EXPECT_FALSE(LinesStarting(out, "info depth 2").empty());
}

TEST(Uci, LogOptionWritesTheConversationToALogFile)
{
    TempDir dir;
    {
        EngineProcess engine({"hash=1"}, dir.Path().c_str());
        engine.Send("uci\nsetoption name Log value true\nisready\nquit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
    std::string log = ReadOnlyLog(dir);
    EXPECT_NE(log.find("> Received isready"), std::string::npos) << log;
}

// The game record a UCI "position" builds is the one the xboard moves build:
// same plies, signatures, fifty-move count and repetition.
TEST(Uci, PositionRebuildsTheSameGameRecordAsXboardMoves)
{
    const std::vector<std::string> moves = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    auto run = [](const std::string& cmd, const std::string& text, bool uci) {
        if (uci) {
            UciCommand((text + "\n").c_str());
            return;
        }
        snprintf(line, sizeof line, "%s\n", text.c_str());
        snprintf(command, sizeof command, "%s", cmd.c_str());
        HandleCommand();
    };
    run("new", "new", false);
    run("force", "force", false);
    for (const std::string& m : moves)
        run(m, m, false);
    std::vector<CHESSMOVE> xboardRecord(cmGameMoveList, cmGameMoveList + nGameMove);
    int xboardFifty = ptGameBoard[FIFTY];
    bool repeatedAfter8 = GamePositionRepeated() != 0;

    run("new", "new", false);  // an empty record between the two
    std::string position = "position startpos moves";
    for (const std::string& m : moves)
        position += " " + m;
    run("position", position, true);
    ASSERT_EQ(nGameMove, static_cast<int>(xboardRecord.size()));
    for (size_t i = 0; i < xboardRecord.size(); i++) {
        EXPECT_EQ(cmGameMoveList[i].dwSignature, xboardRecord[i].dwSignature) << i;
        EXPECT_EQ(cmGameMoveList[i].nFrom, xboardRecord[i].nFrom) << i;
        EXPECT_EQ(cmGameMoveList[i].nTo, xboardRecord[i].nTo) << i;
    }
    EXPECT_EQ(ptGameBoard[FIFTY], xboardFifty);
    // The start position came back after plies 4 and 8, its third time:
    // both records see the same repetition.
    EXPECT_EQ(GamePositionRepeated() != 0, repeatedAfter8);
    EXPECT_TRUE(repeatedAfter8);
}

TEST(Uci, GoFieldsEachLimitTheSearch)
{
    UciEngine e;
    e.Send("setoption name OwnBook value false\n");
    // depth: the last iteration is that depth, and the last line comes
    // before the bestmove with the search's whole node count.
    e.Send("position startpos moves e2e4\ngo depth 4\n");
    std::string out = e.Until("bestmove");
    std::vector<std::string> info = LinesStarting(out, "info depth");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(Field(info.back(), "depth"), 4);
    EXPECT_NE(info.back().find(" hashfull "), std::string::npos) << info.back();
    EXPECT_TRUE(std::regex_search(info.back(), std::regex("^info depth 4 seldepth \\d+ score cp -?\\d+ nodes \\d+ "
                                                          "nps \\d+ time \\d+ hashfull \\d+ pv( [a-h][1-8][a-h][1-8])+$")))
        << info.back();
    std::string best = BestMove(out);
    EXPECT_TRUE(IsLegal("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", best)) << best;
    // A reply in the line comes as the ponder move.
    EXPECT_NE(LinesStarting(out, "bestmove ").back().find(" ponder "), std::string::npos) << out;

    // nodes: the search ends at that count.
    e.Send("position startpos\ngo nodes 5000\n");
    out = e.Until("bestmove");
    info = LinesStarting(out, "info depth");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(Field(info.back(), "nodes"), 5000) << info.back();

    // searchmoves: only those moves at the root.
    e.Send("position startpos\ngo depth 3 searchmoves a2a3 h2h4\n");
    best = BestMove(e.Until("bestmove"));
    EXPECT_TRUE(best == "a2a3" || best == "h2h4") << best;

    // mate: a mate within the moves asked is found and reported in moves;
    // the side that is mated next move sees "mate -1".
    e.Send("position fen 6k1/5ppp/8/8/8/8/5PPP/1R4K1 w - - 0 1\ngo mate 2\n");
    out = e.Until("bestmove");
    EXPECT_EQ(BestMove(out), "b1b8");
    EXPECT_NE(LinesStarting(out, "info depth").back().find(" score mate 1 "), std::string::npos) << out;
    e.Send("position fen r7/8/8/8/8/8/5k2/7K w - - 0 1\ngo depth 3\n");
    out = e.Until("bestmove");
    EXPECT_NE(LinesStarting(out, "info depth").back().find(" score mate -1 "), std::string::npos) << out;

    // Clock fields: a move comes on the clock; fields that are no numbers
    // and unknown fields are named, never dropped silently.
    e.Send("position startpos\ngo wtime 3000 btime 3000 winc 100 binc 100 movestogo 10\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove"))));
    e.Send("position startpos\ngo movetime 200 depth x sometimes\n");
    out = e.Until("bestmove");
    EXPECT_NE(out.find("info string go: 'depth' needs a number: ignored\n"), std::string::npos) << out;
    EXPECT_NE(out.find("info string go: unknown field 'x' ignored\n"), std::string::npos) << out;
    EXPECT_NE(out.find("info string go: unknown field 'sometimes' ignored\n"), std::string::npos) << out;
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(out)));
    e.Send("position startpos\ngo btime 1000\n");  // no clock for White
    out = e.Until("info string", 10000);
    EXPECT_NE(out.find("no clock for the side to move"), std::string::npos) << out;
    e.Send("stop\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove"))));
}

// A "go" with a limit never turns into a search that only "stop" ends: a
// clock at or below zero or a negative move time means the time is up, a
// depth or mate distance below 1 searches one ply, a clock that is no number
// is taken as 0, and a "go" whose limits cannot be used moves on a short
// budget. The time allowed is only there to tell an answer from a hang.
TEST(Uci, EveryGoWithALimitEndsWithoutStop)
{
    UciEngine e(WithTestThreads({"hash=1"}));
    e.Send("setoption name OwnBook value false\n");
    const char* const lines[] = {
        "go wtime -100 btime 1000", "go wtime 0 btime 0", "go movetime -5", "go movetime 0", "go depth 0",
        "go depth -3", "go mate 0", "go mate -2", "go nodes 0", "go wtime abc btime 1000", "go movetime x",
        "go btime 1000", "go depth x", "go winc 100",
    };
    for (const char* go : lines) {
        SCOPED_TRACE(go);
        e.Send(std::string("position startpos\n") + go + "\n");
        const std::string out = e.Until("bestmove", 10000);
        EXPECT_TRUE(IsLegal(kStartFen, BestMove(out))) << out;
        EXPECT_EQ(out.find("without a time limit"), std::string::npos) << out;
    }
    // What still waits for "stop": infinite, ponder, and a "go" without limits.
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000", "go", "go searchmoves e2e4"}) {
        SCOPED_TRACE(go);
        e.Send(std::string("position startpos\n") + go + "\n");
        EXPECT_EQ(e.Quiet(1500).find("bestmove"), std::string::npos);
        e.Send("stop\n");
        EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove"))));
    }
}

// Move Overhead comes off the clock and the move time: the same search with
// most of its time taken as overhead ends much sooner, by its own report of
// time and nodes. Each pair starts from a cleared table.
TEST(Uci, MoveOverheadShortensTheSearch)
{
    struct Case {
        const char* go;
        int overhead;  // ms, most of what the go allows
    };
    const Case cases[] = {
        {"go movetime 1500", 1350},
        {"go wtime 7000 btime 7000 movestogo 4", 5000},  // budgets of 1250 and 250 ms
    };
    UciEngine e;
    e.Send("setoption name OwnBook value false\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        long long nodes[2], time[2];
        for (int with = 0; with < 2; with++) {
            e.Send("setoption name Move Overhead value " + std::to_string(with ? c.overhead : 0) +
                   "\nucinewgame\nposition fen r1bqkb1r/pppppppp/n6n/8/8/N6N/PPPPPPPP/R1BQKB1R w KQkq - 4 3\n" +
                   c.go + "\n");
            std::vector<std::string> info = LinesStarting(e.Until("bestmove"), "info depth");
            ASSERT_FALSE(info.empty());
            nodes[with] = Field(info.back(), "nodes");
            time[with] = Field(info.back(), "time");
        }
        EXPECT_LT(nodes[1] * 3, nodes[0]) << "nodes without and with the overhead";
        EXPECT_LT(time[1] * 3, time[0]) << "time without and with the overhead";
    }
}

// "position fen" with a half-move clock of 100 or more, above 255 too, is a
// fifty-move position: every reply scores a draw.
TEST(Uci, FiftyMoveClocksAboveAByteStillDraw)
{
    UciEngine e;
    const struct {
        int clock;
        bool draw;
    } cases[] = {{44, false}, {100, true}, {255, true}, {256, true}, {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        e.Send("position fen 8/8/8/4k3/8/8/8/KQ6 w - - " + std::to_string(c.clock) + " 80\ngo depth 5\n");
        std::vector<std::string> info = LinesStarting(e.Until("bestmove"), "info depth");
        ASSERT_FALSE(info.empty());
        if (c.draw)
            EXPECT_EQ(Field(info.back(), "cp"), 0) << info.back();
        else
            EXPECT_GT(Field(info.back(), "cp"), 500) << info.back();
    }
}

TEST(Uci, BookMovesAndPositionsWithoutMoves)
{
    UciEngine e;
    e.Send("position startpos\ngo wtime 60000 btime 60000\n");
    std::string out = e.Until("bestmove");
    std::string best = BestMove(out);
    EXPECT_NE(out.find("info string book move " + best + "\n"), std::string::npos) << out;
    EXPECT_TRUE(IsLegal(kStartFen, best));
    // Checkmated and stalemated: no move, with a final score line.
    e.Send("position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1\ngo depth 3\n");
    out = e.Until("bestmove");
    EXPECT_EQ(out, "info depth 0 score mate 0\nbestmove (none)\n");
    e.Send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo wtime 1000 btime 1000\n");
    out = e.Until("bestmove");
    EXPECT_EQ(out, "info depth 0 score cp 0\nbestmove (none)\n");
}

// UCI_ShowWDL: every score line carries "wdl W D L" in permille, summing to
// 1000, the win growing with the score (and 1000 at a mate); the final lines
// and MultiPV lines too. Off (the default), no line has one.
TEST(Uci, ShowWdlBesideEveryScore)
{
    UciEngine e;
    e.Send("setoption name OwnBook value false\nposition startpos moves e2e4 c7c5\ngo depth 4\n");
    EXPECT_EQ(e.Until("bestmove").find("wdl"), std::string::npos);
    const std::regex scoreLine("^info depth [0-9]+ seldepth [0-9]+( multipv [0-9]+)? score (cp|mate) (-?[0-9]+) "
                               "wdl ([0-9]+) ([0-9]+) ([0-9]+) ");
    struct Case {
        const char* name;
        std::string input;
        int minWin, maxWin;  // of the last score line
    } cases[] = {
        {"a balanced opening", "position startpos moves e2e4 c7c5\ngo depth 5\n", 150, 600},
        {"a queen up, two lines", "setoption name MultiPV value 2\nposition fen 4k3/8/8/8/8/8/8/4KQ2 w - - 0 1\ngo depth 4\n",
         990, 1000},
        {"a queen down", "setoption name MultiPV value 1\nposition fen 4kq2/8/8/8/8/8/8/4K3 w - - 0 1\ngo depth 4\n", 0, 10},
        {"a mate in one", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 3\n", 1000, 1000},
    };
    e.Send("setoption name UCI_ShowWDL value true\n");
    for (const Case& c : cases) {
        e.Send(c.input);
        std::string out = e.Until("bestmove");
        std::vector<std::string> lines = LinesStarting(out, "info depth");
        ASSERT_FALSE(lines.empty()) << c.name << "\n" << out;
        std::vector<std::pair<int, int>> seen;  // (score, win) of the cp lines
        int lastWin = -1;
        for (const std::string& l : lines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(l, m, scoreLine)) << c.name << ": " << l;
            const int win = std::stoi(m[4]), draw = std::stoi(m[5]), loss = std::stoi(m[6]);
            EXPECT_EQ(win + draw + loss, 1000) << l;
            if (m[2] == "mate") {
                EXPECT_EQ(win, std::stoi(m[3]) > 0 ? 1000 : 0) << l;
            } else {
                seen.push_back({std::stoi(m[3]), win});
            }
            lastWin = win;
        }
        EXPECT_GE(lastWin, c.minWin) << c.name << "\n" << out;
        EXPECT_LE(lastWin, c.maxWin) << c.name << "\n" << out;
        for (const auto& a : seen)
            for (const auto& b : seen)
                if (a.first < b.first) {
                    EXPECT_LE(a.second, b.second) << c.name << ": " << a.first << " and " << b.first;
                }
    }
    // No move at all: a mated side has lost, a stalemated one drawn.
    e.Send("position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1\ngo depth 3\n");
    EXPECT_EQ(e.Until("bestmove"), "info depth 0 score mate 0 wdl 0 0 1000\nbestmove (none)\n");
    e.Send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\n");
    EXPECT_EQ(e.Until("bestmove"), "info depth 0 score cp 0 wdl 0 1000 0\nbestmove (none)\n");
}

// Castling as UCI_Chess960 names it, the king taking its rook, in and out:
// searchmoves, the moves of "position", bestmove, ponder and pv; without the
// option castling is written e1g1 and e1h1 is read too. "go perft" counts
// each root move and the total in both.
TEST(Uci, Chess960CastlingIsTheKingTakingItsRook)
{
    UciEngine e;
    // White castles queen side from b1 (the king to c1, the rook to d1);
    // Black's only answer is castling with the king staying on g8.
    const std::string fen = "6kr/7p/7P/8/8/8/8/RK3R2 w Ah - 0 1";
    e.Send("setoption name UCI_Chess960 value true\nposition fen " + fen + "\ngo depth 3 searchmoves b1a1\n");
    std::string out = e.Until("bestmove");
    EXPECT_NE(out.find("\nbestmove b1a1 ponder g8h8\n"), std::string::npos) << out;
    for (const std::string& info : LinesStarting(out, "info depth"))
        EXPECT_NE(info.find(" pv b1a1 g8h8"), std::string::npos) << info;
    e.Send("position fen " + fen + " moves b1a1 g8h8\ngo perft 1\n");
    out = e.Until("Nodes searched");
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    EXPECT_NE(out.find("\nc1b1: 1\n"), std::string::npos) << out;  // the king stands on c1
    // The king's destination two files away names the castling move too.
    e.Send("position fen 4k3/8/8/8/8/8/8/R1K3R1 w GA - 0 1 moves c1g1\ngo perft 1\n");
    out = e.Until("Nodes searched");
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\nNodes searched: 3\n"), std::string::npos) << out;  // the rook on f1 guards f7, f8

    // Perft by root move: 20 lines and the total of a numbered start array.
    char start[CHESS960_FEN_SIZE];
    e.Send(std::string("position fen ") + Chess960Fen(0, CastlingStyle::XFEN, start) + "\ngo perft 3\n");
    out = e.Until("Nodes searched");
    EXPECT_EQ(std::count(out.begin(), out.end(), ':'), 21) << out;
    EXPECT_NE(out.find("\n\nNodes searched: 9006\n"), std::string::npos) << out;

    // The standard start with the option on: castling is the king taking the rook.
    e.Send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6\ngo depth 2 searchmoves e1g1\n");
    EXPECT_EQ(BestMove(e.Until("bestmove")), "e1h1");
    // Off: e1g1 written, e1h1 read.
    e.Send("setoption name UCI_Chess960 value false\nposition startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1 "
           "f8c5\ngo perft 1\n");
    out = e.Until("Nodes searched");
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    EXPECT_NE(out.find("\ng1h1: 1\n"), std::string::npos) << out;  // the king castled to g1
    e.Send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6\ngo depth 2 searchmoves e1h1\n");
    EXPECT_EQ(BestMove(e.Until("bestmove")), "e1g1");
    e.Send("go perft 0\nisready\n");
    EXPECT_EQ(e.Until("readyok"), "info string go perft needs a depth from 1 to 10\nreadyok\n");
}

// The searches of every kind from a Chess960 start and a position where
// castling is at hand: several lines, pondering, analysis and a strength
// level each end in a legal bestmove.
TEST(Uci, Chess960SearchesOfEveryKind)
{
    UciEngine e(WithTestThreads({"hash=1"}));
    char start[CHESS960_FEN_SIZE];
    const std::string fens[] = {Chess960Fen(314, CastlingStyle::SHREDDER, start),
                                "1r2k2r/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBh - 0 1"};
    const char* searches[] = {"setoption name MultiPV value 3\ngo depth 4\n",
                              "setoption name MultiPV value 1\ngo ponder wtime 2000 btime 2000\nponderhit\n",
                              "go infinite\nisready\nstop\n",
                              "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1200\n"
                              "go wtime 3000 btime 3000\n"};
    e.Send("setoption name UCI_Chess960 value true\n");
    for (const std::string& fen : fens) {
        for (const char* search : searches) {
            e.Send("position fen " + fen + "\n" + search);
            std::string out = e.Until("bestmove");
            EXPECT_TRUE(IsLegal(fen.c_str(), BestMove(out))) << fen << "\n" << search << out;
        }
        e.Send("setoption name UCI_LimitStrength value false\n");
    }
}

// isready, stop and ponderhit while a search runs; stop before the first
// iteration ends; searches that wait for stop.
TEST(Uci, CommandsDuringASearch)
{
    UciEngine e(WithTestThreads({"hash=1"}));
    e.Send("setoption name OwnBook value false\nposition startpos\ngo infinite\n");
    e.Quiet(300);
    e.Send("isready\n");
    std::string out = e.Until("readyok", 10000);
    EXPECT_TRUE(LinesStarting(out, "bestmove").empty()) << out;
    // The search goes on after the answer, and waits for stop.
    out = e.Quiet(500);
    EXPECT_TRUE(LinesStarting(out, "bestmove").empty()) << out;
    e.Send("stop\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove", 10000))));

    // An infinite search that reaches its depth limit still waits for stop.
    e.Send("position startpos\ngo infinite depth 2\n");
    out = e.Quiet(500);
    EXPECT_TRUE(LinesStarting(out, "bestmove").empty()) << out;
    e.Send("stop\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove", 10000))));

    // Stopped at once: still a legal move.
    e.Send("position startpos moves e2e4\ngo infinite\nstop\n");
    EXPECT_TRUE(IsLegal("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", BestMove(e.Until("bestmove"))));

    // ponder: no bestmove before ponderhit, however long the search has
    // gone on; after it, a move on the clock.
    e.Send("position startpos moves d2d4 d7d5 c2c4\ngo ponder wtime 2000 btime 2000\n");
    out = e.Until("info depth", 10000);
    out += e.Quiet(400);
    EXPECT_TRUE(LinesStarting(out, "bestmove").empty()) << out;
    EXPECT_FALSE(LinesStarting(out, "info depth").empty()) << out;
    e.Send("ponderhit\n");
    const char* qgd = "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3 0 2";
    EXPECT_TRUE(IsLegal(qgd, BestMove(e.Until("bestmove", 10000))));
    // A ponder search ended by stop (the GUI's ponder miss) gives its move too.
    e.Send("position startpos moves d2d4 d7d5 c2c4\ngo ponder wtime 2000 btime 2000\n");
    e.Quiet(200);
    e.Send("stop\n");
    EXPECT_TRUE(IsLegal(qgd, BestMove(e.Until("bestmove", 10000))));

    // A GUI that does not wait for bestmove: commands queue behind a timed
    // search, which runs to its end, and then run in order.
    e.Send("ucinewgame\nposition startpos\ngo depth 5\nucinewgame\nposition startpos moves e2e4\ngo depth 3\n");
    std::string first = e.Until("bestmove");
    EXPECT_FALSE(LinesStarting(first, "info depth 5").empty()) << first;
    EXPECT_TRUE(IsLegal("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", BestMove(e.Until("bestmove"))));
    // Behind a search that waits for stop, a command stops it.
    e.Send("position startpos\ngo infinite\nposition startpos moves e2e4\ngo depth 3\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove", 10000))));
    EXPECT_TRUE(IsLegal("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", BestMove(e.Until("bestmove"))));

    // A "stop" or "ponderhit" sent after a "go" that had to wait is that
    // search's own: each "go" gets its bestmove, none waits for a "stop"
    // that an earlier search took.
    e.Send("position startpos\ngo movetime 700\n"
           "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo infinite\nstop\n"
           "position startpos moves d2d4 d7d5 c2c4\ngo ponder wtime 2000 btime 2000\nponderhit\n"
           "position startpos moves e2e4\ngo infinite\nstop\nstop\n");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove", 10000))));
    EXPECT_EQ(BestMove(e.Until("bestmove", 10000)), "(none)");
    EXPECT_TRUE(IsLegal(qgd, BestMove(e.Until("bestmove", 10000))));
    EXPECT_TRUE(IsLegal("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                        BestMove(e.Until("bestmove", 10000))));
    e.Send("isready\n");
    out = e.Until("readyok");
    EXPECT_EQ(out, "readyok\n");
    // A search without a limit is ended by a stop sent after a queued "go"
    // too: a stop ends every search asked for before it.
    e.Send("position startpos\ngo searchmoves e2e4\ngo depth 1\n");
    e.Quiet(200);
    e.Send("stop\n");
    EXPECT_EQ(BestMove(e.Until("bestmove", 10000)), "e2e4");
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(e.Until("bestmove", 10000))));

    // stop and ponderhit without a search are ignored; quit ends the process.
    e.Send("stop\nponderhit\nisready\n");
    EXPECT_EQ(e.Until("readyok"), "readyok\n");
    e.Send("go infinite\nquit\n");
    EXPECT_EQ(e.engine.WaitExit(), 0);
}

TEST(Uci, BadInputIsNamedAndTheGameGoesOn)
{
    struct Case {
        const char* name;
        std::string input;
        std::string said;  // an info string the input must give
        const char* fen;   // the position the following "go" must search
    };
    const std::string longGame = [] {
        std::string s = "position startpos moves";
        for (int i = 0; i < 60; i++)
            s += " g1f3 g8f6 f3g1 f6g8";
        return s + " e2e4\n";
    }();
    const Case cases[] = {
        {"illegal move keeps the moves before it", "position startpos moves e2e4 e7e5 g1f3 e1e3 b8c6\n",
         "info string illegal move 'e1e3': the moves before it stand\n",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
        {"upper-case promotion and junk words", "position startpos moves e2e4 E7E5 e2e4x\n",
         "info string illegal move 'e2e4x': the moves before it stand\n",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
        {"rejected FEN keeps the previous position", "position startpos moves e2e4\nposition fen 8/8/8/8 w - - 0 1\n",
         "info string illegal position '8/8/8/8 w - - 0 1': position unchanged\n",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"position without a kind", "position startpos moves d2d4\nposition somewhere\n",
         "info string position needs startpos or fen: position unchanged\n",
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1"},
        {"go without position searches the start", "", "", kStartFen},
        {"unknown command", "fly me to the moon\n", "info string unknown command 'fly'\n", kStartFen},
        {"binary line", std::string("\x01\xff\x7f", 3) + std::string(1, '\0') + "zz\n", "info string unknown command",
         kStartFen},
        {"a line of a quarter megabyte", std::string(300000, 'e') + "\n",
         "info string line longer than 262142 bytes ignored\n", kStartFen},
        {"a game of 241 plies in one line", longGame, "",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"promotion in lower case",
         "position fen 8/4P1k1/8/8/8/8/6K1/8 w - - 0 1 moves e7e8n g7g6\n", "", "4N3/8/6k1/8/8/8/6K1/8 w - - 0 1"},
    };
    for (const Case& c : cases) {
        UciEngine e;
        e.Send("setoption name OwnBook value false\n" + c.input + "isready\n");
        std::string out = e.Until("readyok");
        if (c.said.empty())
            EXPECT_EQ(out, "readyok\n") << c.name;
        else
            EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ": " << out;
        e.Send("go depth 2\n");
        std::string best = BestMove(e.Until("bestmove"));
        EXPECT_TRUE(IsLegal(c.fen, best)) << c.name << ": " << best;
    }
}

// "go depth 5" over the bench positions counts the bench's nodes, position by
// position: the bench (built beside the engine) is run now and its figures read.
TEST(Uci, GoDepthCountsTheBenchNodes)
{
    std::string source = ReadFile(std::string(SOURCE_DIR) + "/src/Bench.cpp");
    size_t from = source.find("kPositions[]");
    size_t to = source.find("};", from);
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> fens;
    std::regex quoted("\"([^\"]+)\"");
    std::string body = source.substr(from, to - from);
    for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it)
        fens.push_back((*it)[1]);
    ASSERT_GE(fens.size(), 20u);

    std::string benchCommand = std::string(BUILD_EMULATOR[0] ? BUILD_EMULATOR " " : "") + BUILD_DIR "/bench 5";
    FILE* pipe = popen(benchCommand.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<long long> benchNodes;
    char text[256];
    std::regex row("^\\s*\\d+\\s+\\S+\\s+-?\\d+\\s+(\\d+)\\s*$");
    while (fgets(text, sizeof text, pipe)) {
        std::smatch m;
        std::string s = text;
        if (std::regex_match(s, m, row))
            benchNodes.push_back(std::stoll(m[1]));
    }
    pclose(pipe);
    ASSERT_EQ(benchNodes.size(), fens.size());

    // The bench searches with a 16 MB table, each position from empty tables.
    UciEngine e;
    e.Send("setoption name Hash value 16\nsetoption name OwnBook value false\n");
    for (size_t i = 0; i < fens.size(); i++) {
        e.Send("ucinewgame\nposition fen " + fens[i] + "\ngo depth 5\n");
        std::vector<std::string> info = LinesStarting(e.Until("bestmove", 600000), "info depth");
        ASSERT_FALSE(info.empty()) << fens[i];
        EXPECT_EQ(Field(info.back(), "nodes"), benchNodes[i]) << fens[i];
    }
}

// A GUI sends the whole game with every move: games longer than the game
// record are played out as the xboard conversation plays them.
TEST(Uci, PositionsLongerThanTheGameRecord)
{
    UciEngine e;
    e.Send("setoption name OwnBook value false\n");
    // 1,000 plies of knight moves from the start position (the start comes
    // back every four plies): the reply is legal and comes at once.
    std::string shuffle = "position startpos moves";
    const char* knights[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 1000; i++)
        shuffle += std::string(" ") + knights[i % 4];
    e.Send(shuffle + "\ngo movetime 200\n");
    std::string out = e.Until("bestmove");
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    EXPECT_TRUE(IsLegal(kStartFen, BestMove(out))) << out;

    // The 682 plies of a constructed game, then a search of its end: the
    // same tree as the short game from the last pawn move on, which the
    // plies before it no longer reach.
    const LongGame game = MakeLongGame();
    const size_t last = game.pawnMoves.back();
    std::string all, tail;
    for (size_t i = 0; i < game.white.size(); i++) {
        std::string pair = " " + game.white[i] + " " + game.black[i];
        all += pair;
        if (i >= last)
            tail += pair;
    }
    // The positions before the last pawn move and at the end, written by the
    // engine's own code from the record the same command builds in this process.
    auto fenAfter = [](const std::string& moves) {
        const std::string position = std::string("position fen ") + kShuttleFen + " moves" + moves + "\n";
        UciCommand(position.c_str());
        char fen[128];
        return std::string(BoardToForsythe(ptGameBoard, nGameSideToMove, 0, fen));
    };
    const std::string before = fenAfter(all.substr(0, all.size() - tail.size()));
    const std::string end = fenAfter(all);

    auto searchEnd = [&](const std::string& position) {
        e.Send("ucinewgame\n" + position + "\ngo depth 6\n");
        std::string text = e.Until("bestmove");
        std::vector<std::string> info = LinesStarting(text, "info depth");
        EXPECT_FALSE(info.empty()) << text;
        std::string lastLine = info.empty() ? "" : info.back();
        // Everything but the timing fields.
        lastLine = std::regex_replace(lastLine, std::regex(" (nps|time|hashfull) \\d+"), "");
        return lastLine + " / " + LinesStarting(text, "bestmove ").back();
    };
    const std::string played = searchEnd(std::string("position fen ") + kShuttleFen + " moves" + all);
    const std::string shortGame = searchEnd(std::string("position fen ") + before + " moves" + tail);
    EXPECT_EQ(played, shortGame);
    EXPECT_NE(played.find("info depth 6 "), std::string::npos) << played;
    // The plies before count: the final position alone has a tree of its own.
    EXPECT_NE(searchEnd("position fen " + end), played);
}

}  // namespace
