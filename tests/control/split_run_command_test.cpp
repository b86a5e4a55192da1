// A run split into parts as scripts drive it: parts stopped by a signal and
// run again, status, merge, progress on a terminal, and the exit statuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "control/program_runner.h"
#include "support/provenance.h"

namespace {

// The sanitizer build runs these classifications many times slower; the
// timeout only guards against a program that loops.
constexpr int kRunTimeoutSeconds = 900;

namespace fs = std::filesystem;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;

// [8,3,5;7]: each of its two parts searches for a while after it has
// opened its result files.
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

// Starts part 1 in the sandbox and sends it SIGTERM once its search has
// opened its result files (after the choice of the split dimension), so that
// the signal comes midway however fast the search is. Its exit status.
int stopPartOneMidway(const ProgramSandbox& box) {
  const fs::path started = box.work() / "out" / "part-1-of-2" / (std::string(kName) + "h.partial");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(box.work().c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(TESSERA_BINARY, TESSERA_BINARY, "run", "8", "3", "5", "7", "--parts", "2", "--part", "1",
          "--dir", "out", "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int poll = 0; poll < kStartPolls && !fs::exists(started); ++poll) usleep(kPollMicroseconds);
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
  EXPECT_FALSE(fs::exists(box.work() / "out" / "part-1-of-2" / "part-complete"));
  EXPECT_TRUE(fs::exists(box.work() / "out" / "part-1-of-2" / (std::string(kName) + "h.partial")));

  const ProgramRun before = box.runArguments("status out", kRunTimeoutSeconds);
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("part 0 of 2: missing"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find("part 1 of 2: started, not complete"), std::string::npos) << before.out;
  const ProgramRun early = box.runArguments("merge out", kRunTimeoutSeconds);
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find("part 0 of 2: missing"), std::string::npos) << early.err;
  EXPECT_FALSE(fs::exists(box.work() / "out" / kName));

  const ProgramRun first = box.runArguments(part(0) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out.rfind("part 0 of 2: RES ", 0), 0u) << first.out;
  const ProgramRun rest = box.runArguments(part(1) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(rest.out.rfind("part 1 of 2: RES ", 0), 0u) << rest.out;
  const ProgramRun again = box.runArguments(part(0) + " --quiet", kRunTimeoutSeconds);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.rfind("part 0 of 2: already complete, not run again: RES ", 0), 0u)
      << again.out;

  const ProgramRun after = box.runArguments("status out", kRunTimeoutSeconds);
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("[8,3,5;7] split into 2 parts at dimension 2"), std::string::npos)
      << after.out;
  EXPECT_NE(after.out.find("ready to merge"), std::string::npos) << after.out;

  const ProgramRun merged = box.runArguments("merge out", kRunTimeoutSeconds);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(withoutElapsedTime(merged.out), withoutElapsedTime(single.out));
  EXPECT_EQ(withoutProvenance(readFile(box.work() / "out" / (std::string(kName) + "inf"))),
            withoutProvenance(readFile(box.work() / (std::string(kName) + "inf"))));
}

// A part on a terminal (a pseudo-terminal from script(1)) shows its
// progress, labelled, and ends the line before what follows it: here the
// line of its interruption after a few seconds of a long run (part 0 of
// [13,6,4;3] takes half a minute).
TEST(SplitRunCommands, PartShowsItsProgressOnATerminal) {
  ProgramSandbox box;
  const fs::path transcript = box.work() / ".." / "terminal";
  const std::string command = "cd '" + box.work().string() +
                              "' && script -qec \"timeout -s TERM 4 '" TESSERA_BINARY
                              "' run 13 6 4 3 --parts 2 --part 0 --split-dim 3 --dir out\" "
                              "/dev/null < /dev/null > '" +
                              transcript.string() + "'";
  ASSERT_NE(std::system(command.c_str()), -1);
  const std::string shown = readFile(transcript);
  EXPECT_NE(shown.find("\r part 0 of 2: codes found by dimension:"), std::string::npos) << shown;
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
        RejectedSplitCase{"run 10 5 3 6 --parts 3 --part 0 --dir out", 1,
                          "no field of order q = 6"},
        RejectedSplitCase{"merge", 2, "usage: tessera merge DIR"},
        RejectedSplitCase{"merge missing", 1, "missing is not a directory"},
        RejectedSplitCase{"status .", 1, "holds no parts of a split run"}));

}  // namespace
