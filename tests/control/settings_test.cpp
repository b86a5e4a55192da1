/*
 * Tests the settings module against text and against files on disk. formatSettings turns a
 * RunParameters block into one value per line, and parseSettings reads such text back into a
 * block, returning an empty string or a one-line reason. loadSettings and saveSettings work on the
 * shared global runParameters, report problems on standard error, and are checked here through
 * scratch files. The file holds 11 header values, then a weight flag for each w from 1 to n, then
 * a proportional limit for each dimension from 2 to k, so it holds 11 + n + (k - 1) values.
 */
#include "control/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "control/program_runner.h"
#include "support/file_size_limit.h"

namespace tessera {

namespace {

using tessera_test::readFile;
using tessera_test::writeFile;

std::string settingsText(const RunParameters& p) { return formatSettings(p); }

// A block as setDefaultParameters leaves it; every failed parse or load is expected to end equal
// to this.
RunParameters defaults() {
  RunParameters p;
  setDefaultParameters(p);
  return p;
}

// Compares field by field, with whole tables rather than only the entries a file holds, and
// streams the index so a failing entry is named.
void expectSameParameters(const RunParameters& a, const RunParameters& b) {
  EXPECT_EQ(a.bruteMode, b.bruteMode);
  EXPECT_EQ(a.startDimension, b.startDimension);
  EXPECT_EQ(a.unreadSlot1, b.unreadSlot1);
  EXPECT_EQ(a.unreadSlot2, b.unreadSlot2);
  EXPECT_EQ(a.n, b.n);
  EXPECT_EQ(a.k, b.k);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.q, b.q);
  EXPECT_EQ(a.dw, b.dw);
  EXPECT_EQ(a.selfOrthogonal, b.selfOrthogonal);
  EXPECT_EQ(a.dualDistance, b.dualDistance);
  for (int w = 0; w < kWeightTableSize; ++w) EXPECT_EQ(a.allowedWeight[w], b.allowedWeight[w]) << w;
  for (int i = 0; i < kDimensionTableSize; ++i)
    EXPECT_EQ(a.maxProportional[i], b.maxProportional[i]) << i;
}

// Defaults n = 24 and k = 12 give 11 + 24 + 11 = 46 values: weights 8 to 24 are allowed, and each
// limit for dimensions 2 to 12 is 800.
TEST(Settings, DefaultsAreFortySixLines) {
  std::string expected = "0\n0\n0\n4\n24\n12\n8\n2\n1\n0\n1\n";
  for (int w = 1; w <= 24; ++w) expected += w >= 8 ? "1\n" : "0\n";
  for (int i = 2; i <= 12; ++i) expected += "800\n";
  EXPECT_EQ(settingsText(defaults()), expected);
}

// Any parameters the menu can produce come back unchanged from their file.
TEST(Settings, WrittenParametersReadBackUnchanged) {
  // A fixed seed keeps the 200 random blocks the same on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 200; ++trial) {
    RunParameters p = defaults();
    p.bruteMode = pick(0, 1);
    p.unreadSlot1 = pick(-5, 5);
    p.unreadSlot2 = pick(-5, 5);
    // The first four trials pin the corners: trial 0 gives n = 1 with the largest k, trial 1 gives
    // both largest, trial 2 gives both 1, and trial 3 gives the largest n with k = 1.
    p.n = trial < 4 ? (trial % 2 ? kMaxLength : 1) : pick(1, kMaxLength);
    p.k = trial < 4 ? (trial < 2 ? kMaxDimension : 1) : pick(1, kMaxDimension);
    // Each value is drawn only from the range its bound allows, such as d, dw up to n and
    // startDimension up to k, so every block is one the file format can hold.
    p.startDimension = pick(0, p.k);
    p.d = pick(1, p.n);
    p.q = pick(1, kMaxFieldOrder);
    p.dw = pick(1, p.n);
    p.selfOrthogonal = pick(0, 1);
    p.dualDistance = pick(1, kMaxLength);
    for (int w = 1; w <= p.n; ++w) p.allowedWeight[w] = pick(0, 1);
    for (int i = 2; i <= p.k; ++i) p.maxProportional[i] = pick(1, kNoProportionalLimit);

    RunParameters read;
    ASSERT_EQ(parseSettings(settingsText(p), read), "");
    // Entries beyond n and k are not in the file: they come back as defaults.
    RunParameters expected = p;
    RunParameters base = defaults();
    for (int w = p.n + 1; w < kWeightTableSize; ++w)
      expected.allowedWeight[w] = base.allowedWeight[w];
    // Weight 0 and limits for dimensions 0 and 1 are never written, so they too come back as the
    // parse's defaults.
    expected.allowedWeight[0] = base.allowedWeight[0];
    for (int i : {0, 1}) expected.maxProportional[i] = base.maxProportional[i];
    for (int i = p.k + 1; i < kDimensionTableSize; ++i)
      expected.maxProportional[i] = base.maxProportional[i];
    expectSameParameters(read, expected);
  }
}

