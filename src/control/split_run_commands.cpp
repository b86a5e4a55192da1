/*
 * Provides the command-line side of split runs: the --parts, --part and --split-dim options of
 * run, and the merge and status subcommands. runSplitRunCommand dispatches to executeMerge or
 * executeStatus. executeMerge calls mergeParts with a MergeReporter and maps the outcome to an
 * exit status. executeStatus reads splitRunStatus once and prints it as text or as one JSON
 * document. Merge succeeds only on a completed merge, and status only when the run is ready to
 * merge.
 */
#include "control/split_run_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "runs/merge.h"
#include "runs/parts.h"

namespace tessera {

namespace {

// The merged summary on standard output in the form a run prints it; file
// failures on standard error.
class MergeReporter : public ClassificationReporter {
 public:
  // Failures and summaries are trimmed of leading blanks and newlines and of trailing newlines,
  // then end with exactly one newline.
  void failure(const std::string& text) override { std::fputs(oneLine(text).c_str(), stderr); }
  void summary(const std::string& text) override {
    std::fputs(oneLine(text).c_str(), stdout);
    // Flushed at once so the summary is out before any later line on standard error.
    std::fflush(stdout);
  }
  // Merging reports no progress.
  void progress(const Progress&) override {}

 private:
  static std::string oneLine(const std::string& text) {
    // "\n RES 5  ...\n\n" becomes "RES 5  ...\n"; text of only blanks and newlines becomes a lone
    // newline.
    const std::size_t start = text.find_first_not_of("\n ");
    std::string line = start == std::string::npos ? "" : text.substr(start);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line + "\n";
  }
};

// For example "part 0 of 3".
std::string partName(int part, int parts) {
  return "part " + std::to_string(part) + " of " + std::to_string(parts);
}

int executeMerge(const std::string& directory, const std::string& command) {
  MergeReporter reporter;
  const MergeResult merge = mergeParts(directory, reporter, command);
  // Each problem is printed first, on its own line, before the outcome decides the exit status.
  for (const std::string& problem : merge.problems)
    std::fprintf(stderr, "tessera: %s\n", problem.c_str());
  switch (merge.result.outcome) {
    case RunOutcome::completed:
      return kExitSuccess;
    case RunOutcome::refused:
      // A refusal without problems (another writer holds the directory) is
      // its reason alone.
      std::fprintf(stderr, "tessera: %s\n",
                   merge.problems.empty() ? merge.result.reason.c_str() : "nothing merged");
      return kExitFailure;
    default:
      // Any other outcome prints its reason and fails.
      std::fprintf(stderr, "tessera: %s\n", merge.result.reason.c_str());
      return kExitFailure;
  }
}

std::string countsText(const PartRecord& record) {
  // Uses the record's own parameters with its per-dimension counts.
  return summaryLineOf(summaryItemsOf(record.parameters, record.codesPerDimension.data()));
}

std::string unitOrTop(int part) {
  // kTopOfRun marks the top of the search rather than a numbered unit.
  return part == kTopOfRun ? std::string("the top") : "unit " + std::to_string(part);
}

void printPartState(const PartState& state) {
  // A part that is not done prints only its reason.
  if (state.condition != PartCondition::done) {
    std::printf("%s: %s\n", unitOrTop(state.part).c_str(), state.reason.c_str());
    return;
  }
  std::printf("%s: done in %.2f s: %s\n", unitOrTop(state.part).c_str(), state.record.seconds,
              countsText(state.record).c_str());
}

// unfinished is shown as "started"; the final return covers a value outside the enum.
const char* conditionName(PartCondition condition) {
  switch (condition) {
    case PartCondition::done:
      return "done";
    case PartCondition::missing:
      return "missing";
    case PartCondition::unfinished:
      return "started";
    case PartCondition::running:
      return "running";
    case PartCondition::unusable:
      return "unusable";
  }
  return "unusable";
}

// Units no task holds and none has completed: stopped, or never started.
int unitsLeft(const SplitRunStatus& status) {
  // Running and unusable units are not counted as left.
  return status.count(PartCondition::unfinished) + status.count(PartCondition::missing);
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// An empty text becomes JSON null.
std::string jsonOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonNumbers(const std::vector<std::int64_t>& numbers) {
  std::string text = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += (i > 0 ? ", " : "") + std::to_string(numbers[i]);
  return text + "]";
}

std::string jsonPart(const PartState& state) {
  // The top has no "unit" field.
  std::string text =
      state.part == kTopOfRun ? "{" : "{\"unit\": " + std::to_string(state.part) + ", ";
  text += "\"state\": \"" + std::string(conditionName(state.condition)) + "\"";
  // A part that is not done carries only its reason; a done one carries seconds, codes and
  // main_file_codes.
  if (state.condition != PartCondition::done)
    return text + ", \"reason\": " + jsonString(state.reason) + "}";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", state.record.seconds);
  return text + ", \"seconds\": " + seconds +
         ", \"codes\": " + jsonNumbers(state.record.codesPerDimension) +
         ", \"main_file_codes\": " + std::to_string(state.record.fullDimensionCodes) + "}";
}

// One document; the field names are documented in the README and stay.
void printStatusJson(const std::string& directory, const SplitRunStatus& status) {
  std::string text = "{\n  \"directory\": " + jsonString(directory) +
                     ",\n  \"problem\": " + jsonOrNull(status.problem) + ",\n  \"strays\": [";
  for (std::size_t i = 0; i < status.strays.size(); ++i)
    text += (i > 0 ? ", " : "") + jsonString(status.strays[i]);
  text += "],\n  \"run\": ";
  // A brute run reports the operator's n, n - k, as its file names do.
  if (status.haveReference) {
    const RunParameters& p = status.reference.parameters;
    const bool brute = p.bruteMode == 1;
    text += "{\"n\": " + std::to_string(brute ? p.n - p.k : p.n) +
            ", \"k\": " + std::to_string(p.k) + ", \"d\": " + std::to_string(p.d) +
            ", \"q\": " + std::to_string(p.q) + ", \"brute\": " + (brute ? "true" : "false") +
            ", \"split_dimension\": " + std::to_string(status.reference.splitDimension) + "}";
  } else {
    text += "null";
  }
  text += ",\n  \"part_count\": " + std::to_string(status.parts);
  text += ",\n  \"unit_count\": " + std::to_string(status.units());
  // One count per condition, keyed by conditionName, so unfinished units appear under "started".
  for (PartCondition condition :
       {PartCondition::done, PartCondition::running, PartCondition::unfinished,
        PartCondition::missing, PartCondition::unusable})
    text += ",\n  \"" + std::string(conditionName(condition)) +
            "\": " + std::to_string(status.count(condition));
  text += ",\n  \"left\": " + std::to_string(unitsLeft(status));
  text += ",\n  \"ready_to_merge\": " + std::string(status.complete() ? "true" : "false");
  // The top is null when the status has a problem.
  text += ",\n  \"top\": " + (status.problem.empty() ? jsonPart(status.top) : "null");
  text += ",\n  \"units\": [";
  for (std::size_t i = 0; i < status.states.size(); ++i)
    text += std::string(i > 0 ? "," : "") + "\n    " + jsonPart(status.states[i]);
  // An empty unit list closes as "[]" on the same line.
  text += status.states.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fputs(text.c_str(), stdout);
}

int executeStatus(const std::string& directory, bool json) {
  const SplitRunStatus status = splitRunStatus(directory);
  if (json) {
    printStatusJson(directory, status);
    // The exit status follows readiness in JSON mode too, whatever was printed.
    return status.complete() ? kExitSuccess : kExitFailure;
  }
  // A problem ends the text output, with the problem and strays on standard error only.
  if (!status.problem.empty()) {
    std::fprintf(stderr, "tessera: %s\n", status.problem.c_str());
    for (const std::string& stray : status.strays)
      std::fprintf(stderr, "tessera: %s\n", stray.c_str());
    return kExitFailure;
  }
  if (status.haveReference) {
    const RunParameters& p = status.reference.parameters;
    std::printf("[%d,%d,%d;%d]%s split at dimension %d into %d units, started as %d tasks\n",
                p.bruteMode == 1 ? p.n - p.k : p.n, p.k, p.d, p.q,
                p.bruteMode == 1 ? " brute generation" : "", status.reference.splitDimension,
                status.units(), status.parts);
  }
  // The top is always printed, done or not.
  printPartState(status.top);
  // Done units go without a line each: a run may have tens of thousands.
  for (const PartState& state : status.states)
    if (state.condition != PartCondition::done) printPartState(state);
  // Without a problem, strays go to standard output with the rest.
  for (const std::string& stray : status.strays) std::printf("%s\n", stray.c_str());
  std::printf("%d of %d units done, %d running, %d left, %d unusable%s\n",
              status.count(PartCondition::done), status.units(),
              status.count(PartCondition::running), unitsLeft(status),
              status.count(PartCondition::unusable), status.complete() ? "; ready to merge" : "");
  return status.complete() ? kExitSuccess : kExitFailure;
}

}  // namespace

void addPartOptions(CLI::App& run, PartOptions& options) {
  // CLI::Range bounds P to 1..kMaxParts.
  run.add_option("--parts", options.parts,
                 "split the run over P tasks sharing DIR: the top of the search once, then units "
                 "taken from a queue (see tessera merge)")
      ->type_name("P")
      ->check(CLI::Range(1, kMaxParts));
  // --part needs --parts but gets no range check here.
  run.add_option("--part", options.part, "the task to run, 0 <= I < P")
      ->type_name("I")
      ->needs("--parts");
  run.add_option("--split-dim", options.splitDimension,
                 "make each code of dimension M a unit (default: the first dimension with at "
                 "least 20 codes per task)")
      ->type_name("M")
      ->check(CLI::Range(1, kMaxDimension))
      ->needs("--parts");
}

// Copies the values unchanged; the checks happen when the options are parsed.
void applyPartOptions(const PartOptions& options, ClassificationRequest& request) {
  request.parts = options.parts;
  request.part = options.part;
  request.splitDimension = options.splitDimension;
}

// Empty for an unsplit run (parts 0); otherwise a prefix such as "part 2 of 5: ".
std::string partLabel(const PartOptions& options) {
  return options.parts == 0 ? "" : partName(options.part, options.parts) + ": ";
}

void addSplitRunCommands(CLI::App& app, SplitRunOptions& options) {
  CLI::App* merge = app.add_subcommand(
      "merge", "join the complete top and units of a split run in DIR into its result files");
  // Both subcommands fill the same options.directory.
  merge->add_option("DIR", options.directory, "the directory given to the parts' runs")->required();
  CLI::App* status =
      app.add_subcommand("status", "the top and units of a split run in DIR: done, running, left");
  status->add_option("DIR", options.directory, "the directory given to the parts' runs")
      ->required();
  status->add_flag("--json", options.json, "one JSON document instead of the text");
}

bool runSplitRunCommand(const CLI::App& app, const SplitRunOptions& options, int& exitStatus) {
  if (app.got_subcommand("merge")) {
    exitStatus = executeMerge(options.directory, options.command);
    return true;
  }
  if (app.got_subcommand("status")) {
    exitStatus = executeStatus(options.directory, options.json);
    return true;
  }
  // False when neither subcommand was given, so the caller goes on to its other commands.
  return false;
}

}  // namespace tessera
