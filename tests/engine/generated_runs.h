// Result files made by the program itself through its menu, kept for the
// whole test binary so that each run is made once.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "control/program_runner.h"
#include "engine/code_records.h"

namespace generated_runs {

struct RunSpec {
  int n;
  int k;
  int d;
  int q;
  int dw = 1;
  int selfOrthogonal = 0;
  int dualDistance = 1;

  auto tied() const { return std::tie(n, k, d, q, dw, selfOrthogonal, dualDistance); }
  bool operator<(const RunSpec& other) const { return tied() < other.tied(); }
  std::string mainName() const {
    return std::to_string(n) + "_" + std::to_string(k) + "_" + std::to_string(d) + "." + std::to_string(q);
  }
};

struct Files {
  std::string main;
  std::string h;
};

// Change parameters (2), dual distance (5), start (1), exit (8).
inline std::string menuInput(const RunSpec& r) {
  std::string input = "2\n";
  for (int value : {r.n, r.k, r.d, r.q, r.dw, r.selfOrthogonal}) input += std::to_string(value) + "\n";
  return input + "5\n" + std::to_string(r.dualDistance) + "\n1\n8\n";
}

inline const Files& filesOf(const RunSpec& r) {
  static std::map<RunSpec, Files> made;
  auto at = made.find(r);
  if (at != made.end()) return at->second;
  tessera_test::ProgramSandbox box;
  box.run(menuInput(r), 300);
  Files files{tessera_test::readFile(box.work() / r.mainName()),
              tessera_test::readFile(box.work() / (r.mainName() + "h"))};
  return made.emplace(r, std::move(files)).first->second;
}

inline referee::ResultFile mainFile(const RunSpec& r) {
  return referee::parseResultFile(filesOf(r).main, referee::RecordKind::Main);
}
inline referee::ResultFile hFile(const RunSpec& r) { return referee::parseResultFile(filesOf(r).h, referee::RecordKind::H); }

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace generated_runs