// A file cut short (a full disk, a size limit) must not pass for parameters:
// each case drops the end of a complete file.
struct ShortFile {
  const char* name;
  std::string text;
  const char* reason;
};

class ShortSettings : public testing::TestWithParam<ShortFile> {};

TEST_P(ShortSettings, FallBackToTheDefaultsWithAReason) {
  RunParameters read;
  read.n = 5;  // overwritten
  std::string problem = parseSettings(GetParam().text, read);
  // The reason must contain the expected piece and stay on a single line, so that a caller can
  // print it as one warning.
  EXPECT_NE(problem.find(GetParam().reason), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  // Even though parsing began on a block with n = 5, a failed parse must leave the full default
  // block.
  expectSameParameters(read, defaults());
}

// Steps back over lines + 1 newlines and keeps the text up to the last one it reached. For
// "a\nb\nc\n" with lines = 1, end goes 6, then 5, then 3, giving "a\nb\n". The text must end in a
// newline and hold more than `lines` of them.
std::string withoutLastLines(const std::string& text, int lines) {
  std::size_t end = text.size();
  for (int i = 0; i <= lines; ++i) end = text.rfind('\n', end - 1);
  return text.substr(0, end + 1);
}

// The longest file the format allows; the cut case below expects n = 799 and k = 19 from it, which
// call for 828 values.
RunParameters longest() {
  RunParameters p = defaults();
  p.n = kMaxLength;
  p.k = kMaxDimension;
  return p;
}

// The cases report how far a cut file got. Five values stop inside the 11-value header. n = 10 and
// k = 3 call for 11 + 10 + 2 = 23 values. Dropping one line of the default file leaves 45 of 46.
// 1024 bytes of the longest file end partway through its weight flags.
INSTANTIATE_TEST_SUITE_P(
    CutFiles, ShortSettings,
    testing::Values(ShortFile{"Empty", "", "holds no value"},
                    ShortFile{"Blank", " \n\n", "holds no value"},
                    ShortFile{"FiveLines", "1\n2\n3\n4\n10\n",
                              "ends after value 5 of the first 11"},
                    ShortFile{"HeaderOnly", "0\n0\n0\n4\n10\n3\n3\n2\n1\n0\n1\n",
                              "ends after value 11; n = 10 and k = 3 call for 23"},
                    ShortFile{"LastLimitMissing", withoutLastLines(formatSettings(defaults()), 1),
                              "ends after value 45; n = 24 and k = 12 call for 46"},
                    ShortFile{"CutAt1024Bytes", formatSettings(longest()).substr(0, 1024),
                              "n = 799 and k = 19 call for 828"}),
    [](const testing::TestParamInfo<ShortFile>& testCase) { return testCase.param.name; });

TEST(Settings, ValuesAfterTheLastOneTheFormatHasAreIgnored) {
  RunParameters read;
  // Values past the count that n and k call for are not read, so a trailing 7 changes nothing.
  ASSERT_EQ(parseSettings(formatSettings(defaults()) + "7\n", read), "");
  expectSameParameters(read, defaults());
}

TEST(Settings, ValuesMaySitOnAnyWhiteSpace) {
  RunParameters read;
  // Spaces, tabs, CR and line breaks all separate values, and a leading plus is accepted. Here n =
  // 3 and k = 2 call for 15 values: 11 header values, flags 1 0 1, and the limit 7 for dimension
  // 2.
  ASSERT_EQ(parseSettings("0 0 0 4\t3 2 1 2 1 0 +1\r\n1 0 1  7", read), "");
  EXPECT_EQ(read.n, 3);
  EXPECT_EQ(read.allowedWeight[1], 1);
  EXPECT_EQ(read.allowedWeight[2], 0);
  EXPECT_EQ(read.allowedWeight[3], 1);
  EXPECT_EQ(read.maxProportional[2], 7);
}

// Each case replaces one value of the default file. Every one of them would
// index a table out of its size, divide by zero, or give the run a value the
// menu could never have produced.
struct BadValue {
  int line;  // 1-based
  const char* value;
};

class UnusableSettings : public testing::TestWithParam<BadValue> {};

TEST_P(UnusableSettings, FallBackToTheDefaultsWithAReason) {
  std::string text;
  int line = 1;
  std::string defaultText = settingsText(defaults());
  for (std::size_t start = 0, end; (end = defaultText.find('\n', start)) != std::string::npos;
       start = end + 1, ++line) {
    bool replaced = line == GetParam().line;
    text += replaced ? std::string(GetParam().value) : defaultText.substr(start, end - start);
    text += "\n";
  }
  RunParameters read;
  read.n = 5;  // overwritten
  std::string problem = parseSettings(text, read);
  EXPECT_NE(problem, "");
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  expectSameParameters(read, defaults());
}

// Besides values out of range, the cases cover text that is not a plain decimal integer: trailing
// letters, a decimal point, an exponent, hex, a lone sign, a doubled sign, and numbers past the
// range of a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    OneValue, UnusableSettings,
    testing::Values(BadValue{5, "0"}, BadValue{5, "-3"}, BadValue{5, "800"}, BadValue{5, "100000"},
                    BadValue{6, "0"}, BadValue{6, "20"}, BadValue{7, "0"}, BadValue{7, "25"},
                    BadValue{8, "0"}, BadValue{8, "9"}, BadValue{8, "-2"}, BadValue{9, "0"},
                    BadValue{9, "25"}, BadValue{10, "-1"}, BadValue{10, "2"}, BadValue{11, "0"},
                    BadValue{11, "800"}, BadValue{12, "2"}, BadValue{35, "-1"}, BadValue{36, "0"},
                    BadValue{46, "801"}, BadValue{1, "x"}, BadValue{6, "12abc"},
                    BadValue{20, "1.0"}, BadValue{40, "9e2"}, BadValue{5, "2147483648"},
                    BadValue{5, "99999999999999999999"}, BadValue{5, "+-3"}, BadValue{5, "+"},
                    BadValue{5, "0x10"}));

