// The program as an operator meets it: answers piped in, a fresh working
// directory, the screen and the files left behind checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/program_runner.h"
#include "engine/directory_lock.h"

namespace tessera {

namespace {

using tessera_test::countOccurrences;
using tessera_test::fileLines;
using tessera_test::lineCount;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;
using tessera_test::writeFile;

// The whole screen of a fresh start with the default settings, up to the first menu prompt.
// Several tests compare all of standard output with it, so any change to the banner, the weight
// list or the menu text must be made here too. The 17 weights run from d = 8 to n = 24, and the
// proportional limits cover dimensions 2 to k = 12.
const std::string kFirstScreen =
    "\n"
    "\t Generating  Linear Codes (TESSERA v1.0 Mivoline first module)\n"
    "\n"
    "\t Authors: the tessera developers\n"
    "\n"
    "\t Field: q<8 ; Maximal lenght  400      Maximal dimension 20,\n"
    "\n"
    " \t\tGenerate [24,12,8;2]  Linear codes\n"
    " \t\tWith weights:\n"
    " wt1= 8, wt2= 9, wt3= 10, wt4= 11, wt5= 12, wt6= 13, wt7= 14, wt8= 15, wt9= 16,"
    " wt10= 17, wt11= 18, wt12= 19, wt13= 20, wt14= 21, wt15= 22, wt16= 23, wt17= 24,\n"
    " \t\t Proportional columns:\n"
    " d2->800, d3->800, d4->800, d5->800, d6->800, d7->800, d8->800, d9->800, d10->800,"
    " d11->800, d12->800,\n"
    "\n"
    "\n"
    "\t1. Start\n"
    "\t2. Change input parameters\n"
    "\t3. Restriction on weights\n"
    "\t4. Restriction on proportional coordinates\n"
    "\t5. Dual distance 1\n"
    "\t6. Brute generation \n"
    "\t7. About Mivoline\n"
    "\t8. Exit \n"
    "\tChoose:";

std::vector<std::string> defaultSettingsLines() {
  std::vector<std::string> lines = {"0", "0", "0", "4", "24", "12", "8", "2", "1", "0", "1"};
  // The weight flag is 1 for weights 8..24, the ones at or above d = 8.
  for (int w = 1; w <= 24; ++w) lines.push_back(w >= 8 ? "1" : "0");
  for (int i = 2; i <= 12; ++i) lines.push_back("800");
  return lines;
}

// Every line, the last one included, ends in a newline, so the text reads back line for line
// through fileLines.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The screen text after the n-th menu prompt (n from 1).
std::string afterPrompt(const std::string& out, int n) {
  // Each pass moves past one "\tChoose:" (8 characters), and with fewer than n prompts the result
  // is empty. For n = 1 the result is everything the program printed in reply to the first menu
  // answer.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = out.find("\tChoose:", at);
    if (at == std::string::npos) return {};
    at += 8;
  }
  return out.substr(at);
}

// Only Exit is answered, yet the first start already creates RES_DIR and writes the default
// settings into it.
TEST(MenuProgram, FirstStartCreatesDataDirectoryAndDefaultSettings) {
  ProgramSandbox box;
  ProgramRun run = box.run("8\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kFirstScreen);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_directory(box.work() / "RES_DIR"));
  EXPECT_EQ(fileLines(box.settings()), defaultSettingsLines());
  // Nothing else is left in the working directory (no "RES_DIR\settings" file).
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(box.work())) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "RES_DIR");
  }
  EXPECT_EQ(entries, 1);
}

// Empty input at the menu ends the program like choice 8, with status 0 and nothing on standard
// error. Input that ends mid-answer fails instead.
TEST(MenuProgram, EndOfInputAtTheMenuIsExit) {
  ProgramSandbox box;
  ProgramRun run = box.run("");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kFirstScreen);
  EXPECT_EQ(run.err, "");
}

