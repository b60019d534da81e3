// SPDX-License-Identifier: GPL-3.0-or-later
// DataFiles.h - where the engine finds its data files (the four book files):
// the working directory first, then the folders LookBesideExecutable adds.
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
// Writes into path (size bytes) the first place where the file name exists;
// the plain name, meaning the working directory, when no folder has it.
void FindDataFile(const char* name, char* path, int size);
