// SPDX-License-Identifier: GPL-3.0-or-later
// winpipe.cpp - starts tarquen.exe (from its own folder) on a Windows pipe, as
// a Windows GUI does, and copies its own standard input into that pipe; the
// engine writes straight to our standard output. Under wine, a Linux test
// program can drive the Windows engine this way: wine's PeekNamedPipe does not
// work on the Linux pipes that wine hands a program as its standard input,
// while it does on a pipe made by CreatePipe. Exits with the engine's status
// once the engine ends; closing our input closes the engine's.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static HANDLE engineInput = nullptr;  // our end of the engine's input pipe

// Copies standard input into the engine's pipe until either side ends.
static DWORD WINAPI CopyInput(void*)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[4096];
    DWORD n = 0, written = 0;
    while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0)
        if (!WriteFile(engineInput, buf, n, &written, nullptr))
            break;
    CloseHandle(engineInput);
    return 0;
}

// An inheritable copy of a standard handle.
static HANDLE Inheritable(DWORD which)
{
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

// The command line after our own program name.
static const char* Arguments()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p ? p + 1 : "";
    } else {
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    return p;
}

int main()
{
    char self[MAX_PATH];
    DWORD len = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string engine(self, len);
    engine = engine.substr(0, engine.find_last_of("\\/") + 1) + "tarquen.exe";
    std::string command = "\"" + engine + "\"" + Arguments();

    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE childInput = nullptr;
    if (!CreatePipe(&childInput, &engineInput, &sa, 0))
        return 126;
    SetHandleInformation(engineInput, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childInput;
    si.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
    si.hStdError = Inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    // Under wine a start now and then fails while the wine server is busy
    // (seen once in six runs of the Windows tests here): a few more tries.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; attempt++) {
        if (attempt)
            Sleep(200);
        started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    }
    if (!started) {
        fprintf(stderr, "winpipe: cannot start %s (error %lu)\n", engine.c_str(), GetLastError());
        return 127;
    }
    // The engine dies with us: a test that kills us leaves nothing behind.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        AssignProcessToJobObject(job, pi.hProcess);
    CloseHandle(childInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);

    CreateThread(nullptr, 0, CopyInput, nullptr, 0, nullptr);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    ExitProcess(status);
}
