// A run split over tasks as scripts drive it: tasks stopped by a signal and
// run again, status, merge, progress on a terminal, and the exit statuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "control/program_runner.h"
#include "engine/directory_lock.h"
#include "support/provenance.h"

namespace tessera {

namespace {

// The sanitizer build runs these classifications many times slower; the
// timeout only guards against a program that loops.
constexpr int kRunTimeoutSeconds = 900;

namespace fs = std::filesystem;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;

// [8,3,5;7]: its units search for a while after the top is done.
constexpr const char* kRun = "run 8 3 5 7";
constexpr const char* kName = "8_3_5.7";
constexpr int kStartPolls = 60000;
constexpr int kPollMicroseconds = 500;

std::string withoutElapsedTime(const std::string& summary) {
  return summary.substr(0, summary.find("=="));
}

std::string part(int i) {
  return std::string(kRun) + " --parts 2 --part " + std::to_string(i) + " --dir out";
}

// A unit of the run in `out` that a task has started: its directory holds
// the partial h file. Empty when there is none yet.
fs::path startedUnit(const fs::path& out) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(out / "units", error))
    if (fs::exists(entry.path() / (std::string(kName) + "h.partial"))) return entry.path();
  return {};
}

// Starts task 1 in the sandbox and sends it SIGTERM once it searches a unit
// (after the top), so that the signal comes midway however fast the search
// is. Its exit status.
int stopPartOneMidway(const ProgramSandbox& box) {
  const fs::path out = box.work() / "out";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(box.work().c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(TESSERA_BINARY, TESSERA_BINARY, "run", "8", "3", "5", "7", "--parts", "2", "--part", "1",
          "--dir", "out", "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int poll = 0; poll < kStartPolls && startedUnit(out).empty(); ++poll)
    usleep(kPollMicroseconds);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SplitRunCommands, StoppedPartRunsAgainAndTheMergeIsTheSingleRun) {
  ProgramSandbox box;
  const ProgramRun single = box.runArguments(std::string(kRun) + " --quiet", kRunTimeoutSeconds);
  ASSERT_EQ(single.status, 0) << single.err;

  EXPECT_EQ(stopPartOneMidway(box), 143);
  const fs::path stopped = startedUnit(box.work() / "out");
  ASSERT_FALSE(stopped.empty());
  EXPECT_FALSE(fs::exists(stopped / "part-complete"));
  const std::string unit = "unit " + stopped.filename().string();
  // The units the stopped task completed are kept as they are.
  std::map<fs::path, std::string> completed;
  for (const auto& entry : fs::directory_iterator(box.work() / "out" / "units"))
    if (fs::exists(entry.path() / "part-complete"))
      completed[entry.path()] = readFile(entry.path() / "part-complete");

  const ProgramRun before = box.runArguments("status out", kRunTimeoutSeconds);
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("the top: done in "), std::string::npos) << before.out;
  EXPECT_NE(before.out.find(unit + ": started, not complete"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find(" left, 0 unusable\n"), std::string::npos) << before.out;
  const ProgramRun beforeJson = box.runArguments("status out --json", kRunTimeoutSeconds);
  EXPECT_EQ(beforeJson.status, 1);
  EXPECT_NE(beforeJson.out.find("{\"unit\": " + stopped.filename().string() +
                                ", \"state\": \"started\", \"reason\": "),
            std::string::npos)
      << beforeJson.out;
  EXPECT_NE(beforeJson.out.find("\"top\": {\"state\": \"done\", \"seconds\": "), std::string::npos)
      << beforeJson.out;
  EXPECT_NE(beforeJson.out.find("\"ready_to_merge\": false"), std::string::npos) << beforeJson.out;
  const ProgramRun early = box.runArguments("merge out", kRunTimeoutSeconds);
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find(unit + ": started, not complete"), std::string::npos) << early.err;
  EXPECT_FALSE(fs::exists(box.work() / "out" / kName));

  // The first task takes every unit left; the second finds none.
  const ProgramRun first = box.runArguments(part(0) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out.rfind("part 0 of 2: RES ", 0), 0u) << first.out;
  const ProgramRun rest = box.runArguments(part(1) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(rest.out.rfind("part 1 of 2: already complete, not run again: RES ", 0), 0u)
      << rest.out;
  for (const auto& [directory, record] : completed)
    EXPECT_EQ(readFile(directory / "part-complete"), record) << directory << " ran again";
  const ProgramRun again = box.runArguments(part(0) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.rfind("part 0 of 2: already complete, not run again: RES ", 0), 0u)
      << again.out;

  const ProgramRun json = box.runArguments("status out --json", kRunTimeoutSeconds);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\n", 0), 0u) << json.out;
  EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n") << json.out;
  for (const char* field :
       {"\"run\": {\"n\": 8, \"k\": 3, \"d\": 5, \"q\": 7, \"brute\": false, "
        "\"split_dimension\": 2}",
        "\"part_count\": 2", "\"running\": 0", "\"left\": 0", "\"ready_to_merge\": true",
        "\"problem\": null", "{\"unit\": 1, \"state\": \"done\", \"seconds\": "})
    EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;

  const ProgramRun after = box.runArguments("status out", kRunTimeoutSeconds);
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("[8,3,5;7] split at dimension 2 into "), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("ready to merge"), std::string::npos) << after.out;

  const ProgramRun merged = box.runArguments("merge out", kRunTimeoutSeconds);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(withoutElapsedTime(merged.out), withoutElapsedTime(single.out));
  EXPECT_EQ(withoutProvenance(readFile(box.work() / "out" / (std::string(kName) + "inf"))),
            withoutProvenance(readFile(box.work() / (std::string(kName) + "inf"))));
}

// A part on a terminal (a pseudo-terminal from script(1)) shows its
// progress, labelled, and ends the line before what follows it: here the
// line of its interruption after some seconds of a long run (part 0 of
// [13,6,4;3] takes half a minute). The progress comes once a second of
// processor time: the wall time given leaves room for a loaded machine.
TEST(SplitRunCommands, PartShowsItsProgressOnATerminal) {
  ProgramSandbox box;
  const fs::path transcript = box.work() / ".." / "terminal";
  const std::string command = "cd '" + box.work().string() +
                              "' && script -qec \"timeout -s TERM 12 '" TESSERA_BINARY
                              "' run 13 6 4 3 --parts 2 --part 0 --split-dim 3 --dir out\" "
                              "/dev/null < /dev/null > '" +
                              transcript.string() + "'";
  ASSERT_NE(std::system(command.c_str()), -1);
  const std::string shown = readFile(transcript);
  EXPECT_NE(shown.find("\r part 0 of 2: codes by dimension 1..6:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nRun interrupted"), std::string::npos) << shown;
}

struct RejectedSplitCase {
  const char* arguments;
  int status;
  const char* reason;  // a piece of standard error
};

class RejectedSplitCommand : public testing::TestWithParam<RejectedSplitCase> {};

TEST_P(RejectedSplitCommand, ExitsWithItsStatusAndReason) {
  const RejectedSplitCase& c = GetParam();
  ProgramSandbox box;
  const ProgramRun run = box.runArguments(c.arguments, kRunTimeoutSeconds);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(box.work())) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedSplitCommand,
    testing::Values(
        RejectedSplitCase{"run 10 5 3 2 --part 1", 2, "usage: tessera run"},
        RejectedSplitCase{"run 10 5 3 2 --parts 0", 2, "usage: tessera run"},
        RejectedSplitCase{"run 10 5 3 2 --parts 2 --split-dim 0", 2, "usage: tessera run"},
        RejectedSplitCase{"run 10 5 3 2 --parts 3 --part 3 --dir out", 1, "part 3 is not in 0..2"},
        RejectedSplitCase{"run 10 5 3 2 --parts 2 --split-dim 5 --dir out", 1,
                          "the split dimension 5 is not below k = 5"},
        RejectedSplitCase{"run 10 5 3 6 --parts 3 --part 0 --dir out", 1,
                          "no field of order q = 6"},
        RejectedSplitCase{"merge", 2, "usage: tessera merge DIR"},
        RejectedSplitCase{"merge missing", 1, "missing is not a directory"},
        RejectedSplitCase{"status .", 1, "holds no split run"}));

