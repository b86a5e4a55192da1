/*
 * Exercises the reader of tessera's result files on a small main file and its h file, both kept as
 * vectors of lines. Good input must give the right fields, summary counts and kind. A table of
 * damaged copies must each give a one-line problem at a given 1-based line, with a given number of
 * records still readable. A seeded loop runs 500 mutated copies through the reader and
 * verifyMainFile and checks every record handed on. The last test reads a path that does not
 * exist.
 */
#include "referee/code_records.h"

#include "referee/verification.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessera {

namespace {

using referee::RecordKind;
using referee::ResultFile;

using Lines = std::vector<std::string>;

// A main file and its h file as a run for n = 5, k = 2, d = 3, q = 3
// writes them: records at lines 11, 14 and 17, the RES line at 21.
const Lines kMainFile = {
    "",
    " n=5  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal 0,dual distance 1",
    "",
    "",
    "   Possible weights: ",
    " 3 4 5",
    "",
    "   Proportional columns: ",
    "2 -> 800 ;",
    "",
    "?2 5 3 1",
    "01110",
    "01201",
    "?2 5 3 2",
    "11110",
    "01101",
    "?2 5 3 3",
    "11110",
    "01201",
    "",
    " RES 3    3 ",
    " ==  Elapsed time: 0.00s",
};

// In h-file headers a fifth number follows, and a record's length may be shorter than the run's n:
// the first record has length 4 under a header with n=5. Its RES line counts per dimension.
const Lines kHFile = {
    "",
    " n=5  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal 0,dual distance 1",
    "",
    "",
    "?2 4 3 1 1",
    "1110",
    "1201",
    "?2 5 3 2 2",
    "11110",
    "01101",
    "",
    " RES 2    2 ",
    " ==  Elapsed time: 0.00s",
};

// Every line, the last included, ends in a newline, so vector index i is file line i + 1. The
// damage helpers below take those 1-based numbers.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool hasProblem(const ResultFile& file, int line, const std::string& piece) {
  for (const auto& p : file.problems)
    if (p.line == line && p.reason.find(piece) != std::string::npos) return true;
  return false;
}

std::string listed(const ResultFile& file) {
  std::ostringstream out;
  for (const auto& p : file.problems) out << "  line " << p.line << ": " << p.reason << "\n";
  return out.str();
}

TEST(ResultFileReader, ReadsTheRecordsOfAMainFile) {
  const ResultFile file = referee::parseResultFile(joined(kMainFile), RecordKind::Any);
  EXPECT_TRUE(file.problems.empty()) << listed(file);
  EXPECT_EQ(file.kind, RecordKind::Main);
  ASSERT_EQ(file.records.size(), 3u);
  EXPECT_EQ(file.records[1].line, 14);
  EXPECT_EQ(file.records[1].dimension, 2);
  EXPECT_EQ(file.records[1].length, 5);
  EXPECT_EQ(file.records[1].q, 3);
  EXPECT_EQ(file.records[1].rows, (referee::Matrix{{1, 1, 1, 1, 0}, {0, 1, 1, 0, 1}}));
  EXPECT_EQ(file.summaryCounts, (std::vector<long>{3, 3}));
}

TEST(ResultFileReader, ReadsAnHFileWithItsEffectiveLengths) {
  const ResultFile file = referee::parseResultFile(joined(kHFile), RecordKind::H);
  EXPECT_TRUE(file.problems.empty()) << listed(file);
  ASSERT_EQ(file.records.size(), 2u);
  // The length comes from the record's own header ("?2 4 3 1 1"), not from n=5 in the file header.
  EXPECT_EQ(file.records[0].length, 4);
  EXPECT_EQ(file.records[1].total, 2);
}

TEST(ResultFileReader, ReadsEntriesAboveNineAsLetters) {
  Lines lines = kMainFile;
  // The third header number is the field, so switching it to 7 makes the entries 6 and 5 of the
  // changed row legal.
  lines[10] = "?2 5 7 1";
  lines[11] = "01650";
  const ResultFile file = referee::parseResultFile(joined(lines), RecordKind::Main);
  ASSERT_FALSE(file.records.empty());
  EXPECT_EQ(file.records[0].rows[0], (referee::Row{0, 1, 6, 5, 0}));
}

struct Damage {
  const char* name;
  const Lines* base;
  std::function<void(Lines&)> apply;
  int line;
  const char* reason;
  std::size_t recordsLeft;
};

class DamagedFiles : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFiles, GiveAOneLineReasonAtTheRightLine) {
  const Damage& d = GetParam();
  Lines lines = *d.base;
  d.apply(lines);
  const ResultFile file = referee::parseResultFile(joined(lines), RecordKind::Any);
  EXPECT_TRUE(hasProblem(file, d.line, d.reason)) << "got:\n" << listed(file);
  EXPECT_EQ(file.records.size(), d.recordsLeft);
  for (const auto& p : file.problems) EXPECT_EQ(p.reason.find('\n'), std::string::npos);
}

auto replaceLine(int line, const std::string& text) {
  return [=](Lines& lines) { lines[line - 1] = text; };
}
auto eraseLines(int first, int last) {
  return [=](Lines& lines) { lines.erase(lines.begin() + first - 1, lines.begin() + last); };
}
auto keepLines(int count) {
  return [=](Lines& lines) { lines.resize(static_cast<std::size_t>(count)); };
}
auto insertLine(int before, const std::string& text) {
  // The text becomes line "before", and the old line there moves down by one.
  return [=](Lines& lines) { lines.insert(lines.begin() + before - 1, text); };
}

