// The numbered main menu: it shows the parameters, edits them, launches the
// runs and ends the program.
#pragma once

#include <cstdint>
#include <cstdio>

#include <string>

#include "generation/run_parameters.h"

namespace tessera {

// The settings file, inside the data directory of the working directory.
extern const std::string settingsPath;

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

// Start-up after the tables and the store directory: paths, data directory,
// settings, dual distance back to 1.
void menuPrologue();

// Runs the prologue, then the menu until Exit (or the end of the input at
// the menu prompt). Returns the exit status.
int mainMenu();

// The screen shown before every choice.
void printMenuScreen(std::FILE* out, const RunParameters& p);

// Item 2: a new [n,k,d;q], divisor and self-orthogonality; weights refilled.
void changeInputParameters();
// Item 3: asks each allowed weight whether it stays allowed.
void restrictWeights();

}  // namespace tessera