TEST(MenuProgram, NonNumbersAndOutOfRangeChoicesAreAskedAgain) {
  ProgramSandbox box;
  // There are three refusals in a row: "12abc" and the empty line are not integers, and 9 is out
  // of range; 8 then exits. The expected text ends right after the range message, so neither the
  // retries nor the exit reprint anything.
  ProgramRun run = box.run("12abc\n\n9\n8\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(afterPrompt(run.out, 1),
            "Please enter an integer: Please enter an integer: ENTER THE INTEGER BEETWIN 1 and 8 ");
}

TEST(MenuProgram, ChangedParametersListWeightsOfTheDivisor) {
  ProgramSandbox box;
  // This changes the parameters to n = 24, k = 12, d = 8, q = 2, dw = 4, not self-orthogonal, then
  // exits. The weights listed are the multiples of 4 from d to n: 8, 12, 16, 20 and 24.
  ProgramRun run = box.run("2\n24\n12\n8\n2\n4\n0\n8\n");
  EXPECT_EQ(run.status, 0);
  std::string second = afterPrompt(run.out, 1);
  // The text is cut at the redrawn banner, so only the six parameter prompts are compared.
  EXPECT_EQ(second.substr(0, second.find("\n\t Generating")),
            "\n Enter n = \n Enter k = \n Enter d = \n Enter q = "
            "\n Weights are divisible by dw = \n Self orthogonal 1-Yes /  0-No  ");
  EXPECT_NE(second.find(" \t\tWith weights:\n wt1= 8, wt2= 12, wt3= 16, wt4= 20, wt5= 24,\n"),
            std::string::npos);
  // Nothing is saved before a launch.
  EXPECT_EQ(fileLines(box.settings()), defaultSettingsLines());
}

TEST(MenuProgram, LaunchSavesTheEditedParameters) {
  ProgramSandbox box;
  // This sets [10,3,3;2] with dw = 1, then chooses Start and Exit. The text after the second
  // prompt is the launch's output, which must close with the constructed-codes line and a rule of
  // equals signs.
  ProgramRun run = box.run("2\n10\n3\n3\n2\n1\n0\n1\n8\n");
  EXPECT_EQ(run.status, 0);
  const std::string afterLaunch = afterPrompt(run.out, 2);
  const std::size_t closing = afterLaunch.find(" Constructed codes: ");
  ASSERT_NE(closing, std::string::npos);
  EXPECT_NE(afterLaunch.find("\n==========================", closing), std::string::npos);
  // The header lines are followed by 10 weight flags and 2 limits for dimensions 2 and 3, hence 11
  // + 10 + 2 lines. The flags keep weights 3..10, since d = 3.
  std::vector<std::string> expected = {"0", "0", "0", "0", "10", "3",   "3",  "2",
                                       "1", "0", "1", "0", "0",  "1",   "1",  "1",
                                       "1", "1", "1", "1", "1",  "800", "800"};
  EXPECT_EQ(fileLines(box.settings()), expected);
  EXPECT_EQ(lineCount(readFile(box.settings())), 11 + 10 + 2);
}

