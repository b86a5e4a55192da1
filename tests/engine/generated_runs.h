// Result files made by the program itself (`tessera run`), kept for the
// whole test binary so that each run is made once.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "control/program_runner.h"
#include "referee/code_records.h"
#include "support/temp_dir.h"

namespace tessera::generated_runs {

// Key of the cache in filesOf. restrictionArguments passes dw, selfOrthogonal and dualDistance
// explicitly, so every run states all three options, defaults included.
struct RunSpec {
  int n;
  int k;
  int d;
  int q;
  int dw = 1;
  int selfOrthogonal = 0;
  int dualDistance = 1;

  // Orders specs field by field. Every field must take part, or two runs with different options
  // would share one cache entry in filesOf.
  auto tied() const { return std::tie(n, k, d, q, dw, selfOrthogonal, dualDistance); }
  bool operator<(const RunSpec& other) const { return tied() < other.tied(); }
  // For n = 7, k = 4, d = 3, q = 2 this gives "7_4_3.2"; the h file is the same name with "h"
  // appended.
  std::string mainName() const {
    return std::to_string(n) + "_" + std::to_string(k) + "_" + std::to_string(d) + "." +
           std::to_string(q);
  }
};

// The texts of the two result files, read while the run's directory still exists.
struct Files {
  std::string main;
  std::string h;
};

// The program with command-line arguments, in `directory`; standard output
// and error are captured beside it.
inline tessera_test::ProgramRun runTessera(const std::filesystem::path& directory,
                                           const std::string& arguments) {
  // Output goes to files in the run's own directory, so it lands next to the result files the run
  // writes there.
  const std::filesystem::path out = directory / "stdout.txt";
  const std::filesystem::path err = directory / "stderr.txt";
  const std::string command = "cd '" + directory.string() +
                              "' && timeout 300 '" TESSERA_BINARY "' " + arguments +
                              " < /dev/null > '" + out.string() + "' 2> '" + err.string() + "'";
  // cd makes the result files land in directory. timeout caps a run at 300 seconds, and stdin from
  // /dev/null keeps a run from waiting for input.
  const int raw = std::system(command.c_str());
  tessera_test::ProgramRun result;
  // status is set only on a normal exit; a signal or a failed system call leaves the ProgramRun
  // default.
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.out = tessera_test::readFile(out);
  result.err = tessera_test::readFile(err);
  return result;
}

// The restriction options of `tessera run` for a run.
inline std::string restrictionArguments(const RunSpec& r) {
  return "--dw " + std::to_string(r.dw) + (r.selfOrthogonal ? " --self-orthogonal" : "") +
         " --dual-distance " + std::to_string(r.dualDistance);
}

inline std::string shapeArguments(const RunSpec& r) {
  return std::to_string(r.n) + " " + std::to_string(r.k) + " " + std::to_string(r.d) + " " +
         std::to_string(r.q);
}

// The function-local map runs each distinct spec once per test binary. The returned reference
// stays valid across later inserts because std::map never moves its nodes. The exit status is not
// checked here.
inline const Files& filesOf(const RunSpec& r) {
  static std::map<RunSpec, Files> made;
  auto at = made.find(r);
  if (at != made.end()) return at->second;
  TempDir dir;
  runTessera(dir.path(), "run " + shapeArguments(r) + " " + restrictionArguments(r) + " --quiet");
  Files files{dir.read(r.mainName()), dir.read(r.mainName() + "h")};
  return made.emplace(r, std::move(files)).first->second;
}

inline referee::ResultFile mainFile(const RunSpec& r) {
  return referee::parseResultFile(filesOf(r).main, referee::RecordKind::Main);
}
inline referee::ResultFile hFile(const RunSpec& r) {
  return referee::parseResultFile(filesOf(r).h, referee::RecordKind::H);
}

// Splits on '\n' without a trailing empty line: "a\n\nb" gives {"a", "", "b"}, "a\n" gives {"a"},
// and "" gives {}. When no newline is left, substr takes the rest of the text.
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

// Each line gets a newline, so joined(linesOf(t)) == t whenever t is empty or ends in '\n'.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace tessera::generated_runs
