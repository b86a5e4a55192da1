// The verbs that check and hand on the results of a run:
//   tessera verify FILE N K D Q [run restrictions] [--h HFILE] [--mass] [--equivalence E]
//   tessera info FILE
//   tessera export FILE --format gap|magma|sage|json [--output OUT]
// Each sets the exit status: 0 success, 1 a problem found, 2 a usage error.
#pragma once

#include <CLI/CLI.hpp>

namespace tessera {

void addRefereeCommands(CLI::App& app, int& exitCode);

}  // namespace tessera
