// The numbered main menu: it shows the parameters, edits them, launches the
// runs and ends the program.
#pragma once

#include <cstdint>
#include <cstdio>

#include "control/run_parameters.h"

// Menu items.
enum MenuItem {
  kStartItem = 1,
  kChangeParametersItem,
  kRestrictWeightsItem,
  kRestrictProportionalItem,
  kDualDistanceItem,
  kBruteItem,
  kAboutItem,
  kExitItem,
};

// The invariant tables of the generation hold this many binary columns; a
// column class needs 2(q-1) of them, and a code of length L has at most L
// classes.
inline constexpr int kInvariantColumns = 8000;

// Start-up after the tables and the store directory: paths, data directory,
// settings, dual distance back to 1, run copies.
void menuPrologue();

// Runs the prologue, then the menu until Exit (or the end of the input at
// the menu prompt). Returns the exit status.
int mainMenu();

// The screen shown before every choice.
void printMenuScreen(std::FILE* out, const RunParameters& p);

// Why a run with `p` cannot be launched (brute: built over n + k), or
// nullptr when it can. `buffer` receives the message text.
const char* launchRefusal(const RunParameters& p, bool brute, char* buffer, int size);

// The weight rules of q = 2, 3, 4 that couple self-orthogonality and the
// allowed weights; sets `doublyEvenFlag` for q = 2. Other q: no change.
void applyLaunchRules(RunParameters& p, std::int32_t& doublyEvenFlag);

// The packed (word-parallel) paths serve q <= 4.
void setPackedSwitches(int q);

// Item 2: a new [n,k,d;q], divisor and self-orthogonality; weights refilled.
void changeInputParameters();
// Item 3: asks each allowed weight whether it stays allowed.
void restrictWeights();
