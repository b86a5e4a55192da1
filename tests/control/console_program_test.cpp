// Answers typed at the program's questions: one line is one answer, and a line
// that is no answer is refused instead of being read as something else.
#include <gtest/gtest.h>

#include <string>

#include "control/program_runner.h"

namespace tessera {

namespace {

using tessera_test::countOccurrences;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;

TEST(ConsoleProgram, ALongLineIsOneWrongAnswerAndShiftsNoLaterAnswer) {
  ProgramSandbox box;
  // The garbage line ends in "7"; n = 6 is the next line.
  ProgramRun run = box.run("2\n" + std::string(99, 'x') + "7\n6\n3\n3\n2\n1\n0\n8\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(countOccurrences(run.out, "\n Enter n = Please enter an integer: \n Enter k = "), 1)
      << run.out;
  EXPECT_NE(run.out.find("Generate [6,3,3;2]  Linear codes\n"), std::string::npos);
  EXPECT_EQ(countOccurrences(run.out, "ENTER THE INTEGER BEETWIN"), 0);
  EXPECT_EQ(countOccurrences(run.out, "\tChoose:"), 2);
}

// The default weights 8..24 are asked in turn. The first line is no answer;
// then weight 8 is dropped and every other weight kept.
class WeightAnswerProgram : public testing::TestWithParam<std::string> {};

TEST_P(WeightAnswerProgram, IsAskedAgainWithAReminder) {
  ProgramSandbox box;
  std::string answers = GetParam() + "\nn\n";
  for (int w = 9; w <= 24; ++w) answers += "y\n";
  ProgramRun run = box.run("3\n" + answers + "8\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(countOccurrences(run.out, " Please answer y or n.\n Weight 8 (y/n): "), 1) << run.out;
  EXPECT_EQ(countOccurrences(run.out, " (y/n): "), 18);
  EXPECT_NE(run.out.find(" \t\tWith weights:\n wt1= 9, wt2= 10,"), std::string::npos);
  EXPECT_NE(run.out.find(" wt16= 24,\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(NotYesOrNo, WeightAnswerProgram,
                         testing::Values("nonsense", "yes", "No", "y ", " n", "", "1",
                                         "n" + std::string(80, 'o')));

}  // namespace

}  // namespace tessera
