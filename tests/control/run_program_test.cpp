// A run launched from the menu, as the operator sees it and as it leaves its
// files (no extension search yet: only dimension 1 exists).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/program_runner.h"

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
  const std::string header = "\n n=24  k=12  d=8 q=2 ; divisible by 1  ; self orthogonal 0,dual distance 1\n";
  EXPECT_EQ(readFile(box.work() / "24_12_8.2").rfind(header, 0), 0u);
  EXPECT_EQ(readFile(box.work() / "24_12_8.2h").rfind(header, 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(box.work() / "24_12_8.2inf"));
  EXPECT_EQ(countOccurrences(readFile(box.work() / "RES_DIR" / "sol.1"), "?"), 6);
  EXPECT_EQ(readFile(box.work() / "RES_DIR" / "real_sol.1"),
            readFile(box.work() / "RES_DIR" / "sol.1"));
  EXPECT_TRUE(std::filesystem::exists(box.work() / "RES_DIR" / "comp_file"));
  std::string zeros;
  for (int j = 2; j <= 12; ++j) zeros += "  0 ";
  EXPECT_NE(run.out.find("\n RES 0  " + zeros + "==  Elapsed time: "), std::string::npos);
  EXPECT_NE(run.out.find("s\n Constructed codes: 0\n"), std::string::npos);
  EXPECT_EQ(run.out.find("File error"), std::string::npos);
}

TEST(RunProgram, BruteGenerationWritesTheBFiles) {
  ProgramSandbox box;
  ProgramRun run = box.run("6\n3\n8\n");
  EXPECT_EQ(run.status, 0);
  const std::string text = readFile(box.work() / "24_12_8.2bh");
  EXPECT_EQ(text.rfind("\n\n\n Brute gen:\n n=24  k=12  d=8 q=2 ;", 0), 0u) << text;
  EXPECT_TRUE(std::filesystem::exists(box.work() / "24_12_8.2b"));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "24_12_8.2"));
  std::string zeros;
  for (int j = 3; j <= 12; ++j) zeros += "  0 ";
  EXPECT_NE(run.out.find("\n RES 0  " + zeros + "==  Elapsed time: "), std::string::npos);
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
