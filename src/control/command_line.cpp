/*
 * Parses tessera's command line with CLI11 and hands control to one verb. runCommandLine registers
 * run, the referee and classes commands and the split-run commands, names an unknown first word
 * itself, then parses; help and version end there, and a parse error prints the message with a
 * usage line. The run verb goes through executeRun, which builds a ClassificationRequest from
 * RunOptions, checks the split-run and directory rules, and classifies with signals watched and a
 * CommandLineReporter writing to the terminal. The other verbs pass their exit status back through
 * variables handed over when they are registered.
 */
#include "control/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "control/classes_command.h"
#include "control/interrupts.h"
#include "control/progress_line.h"
#include "control/referee_commands.h"
#include "control/restriction_options.h"
#include "control/split_run_commands.h"
#include "control/work_counts.h"
#include "engine/provenance.h"
#include "generation/run_clock.h"
#include "records/checks.h"
#include "runs/parts.h"

namespace tessera {

namespace {

// Progress interval on a terminal: one line a second at most.
constexpr std::int64_t kTerminalProgressMs = 1000;
// Off a terminal or with --quiet: an interval no run reaches, which stands for no progress at all.
constexpr std::int64_t kNoProgressMs = INT64_MAX;

// Standard output gets the RES line; standard error the failures and, on a
// terminal, a progress line at most once a second.
class CommandLineReporter : public ClassificationReporter {
 public:
  // Progress shows only when not quiet and standard error is a terminal, so a redirected log gets
  // no carriage-return lines; the wall clock starts when the reporter is made.
  CommandLineReporter(bool quiet, const std::string& label)
      : showProgress_(!quiet && isatty(STDERR_FILENO) == 1),
        label_(label),
        start_(std::chrono::steady_clock::now()) {}

