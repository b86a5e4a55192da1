// What the text of a result file says about the run that wrote it: the
// parameter header every file starts with (" n=7  k=4  d=3 q=2 ; divisible
// by 1  ; ...", the possible weights, the proportional limits) and, in files
// written since provenance lines exist, the lines starting "== " (program,
// command, equivalence, every restriction, start and end). A reader may take
// the run's parameters from here instead of from its user, so everything
// here is checked against itself, the records and the RES line: a
// contradiction is a problem, never silently resolved.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "referee/code_records.h"

namespace tessera::referee {

struct HeaderRestrictions {
  int n = 0;  // the operator's n, also for a brute generation
  int k = 0;
  int d = 0;
  int q = 0;
  int dw = 1;
  bool selfOrthogonal = false;
  int dualDistance = 1;
  bool brute = false;             // a brute generation, whose length was n + k
  int bruteFrom = 0;              // its starting dimension; 0 when the file does not say
  std::vector<int> weights;       // the allowed nonzero weights, increasing
  std::vector<int> proportional;  // the limits of dimensions 2, 3, ...
};

struct RunHeader {
  // From the parameter header, or failing that the "== Restrictions:" line;
  // absent when the file says neither.
  std::optional<HeaderRestrictions> restrictions;
  int restrictionsLine = 0;
  bool hasProvenance = false;  // any "== Name: value" line
  // "monomial", "linear" or "semilinear"; empty when the file does not say.
  std::string equivalence;
  int equivalenceLine = 0;
  std::string program;
  std::string command;
  std::string start;
  std::string end;
  std::string wallTime;
  std::string processorTime;
  std::vector<FileProblem> problems;  // contradictions within the header
};

RunHeader readRunHeader(const ResultFile& file);

// Contradictions between the header, the records and the RES line.
std::vector<FileProblem> headerContradictions(const ResultFile& file, const RunHeader& header);

}  // namespace tessera::referee
