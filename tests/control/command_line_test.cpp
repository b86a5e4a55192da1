// The command line as a script meets it: exit statuses, the files written,
// and the one-line reasons on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/program_runner.h"
#include "support/provenance.h"

namespace tessera {

namespace {

using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;
using tessera_test::writeFile;

int lines(const std::string& text) {
  int count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

TEST(CommandLine, GolayRunPrintsItsResLineAndExitsZero) {
  ProgramSandbox box;
  ProgramRun run = box.runArguments("run 24 12 8 2 --dw 4");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out.rfind("RES 17    2   2   3   2   2   1   1   1   1   1   1 ==  Elapsed time: ", 0),
      0u)
      << run.out;
  EXPECT_EQ(lines(run.out), 1);
  EXPECT_EQ(run.err, "");
  for (const char* name : {"24_12_8.2", "24_12_8.2h", "24_12_8.2inf"})
    EXPECT_TRUE(std::filesystem::exists(box.work() / name)) << name;
  // The settings file belongs to the menu: a command-line run neither reads
  // nor writes it.
  EXPECT_FALSE(std::filesystem::exists(box.settings()));
}

// The same classification through the menu and through the command line
// leaves the same result files.
TEST(CommandLine, WritesWhatTheMenuWrites) {
  ProgramSandbox menu;
  ASSERT_EQ(menu.run("2\n9\n3\n4\n3\n1\n0\n5\n3\n1\n8\n").status, 0);
  ProgramSandbox line;
  ASSERT_EQ(line.runArguments("run 9 3 4 3 --dual-distance 3 --max-proportional 800,800").status,
            0);
  for (const char* name : {"9_3_4.3", "9_3_4.3h", "9_3_4.3inf"}) {
    std::string a = withoutProvenance(readFile(menu.work() / name));
    std::string b = withoutProvenance(readFile(line.work() / name));
    // Only the elapsed time may differ.
    a = a.substr(0, a.find("==  Elapsed"));
    b = b.substr(0, b.find("==  Elapsed"));
    EXPECT_EQ(a, b) << name;
    EXPECT_FALSE(a.empty()) << name;
  }
}

// On a terminal the RES line is followed by the run's wall time; elsewhere
// (the test above) standard error stays empty.
TEST(CommandLine, ATerminalSeesTheWallTimeAfterTheResLine) {
  ProgramSandbox box;
  const std::filesystem::path transcript = box.work() / ".." / "terminal";
  const std::string command = "cd '" + box.work().string() +
                              "' && script -qec \"'" TESSERA_BINARY
                              "' run 9 4 3 3\" /dev/null < /dev/null > '" +
                              transcript.string() + "'";
  ASSERT_NE(std::system(command.c_str()), -1);
  const std::string shown = readFile(transcript);
  const std::size_t res = shown.find("RES ");
  const std::size_t wall = shown.find("\nwall time ");
  ASSERT_NE(res, std::string::npos) << shown;
  ASSERT_NE(wall, std::string::npos) << shown;
  EXPECT_LT(res, wall) << shown;
}

// A directory not there yet is made, as the parts of a split run make theirs.
TEST(CommandLine, ResultsGoToTheDirectoryGiven) {
  ProgramSandbox box;
  ProgramRun run = box.runArguments("run 7 4 3 2 --dir out --quiet");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(box.work() / "out" / "7_4_3.2"));
  EXPECT_TRUE(std::filesystem::exists(box.work() / "out" / "RES_DIR"));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "7_4_3.2"));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "RES_DIR"));
}

struct RejectedCase {
  const char* arguments;
  int status;
  const char* reason;  // a piece of the one line on standard error
};

class RejectedCommand : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedCommand, ExitsWithItsStatusAndOneReason) {
  const RejectedCase& c = GetParam();
  ProgramSandbox box;
  ProgramRun run = box.runArguments(c.arguments);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // Nothing written: no result files, no data directory.
  EXPECT_TRUE(std::filesystem::is_empty(box.work())) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedCommand,
    testing::Values(
        RejectedCase{"run 10 3 4 6", 1, "no field of order q = 6"},
        RejectedCase{"run 10", 2, "usage: tessera run N K D Q"},
        RejectedCase{"run 10 3 4 2 --frobnicate", 2, "usage: tessera run"},
        RejectedCase{"run ten 3 4 2", 2, "usage: tessera run"},
        RejectedCase{"run 10 3 4 2 --dw x", 2, "usage: tessera run"},
        RejectedCase{"frobnicate", 2, "unknown command 'frobnicate'; the commands are run,"},
        RejectedCase{"run '' 4 3 2", 2, "N: an empty value"},
        RejectedCase{"run 10 3 4 2 --brute-from 0", 2, "0 is not a dimension"},
        RejectedCase{"run 10 12 4 2", 1, "exceeds the length"},
        RejectedCase{"run 0 1 1 2", 1, "n = 0 is not in"},
        RejectedCase{"run 10 3 11 2", 1, "d = 11 is not in"},
        RejectedCase{"run 10 3 4 2 --dw 2 --weights 4,12", 1, "allowed weight 12"},
        RejectedCase{"run 10 3 4 2 --weights 4,6", 1, "needs a divisor dw"},
        RejectedCase{"run 10 3 4 2 --max-proportional 1,2,3", 1, "more proportional limits"},
        RejectedCase{"run 10 3 4 2 --brute-from 4", 1, "brute starting dimension"},
        RejectedCase{"run 10 3 4 2 --dir /proc/version", 1, "/proc/version is not a directory"},
        RejectedCase{"run 10 3 4 2 --dir /proc/missing/out", 1, "cannot be made"},
        RejectedCase{"run 666 2 600 7", 1, "seed records"}));

