// The verbs verify, info and export as a user calls them: exit statuses,
// one line per problem and the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/generated_runs.h"
#include "support/temp_dir.h"

namespace {

using generated_runs::RunSpec;
using generated_runs::runTessera;
using tessera_test::ProgramRun;

constexpr int kSuccess = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

// A directory holding the main and h file of a run, under their own names.
class RunFilesDirectory {
 public:
  explicit RunFilesDirectory(const RunSpec& run) : run_(run) {
    tessera_test::writeFile(dir_.path() / run.mainName(), generated_runs::filesOf(run).main);
    tessera_test::writeFile(dir_.path() / (run.mainName() + "h"), generated_runs::filesOf(run).h);
  }
  ProgramRun tessera(const std::string& arguments) const {
    return runTessera(dir_.path(), arguments);
  }
  std::string verifyArguments() const {
    return "verify " + run_.mainName() + " " + generated_runs::shapeArguments(run_) + " " +
           generated_runs::restrictionArguments(run_);
  }
  const TempDir& dir() const { return dir_; }

 private:
  RunSpec run_;
  TempDir dir_;
};

std::vector<std::string> lines(const std::string& text) { return generated_runs::linesOf(text); }

TEST(VerifyCommand, PassesTheProgramsFilesWithAClosingLine) {
  const RunSpec run{8, 4, 2, 2, 2, 1};
  const RunFilesDirectory files(run);
  const ProgramRun result = files.tessera(files.verifyArguments() + " --mass --h 8_4_2.2h");
  EXPECT_EQ(result.status, kSuccess) << result.out << result.err;
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 3u) << result.out;
  // 135 = (2 + 1)(4 + 1)(8 + 1) self-dual codes of length 8.
  EXPECT_EQ(out[0],
            "8_4_2.2: note: mass formula holds: the 2 classes account for all 135 binary self-dual "
            "codes of length 8");
  EXPECT_EQ(out[1], "8_4_2.2: 2 records, 2 classes, 0 problems");
  EXPECT_EQ(out[2].rfind("8_4_2.2h: ", 0), 0u);
  EXPECT_NE(out[2].find(", 0 problems"), std::string::npos);
}

TEST(VerifyCommand, ReportsADuplicateAtItsLineAndExitsWithOne) {
  const RunSpec run{7, 3, 3, 3};
  const RunFilesDirectory files(run);
  auto text = lines(generated_runs::filesOf(run).main);
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!text[i].empty() && text[i][0] == '?') headers.push_back(i);
  ASSERT_GE(headers.size(), 2u);
  for (int r = 1; r <= 3; ++r) text[headers[1] + r] = text[headers[0] + r];
  tessera_test::writeFile(files.dir().path() / run.mainName(), generated_runs::joined(text));
  const ProgramRun result = files.tessera(files.verifyArguments());
  EXPECT_EQ(result.status, kProblem);
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 2u) << result.out;
  EXPECT_EQ(out[0], "7_3_3.3:" + std::to_string(headers[1] + 1) +
                        ": record 2 [7,3;3]: equivalent to record 1 (line " +
                        std::to_string(headers[0] + 1) + ")");
  EXPECT_NE(out[1].find(": 19 records, 18 classes, 1 problems"), std::string::npos) << out[1];
}

// GF(4): a run under linear equivalence holds one class more than the
// semilinear one (a code and its conjugate); verify follows the run's
// --equivalence, and under the default finds that pair equivalent.
TEST(VerifyCommand, FollowsTheRunsEquivalenceOverGF4) {
  TempDir dir;
  ASSERT_EQ(runTessera(dir.path(), "run 10 2 1 4 --equivalence linear --quiet").status, kSuccess);
  const ProgramRun linear = runTessera(dir.path(), "verify 10_2_1.4 10 2 1 4 --equivalence linear");
  EXPECT_EQ(linear.status, kSuccess) << linear.out;
  const ProgramRun semilinear = runTessera(dir.path(), "verify 10_2_1.4 10 2 1 4");
  EXPECT_EQ(semilinear.status, kProblem);
  const auto out = lines(semilinear.out);
  ASSERT_EQ(out.size(), 2u) << semilinear.out;
  EXPECT_NE(out[0].find(": equivalent to record "), std::string::npos) << out[0];
  const std::string records =
      std::to_string(generated_runs::mainFile(RunSpec{10, 2, 1, 4}).records.size());
  EXPECT_NE(
      lines(linear.out).back().find(": " + std::to_string(std::stoi(records) + 1) + " records"),
      std::string::npos)
      << linear.out;
}

