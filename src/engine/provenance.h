// Where a result file came from: the program, the command, the equivalence,
// the restrictions the search ran with, and when. A classification is quoted
// in papers long after it ran; the names n_k_d.q cannot tell two runs with
// other restrictions apart, these lines can.
//
// Every line starts with "== " at the start of the line and never holds a
// "?", so readers that find records by scanning for "?" pass over them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "generation/run_parameters.h"

namespace tessera {

inline constexpr const char* kProgramVersion = "tessera 1.2";
inline constexpr const char* kMenuCommand = "menu";

struct RunProvenance {
  // The command line as given, or kMenuCommand.
  std::string command = kMenuCommand;
  std::int32_t doublyEven = 0;
  std::time_t start = std::time(nullptr);
};

// The command line as one provenance field: arguments joined by blanks, with
// '?', '%' and control characters written as %XX.
std::string commandText(int argc, const char* const* argv);

// "n=.. k=.. d=.. q=.. dw=.. self-orthogonal=.. ...": what a search with
// this block classifies, as the restrictions line shows it.
std::string restrictionsText(const RunParameters& p, std::int32_t doublyEven);
// "monomial", "linear" or "semilinear".
std::string equivalenceText(const RunParameters& p);

// The lines after the header: program, command, equivalence, restrictions,
// start time. `p` is the block the search ran with (a brute generation's n
// raised by k).
std::string provenanceHeader(const RunParameters& p, const RunProvenance& provenance);

// The lines after the summary: end time, wall and processor seconds.
std::string provenanceTrailer(std::time_t end, double wallSeconds, double processorSeconds);

}  // namespace tessera
