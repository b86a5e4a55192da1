// Reading the split-record files back: cutting a file into records, and the
// numbers of one record. A run reads these files for every parent; a
// damaged one must stop the run with a reason, never index past a table.
#include "generation/split_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "generation/split_tables.h"
#include "records/limits.h"

namespace tessera {

namespace {

// Writes the whole file into a temporary stdio stream and rewinds it so the reader starts at its
// first byte, then keeps text() after each next() that returns true; the list ends at the first
// next() that returns false.
std::vector<std::string> recordTexts(const std::string& file) {
  std::FILE* in = std::tmpfile();
  std::fwrite(file.data(), 1, file.size(), in);
  std::rewind(in);
  std::vector<std::string> texts;
  SplitRecordReader reader(in);
  while (reader.next()) texts.emplace_back(reader.text());
  std::fclose(in);
  return texts;
}

// One file and the records expected from it, in order; name becomes the test's name through the
// lambda at the end of the instantiation.
struct FileCase {
  const char* name;
  std::string file;
  std::vector<std::string> texts;
};

class SplitRecordFile : public testing::TestWithParam<FileCase> {};

// The whole list is compared, so a record that is missing, extra, merged or out of order fails the
// case.
TEST_P(SplitRecordFile, IsCutAtEveryMark) {
  EXPECT_EQ(recordTexts(GetParam().file), GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SplitRecordFile,
    testing::Values(FileCase{"Empty", "", {}}, FileCase{"NoMark", "2 1 5 1\n3 4 ", {}},
                    FileCase{"AsWritten",
                             "\n? 2 1 1 1\n3 2 \n? 2 1 2 0\n2 3 ",
                             {" 2 1 1 1\n3 2 \n", " 2 1 2 0\n2 3 "}},
                    FileCase{"TextBeforeTheFirstMark", "junk?a?b", {"a", "b"}},
                    FileCase{"EmptyRecords", "??x?", {"", "x", ""}},
                    FileCase{
                        "NulBytes", std::string("?\0a\0?b", 6), {std::string("\0a\0", 3), "b"}}),
    [](const testing::TestParamInfo<FileCase>& testCase) { return testCase.param.name; });

// One record's text after its "?", read for a run over GF(q).
struct RecordCase {
  const char* name;
  std::string text;
  // Size of the run's field; a header whose first number differs from it is refused ("OtherField"
  // has 3 while q is 2).
  int q;
  bool headerOk;
  // Expected result of readCounts; it is checked only when the header was accepted.
  bool countsOk;
  SplitRecordHeader header;  // when headerOk
  std::vector<int> counts;   // when countsOk, row by row
};

class SplitRecordNumbers : public testing::TestWithParam<RecordCase> {};

// The callback checks every row and value index it is given, counts that are later refused
// included, so a damaged record can never report a place outside the rows x cols table. The counts
// come row by row: " 2 2 12 1" has 2 rows of 2 columns, so 4 counts.
TEST_P(SplitRecordNumbers, AreReadOrRefused) {
  const RecordCase& c = GetParam();
  SplitRecordText record(c.text);
  SplitRecordHeader header;
  ASSERT_EQ(record.readHeader(c.q, header), c.headerOk);
  if (!c.headerOk) return;
  EXPECT_EQ(header.cols, c.header.cols);
  EXPECT_EQ(header.rows, c.header.rows);
  EXPECT_EQ(header.number, c.header.number);
  EXPECT_EQ(header.flag, c.header.flag);
  std::vector<int> counts;
  bool inTable = true;
  bool ok = record.readCounts(header, [&](int row, int value, int x) {
    inTable = inTable && row >= 0 && row < header.rows && value >= 0 && value < header.cols;
    counts.push_back(x);
  });
  EXPECT_TRUE(inTable);
  // Counts are compared only on success, because a refused record may already have called back for
  // the entries before the bad one.
  ASSERT_EQ(ok, c.countsOk);
  if (ok) {
    EXPECT_EQ(counts, c.counts);
  }
}

// Class count one above kMaxClasses; it is built at run time from that constant, so it stays just
// past the limit.
const std::string kTooManyClasses = " 2 " + std::to_string(kMaxClasses + 1) + " 1 1\n";

// Accepted: signs on numbers ("+2", "-4"), a number up to 64 bits (5000000000), extra spaces, and
// text after the last count. Refused: a class count of 0, 2^32 + 1 (4294967297, which would wrap
// to 1 in 32 bits), a flag beyond int, 20 digits, a word, a missing flag, a negative count, 800,
// 2^32 + 3 and "3x". The count 799 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Records, SplitRecordNumbers,
    testing::Values(
        RecordCase{"Written", " 2 2 12 1\n1 0 0 3 ", 2, true, true, {2, 2, 12, 1}, {1, 0, 0, 3}},
        RecordCase{"Seed", " 3 1  7  0\n 2 1 0 ", 3, true, true, {3, 1, 7, 0}, {2, 1, 0}},
        RecordCase{"SixtyFourBitNumber",
                   " 2 1 5000000000 1\n1 1",
                   2,
                   true,
                   true,
                   {2, 1, 5000000000, 1},
                   {1, 1}},
        RecordCase{"Signs", " +2 1 -4 1\n+0 799", 2, true, true, {2, 1, -4, 1}, {0, 799}},
        RecordCase{"MostClasses", " 2 800 1 1\n", 2, true, false, {2, 800, 1, 1}, {}},
        RecordCase{"ExtraTextIsIgnored", " 2 1 1 1\n3 2 junk", 2, true, true, {2, 1, 1, 1}, {3, 2}},
        // Headers that do not fit the run or are no numbers.
        RecordCase{"OtherField", " 3 1 5 1\n1 2 3", 2, false, false, {}, {}},
        RecordCase{"NoClass", " 2 0 5 1\n", 2, false, false, {}, {}},
        RecordCase{"TooManyClasses", kTooManyClasses, 2, false, false, {}, {}},
        RecordCase{"ClassCountWrapsInto32Bits", " 2 4294967297 5 1\n3 2", 2, false, false, {}, {}},
        RecordCase{"NoFlag", " 2 1 5", 2, false, false, {}, {}},
        RecordCase{"Empty", "", 2, false, false, {}, {}},
        RecordCase{"WordInHeader", " 2 one 5 1\n3 2", 2, false, false, {}, {}},
        RecordCase{"FlagBeyondInt", " 2 1 5 99999999999\n3 2", 2, false, false, {}, {}},
        RecordCase{
            "NumberBeyond64Bits", " 2 1 99999999999999999999 1\n3 2", 2, false, false, {}, {}},
        // Counts that are missing or could not be columns of a code.
        RecordCase{"CountsCutShort", " 2 2 1 1\n1 0 0", 2, true, false, {2, 2, 1, 1}, {}},
        RecordCase{"NegativeCount", " 2 1 1 1\n-1 2", 2, true, false, {2, 1, 1, 1}, {}},
        RecordCase{"CountOfAllPositions", " 2 1 1 1\n800 0", 2, true, false, {2, 1, 1, 1}, {}},
        RecordCase{
            "CountWrapsInto32Bits", " 2 1 1 1\n4294967299 0", 2, true, false, {2, 1, 1, 1}, {}},
        RecordCase{"CountGluedToAWord", " 2 1 1 1\n3x 2", 2, true, false, {2, 1, 1, 1}, {}}),
    [](const testing::TestParamInfo<RecordCase>& testCase) { return testCase.param.name; });

}  // namespace

}  // namespace tessera