struct Usage {
  const char* name;
  std::string arguments;
  const char* reason;
};

class UsageErrors : public testing::TestWithParam<Usage> {};

TEST_P(UsageErrors, ExitWithTwoAndOneReason) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  const ProgramRun result = files.tessera(GetParam().arguments);
  EXPECT_EQ(result.status, kUsage) << result.out << result.err;
  EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        Usage{"PartOfTheShape", "verify 7_4_3.2 7 4", "give N K D Q together"},
        Usage{"NoSuchField", "verify 7_4_3.2 7 4 3 6", "q = 6"},
        Usage{"DimensionAboveLength", "verify 7_4_3.2 7 9 3 2", "k = 9"},
        Usage{"UnknownEquivalence", "verify 7_4_3.2 7 4 3 2 --equivalence affine", "--equivalence"},
        Usage{"MassWithoutSelfDuality", "verify 7_4_3.2 7 4 3 2 --mass", "--mass does not apply"},
        Usage{"UnreadableFile", "verify missing.2 7 4 3 2", "cannot read missing.2"},
        Usage{"UnreadableHFile", "verify 7_4_3.2 7 4 3 2 --h missing.2h", "cannot read missing.2h"},
        Usage{"InfoUnreadable", "info missing.2", "cannot read missing.2"},
        Usage{"ExportWithoutFormat", "export 7_4_3.2", "--format"},
        Usage{"ExportUnknownFormat", "export 7_4_3.2 --format maple", "--format"}),
    [](const testing::TestParamInfo<Usage>& test) { return test.param.name; });

TEST(InfoCommand, PrintsTheGroupOrderAndWeightsOfEachCode) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  const ProgramRun result = files.tessera("info 7_4_3.2");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 2u) << result.out;
  EXPECT_NE(out[0].find(": record 1 [7,4,3;2] |MAut| = 168, weights 0:1 3:7 4:7 7:1"),
            std::string::npos)
      << out[0];
  EXPECT_EQ(out[1], "7_4_3.2: 1 records, 0 problems");
}

TEST(InfoCommand, GivesTheQuaternaryGroupWithConjugationToo) {
  const RunFilesDirectory files(RunSpec{6, 3, 4, 4});
  const ProgramRun result = files.tessera("info 6_3_4.4h");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  EXPECT_NE(result.out.find("[6,3,4;4] |MAut| = 1080, with x -> x^2: 2160, weights 0:1 4:45 6:18"),
            std::string::npos)
      << result.out;
}

TEST(InfoCommand, ReportsACutFileAndExitsWithOne) {
  const RunSpec run{7, 4, 3, 2};
  const RunFilesDirectory files(run);
  const std::string text = generated_runs::filesOf(run).main;
  tessera_test::writeFile(files.dir().path() / "cut.2", text.substr(0, text.find("?4 7 2 1") + 14));
  const ProgramRun result = files.tessera("info cut.2");
  EXPECT_EQ(result.status, kProblem);
  EXPECT_NE(result.out.find("record 1 [7,4;2] is cut short"), std::string::npos) << result.out;
}

TEST(ExportCommand, WritesTheFileItIsAskedFor) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  const ProgramRun result = files.tessera("export 7_4_3.2 --format json --output codes.json");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(files.dir().read("codes.json").find("\"rows\": [[1,1,1,1,0,0,0]"), std::string::npos)
      << files.dir().read("codes.json");
}

}  // namespace
