// SPDX-License-Identifier: GPL-3.0-or-later
// BookLines.h - reads the move-list sources of the opening books: one opening
// line of SAN moves per text line (move numbers, check marks and annotation
// marks allowed, ';' starts a comment). Every move is checked against the
// engine's legal moves. Shared by the book builder and its tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Defs.h"
#include "FEN.h"
#include "MoveGen.h"

// One move of a line: the book squares (a1 = 0, h8 = 63) and its coordinate
// text ("e2e4", "e7e8q").
struct BOOKMOVE {
    int nFrom;
    int nTo;
    std::string szCoord;
};

typedef std::vector<BOOKMOVE> BOOKLINE;

constexpr const char* BOOK_START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Book square of a 0x88 square.
inline int BookSquare(int square)
{
    return (7 - Row(square)) * 8 + Col(square);
}

inline std::string CoordText(const CHESSMOVE& m)
{
    char a[3], b[3];
    std::string s = std::string(SquareName(m.nFrom, a)) + SquareName(m.nTo, b);
    if (m.wFlags & MF_PROMOTION)
        s += "kqrbnp"[m.wFlags & MF_PROMOTED_TYPE];
    return s;
}

// Sets up the initial position.
inline bool BookStart(uint8_t* board, uint8_t* side)
{
    memset(board, 0, sizeof(BOARD));
    return ForsytheToBoard(BOOK_START_FEN, board, side, nullptr) == 0;
}

// Finds the legal move that the SAN text names; returns false with a reason
// when no move or more than one move fits.
inline bool MatchSan(uint8_t* board, int side, const std::string& san, CHESSMOVE* out, std::string* why)
{
    std::string s = san;
    while (!s.empty() && strchr("+#!?", s.back()))
        s.pop_back();
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);

    int found = 0;
    if (s == "O-O" || s == "0-0" || s == "O-O-O" || s == "0-0-0") {
        int wantStep = s.size() == 3 ? 2 : -2;
        for (int i = 0; i < count; i++) {
            const CHESSMOVE& m = list[i];
            if (PieceType(board[m.nFrom]) == KING && m.nTo - m.nFrom == wantStep) {
                *out = m;
                found++;
            }
        }
    } else {
        int type = PAWN;
        size_t at = 0;
        if (!s.empty() && strchr("KQRBN", s[0])) {
            type = static_cast<int>(strchr(ForsytheSymbols, s[0]) - ForsytheSymbols);
            at = 1;
        }
        int promo = -1;
        size_t eq = s.find('=');
        if (eq != std::string::npos) {
            if (eq + 2 != s.size() || !strchr("QRBN", s[eq + 1])) {
                *why = "bad promotion";
                return false;
            }
            promo = static_cast<int>(strchr(ForsytheSymbols, s[eq + 1]) - ForsytheSymbols);
            s.erase(eq);
        } else if (type == PAWN && s.size() >= 3 && strchr("QRBN", s.back())) {
            promo = static_cast<int>(strchr(ForsytheSymbols, s.back()) - ForsytheSymbols);
            s.pop_back();
        }
        if (s.size() < at + 2) {
            *why = "too short";
            return false;
        }
        char file = s[s.size() - 2], rank = s[s.size() - 1];
        if (file < 'a' || file > 'h' || rank < '1' || rank > '8') {
            *why = "no target square";
            return false;
        }
        int to = ('8' - rank) * 16 + (file - 'a');
        std::string mid = s.substr(at, s.size() - 2 - at);
        bool capture = false;
        if (!mid.empty() && mid.back() == 'x') {
            capture = true;
            mid.pop_back();
        }
        int fromFile = -1, fromRank = -1;
        for (char c : mid) {
            if (c >= 'a' && c <= 'h' && fromFile < 0 && fromRank < 0)
                fromFile = c - 'a';
            else if (c >= '1' && c <= '8' && fromRank < 0)
                fromRank = '8' - c;
            else {
                *why = "bad move text";
                return false;
            }
        }
        for (int i = 0; i < count; i++) {
            const CHESSMOVE& m = list[i];
            if (m.nTo != to || PieceType(board[m.nFrom]) != type)
                continue;
            if ((fromFile >= 0 && Col(m.nFrom) != fromFile) || (fromRank >= 0 && Row(m.nFrom) != fromRank))
                continue;
            bool isPromo = (m.wFlags & MF_PROMOTION) != 0;
            if (isPromo != (promo >= 0) || (isPromo && (m.wFlags & MF_PROMOTED_TYPE) != promo))
                continue;
            bool isCapture = (m.wFlags & (MF_CAPTURE | MF_EN_PASSANT)) != 0;
            if (isCapture != capture) {
                *why = capture ? "marked as a capture but takes nothing" : "a capture not marked with x";
                return false;
            }
            *out = m;
            found++;
        }
    }
    if (found != 1) {
        *why = found ? "ambiguous" : "no such legal move";
        return false;
    }
    return true;
}

// Reads the lines of a source file. On a fault, returns false with the file
// name, the line number and the reason in *why.
inline bool ReadBookLines(const char* path, std::vector<BOOKLINE>* lines, std::string* why)
{
    FILE* f = fopen(path, "r");
    if (!f) {
        *why = std::string(path) + ": cannot open";
        return false;
    }
    char buf[4096];
    int number = 0;
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f)) {
        number++;
        if (char* c = strchr(buf, ';'))
            *c = 0;
        BOARD board;
        uint8_t side;
        if (!BookStart(board, &side)) {
            *why = "cannot set up the initial position";
            ok = false;
            break;
        }
        BOOKLINE line;
        for (char* tok = strtok(buf, " \t\r\n"); tok; tok = strtok(nullptr, " \t\r\n")) {
            std::string t = tok;
            size_t dots = t.find_last_of('.');
            if (dots != std::string::npos) {
                if (t.find_first_not_of("0123456789") != t.find('.')) {
                    *why = "bad move number";
                    ok = false;
                    break;
                }
                t.erase(0, dots + 1);
            }
            if (t.empty() || t == "*" || t == "1-0" || t == "0-1" || t == "1/2-1/2")
                continue;
            CHESSMOVE m;
            std::string reason;
            if (!MatchSan(board, side, t, &m, &reason)) {
                *why = "\"" + t + "\": " + reason;
                ok = false;
                break;
            }
            line.push_back({BookSquare(m.nFrom), BookSquare(m.nTo), CoordText(m)});
            MakeMove(&m, board);
            side = static_cast<uint8_t>(OtherSide(side));
        }
        if (ok && !line.empty())
            lines->push_back(line);
    }
    fclose(f);
    if (!ok)
        *why = std::string(path) + ":" + std::to_string(number) + ": " + *why;
    return ok;
}

// Reads the list of playable moves: one line per move, its line in
// coordinates with the move last ("e2e4 e7e5"); ';' starts a comment.
inline bool ReadVetted(const char* path, std::set<std::string>* vetted, std::string* why)
{
    FILE* f = fopen(path, "r");
    if (!f) {
        *why = std::string(path) + ": cannot open";
        return false;
    }
    char buf[4096];
    while (fgets(buf, sizeof buf, f)) {
        if (char* c = strchr(buf, ';'))
            *c = 0;
        std::string s;
        for (char* tok = strtok(buf, " \t\r\n"); tok; tok = strtok(nullptr, " \t\r\n"))
            s += s.empty() ? std::string(tok) : " " + std::string(tok);
        if (!s.empty())
            vetted->insert(s);
    }
    fclose(f);
    return true;
}
