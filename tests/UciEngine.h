// SPDX-License-Identifier: GPL-3.0-or-later
// UciEngine.h - the engine binary in a UCI conversation, as a UCI GUI holds
// it, and the pieces of its answers the tests read: lines, fields, the
// bestmove and whether a move is legal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "PositionSetup.h"

inline constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// An engine that has been told "uci" and answered "uciok".
struct UciEngine {
    EngineProcess engine;

    explicit UciEngine(const std::vector<std::string>& args = {"hash=1"}) : engine(args)
    {
        engine.Send("uci\n");
        EXPECT_TRUE(engine.WaitFor("uciok\n"));
        engine.Take();
    }

    void Send(const std::string& lines) { engine.Send(lines); }

    // The output up to and including the next line that starts with word.
    std::string Until(const std::string& word, int timeoutMs = 60000)
    {
        const uint32_t start = GetTickCount();
        for (;;) {
            buffer_ += engine.Take();
            size_t at = buffer_.compare(0, word.size(), word) == 0 ? 0 : buffer_.find("\n" + word);
            size_t end = at == std::string::npos ? at : buffer_.find('\n', at == 0 ? 0 : at + 1);
            if (end != std::string::npos) {
                std::string out = buffer_.substr(0, end + 1);
                buffer_.erase(0, end + 1);
                return out;
            }
            if (static_cast<int>(GetTickCount() - start) > timeoutMs) {
                ADD_FAILURE() << "no " << word << " in: " << buffer_;
                std::string out = buffer_;
                buffer_.clear();
                return out;
            }
            engine.Drain(10);
        }
    }

    // Everything that arrives within ms (and what was read before it).
    std::string Quiet(int ms)
    {
        engine.Drain(ms);
        std::string out = buffer_ + engine.Take();
        buffer_.clear();
        return out;
    }

private:
    std::string buffer_;
};

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string one; std::getline(in, one);)
        lines.push_back(one);
    return lines;
}

inline std::vector<std::string> LinesStarting(const std::string& text, const std::string& start)
{
    std::vector<std::string> out;
    for (const std::string& l : Lines(text))
        if (l.compare(0, start.size(), start) == 0)
            out.push_back(l);
    return out;
}

// The move of the last "bestmove" line, "" when there is none.
inline std::string BestMove(const std::string& text)
{
    std::vector<std::string> b = LinesStarting(text, "bestmove ");
    if (b.empty())
        return "";
    std::istringstream in(b.back().substr(9));
    std::string move;
    in >> move;
    return move;
}

// The value after key in line (as a number), or -1.
inline long long Field(const std::string& infoLine, const std::string& key)
{
    size_t at = infoLine.find(" " + key + " ");
    if (at == std::string::npos)
        return -1;
    return std::stoll(infoLine.substr(at + key.size() + 2));
}

// UCI text of a legal move: promotion letters lower case.
inline bool IsLegal(const char* fen, std::string move)
{
    std::vector<std::string> legal = LegalMoves(fen);
    for (std::string& m : legal)
        std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return std::find(legal.begin(), legal.end(), move) != legal.end();
}
