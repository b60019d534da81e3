// SPDX-License-Identifier: GPL-3.0-or-later
// ProtocolHelpers.h - conversations with the engine binary: the start-up
// text, a run of a whole input to its end, and temporary folders for logs.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "EngineProcess.h"

#ifdef TARQUEN_32BIT
#define BUILD_LINE "- 32-bit version                 -\n"
#else
#define BUILD_LINE "- 64-bit version                 -\n"
#endif

// What the engine prints before it reads anything, with hash=1.
inline const std::string kBanner =
    "\n----------------------------------\n"
    "- Tarquen 0.83 - (2/22/10)      -\n" BUILD_LINE
    "----------------------------------\n\n"
    "feature done=0\n\n";
inline const std::string kStartUp = kBanner + "allocating hash table of 1048576 (1MB) size\n> ";

struct RunResult {
    std::string output;  // everything the engine wrote
    int status;          // exit status, -1 when it did not end in time
};

// Feeds input, closes the engine's standard input and waits for it to end.
inline RunResult RunEngine(const std::string& input, const std::vector<std::string>& args = {"hash=1"},
                           const char* dir = BUILD_DIR, int timeoutMs = 30000)
{
    EngineProcess engine(args, dir);
    engine.Send(input);
    engine.CloseInput();
    int status = engine.WaitExit(timeoutMs);
    return {engine.Output(), status};
}

// The same, a line at a time, reading the engine's output in between so that
// neither side can block the other on a full pipe.
inline RunResult RunEngineLineByLine(const std::string& input, const std::vector<std::string>& args, int timeoutMs)
{
    EngineProcess engine(args);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        end = end == std::string::npos ? input.size() : end + 1;
        engine.Send(input.substr(start, end - start));
        engine.Drain(1);
        start = end;
    }
    engine.CloseInput();
    int status = engine.WaitExit(timeoutMs);
    return {engine.Output(), status};
}

// The output after the start-up text, or a marked copy of all of it when the
// start-up text is not there.
inline std::string AfterStartUp(const std::string& output, const std::string& startUp = kStartUp)
{
    if (output.compare(0, startUp.size(), startUp) == 0)
        return output.substr(startUp.size());
    return "<start-up text missing>" + output;
}

// A fresh empty folder, removed with its files at the end of the scope.
// (std::filesystem rather than readdir: a 32-bit readdir fails on 64-bit inodes.)
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/tarquen-test-XXXXXX";
        path_ = mkdtemp(name) ? name : "/tmp/tarquen-test-failed";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    // Names of the files in a subfolder.
    std::vector<std::string> Files(const std::string& sub) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_ + "/" + sub, ec))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The one log file the engine wrote into dir/logs, or "" when there is none.
inline std::string ReadOnlyLog(const TempDir& dir)
{
    std::vector<std::string> files = dir.Files("logs");
    if (files.size() != 1)
        return "";
    std::string log = ReadFile(dir.Path() + "/logs/" + files[0]);
#ifdef ENGINE_WRITES_CRLF
    // A Windows engine writes its log in text mode, CR LF: read it as LF.
    for (size_t i = log.find("\r\n"); i != std::string::npos; i = log.find("\r\n", i))
        log.erase(i, 1);
#endif
    return log;
}