TEST(MenuProgram, DualDistanceIsSavedAtLaunchButResetAtTheNextStart) {
  ProgramSandbox box;
  ProgramRun first = box.run("5\n3\n1\n8\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(afterPrompt(first.out, 1).find("Enter  dual distance :"), std::string::npos);
  EXPECT_NE(afterPrompt(first.out, 1).find("\t5. Dual distance 3\n"), std::string::npos);
  EXPECT_EQ(fileLines(box.settings()).at(10), "3");

  // A second start shows the default dual distance 1 again although the file still holds 3, so the
  // stored value is not read back into the menu.
  ProgramRun second = box.run("8\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, kFirstScreen);
  EXPECT_EQ(fileLines(box.settings()).at(10), "3");
}

// The settings file records the brute launch as the run sees it (dual
// distance 1), but the operator's own restrictions stay for the next run.
TEST(MenuProgram, BruteGenerationSavesDualDistanceOneAndTheOperatorsLength) {
  ProgramSandbox box;
  // This sets [10,4,3;2] and dual distance 3, then runs Brute generation from dimension 2 and
  // exits. The third prompt is the one answered with 6, so afterBrute begins with the brute run's
  // own question, bounded by k = 4.
  ProgramRun run = box.run("2\n10\n4\n3\n2\n1\n0\n5\n3\n6\n2\n8\n");
  EXPECT_EQ(run.status, 0);
  std::string afterBrute = afterPrompt(run.out, 3);
  EXPECT_EQ(afterBrute.rfind("Enter  starting dimension < 4 :", 0), 0u)
      << afterBrute.substr(0, 200);
  const std::size_t closing = afterBrute.find(" Constructed codes: ");
  ASSERT_NE(closing, std::string::npos);
  EXPECT_NE(afterBrute.find("\n==========================", closing), std::string::npos);
  EXPECT_NE(afterBrute.find("Generate [10,4,3;2]"), std::string::npos);
  // After the brute run the menu still shows the operator's dual distance 3.
  EXPECT_NE(afterBrute.find("\t5. Dual distance 3\n"), std::string::npos);

  std::vector<std::string> expected = {"1", "2", "0", "0", "10", "4",   "3",   "2",
                                       "1", "0", "1", "0", "0",  "1",   "1",   "1",
                                       "1", "1", "1", "1", "1",  "800", "800", "800"};
  EXPECT_EQ(fileLines(box.settings()), expected);
}

TEST(MenuProgram, UppercaseYKeepsTheWeight) {
  ProgramSandbox box;
  // Weights 8..24 are asked in turn; "maybe" is no answer and is asked again.
  std::string answers = "maybe\nY\ny\nn\nN\n";
  for (int w = 12; w <= 24; ++w) answers += (w % 2 == 0) ? "y\n" : "N\n";
  ProgramRun run = box.run("3\n" + answers + "8\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(countOccurrences(run.out, " (y/n): "), 18);
  EXPECT_NE(run.out.find(" wt1= 8, wt2= 9, wt3= 12, wt4= 14, wt5= 16, wt6= 18, wt7= 20,"
                         " wt8= 22, wt9= 24,\n"),
            std::string::npos);
}

TEST(MenuProgram, AboutWaitsForEnterAndReturnsToTheMenu) {
  ProgramSandbox box;
  // The input chooses About, gives the Enter it waits for, then exits. Two menu prompts show that
  // About returned to the menu once.
  ProgramRun run = box.run("7\n\n8\n");
  EXPECT_EQ(run.status, 0);
  std::string about = afterPrompt(run.out, 1);
  EXPECT_NE(about.find("educational purpose and scientific research"), std::string::npos);
  EXPECT_NE(about.find("no warranty"), std::string::npos);
  EXPECT_EQ(countOccurrences(run.out, "\tChoose:"), 2);
}

// Input that ends while the program still needs an answer ends the program
// with a message, whatever prompt it was at.
class EndOfInputMidAnswer : public testing::TestWithParam<const char*> {};

// Every case gives one menu answer and then stops while an answer is still owed. So only the first
// menu prompt appears, exactly one line goes to standard error, and the settings file keeps its
// defaults.
TEST_P(EndOfInputMidAnswer, EndsWithAMessageAndAFailureStatus) {
  ProgramSandbox box;
  ProgramRun run = box.run(GetParam());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.status, -1) << "the program did not end by itself";
  EXPECT_EQ(lineCount(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("standard input ended"), std::string::npos) << run.err;
  EXPECT_EQ(countOccurrences(run.out, "\tChoose:"), 1);
  EXPECT_EQ(fileLines(box.settings()), defaultSettingsLines());
}

// The cases cover each prompt of Change, Weights, Proportional, Dual distance, Brute and About,
// some after a refused answer ("x" for q, "maybe" for a weight). The last case ends in "1" with no
// newline, where the self-orthogonality answer is due. The test expects that to count as input
// that ended.
INSTANTIATE_TEST_SUITE_P(EveryPrompt, EndOfInputMidAnswer,
                         testing::Values("2\n", "2\n24\n", "2\n24\n12\n8\n2\n4\n",
                                         "2\n24\n12\n8\nx\n", "3\n", "3\ny\nmaybe\n", "4\n",
                                         "4\n5\n", "5\n", "5\n0\n", "6\n", "7\n",
                                         "2\n24\n12\n8\n2\n4\n1"));

// A settings file the program cannot use: a warning, the defaults on the
// screen, the file untouched until a launch saves over it.
struct BrokenSettings {
  const char* name;
  int line;  // 1-based line of the default file replaced
  const char* value;
};

class BrokenSettingsFile : public testing::TestWithParam<BrokenSettings> {};

// One line of the default file is replaced and written before the program first runs. That run
// must warn in one line, show the default screen unchanged and leave the file's bytes as they
// were. A Start then overwrites the file with the defaults.
TEST_P(BrokenSettingsFile, WarnsUsesDefaultsAndKeepsTheFileUntilALaunch) {
  ProgramSandbox box;
  std::vector<std::string> lines = defaultSettingsLines();
  lines.at(GetParam().line - 1) = GetParam().value;
  std::filesystem::create_directory(box.work() / "RES_DIR");
  writeFile(box.settings(), joinLines(lines));

  ProgramRun look = box.run("8\n");
  EXPECT_EQ(look.status, 0);
  EXPECT_EQ(look.out, kFirstScreen);
  EXPECT_EQ(lineCount(look.err), 1) << look.err;
  EXPECT_NE(look.err.find("default parameters"), std::string::npos) << look.err;
  EXPECT_EQ(readFile(box.settings()), joinLines(lines));

  ProgramRun launch = box.run("1\n8\n");
  EXPECT_EQ(launch.status, 0);
  EXPECT_EQ(fileLines(box.settings()), defaultSettingsLines());
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRangeOrNotNumbers, BrokenSettingsFile,
    testing::Values(
        BrokenSettings{"LengthZero", 5, "0"}, BrokenSettings{"LengthTooLong", 5, "800"},
        BrokenSettings{"DimensionZero", 6, "0"}, BrokenSettings{"DimensionTooLarge", 6, "20"},
        BrokenSettings{"DistanceAboveLength", 7, "25"}, BrokenSettings{"FieldZero", 8, "0"},
        BrokenSettings{"FieldNine", 8, "9"}, BrokenSettings{"DivisorZero", 9, "0"},
        BrokenSettings{"SelfOrthogonalTwo", 10, "2"}, BrokenSettings{"DualDistanceZero", 11, "0"},
        BrokenSettings{"WeightFlagTwo", 20, "2"}, BrokenSettings{"ProportionalZero", 40, "0"},
        BrokenSettings{"ProportionalTooLarge", 46, "801"},
        BrokenSettings{"WordInHeader", 6, "twelve"}, BrokenSettings{"FractionInWeights", 30, "1.5"},
        BrokenSettings{"HugeLength", 5, "4294967320"}),
    [](const testing::TestParamInfo<BrokenSettings>& testInfo) { return testInfo.param.name; });

// Parameters the generation cannot carry out are refused at the launch, with
// the reason, and nothing is saved.
struct RefusedLaunch {
  const char* name;
  const char* input;
  const char* reason;
};

class RefusedLaunchProgram : public testing::TestWithParam<RefusedLaunch> {};

// Every input first answers Change (2) and then launches, so the text after the second prompt is
// the refusal. It starts with "Not started:" and names the cause on its own line, no generation
// begins, and a third menu prompt follows.
TEST_P(RefusedLaunchProgram, SaysWhyAndReturnsToTheMenu) {
  ProgramSandbox box;
  ProgramRun run = box.run(GetParam().input);
  EXPECT_EQ(run.status, 0);
  std::string refusal = afterPrompt(run.out, 2);
  EXPECT_EQ(refusal.rfind("\n Not started: ", 0), 0u) << refusal;
  EXPECT_NE(refusal.substr(0, refusal.find('\n', 1)).find(GetParam().reason), std::string::npos)
      << refusal;
  EXPECT_EQ(refusal.find("Constructed codes"), std::string::npos);
  EXPECT_EQ(refusal.find("starting dimension"), std::string::npos);
  EXPECT_EQ(countOccurrences(run.out, "\tChoose:"), 3);
  EXPECT_EQ(fileLines(box.settings()), defaultSettingsLines());
}

// The launch refuses these parameters: q = 6 at Start, q = 8 at Brute, k = 6 above n = 5, a brute
// run with n + k = 790 + 10 = 800, and q = 7 with n = 700.
INSTANTIATE_TEST_SUITE_P(
    UnrunnableParameters, RefusedLaunchProgram,
    testing::Values(RefusedLaunch{"FieldSix", "2\n24\n12\n8\n6\n1\n0\n1\n8\n", "q = 6"},
                    RefusedLaunch{"FieldEightBrute", "2\n24\n12\n8\n8\n1\n0\n6\n8\n", "q = 8"},
                    RefusedLaunch{"DimensionAboveLength", "2\n5\n6\n2\n2\n1\n0\n1\n8\n", "k = 6"},
                    RefusedLaunch{"BruteBeyondTables", "2\n790\n10\n8\n2\n1\n0\n6\n8\n",
                                  "n + k = 800"},
                    RefusedLaunch{"SevenTooLong", "2\n700\n5\n8\n7\n1\n0\n1\n8\n", "q = 7"}),
    [](const testing::TestParamInfo<RefusedLaunch>& testInfo) { return testInfo.param.name; });

}  // namespace

namespace {

// A Start after a Brute generation in the same session keeps the operator's
// proportional limits and dual distance: the brute run relaxes only its own
// copy of them.
TEST(MenuProgram, BruteGenerationLeavesTheRestrictionsOfLaterRuns) {
  ProgramSandbox box;
  // [8,3,2;2], limits 1 and 1, dual distance 3; Start, Brute from 1, Start.
  ProgramRun run = box.run("2\n8\n3\n2\n2\n1\n0\n4\n1\n1\n5\n3\n1\n6\n1\n1\n8\n");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> summaries;
  // Each summary runs from a "\n RES " line up to the next "==", one per launch. The first and
  // third Start must print the same summary, so the brute run between them changed nothing those
  // launches use.
  for (std::size_t at = run.out.find("\n RES "); at != std::string::npos;
       at = run.out.find("\n RES ", at + 1)) {
    summaries.push_back(run.out.substr(at, run.out.find("==", at) - at));
  }
  ASSERT_EQ(summaries.size(), 3u) << run.out;
  EXPECT_EQ(summaries[2], summaries[0]);
}

}  // namespace

namespace {

// The menu runs in the working directory; another process writing there
// (here the test itself holds the lock) makes Start say so and write nothing.
TEST(MenuProgram, StartInADirectoryAnotherProcessWritesToIsNotStarted) {
  tessera_test::ProgramSandbox box;
  // The test itself holds the lock on the working directory for the whole run, so the program
  // finds it in use.
  const DirectoryLock held(box.work().string());
  ASSERT_TRUE(held.held());
  const tessera_test::ProgramRun run = box.run("2\n7\n4\n3\n2\n1\n0\n1\n8\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" Not started: the directory . is in use by another tessera process"),
            std::string::npos)
      << run.out;
  // Neither the result file for [7,4,3;2] nor its .partial form may be created.
  EXPECT_FALSE(std::filesystem::exists(box.work() / "7_4_3.2"));
  EXPECT_FALSE(std::filesystem::exists(box.work() / "7_4_3.2.partial"));
}

}  // namespace

}  // namespace tessera
