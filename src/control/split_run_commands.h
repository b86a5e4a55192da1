// The command line of a run split into parts: the part options of `run`,
// and the verbs `merge` and `status` for the directory of a split run.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "engine/classification.h"

namespace tessera {

struct PartOptions {
  int parts = 0;
  int part = 0;
  int splitDimension = 0;
};

// --parts P, --part I, --split-dim M.
void addPartOptions(CLI::App& run, PartOptions& options);
void applyPartOptions(const PartOptions& options, ClassificationRequest& request);
// "part I of P: " for a part, else empty.
std::string partLabel(const PartOptions& options);

struct SplitRunOptions {
  std::string directory;
  bool json = false;    // status: one JSON document
  std::string command;  // the whole command line, for the merged files' provenance
};

// `merge DIR` and `status DIR [--json]`.
void addSplitRunCommands(CLI::App& app, SplitRunOptions& options);
// Runs the verb parsed, if it was one of these; false otherwise.
bool runSplitRunCommand(const CLI::App& app, const SplitRunOptions& options, int& exitStatus);

}  // namespace tessera
