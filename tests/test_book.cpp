// SPDX-License-Identifier: GPL-3.0-or-later
// test_book.cpp - the opening book: lookups on small books written into a
// temporary folder, bad and oversized input, and a round trip through the
// shipped books and the lines they were built from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "BookRecords.h"
#include "book.h"
#include "../tools/BookLines.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const START_BLACK = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -";
const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const char* const AFTER_D4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -";

void WriteFile(const std::string& name, const Bytes& bytes)
{
    ASSERT_TRUE(WriteBytes(name, bytes)) << name;
}

// A fresh temporary folder made the working directory, with key tables of
// its own unless told otherwise; the old directory comes back at the end.
class BookDir {
public:
    explicit BookDir(bool keys = true)
    {
        char tmpl[] = "/tmp/tarquen-book-XXXXXX";
        dir_ = mkdtemp(tmpl);
        EXPECT_NE(getcwd(old_, sizeof old_), nullptr);
        EXPECT_EQ(chdir(dir_.c_str()), 0);
        if (keys) {
            WriteKeys("random1.bin", 1120);
            WriteKeys("random2.bin", 1120);
        }
    }
    ~BookDir()
    {
        EXPECT_EQ(chdir(old_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void WriteKeys(const char* name, int count) { WriteFile(name, KeyTable(count, &seed_)); }

private:
    std::string dir_;
    char old_[4096];
    uint64_t seed_ = 12345;
};

// Looks fen up; returns the candidates as "E2E4" texts in the order found.
std::vector<std::string> Lookup(const char* fen)
{
    memset(EPD, 0, sizeof EPD);
    strncpy(EPD, fen, sizeof EPD - 1);
    FIND_OPENING();
    std::vector<std::string> out;
    for (int i = 0; i < AZ; i++)
        out.push_back(std::string{FROM1[i], FROM2[i], TO1[i], TO2[i]});
    return out;
}

std::string Chosen()
{
    return std::string(FROM) + TO;
}

typedef std::vector<std::string> Moves;

// Two lines to one placement: 1.d4 Nf6 2.c4 e6 3.Nc3 (or 3.Nf3) and
// 1.c4 e6 2.d4 Nf6 3.Nc3.
Bytes TranspositionBook()
{
    Bytes b;
    Rec(b, "d2", "d4", 0, 0);
    Rec(b, "g8", "f6", LAST, 0);
    Rec(b, "c2", "c4", LAST, 0);
    Rec(b, "e7", "e6", LAST, 0);
    Rec(b, "b1", "c3", END, PLAY);
    Rec(b, "g1", "f3", END | LAST, PLAY);
    Rec(b, "c2", "c4", LAST, 0);
    Rec(b, "e7", "e6", LAST, 0);
    Rec(b, "d2", "d4", LAST, 0);
    Rec(b, "g8", "f6", LAST, 0);
    Rec(b, "b1", "c3", END | LAST, PLAY);
    return b;
}

const char* const QGD = "rnbqkb1r/pppp1ppp/4pn2/8/2PP4/8/PP2PPPP/RNBQKBNR w KQkq -";
const char* const QGD_BLACK = "rnbqkb1r/pppp1ppp/4pn2/8/2PP4/8/PP2PPPP/RNBQKBNR b KQkq -";

}  // namespace

TEST(Book, LookupsOnSmallMainBooks)
{
    Bytes e4;
    Rec(e4, "e2", "e4", END, PLAY);
    ASSERT_EQ(e4, (Bytes{0x8C, 0x5C}));
    Bytes e4cut = e4;
    e4cut.push_back(0x8B);  // a record cut off after its first byte
    Bytes pathOnly;
    Rec(pathOnly, "e2", "e4", END, 0);

    struct Case {
        const char* what;
        Bytes book;
        const char* fen;
        Moves want;
    } cases[] = {
        {"one record, White to move", e4, START, {"E2E4"}},
        {"one record, Black to move", e4, START_BLACK, {}},
        {"one record, other position", e4, AFTER_E4, {}},
        {"move without the playable mark", pathOnly, START, {}},
        {"book cut mid-record", e4cut, START, {"E2E4"}},
        {"empty book", {}, START, {}},
        {"transposition, first move order", TranspositionBook(), QGD, {"B1C3", "G1F3"}},
        {"transposition, wrong side to move", TranspositionBook(), QGD_BLACK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookDir dir;
        WriteFile("mainbook.bin", c.book);
        INITIALIZE();
        EXPECT_EQ(ERR, 0);
        strcpy(FROM, "XX");
        EXPECT_EQ(Lookup(c.fen), c.want);
        EXPECT_EQ(ERR, 0);
        if (c.want.empty()) {
            EXPECT_EQ(FROM[0], 0);
        } else {
            EXPECT_EQ(Chosen().size(), 4u);
            bool listed = false;
            for (const std::string& m : c.want)
                listed |= m == Chosen();
            EXPECT_TRUE(listed) << Chosen();
            for (int i = 0; i < AZ; i++)
                EXPECT_EQ(BOEKSTAT[i], 1);
        }
    }
}

TEST(Book, TranspositionFindsTheSameMovesAndListsThemOnce)
{
    BookDir dir;
    WriteFile("mainbook.bin", TranspositionBook());
    INITIALIZE();
    // 1.d4 Nf6 2.c4 e6 and 1.c4 e6 2.d4 Nf6 give one placement: B1C3 is met
    // along both lines but listed once, and G1F3 from the first line shows
    // even though the lookup could come by the second.
    Moves m = Lookup(QGD);
    EXPECT_EQ(m, (Moves{"B1C3", "G1F3"}));
    EXPECT_EQ(AZ, 2);
}

TEST(Book, WeightedChoiceCycles)
{
    // Weights 8, 4, 2, then ones: with two candidates the first takes t in
    // 0..8, 13..20, 25..32, ...; the second 9..12, 21..24, ...
    AZ = 2;
    for (int t = 0; t < 64; t++) {
        int cycle = t <= 8 ? 0 : (t - 9) % 12;
        int want = t <= 8 ? 0 : (cycle < 4 ? 1 : 0);
        EXPECT_EQ(BOEKKEUZE(t), want) << "t=" << t;
    }
    AZ = 1;
    for (int t = 0; t < 64; t++)
        EXPECT_EQ(BOEKKEUZE(t), 0);
    // Three candidates: 8, 4, 2 then around again.
    AZ = 3;
    struct { int t, want; } three[] = {{8, 0}, {9, 1}, {12, 1}, {13, 2}, {14, 2}, {15, 0}, {22, 0}, {23, 1}};
    for (auto c : three)
        EXPECT_EQ(BOEKKEUZE(c.t), c.want) << "t=" << c.t;
    // Sixteen candidates: the last three weigh nothing and are never chosen.
    AZ = 16;
    for (int t = 0; t < 64; t++)
        EXPECT_LT(BOEKKEUZE(t), 13);
    AZ = 0;
    EXPECT_EQ(BOEKKEUZE(5), -1);
}

TEST(Book, TournamentBookHidesTheMainBook)
{
    BookDir dir;
    Bytes tour, main;
    Rec(tour, "e2", "e4", END, PLAY);
    tour.push_back(0xFF);  // the padding record the end marker goes on
    tour.push_back(0xFF);
    Rec(main, "d2", "d4", LAST, PLAY);
    Rec(main, "d7", "d5", END | LAST, PLAY);
    WriteFile("tourbook.bin", tour);
    WriteFile("mainbook.bin", main);
    INITIALIZE();
    ASSERT_EQ(ERR, 0);

    EXPECT_EQ(Lookup(START), (Moves{"E2E4"}));
    EXPECT_EQ(BOEKSTAT[0], 0);
    EXPECT_EQ(Chosen(), "E2E4");
    // Not in the tournament book: the main book answers.
    EXPECT_EQ(Lookup(AFTER_D4), (Moves{"D7D5"}));
    EXPECT_EQ(BOEKSTAT[0], 1);

    // A tournament book whose first byte is 0xFF is skipped, whatever the
    // second byte and the records after it.
    Bytes skipped{0xFF, 0x5B};
    skipped.insert(skipped.end(), tour.begin(), tour.end());
    WriteFile("tourbook.bin", skipped);
    INITIALIZE();
    ASSERT_EQ(ERR, 0);
    EXPECT_EQ(Lookup(START), (Moves{"D2D4"}));
}

TEST(Book, ErrorCodes)
{
    {
        SCOPED_TRACE("key files missing");
        BookDir dir(false);
        Bytes e4;
        Rec(e4, "e2", "e4", END, PLAY);
        WriteFile("mainbook.bin", e4);
        INITIALIZE();
        EXPECT_EQ(ERR, 1);
        EXPECT_EQ(_GB[0], 0xFF);
        EXPECT_TRUE(Lookup(START).empty());
        EXPECT_EQ(FROM[0], 0);
        EXPECT_EQ(ERR, 1);
    }
    {
        SCOPED_TRACE("second key file short");
        BookDir dir;
        dir.WriteKeys("random2.bin", 1119);
        Bytes e4;
        Rec(e4, "e2", "e4", END, PLAY);
        WriteFile("mainbook.bin", e4);
        INITIALIZE();
        EXPECT_EQ(ERR, 1);
        EXPECT_TRUE(Lookup(START).empty());
        EXPECT_EQ(FROM[0], 0);
    }
    {
        SCOPED_TRACE("main book missing, tournament book knows the position");
        BookDir dir;
        Bytes tour;
        Rec(tour, "e2", "e4", END, PLAY);
        Rec(tour, "a1", "a1", 0, 0);
        WriteFile("tourbook.bin", tour);
        INITIALIZE();
        EXPECT_EQ(ERR, 0);
        strcpy(FROM, "E2");
        Lookup(START);
        EXPECT_EQ(ERR, 2);
        EXPECT_EQ(FROM[0], 0);  // a stale move never survives a failed lookup
    }
    {
        BookDir dir;
        Bytes e4;
        Rec(e4, "e2", "e4", END, PLAY);
        WriteFile("mainbook.bin", e4);
        INITIALIZE();
        std::string noTerminator(sizeof EPD, '/');
        std::string piecesNoBlank(sizeof EPD, 'p');
        const char* bad[] = {
            "8/8/8/8/8/8/8/8 x",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN? w KQkq -",
            "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw KQkq -",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
            "rnbqkbnr/pppppppp/8/8",
            "",
        };
        for (const char* fen : bad) {
            SCOPED_TRACE(fen);
            strcpy(FROM, "E2");
            EXPECT_TRUE(Lookup(fen).empty());
            EXPECT_EQ(ERR, 3);
            EXPECT_EQ(FROM[0], 0);
        }
        // Texts that fill the whole buffer without a terminator.
        for (const std::string& s : {noTerminator, piecesNoBlank}) {
            memcpy(EPD, s.data(), sizeof EPD);
            FIND_OPENING();
            EXPECT_EQ(ERR, 3);
            EXPECT_EQ(FROM[0], 0);
        }
        // The rest of the text after the side to move is not read.
        EXPECT_EQ(Lookup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"), (Moves{"E2E4"}));
        EXPECT_EQ(ERR, 0);
    }
}

TEST(Book, LimitsOfUntrustedFiles)
{
    {
        SCOPED_TRACE("line deeper than the line stack ends the walk");
        BookDir dir;
        Bytes b;
        Rec(b, "e2", "e4", 0, PLAY);  // first alternative at the root
        Rec(b, "e7", "e5", END | LAST, 0);
        for (int i = 0; i < 300; i++)
            Rec(b, i % 2 ? "f3" : "g1", i % 2 ? "g1" : "f3", 0, PLAY);
        Rec(b, "d2", "d4", END | LAST, PLAY);
        WriteFile("mainbook.bin", b);
        INITIALIZE();
        EXPECT_EQ(Lookup(START), (Moves{"E2E4"}));
        EXPECT_EQ(ERR, 0);
    }
    {
        SCOPED_TRACE("more candidates than weights");
        BookDir dir;
        Bytes b;
        const char* first[20][2] = {
            {"a2", "a3"}, {"a2", "a4"}, {"b2", "b3"}, {"b2", "b4"}, {"c2", "c3"}, {"c2", "c4"}, {"d2", "d3"},
            {"d2", "d4"}, {"e2", "e3"}, {"e2", "e4"}, {"f2", "f3"}, {"f2", "f4"}, {"g2", "g3"}, {"g2", "g4"},
            {"h2", "h3"}, {"h2", "h4"}, {"b1", "a3"}, {"b1", "c3"}, {"g1", "f3"}, {"g1", "h3"}};
        for (int i = 0; i < 20; i++)
            Rec(b, first[i][0], first[i][1], END | (i == 19 ? LAST : 0), PLAY);
        WriteFile("mainbook.bin", b);
        INITIALIZE();
        for (int n = 0; n < 20; n++) {  // the random choice differs from call to call
            Moves m = Lookup(START);
            ASSERT_EQ(m.size(), 16u);
            EXPECT_EQ(m[15], "H2H4");  // the later ones are dropped
            bool known = false;
            for (int i = 0; i < 13; i++)
                known |= m[i] == Chosen();
            EXPECT_TRUE(known) << Chosen();
        }
    }
    {
        SCOPED_TRACE("tournament book larger than its buffer");
        BookDir dir;
        Bytes tour;
        while (tour.size() < 150000)
            Rec(tour, "e2", "e4", END, PLAY);
        WriteFile("tourbook.bin", tour);
        WriteFile("mainbook.bin", {});
        INITIALIZE();
        EXPECT_EQ(ERR, 0);
        EXPECT_EQ(_GB[BOEK_GB_SIZE - 2], 0xFF);
        EXPECT_EQ(_GB[BOEK_GB_SIZE - 1], 0xFF);
        EXPECT_EQ(Lookup(START), (Moves{"E2E4"}));
        EXPECT_EQ(BOEKSTAT[0], 0);
    }
    {
        SCOPED_TRACE("tournament book of odd length");
        BookDir dir;
        Bytes tour;
        Rec(tour, "e2", "e4", END, PLAY);
        Rec(tour, "d2", "d4", END | LAST, PLAY);
        tour.push_back(0xFF);  // padding record
        tour.push_back(0xFF);
        tour.push_back(0x00);  // stray byte
        WriteFile("tourbook.bin", tour);
        WriteFile("mainbook.bin", {});
        INITIALIZE();
        EXPECT_EQ(Lookup(START), (Moves{"E2E4", "D2D4"}));
    }
    {
        SCOPED_TRACE("tournament book too short to hold a record");
        BookDir dir;
        WriteFile("tourbook.bin", {0x8C});
        Bytes main;
        Rec(main, "g1", "f3", END, PLAY);
        WriteFile("mainbook.bin", main);
        INITIALIZE();
        EXPECT_EQ(_GB[0], 0xFF);
        EXPECT_EQ(Lookup(START), (Moves{"G1F3"}));
        EXPECT_EQ(BOEKSTAT[0], 1);
    }
    {
        SCOPED_TRACE("garbage book: castling and en passant from odd squares");
        BookDir dir;
        Bytes b;
        // Every from/to pair with all flags, so that kings, pawns and empty
        // squares move everywhere; nothing may leave the board arrays.
        srand(7);
        for (int i = 0; i < 20000; i++) {
            b.push_back(static_cast<unsigned char>(rand()));
            b.push_back(static_cast<unsigned char>(rand()));
        }
        WriteFile("mainbook.bin", b);
        WriteFile("tourbook.bin", b);
        INITIALIZE();
        Lookup(START);
        EXPECT_EQ(ERR, 0);
        EXPECT_LE(AZ, BOEK_MAX_CAND);
        for (int s = 0; s < 64; s++)
            for (int d = 0; d < 64; d++) {
                BOEK_BEGIN();
                _BORD[(s % 8) * 10 + s / 8 + 1] = static_cast<signed char>(s % 2 ? 7 : 2 + 6 * (d % 2));
                XD = (s % 8) * 10 + s / 8 + 1;
                XE = (d % 8) * 10 + d / 8 + 1;
                BOEKIN();
                for (int f = 0; f < 8; f++) {
                    EXPECT_EQ(_BORD[f * 10], 0);
                    EXPECT_EQ(_BORD[f * 10 + 9], 0);
                }
            }
    }
}

TEST(Book, KeysFollowTheBoard)
{
    BookDir dir;
    INITIALIZE();
    // Incremental keys after captures, castling and en passant equal the keys
    // computed from scratch: 1.e4 d5 2.exd5 c5 3.dxc6 (en passant) Nf6
    // 4.Nf3 e6 5.Bb5 Bd7 6.O-O Qe7 ... O-O-O.
    const char* line[][2] = {{"e2", "e4"}, {"d7", "d5"}, {"e4", "d5"}, {"c7", "c5"}, {"d5", "c6"},
                             {"g8", "f6"}, {"g1", "f3"}, {"e7", "e6"}, {"f1", "b5"}, {"c8", "d7"},
                             {"e1", "g1"}, {"d8", "e7"}, {"d2", "d3"}, {"b8", "a6"}, {"c6", "b7"},
                             {"e8", "c8"}};
    BOEK_BEGIN();
    MAKE_HASHKEY();
    for (auto& m : line) {
        int f = Sq(m[0]), t = Sq(m[1]);
        XD = (f % 8) * 10 + f / 8 + 1;
        XE = (t % 8) * 10 + t / 8 + 1;
        BOEKIN();
        uint32_t k1 = HK1, k2 = HK2;
        MAKE_HASHKEY();
        EXPECT_EQ(k1, HK1) << m[0] << m[1];
        EXPECT_EQ(k2, HK2) << m[0] << m[1];
    }
    // The en-passant capture took the pawn from c5, castling moved the rooks.
    EXPECT_EQ(_BORD[2 * 10 + 5], 1);
    EXPECT_EQ(_BORD[5 * 10 + 1], 5);   // f1 White rook
    EXPECT_EQ(_BORD[7 * 10 + 1], 1);   // h1 empty
    EXPECT_EQ(_BORD[3 * 10 + 8], 11);  // d8 Black rook
    EXPECT_EQ(_BORD[0 * 10 + 8], 1);   // a8 empty
    EXPECT_EQ(_BORD[2 * 10 + 8], 13);  // c8 Black king
}

namespace {

// A temporary folder holding copies of the shipped key tables and the named
// shipped books; an empty main book stands in when it is not named.
class ShippedBooks : public BookDir {
public:
    ShippedBooks(bool main, bool tour) : BookDir(false)
    {
        Copy("random1.bin");
        Copy("random2.bin");
        if (main)
            Copy("mainbook.bin");
        else
            WriteFile("mainbook.bin", {});
        if (tour)
            Copy("tourbook.bin");
        INITIALIZE();
        EXPECT_EQ(ERR, 0);
    }
    static void Copy(const char* name)
    {
        std::string cmd = std::string("cp '") + BUILD_DIR + "/" + name + "' .";
        ASSERT_EQ(system(cmd.c_str()), 0) << name;
    }
};

// Every position along every source line, looked up with its side to move,
// offers the line's next move whenever that move is marked playable. Each
// position of the tree is looked up once, for all its moves.
void RoundTrip(const char* source)
{
    std::vector<BOOKLINE> lines;
    std::set<std::string> vetted;
    std::string why;
    ASSERT_TRUE(ReadBookLines((std::string(SOURCE_DIR) + "/book/" + source).c_str(), &lines, &why)) << why;
    ASSERT_TRUE(ReadVetted(SOURCE_DIR "/book/vetted.txt", &vetted, &why)) << why;

    // The playable moves wanted at each position, by path.
    struct Want {
        std::string fen;
        std::set<std::string> moves;
    };
    std::vector<std::pair<std::string, Want>> byPath;
    std::set<std::string> seen;
    int playable = 0;
    for (const BOOKLINE& line : lines) {
        BOARD board;
        uint8_t side;
        ASSERT_TRUE(BookStart(board, &side));
        std::string path;
        for (const BOOKMOVE& m : line) {
            std::string next = path.empty() ? m.szCoord : path + " " + m.szCoord;
            if (vetted.count(next) && seen.insert(next).second) {
                char fen[128];
                BoardToForsythe(board, side, 1, fen);
                if (byPath.empty() || byPath.back().first != path)
                    byPath.push_back({path, {fen, {}}});
                std::string text = m.szCoord.substr(0, 4);
                for (char& c : text)
                    c = static_cast<char>(toupper(c));
                byPath.back().second.moves.insert(text);
                playable++;
            }
            // Play the move on the engine's board.
            CHESSMOVE list[MAX_MOVES];
            uint16_t count = 0;
            GenerateOnlyLegalMoves(board, list, &count, side, 0);
            bool made = false;
            for (int i = 0; i < count && !made; i++)
                if (CoordText(list[i]) == m.szCoord) {
                    MakeMove(&list[i], board);
                    made = true;
                }
            ASSERT_TRUE(made) << m.szCoord;
            side = static_cast<uint8_t>(OtherSide(side));
            path = next;
        }
    }
    EXPECT_GT(playable, 50);
    for (const auto& p : byPath) {
        Moves got = Lookup(p.second.fen.c_str());
        ASSERT_EQ(ERR, 0);
        for (const std::string& want : p.second.moves) {
            bool found = false;
            for (const std::string& g : got)
                found |= g == want;
            EXPECT_TRUE(found) << "after \"" << p.first << "\" (" << p.second.fen << ") the book lacks " << want;
        }
    }
}

}  // namespace

TEST(ShippedBooks, MainBookRoundTrip)
{
    ShippedBooks books(true, false);
    RoundTrip("eco.txt");
}

TEST(ShippedBooks, TournamentBookRoundTrip)
{
    ShippedBooks books(false, true);
    ASSERT_NE(_GB[0], 0xFF);
    RoundTrip("tour.txt");
}

TEST(ShippedBooks, UnsoundMovesAreNeverProposed)
{
    struct Case {
        const char* fen;
        std::vector<const char*> never;
    } cases[] = {
        {START, {"B2B4", "G2G4", "F2F3", "A2A3", "H2H4", "B1A3"}},
        {AFTER_E4, {"G7G5", "F7F6", "F7F5", "A7A6", "B8A6"}},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", {"F2F4", "D1H5", "D2D3"}},
        {AFTER_D4, {"E7E5", "G7G5", "B7B5"}},
    };
    for (int which = 0; which < 2; which++) {
        ShippedBooks books(true, which == 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fen);
            Moves got = Lookup(c.fen);
            EXPECT_FALSE(got.empty());
            for (const std::string& g : got)
                for (const char* bad : c.never)
                    EXPECT_NE(g, bad);
        }
    }
}

namespace {

// Reads one source text through the builder's reader.
bool ReadOne(const char* text, BOOKLINE* line, std::string* why)
{
    WriteFile("lines.txt", Bytes(text, text + strlen(text)));
    std::vector<BOOKLINE> lines;
    bool ok = ReadBookLines("lines.txt", &lines, why);
    if (ok && !lines.empty())
        *line = lines[0];
    return ok;
}

// Runs the builder (under the emulator in the 32-bit build).
int RunBookgen(const std::string& args)
{
    std::string cmd = std::string(BUILD_EMULATOR) + " '" + BUILD_DIR + "/book/bookgen' " + args + " >/dev/null 2>&1";
    return system(cmd.c_str());
}

Bytes ReadAll(const char* name)
{
    Bytes b;
    FILE* f = fopen(name, "rb");
    if (!f)
        return b;
    for (int c; (c = fgetc(f)) != EOF;)
        b.push_back(static_cast<unsigned char>(c));
    fclose(f);
    return b;
}

}  // namespace

TEST(BookSource, MovesAreCheckedAgainstTheLegalMoves)
{
    BookDir dir(false);
    struct Case {
        const char* text;
        bool ok;
        const char* last;  // coordinates of the last move when ok
    } cases[] = {
        {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O", true, "e1g1"},
        {"d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O", true, "e1c1"},
        {"e4 d5 exd5 c5 dxc6", true, "d5c6"},                              // en passant
        {"e4 e5 Nf3 Nf6 Nc3 Nc6 Nd5 Nxd5 exd5 e4 d6 exf3 dxc7 fxg2 cxd8=Q+", true, "c7d8q"},
        {"e4 e5 Nf3 Nf6 Nc3 Nc6 Nd5 Nxd5 exd5 e4 d6 exf3 dxc7 fxg2 cxd8N", true, "c7d8n"},
        {"Nf3 e6 d3 e5 Nbd2", true, "b1d2"},
        {"Nf3 e6 d3 e5 N1d2", true, "b1d2"},
        {"e4 e5 Qh5 Nc6 Bc4 Nf6 Qxf7#", true, "h5f7"},
        {"e5", false, nullptr},                          // not a legal move
        {"Nf3 e6 d3 e5 Nd2", false, nullptr},            // two knights can go
        {"e4 e5 Ke2 Ke7 Ke3 Ke6 Kd4", false, nullptr},   // king into the pawn's attack
        {"e4 d5 exd5 Qd5", false, nullptr},              // a capture without x
        {"Nxf3", false, nullptr},                        // x without a capture
        {"e4 e5 f4 exf4 O-O", false, nullptr},           // castling through the bishop
        {"e4 Zz9", false, nullptr},
        {"e4 d5 exd5 c5 dxc6 e5 cxb7 e4 bxa8", false, nullptr},  // promotion without a piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BOOKLINE line;
        std::string why;
        EXPECT_EQ(ReadOne(c.text, &line, &why), c.ok) << why;
        if (c.ok && !line.empty()) {
            EXPECT_EQ(line.back().szCoord, c.last);
        }
    }
}

TEST(BookSource, BuilderWritesTheTreeMostPlayedFirst)
{
    BookDir dir(false);
    const char* source = "; two lines through 1.e4, one through 1.d4\ne4 e5\ne4 c5 Nf3\nd4\n";
    const char* vetted = "e2e4\nd2d4 ; comment\ne2e4 c7c5\n";
    WriteFile("src.txt", Bytes(source, source + strlen(source)));
    WriteFile("vet.txt", Bytes(vetted, vetted + strlen(vetted)));
    ASSERT_EQ(RunBookgen("book out.bin src.txt vet.txt"), 0);
    // e4 (playable, has replies), e5 (ends), c5 (last sibling, playable),
    // Nf3 (last, ends), d4 (last, ends, playable).
    Bytes want = {0x0C, 0x5C, 0xB4, 0x24, 0x72, 0x62, 0xC6, 0x15, 0xCB, 0x5B};
    EXPECT_EQ(ReadAll("out.bin"), want);
    ASSERT_EQ(RunBookgen("book pad.bin src.txt vet.txt --pad --limit 12"), 0);
    want.push_back(0xFF);
    want.push_back(0xFF);
    EXPECT_EQ(ReadAll("pad.bin"), want);
    EXPECT_NE(RunBookgen("book big.bin src.txt vet.txt --pad --limit 11"), 0);

    std::string deep;
    for (int i = 0; i < 53; i++)
        deep += "Nf3 Nf6 Ng1 Ng8 ";  // 212 moves
    WriteFile("deep.txt", Bytes(deep.begin(), deep.end()));
    EXPECT_NE(RunBookgen("book deep.bin deep.txt vet.txt"), 0);
    const char* illegal = "e4 e5\ne4 e4\n";
    WriteFile("bad.txt", Bytes(illegal, illegal + strlen(illegal)));
    EXPECT_NE(RunBookgen("book bad.bin bad.txt vet.txt"), 0);
    EXPECT_NE(RunBookgen("book x.bin missing.txt vet.txt"), 0);

    // The key tables: 1120 keys each, the same bytes on every run.
    ASSERT_EQ(RunBookgen("keys k1.bin k2.bin"), 0);
    EXPECT_EQ(ReadAll("k1.bin").size(), 4480u);
    EXPECT_EQ(ReadAll("k1.bin"), ReadAll(BUILD_DIR "/random1.bin"));
    EXPECT_EQ(ReadAll("k2.bin"), ReadAll(BUILD_DIR "/random2.bin"));
}