// Every field set to the largest value the menu accepts must still parse, including the weight
// flag at index kMaxLength.
TEST(Settings, LargestValuesTheMenuAcceptsAreUsable) {
  RunParameters p = defaults();
  p.n = p.d = p.dw = p.dualDistance = kMaxLength;
  p.k = kMaxDimension;
  p.q = kMaxFieldOrder;
  p.selfOrthogonal = 1;
  for (int w = 1; w <= p.n; ++w) p.allowedWeight[w] = 1;
  for (int i = 2; i <= p.k; ++i) p.maxProportional[i] = kNoProportionalLimit;
  RunParameters read;
  EXPECT_EQ(parseSettings(settingsText(p), read), "");
  EXPECT_EQ(read.n, kMaxLength);
  EXPECT_EQ(read.allowedWeight[kMaxLength], 1);
}

TEST(Settings, ResetClearsTheBlockForNewValues) {
  setDefaultParameters(runParameters);
  runParameters.maxProportional[3] = 7;
  runParameters.dualDistance = 5;
  // Only the limits table is expected to differ from a default-constructed block after the reset,
  // where each entry becomes kNoProportionalLimit.
  resetParameters();
  RunParameters expected;  // zeros, dw and dualDistance 1
  for (std::int32_t& limit : expected.maxProportional) limit = kNoProportionalLimit;
  expectSameParameters(runParameters, expected);
}

