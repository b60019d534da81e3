// SPDX-License-Identifier: GPL-3.0-or-later
// DataFiles.cpp - where the engine finds its data files.
#include "DataFiles.h"

#include <cstdio>
#include <cstring>

#include "Platform.h"

// Keeps an ordered list of at most two folders and looks a file up in the working directory first,
// then in them. LookBesideExecutable rebuilds the list from the program's path; the other
// functions only read it.
static char dataFolders[2][DATA_PATH_SIZE];
static int nDataFolders = 0;

void LookBesideExecutable()
{
    nDataFolders = 0;
    char dir[DATA_PATH_SIZE];
    if (!ExecutablePath(dir, sizeof dir))
        return;
    // Cut after the last separator (Windows takes either kind).
    char* cut = strrchr(dir, PATH_SEPARATOR);
    if (char* slash = strrchr(dir, '/'); slash > cut)
        cut = slash;
    if (!cut)
        return;
    // Keeps the separator, so that a file name can be appended directly: "/opt/bin/tarquen"
    // becomes "/opt/bin/".
    cut[1] = 0;
    const char s = PATH_SEPARATOR;
    int n = snprintf(dataFolders[0], DATA_PATH_SIZE, "%s..%cshare%cgames%ctarquen%c", dir, s, s, s, s);
    // A path that does not fit is dropped, not kept cut short; the program's own folder then takes
    // entry 0.
    if (n > 0 && n < DATA_PATH_SIZE)
        nDataFolders++;
    snprintf(dataFolders[nDataFolders++], DATA_PATH_SIZE, "%s", dir);
}

int DataFolderCount()
{
    return nDataFolders;
}

const char* DataFolder(int index)
{
    return index >= 0 && index < nDataFolders ? dataFolders[index] : "";
}

static bool FileExists(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

bool FindDataFolder(const char* name, char* folder, int size)
{
    folder[0] = 0;
    if (FileExists(name))
        return true;
    char candidate[DATA_PATH_SIZE];
    for (int i = 0; i < nDataFolders; i++) {
        int n = snprintf(candidate, sizeof candidate, "%s%s", dataFolders[i], name);
        // snprintf returns the length it needed, so a truncated candidate is skipped.
        if (n > 0 && n < DATA_PATH_SIZE && FileExists(candidate)) {
            snprintf(folder, static_cast<size_t>(size), "%s", dataFolders[i]);
            return true;
        }
    }
    return false;
}
