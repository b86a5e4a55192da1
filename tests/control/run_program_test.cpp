// A run launched from the menu, as the operator sees it and as it leaves its
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "control/program_runner.h"

namespace tessera {

namespace {

using tessera_test::countOccurrences;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;
using tessera_test::writeFile;

TEST(RunProgram, StartWritesResultFilesSeedsAndTheSummary) {
  ProgramSandbox box;
  ProgramRun run = box.run("1\n8\n");
  EXPECT_EQ(run.status, 0);
  const std::string header =
      "\n n=24  k=12  d=8 q=2 ; divisible by 1  ; self orthogonal 0,dual distance 1\n";
  EXPECT_EQ(readFile(box.work() / "24_12_8.2").rfind(header, 0), 0u);
  EXPECT_EQ(readFile(box.work() / "24_12_8.2h").rfind(header, 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(box.work() / "24_12_8.2inf"));
  EXPECT_EQ(countOccurrences(readFile(box.work() / "RES_DIR" / "sol.1"), "?"), 6);
  EXPECT_EQ(readFile(box.work() / "RES_DIR" / "real_sol.1"),
            readFile(box.work() / "RES_DIR" / "sol.1"));
  EXPECT_TRUE(std::filesystem::exists(box.work() / "RES_DIR" / "comp_file"));
  // The summary: the total, then dimensions 2..12, which add up to it; the
  // extended Golay code is the only [24,12,8] code.
  const std::size_t res = run.out.find("\n RES ");
  ASSERT_NE(res, std::string::npos);
  std::istringstream line(run.out.substr(res + 6, run.out.find("==", res) - res - 6));
  long total = 0, sum = 0, count = 0;
  line >> total;
  for (long x; line >> x; ++count) sum += x;
  EXPECT_EQ(count, 11);
  EXPECT_EQ(sum, total);
  EXPECT_NE(run.out.find("s\n Constructed codes: 1\n"), std::string::npos);
  EXPECT_EQ(run.out.find("File error"), std::string::npos);
}

TEST(RunProgram, BruteGenerationWritesTheBFiles) {
  ProgramSandbox box;
  ProgramRun run = box.run("2\n10\n4\n3\n2\n1\n0\n6\n3\n8\n");
  EXPECT_EQ(run.status, 0);
  const std::string text = readFile(box.work() / "10_4_3.2bh");
  EXPECT_EQ(text.rfind("\n\n\n Brute gen:\n n=10  k=4  d=3 q=2 ;", 0), 0u) << text;
  EXPECT_TRUE(std::filesystem::exists(box.work() / "10_4_3.2b"));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "10_4_3.2"));
  // From starting dimension 3 the summary lists dimensions 3 and 4.
  const std::size_t res = run.out.find("\n RES ");
  ASSERT_NE(res, std::string::npos);
  std::istringstream line(run.out.substr(res + 6, run.out.find("==", res) - res - 6));
  long count = -1;
  for (long x; line >> x;) ++count;
  EXPECT_EQ(count, 2);
}

// The data directory is a plain file: the run says which file failed and
// why, does not claim a summary, and the menu comes back.
TEST(RunProgram, UnusableDataDirectoryStopsTheRunAndReturnsToTheMenu) {
  ProgramSandbox box;
  writeFile(box.work() / "RES_DIR", "");
  ProgramRun run = box.run("1\n8\n");
  EXPECT_EQ(run.status, 0);
  const std::size_t failure = run.out.find("\n File error: RES_DIR/comp_file: Not a directory\n");
  ASSERT_NE(failure, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n Run stopped: ", failure), std::string::npos);
  EXPECT_EQ(run.out.find(" RES "), std::string::npos);
  EXPECT_NE(run.out.find("\tChoose:", failure), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box.work() / "24_12_8.2inf"));
}

}  // namespace

}  // namespace tessera
