// The settings file as the program meets it at start-up: whatever stands in
// its place, the start ends in the menu with the defaults and one line that
// says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "control/program_runner.h"

namespace tessera {

namespace {

using tessera_test::lineCount;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;

struct SettingsStandIn {
  const char* name;
  void (*make)(const std::filesystem::path& settings);
};

class SettingsStandInProgram : public testing::TestWithParam<SettingsStandIn> {};

TEST_P(SettingsStandInProgram, StartsWithTheDefaultsAndAWarning) {
  ProgramSandbox box;
  std::filesystem::create_directory(box.work() / "RES_DIR");
  GetParam().make(box.settings());
  ProgramRun run = box.run("8\n", 20);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" \t\tGenerate [24,12,8;2]  Linear codes\n"), std::string::npos);
  EXPECT_EQ(run.err,
            "tessera: RES_DIR/settings: not a regular file; the default parameters "
            "are used\n");
  EXPECT_FALSE(std::filesystem::is_regular_file(box.settings()));
}

INSTANTIATE_TEST_SUITE_P(
    NotARegularFile, SettingsStandInProgram,
    testing::Values(SettingsStandIn{"Directory",
                                    [](const std::filesystem::path& p) {
                                      std::filesystem::create_directory(p);
                                    }},
                    SettingsStandIn{
                        "Fifo", [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0600); }}),
    [](const testing::TestParamInfo<SettingsStandIn>& testCase) { return testCase.param.name; });

// A working directory the operator may not write to: the data directory
// cannot be made, and the message says so instead of "No such file or
// directory". Root may write anywhere, so then the program runs as nobody.
TEST(SettingsProgram, ReadOnlyWorkingDirectoryIsNamedAsTheReason) {
  ProgramSandbox box;
  const std::filesystem::path root = box.work().parent_path();
  std::string asUser;
  if (geteuid() == 0) {
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string probe = asUser + "test -x '" TESSERA_BINARY "' 2>/dev/null";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "nobody may not run " TESSERA_BINARY;
    std::filesystem::permissions(
        root, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  }
  std::filesystem::permissions(
      box.work(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                      std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  tessera_test::writeFile(root / "input", "8\n");
  const std::string command = "cd '" + box.work().string() + "' && " + asUser + "timeout 20 '" +
                              TESSERA_BINARY "' < ../input > ../stdout 2> ../stderr";
  const int status = std::system(command.c_str());
  std::filesystem::permissions(box.work(), std::filesystem::perms::owner_all);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string err = readFile(root / "stderr");
  EXPECT_EQ(err, "Error while opening settings file. RES_DIR/settings: Permission denied\n");
  EXPECT_EQ(lineCount(err), 1);
  EXPECT_NE(readFile(root / "stdout").find("Generate [24,12,8;2]"), std::string::npos);
}

}  // namespace

}  // namespace tessera
