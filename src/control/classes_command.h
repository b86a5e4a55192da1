// tessera classes FILE... [--q Q] [--format F] [--equivalence E] [-o OUT] [--json]:
// reads codes given as generator matrices (tessera's result files, GAP,
// Magma, Sage, JSON or plain text) and groups them into equivalence
// classes. Exit status 0 when every code was read and grouped, 1 on a
// problem with the input (one line each, nothing grouped), 2 on a usage error.
#pragma once

#include <CLI/CLI.hpp>

namespace tessera {

void addClassesCommand(CLI::App& app, int& exitCode);

}  // namespace tessera