// One writer per unit: a second task started while the first runs never
// takes the unit the first holds, and the first goes on.
TEST(SplitRunCommands, SecondTaskNeverTakesTheUnitTheFirstHolds) {
  ProgramSandbox box;
  const fs::path out = box.work() / "out";
  const pid_t first = fork();
  if (first == 0) {
    if (chdir(box.work().c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    // [13,6,4;3] split at 3 searches for half a minute.
    execl(TESSERA_BINARY, TESSERA_BINARY, "run", "13", "6", "4", "3", "--parts", "2", "--part", "0",
          "--split-dim", "3", "--dir", "out", "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  const fs::path h = "13_6_4.3h.partial";
  fs::path held;
  for (int poll = 0; poll < kStartPolls && held.empty(); ++poll) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out / "units", error))
      if (fs::exists(entry.path() / h)) held = entry.path();
    usleep(kPollMicroseconds);
  }
  ASSERT_FALSE(held.empty());
  const std::string second = "cd '" + box.work().string() + "' && timeout -s TERM 5 '" +
                             TESSERA_BINARY +
                             "' run 13 6 4 3 --parts 2 --part 0 --split-dim 3 --dir out --quiet "
                             ">/dev/null 2>&1";
  const int secondStatus = std::system(second.c_str());
  int status = 0;
  const bool firstStillRan = waitpid(first, &status, WNOHANG) == 0;
  // The unit is the first's as long as it runs: its lock names the first,
  // or the first completed it.
  const std::string holder = readFile(held / ".tessera-lock");
  const bool completedByFirst = fs::exists(held / "part-complete");
  kill(first, SIGTERM);
  waitpid(first, &status, 0);
  ASSERT_TRUE(firstStillRan) << "the first task ended before the second started";
  EXPECT_NE(secondStatus, -1);
  EXPECT_TRUE(completedByFirst || holder == std::to_string(first) + "\n") << holder;
  // The first was stopped by the signal, not by anything the second did.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
}

// A merge while another process holds the directory (a merge, or a whole
// run writing the same result names) is refused with one line.
TEST(SplitRunCommands, MergeIsRefusedWhileAnotherProcessHoldsTheDirectory) {
  ProgramSandbox box;
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(box.runArguments(part(i) + " --quiet", kRunTimeoutSeconds).status, 0);
  {
    const DirectoryLock held((box.work() / "out").string());
    ASSERT_TRUE(held.held()) << held.refusal();
    const ProgramRun refused = box.runArguments("merge out", kRunTimeoutSeconds);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(tessera_test::lineCount(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("(process " + std::to_string(getpid()) + ")"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(box.work() / "out" / kName));
    EXPECT_FALSE(fs::exists(box.work() / "out" / (std::string(kName) + ".partial")));
  }
  EXPECT_EQ(box.runArguments("merge out", kRunTimeoutSeconds).status, 0);
}

// Part files that are no regular files: status and merge answer with one
// reason and exit 1 at once. (The timeout only stops a program that hangs,
// as one reading from a FIFO without a writer would.)
struct UnreadablePartCase {
  const char* name;
  const char* file;  // below out/units/1/
  const char* make;  // shell command run in that directory after the file is removed
  const char* reason;
};

class UnreadablePartFile : public testing::TestWithParam<UnreadablePartCase> {};

TEST_P(UnreadablePartFile, IsRefusedByStatusAndMerge) {
  const UnreadablePartCase& c = GetParam();
  ProgramSandbox box;
  for (int i = 0; i < 2; ++i) {
    const ProgramRun run = box.runArguments(
        "run 10 5 3 2 --parts 2 --part " + std::to_string(i) + " --dir out --quiet",
        kRunTimeoutSeconds);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const fs::path partDirectory = box.work() / "out" / "units" / "1";
  fs::remove(partDirectory / c.file);
  const std::string make = "cd '" + partDirectory.string() + "' && " + c.make;
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  constexpr int kHangSeconds = 30;
  for (const char* verb : {"status out", "merge out"}) {
    const ProgramRun run = box.runArguments(verb, kHangSeconds);
    EXPECT_EQ(run.status, 1) << verb << ": " << run.err;
    EXPECT_NE((run.out + run.err).find(c.reason), std::string::npos)
        << verb << ": " << run.out << run.err;
  }
  EXPECT_FALSE(fs::exists(box.work() / "out" / "10_5_3.2"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadablePartFile,
    testing::Values(UnreadablePartCase{"completion_record_a_fifo", "part-complete",
                                       "mkfifo part-complete",
                                       "part-complete is not a regular file"},
                    UnreadablePartCase{"completion_record_a_directory", "part-complete",
                                       "mkdir part-complete", "part-complete is a directory"},
                    UnreadablePartCase{"main_file_a_fifo", "10_5_3.2", "mkfifo 10_5_3.2",
                                       "10_5_3.2 is not a regular file"},
                    UnreadablePartCase{"main_file_endless", "10_5_3.2", "ln -s /dev/zero 10_5_3.2",
                                       "10_5_3.2 is not a regular file"}),
    [](const testing::TestParamInfo<UnreadablePartCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace

}  // namespace tessera
