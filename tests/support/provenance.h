// Result files carry provenance lines ("== Program: ...", "== Start: ...")
// that differ between two runs of the same classification by their command
// and their times; comparisons of two runs' files leave them out.
#pragma once

#include <sstream>
#include <string>

namespace tessera {

inline std::string withoutProvenance(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0) continue;
    kept += line;
    if (!in.eof()) kept += '\n';
  }
  return kept;
}

}  // namespace tessera
