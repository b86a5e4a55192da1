// The command line's progress line on a terminal, and its closing wall time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera {

struct ProgressFigures {
  std::string label;  // which part of a split run, or empty
  bool choosingSplit = false;
  std::vector<std::int64_t> acceptedPerDimension;  // [m], m = 1..k; [0] unused
  double wallSeconds = 0;
  // The share of the search walked; 0 when the search has no basis for one
  // yet, and then no time left is estimated.
  double shareWalked = 0;
};

// "codes by dimension 1..k: ... | 12 s, 35 codes/s, 23% walked, about 40 s
// left": the time left only where the share walked gives a basis.
std::string progressLine(const ProgressFigures& figures);

// "5 s", "3 min 20 s", "2 h 05 min".
std::string duration(double seconds);

// The closing line: "wall time 12.71 s".
std::string wallTimeLine(double seconds);

}  // namespace tessera
