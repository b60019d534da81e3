// SPDX-License-Identifier: GPL-3.0-or-later
// DataFiles.h - where the engine finds its data files (the four book files,
// taken together from one folder): the working directory first, then the
// folders LookBesideExecutable adds.
#pragma once

constexpr int DATA_PATH_SIZE = 320;  // longest data file path, with its end

// Adds the folders of an installed or unpacked engine: the data folder
// <program folder>/../share/games/tarquen, then the program's own folder.
// Without this call only the working directory is searched.
void LookBesideExecutable();
// Number of folders searched after the working directory, and each of them
// (ending in a path separator).
int DataFolderCount();
const char* DataFolder(int index);
// Writes into folder (size bytes) the first folder, in the order above, that
// holds the file name: "" for the working directory, else a DataFolder entry.
// Returns false, with folder empty, when none holds it.
bool FindDataFolder(const char* name, char* folder, int size);