// Worked cases: keepLines(15) keeps record 2's header (14) and first row (15), so the problem is
// at 14 and only record 1 survives. keepLines(19) keeps all three records but loses the RES line,
// so the problem is at the last line, 19. A main file's RES count is compared with its codes of
// full dimension; an h file's counts are compared per dimension.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFiles,
    testing::Values(
        Damage{"CutAfterFirstRow", &kMainFile, keepLines(15), 14,
               "record 2 [5,2;3] is cut short: 1 of 2 rows", 1},
        Damage{"CutWithoutSummary", &kMainFile, keepLines(19), 19, "ends without its RES line", 3},
        Damage{"CutInsideARow", &kMainFile,
               [](Lines& lines) {
                 lines.resize(15);
                 lines[14] = "11";
               },
               15, "row 1 of record 2 has 2 entries, expected 5", 1},
        Damage{"RowTooLong", &kMainFile, replaceLine(16, "011010"), 16,
               "row 2 of record 2 has 6 entries", 2},
        Damage{"EntryOutsideTheField", &kMainFile, replaceLine(15, "11130"), 15,
               "'3' at position 4 is not an element of GF(3)", 2},
        Damage{"StrayCharacter", &kMainFile, replaceLine(12, "01x10"), 12, "'x' at position 3", 2},
        Damage{"HeaderNotNumbers", &kMainFile, replaceLine(14, "?2 5 three 2"), 14,
               "is not a list of numbers", 2},
        Damage{"HeaderOfThreeNumbers", &kMainFile, replaceLine(14, "?2 5 3"), 14, "has 3 numbers",
               2},
        Damage{"DimensionBeyondTheProgram", &kMainFile, replaceLine(14, "?25 30 3 2"), 14,
               "outside", 2},
        Damage{"UnsupportedField", &kMainFile, replaceLine(14, "?2 5 6 2"), 14, "q = 6", 2},
        Damage{"HRecordInAMainFile", &kMainFile, replaceLine(14, "?2 5 3 2 2"), 14,
               "an h-file record", 2},
        Damage{"MissingRecord", &kMainFile, eraseLines(14, 16), 14,
               "record number 3 where 2 was due", 2},
        Damage{"SummaryCountsMore", &kMainFile, replaceLine(21, " RES 4    4 "), 21,
               "counts 4 codes of full dimension, the file holds 3", 3},
        Damage{"RecordAfterSummary", &kMainFile, insertLine(22, "?2 5 3 4"), 22,
               "a record after the RES line", 3},
        Damage{"TextBetweenRecords", &kMainFile, insertLine(14, "garbage"), 14, "unexpected text",
               3},
        Damage{"HFileMissingARecord", &kHFile, eraseLines(5, 7), 5,
               "record number 2 where 1 was due", 1},
        Damage{"HFileCountsPerDimension", &kHFile, replaceLine(12, " RES 2    3 "), 12,
               "counts 3 codes of dimension 2, the file holds 2", 2}),
    [](const testing::TestParamInfo<Damage>& test) { return test.param.name; });

// Random damage of every kind: characters changed, dropped or doubled. The
// reader hands on only well-formed records, and it and the verification
// answer with one-line problems, never a crash.
TEST(ResultFileReader, SurvivesRandomDamage) {
  const std::string good = joined(kMainFile);
  // The alphabet holds the header mark, digits, a few letters, a blank and a newline, so mutations
  // often yield nearly valid lines rather than noise.
  const std::string alphabet = "?0123456789ABFGx \n";
  ClassificationRequest request;
  request.n = 5;
  request.k = 2;
  request.d = 3;
  request.q = 3;
  // These are the same n=5, k=2, d=3, q=3 as kMainFile, so verification judges the damaged records
  // against the run they claim to come from.
  const referee::RunRestrictions restrictions = referee::restrictionsOf(request);
  // The seed is fixed, so every run sees the same 500 damaged texts and a failure can be
  // reproduced.
  std::mt19937 random(5233);
  for (int trial = 0; trial < 500; ++trial) {
    std::string text = good;
    const int edits = 1 + trial % 6;
    // The loop stops once deletions have emptied the text, since random() % text.size() would then
    // divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, std::string(1 + random() % 3, c));
          break;
      }
    }
    const ResultFile file = referee::parseResultFile(text, RecordKind::Any);
    const auto report = referee::verifyMainFile(file, restrictions, {});
    for (const auto& p : report.problems)
      EXPECT_EQ(p.reason.find('\n'), std::string::npos) << p.reason;
    for (const auto& record : file.records) {
      // Whatever the damage, a record handed on must have exactly dimension rows of length
      // entries, each entry below q. Malformed records must be dropped, not passed on half-read.
      ASSERT_EQ(static_cast<int>(record.rows.size()), record.dimension);
      for (const auto& row : record.rows) {
        ASSERT_EQ(static_cast<int>(row.size()), record.length);
        for (auto x : row) EXPECT_LT(x, record.q);
      }
    }
  }
}

TEST(ResultFileReader, ReportsAFileThatCannotBeRead) {
  const ResultFile file = referee::readResultFile("/nonexistent/7_4_3.2", RecordKind::Main);
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_NE(file.problems[0].reason.find("cannot read"), std::string::npos);
}

}  // namespace

}  // namespace tessera
