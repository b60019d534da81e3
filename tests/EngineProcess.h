// SPDX-License-Identifier: GPL-3.0-or-later
// EngineProcess.h - drives the real engine binary through pipes, as a GUI does.
#pragma once

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform.h"

// The command-line word that sets the engine's search threads for a test run
// ("threads=4" when TARQUEN_TEST_THREADS=4 is in the environment, as the
// ThreadSanitizer part of tools/run-tests sets it), or "" when it is unset
// or no number from 1 up: the engine then searches as it does by default.
inline std::string ThreadsArgument()
{
    const char* given = getenv("TARQUEN_TEST_THREADS");
    if (!given)
        return "";
    char* end = nullptr;
    long n = strtol(given, &end, 10);
    if (end == given || *end || n < 1)
        return "";
    return "threads=" + std::to_string(n);
}

// args with ThreadsArgument() added when it is set: for the conversations
// whose expectations hold on any number of threads.
inline std::vector<std::string> WithTestThreads(std::vector<std::string> args)
{
    if (!ThreadsArgument().empty())
        args.push_back(ThreadsArgument());
    return args;
}

class EngineProcess {
public:
    // Starts the engine (under the emulator in the 32-bit build, under wine
    // for the Windows engine) in the build folder, where its book files are;
    // or another program of the build the same way.
    explicit EngineProcess(const std::vector<std::string>& args = {}, const char* dir = BUILD_DIR,
                           const std::string& program = ENGINE_PATH)
    {
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            if (chdir(dir) != 0)
                _exit(127);
            std::vector<std::string> argv;
            if (ENGINE_EMULATOR[0])
                argv.push_back(ENGINE_EMULATOR);
            argv.push_back(program);
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> cargv;
            for (auto& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execvp(cargv[0], cargv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toEngine_ = in[1];
        fromEngine_ = out[0];
    }

    ~EngineProcess()
    {
        CloseInput();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromEngine_ >= 0)
            close(fromEngine_);
    }

    void Send(const std::string& text)
    {
        if (toEngine_ >= 0 && write(toEngine_, text.data(), text.size()) < 0)
            CloseInput();
    }

    void CloseInput()
    {
        if (toEngine_ >= 0)
            close(toEngine_);
        toEngine_ = -1;
    }

    // Reads until the output (since the last Take) contains needle, or the
    // timeout passes or the engine closes its output. Returns whether found.
    bool WaitFor(const std::string& needle, int timeoutMs = 10000)
    {
        uint32_t start = GetTickCount();
        while (output_.find(needle, taken_) == std::string::npos) {
            int left = timeoutMs - static_cast<int>(GetTickCount() - start);
            if (left <= 0 || !ReadSome(left))
                return output_.find(needle, taken_) != std::string::npos;
        }
        return true;
    }

    // The same for a whole line: waits until a line end follows the needle
    // (a line end at the needle's start does not count).
    bool WaitForLine(const std::string& needle, int timeoutMs = 10000)
    {
        uint32_t start = GetTickCount();
        for (;;) {
            size_t at = output_.find(needle, taken_);
            if (at != std::string::npos && output_.find('\n', at + 1) != std::string::npos)
                return true;
            int left = timeoutMs - static_cast<int>(GetTickCount() - start);
            if (left <= 0 || !ReadSome(left))
                return false;
        }
    }

    // Everything the engine wrote since the last Take; the next Take starts after it.
    std::string Take()
    {
        std::string s = output_.substr(taken_);
        taken_ = output_.size();
        return s;
    }

    // Reads whatever arrives within ms milliseconds.
    void Drain(int ms)
    {
        uint32_t start = GetTickCount();
        for (;;) {
            int left = ms - static_cast<int>(GetTickCount() - start);
            if (left <= 0 || !ReadSome(left))
                return;
        }
    }

    // Waits for the process to end; returns its exit status, or -1 after the timeout.
    int WaitExit(int timeoutMs = 10000)
    {
        uint32_t start = GetTickCount();
        while (!exited_) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (static_cast<int>(GetTickCount() - start) > timeoutMs)
                return -1;
            ReadSome(20);
        }
        Drain(50);
        return status_;
    }

    const std::string& Output() const { return output_; }

private:
    bool ReadSome(int timeoutMs)
    {
        if (fromEngine_ < 0)
            return false;
        pollfd p = {fromEngine_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return timeoutMs > 0 && !(p.revents & (POLLHUP | POLLERR)) ? true : false;
        char buf[4096];
        ssize_t n = read(fromEngine_, buf, sizeof buf);
        if (n <= 0)
            return false;
        Append(buf, static_cast<size_t>(n));
        return true;
    }

#ifdef ENGINE_WRITES_CRLF
    // A Windows engine ends its lines with CR LF: keep them as LF, so the
    // conversations compare with those of the native engine.
    void Append(const char* buf, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            if (pendingCR_ && buf[i] != '\n')
                output_ += '\r';
            pendingCR_ = buf[i] == '\r';
            if (!pendingCR_)
                output_ += buf[i];
        }
    }
    bool pendingCR_ = false;
#else
    void Append(const char* buf, size_t n) { output_.append(buf, n); }
#endif

    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string output_;
    size_t taken_ = 0;
};
