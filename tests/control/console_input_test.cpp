#include "control/console_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace tessera {

namespace {

// Feeds `input` to a reader through a temporary file and collects what the
// reader printed.
class ConsoleFiles {
 public:
  explicit ConsoleFiles(const std::string& input) : in_(std::tmpfile()), out_(std::tmpfile()) {
    std::fwrite(input.data(), 1, input.size(), in_);
    std::rewind(in_);
  }
  ~ConsoleFiles() {
    std::fclose(in_);
    std::fclose(out_);
  }
  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }
  std::string printed() const {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* in_;
  std::FILE* out_;
};

constexpr const char* kNotInteger = "Please enter an integer: ";

struct IntCase {
  std::string input;
  int low;
  int high;
  std::optional<int> value;
  std::string printed;
};

class ReadIntInRange : public testing::TestWithParam<IntCase> {};

TEST_P(ReadIntInRange, AcceptsOnlyAWholeLineNumberInRange) {
  const IntCase& c = GetParam();
  ConsoleFiles files(c.input);
  EXPECT_EQ(readIntInRangeOrEnd(c.low, c.high, files.in(), files.out()), c.value);
  EXPECT_EQ(files.printed(), c.printed);
}

const std::string kRange18 = "ENTER THE INTEGER BEETWIN 1 and 8 ";

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadIntInRange,
    testing::Values(
        IntCase{"5\n", 1, 8, 5, ""}, IntCase{"1\n", 1, 8, 1, ""}, IntCase{"8\n", 1, 8, 8, ""},
        IntCase{"  \t+4\n", 1, 8, 4, ""}, IntCase{" -2\n", -5, 5, -2, ""},
        IntCase{"12abc\n\n9\n3\n", 1, 8, 3, std::string(kNotInteger) + kNotInteger + kRange18},
        IntCase{"9\n0\n-1\n2\n", 1, 8, 2, kRange18 + kRange18 + kRange18},
        IntCase{"4 \n4\n", 1, 8, 4, kNotInteger},
        IntCase{"-\n+\n7\n", 1, 8, 7, std::string(kNotInteger) + kNotInteger},
        // Numbers beyond the int range must not wrap into the range.
        IntCase{"4294967300\n5\n", 1, 8, 5, kRange18},
        IntCase{"-4294967295\n5\n", 1, 8, 5, kRange18},
        IntCase{"99999999999999999999999\n6\n", 1, 8, 6, kRange18},
        // One line is one answer: a line longer than the reader takes in is
        // one wrong answer, and no piece of it answers the next question.
        IntCase{"1" + std::string(120, ' ') + "\n2\n", 1, 8, 2, kNotInteger},
        IntCase{std::string(99, 'x') + "7\n6\n", 1, 8, 6, kNotInteger},
        IntCase{std::string(98, ' ') + "5\n", 1, 8, 5, ""},
        IntCase{std::string(99, ' ') + "5\n4\n", 1, 8, 4, kNotInteger},
        IntCase{std::string(99, ' ') + "5\n9\n4\n", 1, 8, 4, kNotInteger + kRange18},
        IntCase{std::string(150, '3'), 1, 8, std::nullopt, kNotInteger},
        IntCase{std::string("5\0\n6\n", 5), 1, 8, 6, kNotInteger},
        IntCase{"", 1, 8, std::nullopt, ""}, IntCase{"7", 1, 8, std::nullopt, kNotInteger},
        IntCase{"9\n", 1, 8, std::nullopt, kRange18}));

struct YesNoCase {
  std::string input;
  std::optional<bool> answer;
  int reminders;  // how often the question was asked again
};

class AskYesNo : public testing::TestWithParam<YesNoCase> {};

constexpr const char* kQuestion = "\n Weight 9 (y/n): ";

TEST_P(AskYesNo, TakesOnlyAWholeLineOfYOrN) {
  const YesNoCase& c = GetParam();
  ConsoleFiles files(c.input);
  EXPECT_EQ(askYesNoOrEnd(kQuestion, files.in(), files.out()), c.answer);
  std::string expected = kQuestion;
  for (int i = 0; i < c.reminders; ++i) expected += std::string(kYesNoReminder) + kQuestion;
  EXPECT_EQ(files.printed(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AskYesNo,
    testing::Values(YesNoCase{"y\n", true, 0}, YesNoCase{"Y\n", true, 0},
                    YesNoCase{"n\n", false, 0}, YesNoCase{"N\n", false, 0},
                    // Lines that merely start with an answer are no answer.
                    YesNoCase{"nonsense\ny\n", true, 1}, YesNoCase{"Yes please\nn\n", false, 1},
                    YesNoCase{"y \n n\nN\n", false, 2}, YesNoCase{"\nx\nY\n", true, 2},
                    YesNoCase{std::string("y\0\nn\n", 5), false, 1},
                    // A long line is one wrong answer, its tail no second one.
                    YesNoCase{"n" + std::string(60, ' ') + "\ny\n", true, 1},
                    YesNoCase{std::string(49, ' ') + "\nn\n", false, 1},
                    YesNoCase{"", std::nullopt, 0}, YesNoCase{"maybe\n", std::nullopt, 1},
                    YesNoCase{"y", std::nullopt, 1}));

}  // namespace

}  // namespace tessera
