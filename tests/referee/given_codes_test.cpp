/*
 * Tests the readers that turn user-supplied generator matrices into GivenCodes, which collects
 * codes and problems. The input can be plain rows, a tessera result file, or GAP, Magma, Sage or
 * JSON text. One table checks that format detection and every reader give the same element numbers
 * for the same codes. Another checks that each bad input yields exactly one problem at its line
 * and no code. The rest cover the default field option and paths that are not regular files.
 */
#include "referee/given_codes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessera {

namespace {

using referee::GivenCodes;
using referee::InputFormat;
using referee::ReadOptions;
using referee::Row;

// Reads under the file name "in". A defaultQ of 0 gives no default field, so plain text without a
// q= line is refused, as the "no field" case expects.
GivenCodes read(const std::string& text, InputFormat format = InputFormat::Detect,
                int defaultQ = 0) {
  GivenCodes codes;
  referee::readGivenText(text, "in", ReadOptions{format, defaultQ}, codes);
  return codes;
}

// Returns an empty string when there is no problem, so EXPECT_EQ against "" prints every problem
// on failure.
std::string problems(const GivenCodes& codes) {
  std::string text;
  for (const auto& p : codes.problems) text += std::to_string(p.line) + ": " + p.reason + "\n";
  return text;
}

struct ReadCase {
  const char* name;
  std::string text;
  InputFormat format;
  // Set to 0 when the codes of a case lie in different fields; the loop then skips the field
  // check.
  int q;                               // field of every code read
  std::vector<std::vector<Row>> rows;  // the matrices in element numbers
};

// The same small codes written as each system writes them (and prints
// them): every reader must give the same element numbers, w = 2, w^2 = 3.
TEST(GivenCodes, ReadsEachFormatToTheSameElements) {
  const std::vector<Row> binary = {{1, 0, 1, 1}, {0, 1, 0, 1}};
  // GF(4) elements are numbered 0, 1, 2 = w, 3 = w^2. Since w^2 = w + 1, the Sage entry "w + 1"
  // also reads as 3.
  const std::vector<Row> quaternary = {{1, 0, 2, 3}, {0, 1, 3, 1}};
  // The GAP GF(5) case uses Z(5) = 2: Z(5)^3 = 8 = 3 and Z(5)^4 = 16 = 1 mod 5, giving the row 0 1
  // 3 1. Magma's -1 and 8 reduce to 4 and 3.
  const std::vector<Row> quinary = {{1, 0, 2, 4}, {0, 1, 3, 1}};
  const std::vector<ReadCase> cases = {
      {"plain without blanks", "q=2\n1011\n0101\n", InputFormat::Plain, 2, {binary}},
      {"plain with blanks, commas and a comment",
       "# two codes\nq = 4\n1 0 2 3\n0,1,3,1\n\nq=5\n1 0 2 4  # row 1\n0 1 3 1\n",
       InputFormat::Plain,
       0,
       {quaternary, quinary}},
      {"tessera main file",
       " header\n?2 4 2 1\n1011\n0101\n\n RES 1\n",
       InputFormat::Tessera,
       2,
       {binary}},
      {"GAP export",
       "C := [ GeneratorMatCode([[1,0,1,1],[0,1,0,1]]*Z(2)^0, GF(2)) ];;",
       InputFormat::Gap,
       2,
       {binary}},
      {"GAP as GAP prints GF(2)",
       "[ [ Z(2)^0, 0*Z(2), Z(2)^0, Z(2)^0 ],\n  [ 0*Z(2), Z(2)^0, 0*Z(2), Z(2)^0 ] ]",
       InputFormat::Gap,
       2,
       {binary}},
      {"GAP GF(4) as exported",
       "GeneratorMatCode([[Z(4)^0,0*Z(4),Z(4),Z(4)^2],[0*Z(4),Z(4)^0,Z(4)^2,Z(4)^0]], GF(4))",
       InputFormat::Gap,
       4,
       {quaternary}},
      {"GAP GF(4) as GAP prints it, with Z(2) entries and Z(2^2)",
       "[ [ Z(2)^0, 0*Z(2), Z(2^2), Z(2^2)^2 ], [ 0*Z(2), Z(2)^0, Z(2^2)^2, Z(2)^0 ] ]",
       InputFormat::Gap,
       4,
       {quaternary}},
      {"GAP GF(5): Z(5) = 2, Z(5)^2 = 4, Z(5)^3 = 3",
       "[[Z(5)^0,0*Z(5),Z(5),Z(5)^2],[0*Z(5),Z(5)^0,Z(5)^3,Z(5)^4]]",
       InputFormat::Gap,
       5,
       {quinary}},
      {"GAP list of two matrices, integers over a named field",
       "L := [ [[1,0,1,1],[0,1,0,1]]*Z(2)^0, [[1,0,1,1],[0,1,0,1]]*Z(2)^0 ];",
       InputFormat::Gap,
       2,
       {binary, binary}},
      {"Magma export",
       "// c\nF4<w> := GF(4);\nC := [* LinearCode<F4, 4 | [1,0,w,w^2], [0,1,w^2,1]> *];",
       InputFormat::Magma,
       4,
       {quaternary}},
      {"Magma over a prime field with integers reduced",
       "C := LinearCode<GF(5), 4 | [1,0,2,-1], [0,1,8,1]>;",
       InputFormat::Magma,
       5,
       {quinary}},
      {"Sage export",
       "F4 = GF(4, 'w')\nw = F4.gen()\nc = [LinearCode(matrix(F4, [[1, 0, w, w**2], [0, 1, w + 1, "
       "1]]))]\n",
       InputFormat::Sage,
       4,
       {quaternary}},
      {"Sage over GF(2)",
       "c = [LinearCode(matrix(GF(2), [[1,0,1,1],[0,1,0,1]]))]",
       InputFormat::Sage,
       2,
       {binary}},
      {"JSON export",
       "{\"source\": \"x\", \"codes\": [{\"length\": 4, \"dimension\": 2, \"q\": 5, "
       "\"rows\": [[1,0,2,4],[0,1,3,1]]}]}",
       InputFormat::Json,
       5,
       {quinary}},
      {"JSON list of codes",
       "[{\"q\": 2, \"rows\": [[1,0,1,1],[0,1,0,1]]}]",
       InputFormat::Json,
       2,
       {binary}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Detection must pick the stated format, and reading with Detect must then give the listed
    // matrices.
    EXPECT_EQ(referee::detectFormat(c.text), c.format);
    const GivenCodes codes = read(c.text);
    EXPECT_EQ(problems(codes), "");
    ASSERT_EQ(codes.codes.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(codes.codes[i].record.rows, c.rows[i]);
      // Positions count the codes within the text, starting from 1.
      EXPECT_EQ(codes.codes[i].position, static_cast<int>(i) + 1);
      if (c.q != 0) {
        EXPECT_EQ(codes.codes[i].record.q, c.q);
      }
    }
  }
}

TEST(GivenCodes, TakesTheFieldFromTheOptionWhenTheTextNamesNone) {
  // With no q= line and no header, the option's q = 3 is used.
  const GivenCodes plain = read("1 0 2\n0 1 1\n", InputFormat::Detect, 3);
  ASSERT_EQ(plain.codes.size(), 1u) << problems(plain);
  EXPECT_EQ(plain.codes[0].record.q, 3);
  const GivenCodes gap = read("[[1,0,2],[0,1,1]]", InputFormat::Gap, 3);
  ASSERT_EQ(gap.codes.size(), 1u) << problems(gap);
  EXPECT_EQ(gap.codes[0].record.rows, (std::vector<Row>{{1, 0, 2}, {0, 1, 1}}));
  // A "q=" line overrides the option for the blocks after it.
  const GivenCodes both = read("1 1\n\nq=5\n1 4\n", InputFormat::Plain, 2);
  ASSERT_EQ(both.codes.size(), 2u) << problems(both);
  EXPECT_EQ(both.codes[0].record.q, 2);
  EXPECT_EQ(both.codes[1].record.q, 5);
}

struct BadCase {
  const char* name;
  std::string text;
  int line;
  const char* reason;  // a piece of the one problem expected
};

// Each bad input gives exactly one problem, at the line of the fault.
TEST(GivenCodes, ReportsEachBadInputOnceAtItsLine) {
  // A row of 1000 entries, past the limit the reason names (more than 799).
  const std::string longRow(1000, '1');
  std::string longGapRow;
  // 800 copies of "1," plus a final 1 make 801 GAP entries, just past the same limit.
  for (int i = 0; i < 800; ++i) longGapRow += "1,";
  const std::vector<BadCase> cases = {
      {"empty text", "", 0, "no generator matrix found"},
      {"blank text", "\n  \n", 0, "no generator matrix found"},
      {"ragged rows", "q=2\n101\n01\n", 2, "row 2 has 2 entries, row 1 has 3"},
      {"entry outside the field", "q=3\n1 0 3\n0 1 1\n", 2, "3 is not an element 0..2 of GF(3)"},
      {"no field", "101\n010\n", 1, "names no field"},
      {"unsupported field", "q=6\n1 0\n", 2, "GF(6) is not one of"},
      {"letters in a plain row", "q=2\n10x1\n", 2, "'x' is no entry"},
      {"a huge line", "q=2\n" + longRow + "\n", 2, "a row of more than 799 entries"},
      {"dependent rows", "q=2\n1010\n0101\n1111\n", 2,
       "code 1 [4,3;2]: rank 2, not 3: the rows are linearly dependent"},
      {"GAP entry of another field", "[[Z(3)^0, 0*Z(3)]]*Z(2)^0", 1, "not an element 0..1"},
      {"GAP list that does not end", "[[1,0],[0,1]", 1, "a list that does not end"},
      {"GAP nonsense entry", "[[foo, 1]]*Z(2)^0", 1, "\"foo\" is no element of GF(2)"},
      {"Magma without its closing bracket", "LinearCode<GF(2), 2 | [1,0], [0,1]", 1,
       "do not end with '>'"},
      {"JSON not closed", "{\"codes\": [", 1, "not valid JSON"},
      {"JSON entry no whole number", "{\"q\": 2, \"rows\": [[1, 1.5]]}", 1, "not a whole number"},
      {"JSON entry a string", "{\"q\": 2, \"rows\": [[1, \"a\"]]}", 1,
       "a row is not a list of entries"},
      {"GAP row too long", "[[" + longGapRow + "1]]*Z(2)^0", 1, "a row of more than 799 entries"},
      {"JSON dimension contradicts the rows", "{\"q\": 2, \"dimension\": 3, \"rows\": [[1, 0]]}", 1,
       "\"dimension\" 3 but 1 rows"},
      {"tessera record cut short", " header\n?2 4 2 1\n1011\n\n RES 1\n", 2, "is cut short"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GivenCodes codes = read(c.text);
    // A faulty input gives no partial result: exactly one problem and an empty code list.
    ASSERT_EQ(codes.problems.size(), 1u) << problems(codes);
    EXPECT_EQ(codes.problems[0].line, c.line);
    EXPECT_NE(codes.problems[0].reason.find(c.reason), std::string::npos)
        << codes.problems[0].reason;
    EXPECT_TRUE(codes.codes.empty());
  }
}

TEST(GivenCodes, RefusesWhatIsNoRegularFileWithoutReadingIt) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  // A named pipe: opening it for reading would block with no writer, so the reader must reject it
  // by its file type before reading.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<std::filesystem::path, const char*>> cases = {
      {dir.path(), "is a directory"},
      {fifo, "is not a regular file"},
      {dir.path() / "missing", "no such file"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path.string());
    GivenCodes codes;
    referee::readGivenFile(path, ReadOptions{}, codes);
    ASSERT_EQ(codes.problems.size(), 1u);
    // The problem names the file by the path exactly as given.
    EXPECT_EQ(codes.problems[0].file, path.string());
    EXPECT_NE(codes.problems[0].reason.find(reason), std::string::npos);
  }
}

}  // namespace

}  // namespace tessera
