#include "control/split_run_commands.h"

#include <cstdio>
#include <string>

#include "control/command_line.h"
#include "runs/merge.h"
#include "runs/parts.h"

namespace {

// The merged summary on standard output in the form a run prints it; file
// failures on standard error.
class MergeReporter : public ClassificationReporter {
 public:
  void failure(const std::string& text) override { std::fputs(oneLine(text).c_str(), stderr); }
  void summary(const std::string& text) override {
    std::fputs(oneLine(text).c_str(), stdout);
    std::fflush(stdout);
  }
  void progress(const Progress&) override {}

 private:
  static std::string oneLine(const std::string& text) {
    const std::size_t start = text.find_first_not_of("\n ");
    std::string line = start == std::string::npos ? "" : text.substr(start);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line + "\n";
  }
};

std::string partName(int part, int parts) {
  return "part " + std::to_string(part) + " of " + std::to_string(parts);
}

int executeMerge(const std::string& directory) {
  MergeReporter reporter;
  const MergeResult merge = mergeParts(directory, reporter);
  for (const std::string& problem : merge.problems)
    std::fprintf(stderr, "tessera: %s\n", problem.c_str());
  switch (merge.result.outcome) {
    case RunOutcome::completed:
      return kExitSuccess;
    case RunOutcome::refused:
      std::fprintf(stderr, "tessera: nothing merged\n");
      return kExitFailure;
    default:
      std::fprintf(stderr, "tessera: %s\n", merge.result.reason.c_str());
      return kExitFailure;
  }
}

std::string countsText(const PartRecord& record) {
  return summaryLineOf(summaryItemsOf(record.parameters, record.codesPerDimension.data()));
}

void printPartState(const PartState& state, int parts) {
  if (state.condition != PartCondition::done) {
    std::printf("%s: %s\n", partName(state.part, parts).c_str(), state.reason.c_str());
    return;
  }
  std::printf("%s: done in %.2f s: %s\n", partName(state.part, parts).c_str(), state.record.seconds,
              countsText(state.record).c_str());
}

int executeStatus(const std::string& directory) {
  const SplitRunStatus status = splitRunStatus(directory);
  if (!status.problem.empty()) {
    std::fprintf(stderr, "tessera: %s\n", status.problem.c_str());
    return kExitFailure;
  }
  if (status.haveReference) {
    const RunParameters& p = status.reference.parameters;
    std::printf("[%d,%d,%d;%d]%s split into %d parts at dimension %d\n",
                p.bruteMode == 1 ? p.n - p.k : p.n, p.k, p.d, p.q,
                p.bruteMode == 1 ? " brute generation" : "", status.parts,
                status.reference.splitDimension);
  }
  for (const PartState& state : status.states) printPartState(state, status.parts);
  const int done = status.count(PartCondition::done);
  std::printf("%d of %d parts done, %d started, %d missing, %d unusable%s\n", done, status.parts,
              status.count(PartCondition::unfinished), status.count(PartCondition::missing),
              status.count(PartCondition::unusable), status.complete() ? "; ready to merge" : "");
  return status.complete() ? kExitSuccess : kExitFailure;
}

}  // namespace

void addPartOptions(CLI::App& run, PartOptions& options) {
  run.add_option(
         "--parts", options.parts,
         "split the run into P parts; each writes into DIR/part-I-of-P/ (see tessera merge)")
      ->type_name("P")
      ->check(CLI::Range(1, kMaxParts));
  run.add_option("--part", options.part, "the part to run, 0 <= I < P")
      ->type_name("I")
      ->needs("--parts");
  run.add_option(
         "--split-dim", options.splitDimension,
         "deal out the codes of dimension M to the parts (default: the first dimension with at "
         "least 20 codes per part)")
      ->type_name("M")
      ->check(CLI::Range(1, kMaxDimension))
      ->needs("--parts");
}

void applyPartOptions(const PartOptions& options, ClassificationRequest& request) {
  request.parts = options.parts;
  request.part = options.part;
  request.splitDimension = options.splitDimension;
}

std::string partLabel(const PartOptions& options) {
  return options.parts == 0 ? "" : partName(options.part, options.parts) + ": ";
}

void addSplitRunCommands(CLI::App& app, std::string& directory) {
  CLI::App* merge = app.add_subcommand(
      "merge", "join the complete parts of a split run in DIR into its result files");
  merge->add_option("DIR", directory, "the directory given to the parts' runs")->required();
  CLI::App* status =
      app.add_subcommand("status", "list the parts of a split run in DIR: done, missing, counts");
  status->add_option("DIR", directory, "the directory given to the parts' runs")->required();
}

bool runSplitRunCommand(const CLI::App& app, const std::string& directory, int& exitStatus) {
  if (app.got_subcommand("merge")) {
    exitStatus = executeMerge(directory);
    return true;
  }
  if (app.got_subcommand("status")) {
    exitStatus = executeStatus(directory);
    return true;
  }
  return false;
}
