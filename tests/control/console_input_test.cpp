#include "control/console_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Feeds `input` to a reader through a temporary file and collects what the
// reader printed.
class ConsoleFiles {
 public:
  explicit ConsoleFiles(const std::string& input) : in_(std::tmpfile()), out_(std::tmpfile()) {
    std::fputs(input.c_str(), in_);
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
        IntCase{"12abc\n\n9\n3\n", 1, 8, 3,
                std::string(kNotInteger) + kNotInteger + kRange18},
        IntCase{"9\n0\n-1\n2\n", 1, 8, 2, kRange18 + kRange18 + kRange18},
        IntCase{"4 \n4\n", 1, 8, 4, kNotInteger}, IntCase{"-\n+\n7\n", 1, 8, 7,
                                                           std::string(kNotInteger) + kNotInteger},
        // Numbers beyond the int range must not wrap into the range.
        IntCase{"4294967300\n5\n", 1, 8, 5, kRange18},
        IntCase{"-4294967295\n5\n", 1, 8, 5, kRange18},
        IntCase{"99999999999999999999999\n6\n", 1, 8, 6, kRange18},
        // A line longer than the reader takes in is read in pieces; neither
        // piece is a number on its own line.
        IntCase{"1" + std::string(120, ' ') + "\n2\n", 1, 8, 2,
                std::string(kNotInteger) + kNotInteger},
        IntCase{"", 1, 8, std::nullopt, ""},
        IntCase{"7", 1, 8, std::nullopt, kNotInteger},
        IntCase{"9\n", 1, 8, std::nullopt, kRange18}));

struct YesNoCase {
  const char* input;
  std::optional<char> answer;
};

class ReadYesNo : public testing::TestWithParam<YesNoCase> {};

TEST_P(ReadYesNo, ReturnsTheFirstCharacterOfTheFirstAnswerLine) {
  ConsoleFiles files(GetParam().input);
  EXPECT_EQ(readYesNoOrEnd(files.in()), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadYesNo,
                         testing::Values(YesNoCase{"y\n", 'y'}, YesNoCase{"Yes please\n", 'Y'},
                                         YesNoCase{"\n maybe\nnot\n", 'n'},
                                         YesNoCase{"x\nNo\n", 'N'}, YesNoCase{"", std::nullopt},
                                         YesNoCase{"maybe\n", std::nullopt}));

}  // namespace