TEST(CommandLine, HelpAndVersionExitZero) {
  ProgramSandbox box;
  ProgramRun help = box.runArguments("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("run"), std::string::npos);
  ProgramRun runHelp = box.runArguments("run --help");
  EXPECT_EQ(runHelp.status, 0);
  EXPECT_NE(runHelp.out.find("--self-orthogonal"), std::string::npos);
  ProgramRun version = box.runArguments("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tessera ", 0), 0u);
}

// A run stopped by SIGTERM exits with 143, leaves its own output under the
// partial names, and never touches the complete results already there.
TEST(CommandLine, TerminatedRunKeepsEarlierResultsAndMarksItsOwnAsPartial) {
  ProgramSandbox box;
  const std::string earlier = "earlier complete results\n";
  for (const char* name : {"11_5_5.4", "11_5_5.4h", "11_5_5.4inf"})
    writeFile(box.work() / name, earlier);
  // [11,5,5;4] takes some seconds: the signal comes in the middle.
  // --force: the planted results are not a classification of their own.
  ProgramRun run = box.runTerminatedAfter("run 11 5 5 4 --quiet --force", 0.5);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
  for (const char* name : {"11_5_5.4", "11_5_5.4h", "11_5_5.4inf"})
    EXPECT_EQ(readFile(box.work() / name), earlier) << name;
  const std::string partial = readFile(box.work() / "11_5_5.4h.partial");
  EXPECT_NE(partial.find("Possible weights"), std::string::npos);
  // It ends at a record boundary and claims no summary.
  EXPECT_EQ(partial.find("RES"), std::string::npos);
  if (partial.find('?') != std::string::npos) {
    EXPECT_EQ(partial.back(), '\n');
  }
}

}  // namespace

namespace {

// Large runs can do without the h file, or without any record file: the
// counts, the length table and the RES line must still be the full run's.
struct RecordFileCase {
  const char* option;
  bool mainFile;
};

class RecordFileChoice : public testing::TestWithParam<RecordFileCase> {};

TEST_P(RecordFileChoice, LeavesOutTheFilesButNotTheCounts) {
  const RecordFileCase& c = GetParam();
  ProgramSandbox full;
  const ProgramRun whole = full.runArguments("run 12 6 3 2 --quiet");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ProgramSandbox box;
  const ProgramRun run = box.runArguments(std::string("run 12 6 3 2 --quiet ") + c.option);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("==")), whole.out.substr(0, whole.out.find("==")));
  EXPECT_EQ(withoutProvenance(readFile(box.work() / "12_6_3.2inf")),
            withoutProvenance(readFile(full.work() / "12_6_3.2inf")));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "12_6_3.2h"));
  EXPECT_EQ(std::filesystem::exists(box.work() / "12_6_3.2"), c.mainFile);
  if (c.mainFile) {
    // The same records and RES line; the elapsed time may differ.
    const std::string main = readFile(box.work() / "12_6_3.2");
    const std::string fullMain = readFile(full.work() / "12_6_3.2");
    EXPECT_TRUE(withoutProvenance(main.substr(0, main.find("==  Elapsed"))) ==
                withoutProvenance(fullMain.substr(0, fullMain.find("==  Elapsed"))));
  }
  for (const char* partial : {"12_6_3.2.partial", "12_6_3.2h.partial", "12_6_3.2inf.partial"})
    EXPECT_FALSE(std::filesystem::exists(box.work() / partial)) << partial;
}

INSTANTIATE_TEST_SUITE_P(Table, RecordFileChoice,
                         testing::Values(RecordFileCase{"--no-h", true},
                                         RecordFileCase{"--count-only", false}));

TEST(CommandLine, RecordFileChoicesAreForWholeRunsAndExcludeEachOther) {
  ProgramSandbox box;
  const ProgramRun both = box.runArguments("run 7 4 3 2 --no-h --count-only");
  EXPECT_EQ(both.status, 2);
  const ProgramRun part = box.runArguments("run 7 4 3 2 --no-h --parts 2 --part 0 --dir out");
  EXPECT_EQ(part.status, 1);
  EXPECT_NE(part.err.find("for whole runs"), std::string::npos) << part.err;
  EXPECT_TRUE(std::filesystem::is_empty(box.work()));
}

}  // namespace

}  // namespace tessera
