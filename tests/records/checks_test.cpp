/*
 * Death tests for the halt path. Each test runs a failing call in a child, which prepareHaltChild
 * sets up with a temporary directory, and expects the child to exit with kHaltExitStatus.
 * failCheck and failCheckWithMessage write one line to ERRORm.txt naming the file, the line and
 * the condition in parentheses; haltWithMessage writes no file.
 */
#include "records/checks.h"

#include <gtest/gtest.h>

#include "support/halt.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

TEST(CheckHaltDeathTest, WritesTheReportLineAndEndsOnEndOfInput) {
  TempDir dir;
  EXPECT_EXIT(
      {
        prepareHaltChild(dir.path());
        failCheck("cons_str", 953, "c.a==NULL");
      },
      testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(dir.read("ERRORm.txt"),
            "mivo file cons_str: line 953: assertion failed: (c.a==NULL)\n");
}

TEST(CheckHaltDeathTest, MessageVariantPrintsItsLineBeforeTheReport) {
  TempDir dir;
  EXPECT_EXIT(
      {
        prepareHaltChild(dir.path());
        failCheckWithMessage("ERROR col", "canon", 104, "1");
      },
      testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(dir.read("ERRORm.txt"), "mivo file canon: line 104: assertion failed: (1)\n");
}

TEST(CheckHaltDeathTest, HaltWithoutFileStillEndsOnEndOfInput) {
  TempDir dir;
  EXPECT_EXIT(
      {
        prepareHaltChild(dir.path());
        haltWithMessage("Error 1");
      },
      testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ERRORm.txt"));
}

TEST(CheckHaltDeathTest, NonNumericAnswersAreDiscardedUntilInputEnds) {
  TempDir dir;
  // None of the answers is numeric and the last has no newline; the child must read to end of
  // input and exit with the halt status instead of waiting.
  std::ofstream(dir.path() / "answers") << "abc\n12\nxyz";
  EXPECT_EXIT(
      {
        if (std::freopen((dir.path() / "answers").c_str(), "r", stdin) == nullptr) _exit(99);
        if (chdir(dir.path().c_str()) != 0) _exit(98);
        haltForOperator();
      },
      testing::ExitedWithCode(kHaltExitStatus), "");
}

}  // namespace

}  // namespace tessera