// Files on disk: a scratch directory per test.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-set-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so each test gets its own directory and
    // TearDown removes it with everything in it.
    dir_ = mkdtemp(pattern.data());
    path_ = (dir_ / "settings").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(SettingsFile, MissingFileIsCreatedWithTheDefaults) {
  runParameters.n = 3;
  // With no file present, loading must set runParameters to the defaults over the planted n = 3
  // and write the default text to the path.
  loadSettings(path_);
  expectSameParameters(runParameters, defaults());
  EXPECT_EQ(readFile(path_), settingsText(defaults()));
}

TEST_F(SettingsFile, UnusableFileIsKeptAndReported) {
  // n = 900 is out of range. The default block is used, and the file is left byte for byte as it
  // was for the operator to mend.
  const std::string broken = "0\n0\n0\n4\n900\n12\n8\n2\n1\n0\n1\n";
  writeFile(path_, broken);
  testing::internal::CaptureStderr();
  loadSettings(path_);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("n = 900"), std::string::npos) << err;
  EXPECT_EQ(tessera_test::lineCount(err), 1);
  expectSameParameters(runParameters, defaults());
  EXPECT_EQ(readFile(path_), broken);
}

TEST_F(SettingsFile, SaveWritesTheBlock) {
  setDefaultParameters(runParameters);
  // Going from n = 30 down to n = 5 checks that a shorter save leaves no tail of the longer file
  // behind.
  for (int n : {10, 30, 5}) {
    runParameters.n = n;
    runParameters.k = 3;
    for (int w = 1; w <= n; ++w) runParameters.allowedWeight[w] = (w % 3 == 0) ? 1 : 0;
    saveSettings(path_);
    EXPECT_EQ(readFile(path_), settingsText(runParameters));
  }
}

// The directory the file goes in is neither there nor can it be made: the
// reason named is the one that stopped it.
TEST_F(SettingsFile, UnwritableFileIsReported) {
  setDefaultParameters(runParameters);
  runParameters.n = 40;
  runParameters.allowedWeight[40] = 1;
  testing::internal::CaptureStderr();
  // Two missing levels: saveSettings creates neither of them and reports the open failure with the
  // errno text.
  const std::string path = (dir_ / "missing" / "deeper" / "settings").string();
  saveSettings(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error while opening settings file. " + path + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(SettingsFile, MissingDataDirectoryIsMadeAgain) {
  setDefaultParameters(runParameters);
  // One missing level, the data directory itself, is made again silently before the file is
  // written.
  const std::filesystem::path path = dir_ / "RES_DIR" / "settings";
  testing::internal::CaptureStderr();
  saveSettings(path.string());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile(path), formatSettings(runParameters));
}

// What a directory listing holds besides the settings file: a save that
// failed or succeeded leaves no temporary file behind.
std::vector<std::string> strayFiles(const std::filesystem::path& dir) {
  // Any entry other than the settings file itself counts, so a temporary name left by a save would
  // show up here.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != "settings") names.push_back(entry.path().filename());
  }
  return names;
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndSaysWhy) {
  setDefaultParameters(runParameters);
  saveSettings(path_);
  const std::string before = readFile(path_);

  runParameters = longest();  // about 1700 bytes
  testing::internal::CaptureStderr();
  {
    // The limit holds only inside this block. The save of about 1700 bytes runs into it and must
    // fail with "File too large" while the earlier file stays whole.
    FileSizeLimit limit(1024);
    saveSettings(path_);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error while writing settings file. " + path_ + ": File too large\n");
  EXPECT_EQ(readFile(path_), before);
  EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});

  saveSettings(path_);  // without the limit
  EXPECT_EQ(readFile(path_), formatSettings(longest()));
  EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});
}

TEST_F(SettingsFile, ADirectoryInThePlaceOfTheFileIsNotReplaced) {
  std::filesystem::create_directory(path_);
  setDefaultParameters(runParameters);
  testing::internal::CaptureStderr();
  saveSettings(path_);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error while writing settings file. " + path_ + ": Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});
}

