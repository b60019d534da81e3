# SPDX-License-Identifier: GPL-3.0-or-later
# For testing frameworks (OpenBench and the like) that build an engine with
# `make EXE=<name>`: builds the release engine through the CMake build and
# copies it to <name> (default: tarquen, here).
EXE ?= tarquen

.PHONY: all
all:
	cmake --preset release >/dev/null
	cmake --build --preset release --target tarquen
	cp build/release/tarquen $(EXE)
