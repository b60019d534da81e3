// SPDX-License-Identifier: GPL-3.0-or-later
// Conversations with the real engine binary through pipes, compared to the
// exact text it writes: start-up, every command in the modes that treat it
// differently, move entry and draw claims, the log file, and junk input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

// GCC 12 with the sanitizers warns falsely inside <regex> (std::function).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include "ProtocolHelpers.h"

namespace {

// The whole reply to "protover 2", compared character for character, so a new feature or a changed
// version number must be entered here too. In the xboard protocol done=0 asks the GUI to wait and
// done=1 ends the list, which is why they stand first and last. No prompt appears in it because
// the conversation that uses it sends "xboard" first.
const std::string kFeatures =
    "feature done=0\n"
    "feature setboard=1 playother=1 draw=0\n"
    "feature sigint=0 sigterm=0 reuse=0 analyze=1\n"
    "feature variants=normal\n"
    "feature variants=\"normal,fischerandom\"\n"
    "feature myname=\"Tarquen 0.83\"\n"
    "feature name=1\n"
    "feature ping=1 memory=1\n"
    "feature smp=1\n"
    "feature done=1\n";

// Printed before every line read while analysing a position without moves.
const std::string kNoMoves = "<no legal moves ... waiting for command>\n";

// The line for a command that the current mode rejects. An idle engine reports itself as
// "thinking" here, so the idle cases pass that word as well. The prompt is left out because it
// depends on the case: callers add "> " themselves, and after "xboard" or for "result" during
// analysis none is expected.
std::string Refusal(const std::string& word, const char* mode)
{
    return word + " command not handled while engine is " + mode + "\n";
}

// White is checkmated (fool's mate) and the other one: Black is mated.
const char* kWhiteMated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
// The rook on a8 checks along the open back rank while Black's own pawns fill f7, g7 and h7. Set
// up in the middle of an analysis, it leaves the engine without a move again, so the
// no-legal-moves line keeps coming for the commands that follow.
const char* kBlackMated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";

// One scripted run of the engine: everything it is sent and everything it must answer.
struct Conversation {
    // Shown when a check fails; it plays no part in the run.
    const char* name;
    // Complete standard input, with its own newlines. It need not end in "quit", since the end of
    // input also ends the engine with status 0.
    std::string input;
    std::string expected;  // everything after the start-up text
};

// Joins copies of text without a separator, so a prompt or newline must be part of text. A count
// of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

// Builds the table of scripts for IdleConversations. Outside xboard mode a prompt has no newline
// after it, so silent commands leave their prompts side by side: three unsupported words give "> >
// > ". A missing or surplus "> " is therefore a real difference in behaviour, not a matter of
// layout.
std::vector<Conversation> IdleConversations()
{
    // The two pieces of a 300-character line: 255 characters are taken first and the remaining 45
    // are handled as a command of their own. The parentheses matter, because braces would select
    // the character-list constructor instead of count and character.
    const std::string x255(255, 'x'), x45(45, 'x');
    // Some expected texts rest on counting. With the clock at 98, a1a2 makes 99 and e8d8 makes
    // 100, so the claim follows the second move. From 250, all ten plies are past 100 and each one
    // claims, also beyond 255. A pawn move at 99 returns the count to zero and claims nothing. In
    // the analysis script every command read is preceded by kNoMoves, but "result", ".", "undo",
    // the unknown word and "setboard" are not followed by a prompt, which is why some kNoMoves
    // stand next to other text without "> ".
    return {
        {"end of input at once", "", ""},
        {"protover 2 announces the features in order", "xboard\nprotover 2\n", kFeatures},
        {"protover 3 is silent but prompts", "protover 3\n", "> "},
        {"st and sd are always refused", "st 10\nsd 4\n",
         Refusal("st", "thinking") + "> " + Refusal("sd", "thinking") + "> "},
        {"undo with an empty record", "undo\n", "No moves to undo!\n> "},
        {"a word that is no move", "hello world\n", "< Illegal move/command:hello\n> "},
        {"words not supported only prompt", "otim 100\nname Bob\nusermove e2e4\n", "> > > "},
        {"ping is answered with its number", "ping 1\nping 77\n", "pong 1\n> pong 77\n> "},
        {"memory sets the table size within the Hash option's range",
         "memory 4\nmemory 4\nmemory 0\nmemory 5\nmemory\n",
         "allocating hash table of 4194304 (4MB) size\n> > allocating hash table of 1048576 (1MB) size\n> "
         "allocating hash table of 2097152 (2MB) size\n> Error (memory needs a size in megabytes): memory\n> "},
        {"cores sets the search threads silently; no number is an error", "cores 2\ncores 999\ncores two\n",
         "> > Error (cores needs a number of threads): cores\n> "},
        {"idle mode commands prompt",
         "hint\n.\npost\nnopost\nhard\neasy\nforce\nwhite\nblack\nplayother\n?\nresult 1-0 {x}\nlevel 40 5 0\ntime 100\n",
         std::string("> ") + "" + "> > > > > > > > > > > > "},
        {"xboard mode never prompts", "xboard\nst\nundo\nfoo\nhard\nforce\nprotover 3\n",
         Refusal("st", "thinking") + "No moves to undo!\n< Illegal move/command:foo\n"},
        {"a 300-character line is two lines", std::string(300, 'x') + "\n",
         "< Illegal move/command:" + x255 + "\n> < Illegal move/command:" + x45 + "\n> "},
        {"empty and blank lines dispatch nothing", "\n   \n\t\n\r\n", ""},
        {"exit outside analysis quits", "exit\nprotover 2\n", ""},
        {"quit ends everything", "quit\nxboard\nprotover 2\n", ""},
        {"perft without a usable depth", "perft\nperft 0\nperft -2\nperft 11\nperft x\n",
         "Error (perft needs a depth from 1 to 10): perft\n> "
         "Error (perft needs a depth from 1 to 10): perft\n> "
         "Error (perft needs a depth from 1 to 10): perft\n> "
         "Error (perft needs a depth from 1 to 10): perft\n> "
         "Error (perft needs a depth from 1 to 10): perft\n> "},
        {"setboard too short", "setboard\nloadfen 8\nsetboard 8\n",
         "Invalid command: setboard\n> Invalid command: loadfen\n> tellusererror Illegal position\n> "},
        {"positions the engine cannot play keep the game",
         "setboard xyz/ppp w - - 0 1\n"
         "setboard 8/8/8/8/8/8/8/8 w - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/8/3KK3 w - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1\n"
         "loadfen 3Pk3/8/8/8/8/8/8/6K1 w - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/8/p5K1 b - - 0 1\n"
         "e2e4\n",
         "tellusererror Illegal position\n> tellusererror Illegal position\n> tellusererror Illegal position\n> "
         "tellusererror Illegal position\n> tellusererror Illegal position\n> tellusererror Illegal position\n> "
         "> "},
        {"setboard replaces the game", "e2e4\nsetboard 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1\nundo\ne2e4\nd2d4\n",
         "> > No moves to undo!\n> < Illegal move/command:e2e4\n> > "},
        {"loadfen reads the same text", "loadfen 4k3/8/8/8/8/8/3P4/4K3 b - - 0 1\nd2d4\ne8e7\n",
         "> < Illegal move/command:d2d4\n> > "},
        {"moves in any case, promotion letters required",
         "E2E4\ne7e5xyz\nsetboard 8/4P3/8/8/8/8/k7/4K3 w - - 0 1\ne7e8\ne7e8n\na2a3\nundo\nundo\ne7e8Q\n",
         "> > > < Illegal move/command:e7e8\n> > > > > > "},
        {"castling is the king's move",
         "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1c1\ne8g8\ne1g1\nundo\nundo\ne1c1\n",
         "> > > < Illegal move/command:e1g1\n> > > > "},
        {"the fifty-move rule is claimed at the hundredth ply",
         "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 98 60\na1a2\ne8d8\n",
         "> > 1/2-1/2 {Draw by 50-move rule}\n> "},
        {"a clock above 255 is a fifty-move clock too, not its low byte",
         "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 300 60\na1a2\n", "> 1/2-1/2 {Draw by 50-move rule}\n> "},
        {"past 255 reversible plies the count stays and every ply claims",
         "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 250 60\na1a2\ne8f8\na2a3\nf8g8\na3a4\ng8h8\na4a5\nh8h7\na5a6\nh7g7\n",
         "> " + Repeat("1/2-1/2 {Draw by 50-move rule}\n> ", 10)},
        {"a pawn move resets the fifty-move count",
         "setboard 4k3/8/8/8/8/8/P7/R3K3 w - - 99 60\na2a3\n", "> > "},
        {"undo after force takes back one ply", "force\ne2e4\ne7e5\nundo\ne7e5\nundo\nundo\nundo\n",
         "> > > > > > > No moves to undo!\n> "},
        {"new starts over", "force\ne2e4\nnew\nforce\nundo\n", "> > > > No moves to undo!\n> "},
        {"analysis of a mated position: every command in analysis mode",
         std::string("setboard ") + kWhiteMated +
             "\nanalyze\nst\nperft 1\neval\nhint\npost\nnopost\nresult\n?\nforce\ngo\nwhite\nplayother\n.\nundo\n"
             "foo\nsetboard " + kBlackMated + "\nhard\nlevel 40 5 0\ntime 3000\notim 3000\nexit\n",
         "> " + kNoMoves + Refusal("st", "analyzing") + "> " + kNoMoves + Refusal("perft", "analyzing") + "> " +
             kNoMoves + Refusal("eval", "analyzing") + "> " + kNoMoves + Refusal("hint", "analyzing") + "> " +
             kNoMoves + Refusal("post", "analyzing") + "> " + kNoMoves + Refusal("nopost", "analyzing") + "> " +
             kNoMoves + Refusal("result", "analyzing") + kNoMoves + Refusal("?", "analyzing") + "> " + kNoMoves +
             Refusal("force", "analyzing") + "> " + kNoMoves + Refusal("go", "analyzing") + "> " + kNoMoves +
             Refusal("white", "analyzing") + "> " + kNoMoves + Refusal("playother", "analyzing") + "> " +
             kNoMoves + "update command not implemented\n" + kNoMoves + "No moves to undo!\n" + kNoMoves +
             "< Illegal move/command:foo\n" + kNoMoves + kNoMoves + "> " + kNoMoves + "> " + kNoMoves + "> " +
             kNoMoves + "> " + kNoMoves + "> "},
        {"analysis of a stalemate reached by moves",
         "force\ne2e3\na7a5\nd1h5\na8a6\nh5a5\nh7h5\nh2h4\na6h6\na5c7\nf7f6\nc7d7\ne8f7\nd7b7\nd8d3\nb7b8\nd3h7\n"
         "b8c8\nf7g6\nc8e6\nanalyze\nexit\n",
         "> > > > > > > > > > > > > > > > > > > > " + kNoMoves + "> "},
    };
}

// The conversation tests compare what follows the start-up text, so the text itself is checked
// here. Empty input also shows that reaching the end of input at once is a normal exit.
TEST(Protocol, StartUpBannerComesFirst)
{
    RunResult r = RunEngine("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kStartUp);
}

TEST(Protocol, IdleConversations)
{
    // Each script gets an engine run of its own, so no position, mode or table size carries over
    // to the next. The checks are EXPECT, so one failing script does not hide the results of those
    // after it.
    for (const Conversation& c : IdleConversations()) {
        RunResult r = RunEngine(c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(AfterStartUp(r.output), c.expected) << c.name;
    }
}

// Threefold repetition: the claim comes after the very ply that brings a
// position back for the third time, counting the position the game began
// with, and two positions are the same when the same moves are possible (an
// en-passant square that no pawn can take on does not count; one that a pawn
// can take on does). A "ping" after every move shows where each claim falls.
TEST(Protocol, RepetitionClaimsComeAtTheThirdOccurrence)
{
    // Four plies that bring both knights out and home again, which restores the position before
    // them. From the start position that gives occurrences at plies 0, 4 and 8, hence the claim at
    // 8; ply 9 then repeats the position of plies 1 and 5. The blank at the end lets copies be
    // joined.
    const std::string knights = "g1f3 g8f6 f3g1 f6g8 ";
    // Two cases show how en passant shifts the count. After e2e4 e7e5 nothing can be taken, so the
    // position of ply 2 returns at 6 and 10 and claims at 10. After d7d5 the pawn on e5 could
    // take, so ply 1 stands alone: the same placement at plies 5, 9 and 13 is first claimed at 13,
    // while the positions of plies 2, 3 and 4 reach their third time at 10, 11 and 12.
    struct Case {
        const char* name;
        std::string setup;       // a setboard line, or nothing for the start position
        std::string moves;       // blank-separated
        std::vector<int> claims;  // the plies (from 1) followed by a claim
    } cases[] = {
        {"the start position, its third time at the eighth ply; the ninth repeats the first knight move", "",
         knights + knights + "g1f3", {8, 9}},
        {"a double step no pawn can take: the position after it counts at its return", "",
         "e2e4 e7e5 " + knights + knights + "g1f3", {10, 11}},
        {"a double step a pawn can take: the position after it does not come back",
         "setboard rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "d7d5 " + knights + knights + knights,
         {10, 11, 12, 13}},
        {"a set-up position with an en-passant square no pawn can take counts from the start",
         "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "g8f6 g1f3 f6g8 f3g1 g8f6 g1f3 f6g8 f3g1",
         {8}},
        {"twice is not thrice; far apart still counts", "",
         "g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8 g1f3", {8}},
    };
    for (const Case& c : cases) {
        // "xboard" turns the prompts off, so the expected text holds just claims and pongs.
        // "force" lets the script play both sides without the engine answering, and it comes
        // before the optional set-up line.
        std::string input = "xboard\nforce\n" + (c.setup.empty() ? "" : c.setup + "\n");
        std::string expected;
        // Reading word by word skips the extra blank that a move list ending in knights leaves
        // behind.
        std::istringstream words(c.moves);
        std::string move;
        // Plies count from 1 to match the numbers in claims, and the same number goes into the
        // ping, so each pong identifies its move.
        for (int ply = 1; words >> move; ply++) {
            input += move + "\nping " + std::to_string(ply) + "\n";
            // The claim is expected ahead of the pong of the same ply, because it is written while
            // the move is handled and the ping is read afterwards. A claim one ply early or late
            // would land on the other side of a pong and fail the comparison.
            if (std::find(c.claims.begin(), c.claims.end(), ply) != c.claims.end())
                expected += "1/2-1/2 {Draw by Repetition}\n";
            expected += "pong " + std::to_string(ply) + "\n";
        }
        RunResult r = RunEngine(input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(AfterStartUp(r.output), expected) << c.name;
    }
}

// A half-move clock of 100 or more makes every reply a fifty-move draw, also
// one above 255 (a FEN from a long game, or a GUI that played on past the
// claim), which must not read as its low byte (300 as 44).
TEST(Protocol, FiftyMoveClocksAboveAByteStillDraw)
{
    const struct {
        // The clocks lie around the limits that matter: 44 is the case that must not draw, 100 is
        // the first that does, and 255 and 256 lie on either side of a byte. Cut to its low byte,
        // 256 would read as 0 and look like a fresh count.
        int clock;
        bool draw;
    } cases[] = {{44, false}, {100, true}, {255, true}, {256, true}, {300, true}, {100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        // This needs a live process, not a single block of input: "quit" may be sent only after
        // the engine has moved, or it could cut short the search whose score is read below.
        EngineProcess engine({"hash=1"});
        // White has a queen against a bare king, so without the draw rule the score is far above
        // zero. That makes a score of 0 a sign of the rule and not of the position. "post" makes
        // the engine show the thinking lines that carry the score.
        engine.Send("xboard\npost\nsetboard 8/8/8/4k3/8/8/8/KQ6 w - - " + std::to_string(c.clock) + " 80\neval\ngo\n");
        EXPECT_TRUE(engine.WaitForLine("\nmove "));
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
        const std::string& out = engine.Output();
        // The same "0 0" is expected for every clock, so this shows that the placement was
        // accepted and says nothing about the clock that was read.
        EXPECT_NE(out.find("/KQ6 w - - 0 0 = "), std::string::npos) << out;  // the FEN printed back
        // The last thinking line before the move: depth, score, time, nodes, line.
        std::smatch m;
        // The blank line and "move" directly after the match tie it to the final thinking line,
        // not an earlier iteration. Group 1 is the score. This has to be an ASSERT, since the
        // conversions below would throw on an empty group.
        ASSERT_TRUE(std::regex_search(out, m, std::regex("\n *[0-9]+ +(-?[0-9]+) +[0-9]+ +[0-9]+ [^\n]*\n\nmove [a-h1-8]{4}\n")))
            << out;
        // The claim and the score are checked separately: one shows that the game was declared
        // drawn, the other that the search itself valued the position as a draw.
        bool claimed = out.find("1/2-1/2 {Draw by 50-move rule}\n") != std::string::npos;
        EXPECT_EQ(claimed, c.draw) << out;
        if (c.draw)
            EXPECT_EQ(std::stoi(m[1]), 0) << out;
        else
            EXPECT_GT(std::stoi(m[1]), 500) << out;
    }
}

// With kibitz=1 the greeting appears at start-up and again after "new", and "result" brings the
// farewell. The greeting adds to the start-up text, so the whole output is put together from
// kBanner here instead of being cut with AfterStartUp.
TEST(Protocol, KibitzGreetsAndSaysGoodGame)
{
    const std::string hello =
        "tellics kibitz Hello, this is Tarquen, a fledgling chess engine that plays around 2000 ELO. Thanks for "
        "playing!\n";
    RunResult r = RunEngine("result\nnew\n", {"hash=1", "kibitz=1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "allocating hash table of 1048576 (1MB) size\n" + hello + "> > tellics kibitz Good Game!\n" +
                            hello + "> ");
}

// Fixes how a requested size is rounded: 100 gives 64 MB, 9 gives 4 MB and 5 gives 2 MB. Zero,
// negative and non-numeric values give 1 MB.
TEST(Protocol, HashOptionSizes)
{
    struct Case {
        const char* option;
        // Bytes and megabytes exactly as the allocation line prints them.
        const char* size;
    };
    const Case cases[] = {
        {"hash=64", "67108864 (64MB)"}, {"hash=100", "67108864 (64MB)"}, {"hash=9", "4194304 (4MB)"},
        {"hash=3", "1048576 (1MB)"},    {"hash=0", "1048576 (1MB)"},     {"hash=-5", "1048576 (1MB)"},
        {"hash=abc", "1048576 (1MB)"},  {"hash=5", "2097152 (2MB)"},
    };
    for (const Case& c : cases) {
        // "hash=16" comes first so that the case's option has to replace it: "hash=abc" must end
        // at 1 MB, not stay at 16. The unknown option at the end must not disturb the start.
        RunResult r = RunEngine("", {"hash=16", c.option, "unknown=1"});
        EXPECT_EQ(r.status, 0) << c.option;
        EXPECT_NE(r.output.find(std::string("allocating hash table of ") + c.size + " size\n"), std::string::npos)
            << c.option << "\n" << r.output;
    }
}

// What the board holds after special moves, read back through "eval".
TEST(Protocol, SpecialMovesShowInTheBoard)
{
    struct Case {
        const char* name;
        const char* input;
        // The two counters after these fields are left out, and the search text ends with a blank
        // so that the last field has to match in full.
        const char* fen;  // placement, side, castling and en passant fields
    };
    // Each result shows more than the moved piece. White's short castling must drop K and Q but
    // keep Black's kq, the en-passant capture must clear d5 as well as fill d6, and undo must give
    // back the rights that castling removed, not just the king and rook.
    const Case cases[] = {
        {"white castles short", "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1g1\n", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {"black castles long", "setboard r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1\ne8c8\n", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -"},
        {"under-promotion to a knight", "setboard 8/4P3/8/8/8/8/k7/4K3 w - - 0 1\ne7e8n\n", "4N3/8/8/8/8/8/k7/4K3 b - -"},
        {"capture with promotion", "setboard 3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1\ne7d8R\n", "3R4/8/8/8/8/8/k7/4K3 b - -"},
        {"en passant", "setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1\ne5d6\n", "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"undo restores castling rights", "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1g1\nundo\n",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    };
    for (const Case& c : cases) {
        // "eval" is added to read the board back. The prompts of text mode are mixed into the
        // output, so the test searches for the line and does not compare the whole.
        RunResult r = RunEngine(std::string(c.input) + "eval\n");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.output.find(std::string("static evaluation of ") + c.fen + " "), std::string::npos)
            << c.name << "\n" << r.output;
    }
}

// variant fischerandom: castling entered as O-O, O-O-O (or with zeros), as
// the king taking its rook or as the king's move two or more files; a king
// step of one file is the plain king move. The engine castles as O-O. After
// "new" the game is normal chess again and O-O no move.
TEST(Protocol, FischerandomCastling)
{
    // King on d1, rooks on a1 and h1: a placement where normal castling squares do not apply.
    // "variant" must follow "new", which would otherwise return the game to normal chess.
    const std::string start = "xboard\nnew\nvariant fischerandom\nsetboard 4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1\n";
    // Castling ends on the usual squares wherever the king began: g1 and f1, or c1 and d1. From
    // d1, "d1g1" spans three files and castles, while "d1c1" spans one, so the king lands on c1
    // with the rook still on a1.
    const struct {
        const char* word;
        const char* fen;
    } cases[] = {
        {"O-O", "4k3/8/8/8/8/8/8/R4RK1 b - -"},     {"0-0", "4k3/8/8/8/8/8/8/R4RK1 b - -"},
        {"d1h1", "4k3/8/8/8/8/8/8/R4RK1 b - -"},    {"d1g1", "4k3/8/8/8/8/8/8/R4RK1 b - -"},
        {"O-O-O", "4k3/8/8/8/8/8/8/2KR3R b - -"},   {"0-0-0", "4k3/8/8/8/8/8/8/2KR3R b - -"},
        {"d1a1", "4k3/8/8/8/8/8/8/2KR3R b - -"},    {"d1c1", "4k3/8/8/8/8/8/8/R1K4R b - -"},
    };
    for (const auto& c : cases) {
        RunResult r = RunEngine(start + c.word + "\neval\n");
        // Both checks are needed for a useful failure: this one tells a refused word from one that
        // was accepted but led to the wrong board.
        EXPECT_EQ(r.output.find("Illegal move"), std::string::npos) << c.word << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("static evaluation of ") + c.fen + " "), std::string::npos)
            << c.word << "\n" << r.output;
    }
    // Black's only move castles with the king staying on g8: the engine says O-O.
    RunResult r = RunEngine("xboard\nnew\nvariant fischerandom\nsetboard 6kr/7p/7P/8/8/8/8/RK3R2 w Qk - 0 1\nb1a1\n"
                            "go\neval\n");
    // "b1a1" is White's king taking its own rook, which castles to c1 and d1. Black is then left
    // with castling alone: the rook on f1 covers f7 and f8, the pawn on h6 covers g7 and blocks
    // h7, and the rook on h8 is shut in.
    EXPECT_NE(r.output.find("\nmove O-O\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("static evaluation of 5rk1/7p/7P/8/8/8/8/2KR1R2 w - - "), std::string::npos) << r.output;
    // The same session goes back to normal chess with "new" and then tries both fischerandom
    // spellings, the letters and the king taking its rook. The position would allow ordinary
    // castling, so the refusals come from the notation.
    RunResult normal = RunEngine(start + "new\nsetboard 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1\nO-O\ne1h1\neval\n");
    EXPECT_NE(normal.output.find("Illegal move/command:O-O"), std::string::npos) << normal.output;
    EXPECT_NE(normal.output.find("Illegal move/command:e1h1"), std::string::npos) << normal.output;
}

// 8902 is the well-known count of move sequences three plies deep from the start position, so an
// error in move generation shows here.
TEST(Protocol, PerftAndEvalWhenIdle)
{
    RunResult r = RunEngine("perft 3\neval\nforce\ne2e4\ne7e5\neval\n");
    EXPECT_EQ(r.status, 0);
    // Time, score and signature are matched by shape, since their values are not the subject. The
    // row of four prompts belongs to "eval", "force" and the two moves. The pattern accepts either
    // e3 or e6 as the en-passant field.
    std::regex expected(
        "perft 3 = 8902 in time [0-9]+\n> "
        "static evaluation of rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 [0-9]+ = -?[0-9]+, sig = "
        "[0-9A-F]{8}\n> > > > "
        "static evaluation of rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e[36] 0 [0-9]+ = -?[0-9]+, "
        "sig = [0-9A-F]{8}\n> ");
    EXPECT_TRUE(std::regex_match(AfterStartUp(r.output), expected)) << r.output;
}

// The log mirrors the conversation; run in a fresh folder so that the engine
// creates logs/ itself.
TEST(Protocol, LogFileMirrorsTheConversation)
{
    TempDir dir;
    // The input ends with an explicit "quit", which must appear in the log like any other command.
    RunResult r = RunEngine("level 40 5 0\ntime 30000\nlevel 0 5 3\ntime 30000\ntime -50\nst\nforce\ne2e4\nfoo\n"
                            "undo\neval\nping 3\notim 1\nquit\n",
                            {"hash=1", "logfile=1"}, dir.Path().c_str());
    EXPECT_EQ(r.status, 0);
    std::string log = ReadOnlyLog(dir);
    // The book's folder, the one beside the program, follows the hash table
    // line; its path depends on the build (and on wine), so it is cut out.
    const std::string hashLine = "allocating hash table of 1048576 (1MB) size\n";
    const std::string bookLine = "book folder: ";
    // The search starts just past the hash line, so it finds the newline that ends the book line.
    size_t end = log.find('\n', hashLine.size());
    // The checks up to the erase are ASSERTs because the arithmetic on end would wrap if no
    // newline had been found.
    ASSERT_NE(end, std::string::npos) << log;
    ASSERT_EQ(log.compare(hashLine.size(), bookLine.size(), bookLine), 0) << log;
    ASSERT_TRUE(log[end - 1] == '/' || log[end - 1] == '\\') << log;
    // Removes the book line together with its newline, so "waiting for input" follows the hash
    // line directly. The hash line has not been compared yet; that happens as the first part of
    // expected.
    log.erase(hashLine.size(), end + 1 - hashLine.size());
    // The time figures fit this arithmetic: "time 30000" is in centiseconds, so 300000 ms, less
    // 2000 held back, divided by 40 gives 7450. A 3-second increment counts as 2700, which gives
    // 10150, and with a negative clock just the 2700 remains. The side to move changes from 16 to
    // 32 after e2e4, the two values differing by an exclusive-or with 0x30.
    const std::string expected =
        hashLine +
        "waiting for input\n> Received level 40 5 0\nHandling Command level\n"
        "< Finished level, nFischerInc = 0, nLevelMoves = 40\n"
        "waiting for input\n> Received time 30000\nHandling Command time\n"
        "< Finished time -- nThinkTime = 7450, nGameMove = 0\n"
        "waiting for input\n> Received level 0 5 3\nHandling Command level\n"
        "< Finished level, nFischerInc = 2700, nLevelMoves = 0\n"
        "waiting for input\n> Received time 30000\nHandling Command time\n"
        "< Finished time -- nThinkTime = 10150, nGameMove = 0\n"
        "waiting for input\n> Received time -50\nHandling Command time\nClock is negative = -50!\n"
        "< Finished time -- nThinkTime = 2700, nGameMove = 0\n"
        "waiting for input\n> Received st\nHandling Command st\nst command not handled while engine is thinking\n"
        "waiting for input\n> Received force\nHandling Command force\n< Finished force\n"
        "waiting for input\n> Received e2e4\nHandling Command e2e4\nIn move handling with e2e4\n"
        "We just got a move -- nSideToMove = 16, nEngineMode == 0, nEngineCommand = 0\n"
        "< move accepted: e2e4, nFifty=0\npieces = 32, twWhite = 3940, twBlack = 3940\n"
        "waiting for input\n> Received foo\nHandling Command foo\nIn move handling with foo\n"
        "We just got a move -- nSideToMove = 32, nEngineMode == 0, nEngineCommand = 0\n"
        "< Illegal move/command:foo\n"
        "waiting for input\n> Received undo\nHandling Command undo\n< Finished undo\n"
        "waiting for input\n> Received eval\nHandling Command eval\n";
    // The fixed part is compared exactly and the rest by pattern. Stopping here on a mismatch also
    // protects the substr below, which throws when the log is shorter than expected.
    ASSERT_EQ(log.compare(0, expected.size(), expected), 0) << log;
    std::string rest = log.substr(expected.size());
    std::regex tail(
        "static evaluation of rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 [0-9]+ = -?[0-9]+, sig = "
        "[0-9A-F]{8}\n< Finished eval\n"
        "waiting for input\n> Received ping 3\nHandling Command ping\npong 3\n"
        "waiting for input\n> Received otim 1\nHandling Command otim\n< otim not supported\n"
        "waiting for input\n> Received quit\nHandling Command quit\n"
        "Hash Stats: Saves = 0, Bails = 0, Probes = 0, Hits = 0, Returns = 0, Zeroes = 0\n");
    // A full match, so nothing may follow the hash statistics. Those are all zero because this
    // conversation starts no search.
    EXPECT_TRUE(std::regex_match(rest, tail)) << rest;
}

TEST(Protocol, EvalLogsTheSignatureHistoryNewestFirst)
{
    TempDir dir;
    RunResult r = RunEngine("force\ne2e4\ne7e5\neval\n", {"hash=1", "logfile=1"}, dir.Path().c_str());
    EXPECT_EQ(r.status, 0);
    std::string log = ReadOnlyLog(dir);
    // Two moves leave two numbered entries, 1 and then 0. The groups capture the signature printed
    // by "eval" and that of entry 1; entry 0, the position after e2e4, is matched by shape alone.
    std::regex history("static evaluation of [^\n]* = -?[0-9]+, sig = ([0-9A-F]{8})\n\t1 = ([0-9A-F]{8})\n\t0 = "
                       "[0-9A-F]{8}\n< Finished eval\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, history)) << log;
    EXPECT_EQ(m[1], m[2]) << "the newest entry is the current position";
}

TEST(Protocol, LogOnlyWithTheValueOne)
{
    // An empty value, a missing value, 0 and 2 must all leave logging off.
    for (const char* option : {"logfile=0", "logfile=", "logfile=2", "logfile"}) {
        // A new folder for each option, so a log wrongly written for one value cannot be blamed on
        // the next.
        TempDir dir;
        RunResult r = RunEngine("quit\n", {"hash=1", option}, dir.Path().c_str());
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(dir.Files("logs").empty()) << option;
    }
    TempDir dir;
    // A value that merely begins with 1 still turns the log on, and exactly one file is expected.
    RunEngine("quit\n", {"hash=1", "logfile=1x"}, dir.Path().c_str());
    EXPECT_EQ(dir.Files("logs").size(), 1u);
}

// Junk of every kind in every mode; the engine must neither crash nor hang
// and must end with status 0 at the end of its input.
TEST(Protocol, HostileInputNeverCrashesOrHangs)
{
    std::string junk;
    // Ends every entry with a newline. The unfinished line at the end of the input is appended to
    // junk directly for that reason.
    auto add = [&](const std::string& s) { junk += s + "\n"; };
    // Mixes overlong lines, numbers beyond the integer range, missing arguments, malformed
    // positions and valid commands in odd places. Keep "quit" and "exit" out of this list: outside
    // analysis either one ends the engine, and the blocks after it would go unread. A plain
    // "protover 2" must stay out too, because its reply serves as proof that the end was reached.
    const std::vector<std::string> words = {
        "", " ", "\t\t", std::string(10000, 'q'), std::string(10000, ' ') + "go", "e2e4", "E7E5", "a1a1", "e7e8q",
        "zzzz", "h9h9", "e2", "time 999999999999999", "time -999999999999", "time", "time x", "otim -5",
        "level", "level 40", "level -1 -1 -1", "level 99999999999 5:00 99999999999", "level 0 0 0",
        "perft 99999", "perft -2147483648", "perft", "protover", "protover -1", "protover 99999999999",
        "setboard", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "setboard kkkkkkkk/8/8/8/8/8/8/KKKKKKKK w - -",
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8/8 w KQkq - 0 1",
        "setboard 9/9/9/9/9/9/9/9 w - - 0 1", "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq z9 -5 -5",
        "loadfen " + std::string(600, '/'), "setboard 4k3/8/8/8/8/8/8/4K3 w KQkq e3 999 999",
        "undo", "undo", ".", "?", "hint", "result", "st 1", "sd 1", "post", "nopost", "eval", "ping 7", "edit",
        "white", "black", "playother", "force", "usermove e2e4",
    };
    // The same junk in idle mode, while thinking (short clock), while
    // pondering and while analysing.
    for (const std::string& w : words)
        add(w);
    // The junk before this has changed the game and left the engine in force mode, so "new" is
    // needed before "go" can start a search from a sound position.
    add("new");
    add("hard");
    add("time 300");
    add("go");
    for (const std::string& w : words)
        add(w);
    add("new");
    add("analyze");
    for (const std::string& w : words)
        add(w);
    // Leaves analysis before the last block. If the junk had already ended the analysis, this
    // would quit the engine and the check for the feature list would fail.
    add("exit");
    add("new");
    add("time 300");
    add("e2e4");
    for (const std::string& w : words)
        add(w);
    add("protover 2");  // shows that the last block was read to its end
    junk += "setboard rnbqkb";  // the input ends in the middle of a line
    // A search reads one line at each of its input polls: the long lines
    // take the slowest build on a busy machine minutes. The time allowed
    // only tells an end from a hang.
    RunResult r = RunEngineLineByLine(junk, {"hash=1"}, 600000);
    // Prints at most the last 2000 characters, as the output can be huge. The size is tested first
    // because the subtraction is unsigned and would wrap for short output.
    EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
    EXPECT_NE(r.output.find("\nmove "), std::string::npos) << "the engine played in the thinking block";
    EXPECT_NE(r.output.find("feature done=1"), std::string::npos) << "the input was read to its end";
    EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos);
    // The undefined-behaviour sanitizer by default reports and carries on, so the exit status can
    // still be 0. Looking for its text, and for the address sanitizer's name, catches what the
    // status alone would miss.
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos);
}

}  // namespace
