// The restriction options that `run` shares with the commands that check a
// run's results: the same names mean the same restrictions everywhere.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "engine/classification.h"

namespace tessera {

struct RestrictionOptions {
  int dw = 1;
  bool selfOrthogonal = false;
  int dualDistance = 1;
  std::vector<int> weights;                // allowed nonzero weights; empty: multiples of dw from d
  std::vector<int> maxProportional;        // per dimension 2, 3, ...
  std::string equivalence = "semilinear";  // GF(4): "linear" or "semilinear"
};

// --dw, --self-orthogonal, --dual-distance, --weights, --max-proportional.
void addRestrictionOptions(CLI::App& command, RestrictionOptions& options);

// The request for [n, k, d; q] with these restrictions.
ClassificationRequest requestWith(int n, int k, int d, int q, const RestrictionOptions& options);

}  // namespace tessera