TEST_F(SettingsFile, SavedFileHasTheUsualPermissions) {
  // With umask 022 the file is expected to be 0644. The old mask is restored before the assertions
  // so that a failure does not change it for later tests.
  const mode_t mask = umask(022);
  setDefaultParameters(runParameters);
  saveSettings(path_);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Things in the place of the settings file that are no file to read: the
// start must neither crash nor wait, and must leave them as they are.
struct NotAFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* reason;
};

class UnreadableSettings : public SettingsFile, public testing::WithParamInterface<NotAFile> {};

TEST_P(UnreadableSettings, WarnOnOneLineAndUseTheDefaults) {
  const std::string& path = path_;
  // Each kind of non-file is made at the path before loading, and runParameters.n is set to 3 to
  // show the defaults replace it.
  GetParam().make(path);
  runParameters.n = 3;
  testing::internal::CaptureStderr();
  loadSettings(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "tessera: " + path + ": " + GetParam().reason + "; the default parameters are used\n");
  expectSameParameters(runParameters, defaults());
  // symlink_status inspects the link itself, not its target, so the links planted below are
  // checked to still be there and untouched.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSettings,
    testing::Values(
        NotAFile{"Directory", [](const std::string& p) { std::filesystem::create_directory(p); },
                 "not a regular file"},
        NotAFile{"Fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
                 "not a regular file"},
        NotAFile{"EndlessDevice",
                 [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
                 "not a regular file"},
        NotAFile{"LoopingLink", [](const std::string& p) { std::filesystem::create_symlink(p, p); },
                 "Too many levels of symbolic links"}),
    [](const testing::TestParamInfo<NotAFile>& testCase) { return testCase.param.name; });

// Text where a number belongs: the line and the text are named, since a
// hand-edited file is fixed by looking at that line.
TEST(Settings, TextInPlaceOfANumberIsNamedWithItsLine) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"hello\n", "line 1: \"hello\" is not an integer (value 1)"},
      {"0\n0\n\n\n0 4 ab\x01"
       "c\n",
       "line 5: \"ab?c\" is not an integer (value 5)"},
      {"0\n" + std::string(40, 'z') + "\n",
       "line 2: \"zzzzzzzzzzzzzzzzzzzzzzzz...\" is not an integer (value 2)"},
  };
  for (const auto& c : cases) {
    RunParameters read;
    EXPECT_EQ(parseSettings(c.text, read), c.reason);
  }
}

TEST_F(SettingsFile, ANulByteOrAnEndlessLineIsNotReadIn) {
  for (const std::string& text : {std::string("0\n0\n") + std::string(100, '\0'),
                                  std::string(3 << 10, '1') + std::string(3 << 10, ' ')}) {
    writeFile(path_, text);
    testing::internal::CaptureStderr();
    loadSettings(path_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tessera_test::lineCount(err), 1) << err;
    EXPECT_TRUE(err.find("NUL byte on line 3") != std::string::npos ||
                err.find("line 1 is longer than 4096 bytes") != std::string::npos)
        << err;
    expectSameParameters(runParameters, defaults());
  }
}

TEST_F(SettingsFile, AHugeFileIsNotReadIn) {
  { std::ofstream grow(path_); }
  // resize_file makes a 2 MiB file of zero bytes, past the 1 MiB cap, so it is refused by its size
  // and its length stays unchanged.
  std::filesystem::resize_file(path_, std::uintmax_t{2} << 20);
  testing::internal::CaptureStderr();
  loadSettings(path_);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "tessera: " + path_ + ": larger than 1048576 bytes; the default parameters are used\n");
  expectSameParameters(runParameters, defaults());
  EXPECT_EQ(std::filesystem::file_size(path_), std::uintmax_t{2} << 20);
}

TEST_F(SettingsFile, AFileCutShortIsKeptAndReported) {
  // Three lines dropped from the default file leave 43 of its 46 values, and the cut file itself
  // is kept as it was.
  const std::string cut = withoutLastLines(formatSettings(defaults()), 3);
  writeFile(path_, cut);
  testing::internal::CaptureStderr();
  loadSettings(path_);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tessera_test::lineCount(err), 1);
  EXPECT_NE(err.find("ends after value 43"), std::string::npos) << err;
  expectSameParameters(runParameters, defaults());
  EXPECT_EQ(readFile(path_), cut);
}

}  // namespace

}  // namespace tessera