  void failure(const std::string& text) override {
    // Without this, a failure would be appended to the progress line still on screen.
    endProgress();
    std::fputs(trimmed(text).c_str(), stderr);
  }
  void summary(const std::string& text) override {
    endProgress();
    // Flushed at once so the RES line is out before anything later goes to standard error.
    std::fputs((label_ + trimmed(text)).c_str(), stdout);
    std::fflush(stdout);
  }
  void progress(const Progress& report) override {
    ProgressFigures figures;
    figures.label = label_;
    figures.choosingSplit = report.choosingSplit;
    figures.acceptedPerDimension = report.acceptedPerDimension;
    figures.wallSeconds = wallSeconds();
    figures.shareWalked = report.shareWalked;
    std::string line = progressLine(figures);
    // A shorter line must cover the end of the longer one before it.
    const std::size_t length = line.size();
    // Example: a 37-character line after a 40-character one gets 3 blanks; shownLength_ then keeps
    // the unpadded 37, which is enough because the blanks show nothing.
    if (length < shownLength_) line.append(shownLength_ - length, ' ');
    shownLength_ = length;
    // The carriage return sends the cursor back to the start of the same line, so each report
    // overwrites the one before.
    std::fputs(("\r " + line + " ").c_str(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
  }
  std::int64_t progressIntervalMs() const override {
    return showProgress_ ? kTerminalProgressMs : kNoProgressMs;
  }
  // Polls the flag that the InterruptWatch handler sets.
  bool stopRequested() const override { return interruptRequested(); }

  // Ends the progress line so that what follows starts on a line of its own.
  void endProgress() {
    if (progressShown_) std::fputs("\n", stderr);
    progressShown_ = false;
  }

  // On a terminal the run closes with its wall time (the summary's elapsed
  // time is processor time).
  void reportWallTime() {
    if (!showProgress_) return;
    endProgress();
    std::fprintf(stderr, "%s%s\n", label_.c_str(), wallTimeLine(wallSeconds()).c_str());
  }

 private:
  // The console lines start with a line break and a blank: one line each here.
  static std::string trimmed(const std::string& text) {
    // Example: "\n RES x\n\n" becomes "RES x\n"; text made only of breaks and blanks becomes a
    // bare "\n".
    std::size_t start = text.find_first_not_of("\n ");
    std::string line = start == std::string::npos ? "" : text.substr(start);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line + "\n";
  }

  double wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  bool showProgress_;
  std::string label_;  // which part of a split run, or empty
  std::chrono::steady_clock::time_point start_;
  bool progressShown_ = false;
  // Unpadded length of the last line shown, used to pad the next one.
  std::size_t shownLength_ = 0;
};

// Filled by CLI11 during parsing; executeRun reads it only after a successful parse that named
// run.
struct RunOptions {
  int n = 0, k = 0, d = 0, q = 0;
  RestrictionOptions restrictions;
  // 0 when --brute-from is not given; it goes to the request unchanged.
  int bruteFrom = 0;
  std::string directory;
  bool quiet = false;
  PartOptions parts;
  std::string command;  // the whole command line, for the provenance lines
  bool force = false;
  bool noH = false;
  bool countOnly = false;
};

void addRunCommand(CLI::App& app, RunOptions& options) {
  CLI::App* run = app.add_subcommand("run", "classify the [N,K,D;Q] codes without the menu");
  // An empty word would otherwise read as 0 and be refused as "n = 0".
  const CLI::Validator notEmpty(
      [](const std::string& word) { return word.empty() ? std::string("an empty value") : ""; }, "",
      "not empty");
  // A CLI11 validator returns an empty string to accept and a message to refuse; this one refuses
  // an empty word before it is converted to int.
  run->add_option("N", options.n, "length")->required()->check(notEmpty);
  run->add_option("K", options.k, "dimension")->required()->check(notEmpty);
  run->add_option("D", options.d, "minimum distance")->required()->check(notEmpty);
  run->add_option("Q", options.q, "field size: 2, 3, 4, 5 or 7")->required()->check(notEmpty);
  addRestrictionOptions(*run, options.restrictions);
  run->add_option("--brute-from", options.bruteFrom, "brute generation from dimension M (1..K)")
      ->type_name("M")
      ->check(CLI::Validator(
          [](const std::string& word) {
            // Only the exact word "0" is refused here; every other value goes to the request as
            // given.
            return word == "0" ? std::string("0 is not a dimension (1..K)") : "";
          },
          "", "at least 1"));
  run->add_option("--dir", options.directory, "directory for the result files (default: here)")
      ->type_name("DIR");
  run->add_flag("--quiet", options.quiet, "no progress line");
  run->add_flag("--force", options.force,
                "replace a complete result of another classification under the same names");
  CLI::Option* noH = run->add_flag("--no-h", options.noH,
                                   "write no h file (the counts still cover every dimension)");
  run->add_flag("--count-only", options.countOnly,
                "write no record file at all, only the counts (length table and RES line)")
      ->excludes(noH);
  addPartOptions(*run, options.parts);
}

// Why the result directory cannot be used, or an empty string. A directory
// that is not there yet is made by the run once the request has passed its
// checks, as the parts of a split run make theirs.
std::string unusableDirectory(const std::string& directory) {
  // Without --dir the working directory is used, and it is not checked.
  if (directory.empty()) return "";
  std::error_code error;
  // The error_code overload does not throw; a status that cannot be read counts as not there.
  const std::filesystem::file_status status = std::filesystem::status(directory, error);
  if (!std::filesystem::exists(status)) return "";
  if (!std::filesystem::is_directory(status)) return directory + " is not a directory";
  // POSIX access checks write permission for the real user id.
  if (access(directory.c_str(), W_OK) != 0)
    return "the directory " + directory + " cannot be written to";
  return "";
}

int executeRun(const RunOptions& options) {
  ClassificationRequest request =
      requestWith(options.n, options.k, options.d, options.q, options.restrictions);
  request.bruteStart = options.bruteFrom;
  request.directory = options.directory;
  request.command = options.command;
  request.replaceOtherResults = options.force;
  request.recordFiles = options.countOnly ? RecordFiles::none
                        : options.noH     ? RecordFiles::mainOnly
                                          : RecordFiles::mainAndH;
  applyPartOptions(options.parts, request);
  // Checked after applyPartOptions, because that call sets request.parts.
  if (request.parts > 0 && request.recordFiles != RecordFiles::mainAndH) {
    std::fprintf(stderr,
                 "tessera: not started: --no-h and --count-only are for whole runs (the merge of a "
                 "split run needs every part's record files)\n");
    return kExitFailure;
  }
  const std::string unusable = unusableDirectory(request.directory);
  if (!unusable.empty()) {
    std::fprintf(stderr, "tessera: %s\n", unusable.c_str());
    return kExitFailure;
  }
  setNoOperator();
  const std::string label = partLabel(options.parts);
  CommandLineReporter reporter(options.quiet, label);
  ClassificationResult result;
  {
    // Signals are recorded only while classifyRequest runs; leaving the block restores the earlier
    // handlers before anything is reported.
    InterruptWatch watch;
    result = classifyRequest(request, reporter);
  }
  // Closes a progress line still on screen, so the lines below start on a line of their own.
  reporter.endProgress();
  // A result that was already complete ran nothing, so no wall time is shown for it.
  if (result.outcome == RunOutcome::completed && !result.alreadyComplete) reporter.reportWallTime();
  reportWorkCounts(result);
  switch (result.outcome) {
    case RunOutcome::completed:
      if (result.alreadyComplete)
        std::printf("%salready complete, not run again: %s\n", label.c_str(),
                    result.summaryLine.c_str());
      return kExitSuccess;
    case RunOutcome::interrupted:
      std::fprintf(stderr, "tessera: %s\n", result.reason.c_str());
      // 128 plus the signal number, as a shell reports a process that signal ended.
      return interruptExitStatus();
    case RunOutcome::refused:
      std::fprintf(stderr, "tessera: not started: %s\n", result.reason.c_str());
      return kExitFailure;
    case RunOutcome::failed:
      std::fprintf(stderr, "tessera: %s\n", result.reason.c_str());
      return kExitFailure;
  }
  // Reached only for an outcome value outside the four cases.
  return kExitFailure;
}

// Without arguments, get_subcommands gives the subcommands the parser recognised, so the loop
// returns at the first; if none was recognised, the general usage line is returned.
std::string usageOf(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands())
    return "usage: tessera " + command->get_name() + " " +
           (command->get_name() == "run"       ? "N K D Q [options]"
            : command->get_name() == "verify"  ? "FILE N K D Q [options]"
            : command->get_name() == "classes" ? "FILE... [options]"
            : command->get_name() == "merge" || command->get_name() == "status"
                ? "DIR"
                : "FILE [options]") +
           " (tessera " + command->get_name() + " --help lists them)";
  return "usage: tessera run N K D Q [options]; tessera --help lists the commands";
}

// A first word that names no command, said as such: the parser would only
// say that a command is required.
std::string unknownCommand(const CLI::App& app, int argc, char** argv) {
  // A first word starting with '-' is an option such as --help or --version and is left to the
  // parser; with no arguments there is no word to name.
  if (argc < 2 || argv[1][0] == '-') return "";
  std::string names;
  // With an empty filter, get_subcommands lists every registered command in the order it was
  // added.
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == argv[1]) return "";
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  // Example: "tessera rnu" gives "unknown command 'rnu'; the commands are run, ..." followed by
  // the other registered names.
  return "unknown command '" + std::string(argv[1]) + "'; the commands are " + names +
         " (tessera --help describes them)";
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  CLI::App app{
      "tessera: classification of linear codes over GF(2), GF(3), GF(4), GF(5), GF(7).\n"
      "Without arguments the menu starts.",
      "tessera"};
  app.set_version_flag("--version", kProgramVersion);
  // Exactly one verb per call.
  app.require_subcommand(1);
  RunOptions runOptions;
  runOptions.command = commandText(argc, argv);
  addRunCommand(app, runOptions);
  // The referee and classes commands write their exit status here; kExitUsage stays if neither
  // ran.
  int refereeExit = kExitUsage;
  addRefereeCommands(app, refereeExit);
  addClassesCommand(app, refereeExit);
  SplitRunOptions splitRunOptions;
  // Both command families write the same command text into their provenance lines.
  splitRunOptions.command = runOptions.command;
  addSplitRunCommands(app, splitRunOptions);
  // Checked before parsing, so an unknown verb gets this message rather than the parser's.
  const std::string unknown = unknownCommand(app, argc, argv);
  if (!unknown.empty()) {
    std::fprintf(stderr, "tessera: %s\n", unknown.c_str());
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // app.exit prints the help or version text and returns the status CLI11 gives for it.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tessera: %s\n%s\n", e.what(), usageOf(app).c_str());
    return kExitUsage;
  }
  // One verb was parsed: run first, then the split-run commands, which report whether one of them
  // was given; otherwise the status set by the referee or classes command.
  if (app.got_subcommand("run")) return executeRun(runOptions);
  int status = kExitUsage;
  if (runSplitRunCommand(app, splitRunOptions, status)) return status;
  return refereeExit;
}

}  // namespace tessera
