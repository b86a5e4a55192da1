// `tessera classes` as a user calls it: codes made by the program, moved by
// random monomial maps or written out by `tessera export`, come back in
// the classes they started in; bad input gives one line and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/generated_runs.h"
#include "referee/code_algebra.h"
#include "referee/monomial_brute.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

using generated_runs::RunSpec;
using generated_runs::runTessera;
using referee::Matrix;
using tessera_test::ProgramRun;

constexpr int kSuccess = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

bool gapAvailable() { return std::system("command -v gap >/dev/null 2>&1") == 0; }

std::string plainBlock(const Matrix& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (referee::Element x : row) text += static_cast<char>('0' + x);
    text += "\n";
  }
  return text + "\n";
}

// "FILE:LINE: code P [n,k;q]: class C" -> C, keyed by "FILE#P".
std::map<std::string, int> classesByCode(const std::string& out) {
  std::map<std::string, int> classes;
  for (const std::string& line : generated_runs::linesOf(out)) {
    const std::size_t code = line.find(": code ");
    const std::size_t cls = line.rfind(": class ");
    if (code == std::string::npos || cls == std::string::npos || line.rfind("class ", 0) == 0)
      continue;
    const std::string file = line.substr(0, line.find(':'));
    const std::string position = line.substr(code + 7, line.find(' ', code + 7) - code - 7);
    classes[file + "#" + position] = std::stoi(line.substr(cls + 8));
  }
  return classes;
}

// The seven binary self-dual codes of length 16, made by the program, each
// under three random monomial maps with its basis mixed: seven classes of
// three, each holding the images of one code; the representatives written
// with -o pass verify with the mass formula, so they are all seven again.
TEST(ClassesCommand, SevenSelfDualCodesUnderThreeMapsEachGiveSevenClassesOfThree) {
  const RunSpec run{16, 8, 2, 2, 2, 1};
  const referee::ResultFile file = generated_runs::mainFile(run);
  ASSERT_EQ(file.records.size(), 7u);
  const referee::FiniteField field(2);
  std::mt19937 random(16);
  std::string text = "q=2\n";
  for (const referee::CodeRecord& record : file.records)
    for (int copy = 0; copy < 3; ++copy)
      text += plainBlock(monomial_brute::randomEquivalentBasis(field, record.rows, random));
  TempDir dir;
  tessera_test::writeFile(dir.path() / "images.txt", text);
  const ProgramRun result = runTessera(dir.path(), "classes images.txt -o representatives.2");
  ASSERT_EQ(result.status, kSuccess) << result.err;
  const std::map<std::string, int> classes = classesByCode(result.out);
  ASSERT_EQ(classes.size(), 21u) << result.out;
  for (int i = 0; i < 21; ++i)
    for (int j = 0; j < 21; ++j)
      EXPECT_EQ(classes.at("images.txt#" + std::to_string(i + 1)) ==
                    classes.at("images.txt#" + std::to_string(j + 1)),
                i / 3 == j / 3)
          << "codes " << i + 1 << " and " << j + 1;
  EXPECT_EQ(tessera_test::countOccurrences(result.out, ", 3 codes, representative"), 7)
      << result.out;
  EXPECT_NE(result.out.find("21 codes, 7 classes under semilinear equivalence"), std::string::npos);
  const ProgramRun verify =
      runTessera(dir.path(), "verify representatives.2 16 8 2 2 --dw 2 --self-orthogonal --mass");
  EXPECT_EQ(verify.status, kSuccess) << verify.out;
  EXPECT_NE(verify.out.find("7 records, 7 classes, 0 problems"), std::string::npos);
}

// Every export format read back beside the result file: code i of each
// export lies in the class of record i, and the classes are the records.
TEST(ClassesCommand, ExportsReadBackIntoTheClassesOfTheirRecords) {
  const std::vector<RunSpec> runs = {RunSpec{7, 3, 3, 3}, RunSpec{6, 3, 2, 4, 2, 1},
                                     RunSpec{6, 2, 3, 4}, RunSpec{6, 2, 4, 5},
                                     RunSpec{5, 2, 3, 7}, RunSpec{8, 4, 2, 2}};
  const std::vector<std::string> formats = {"gap", "magma", "sage", "json"};
  for (const RunSpec& run : runs) {
    SCOPED_TRACE(run.mainName());
    TempDir dir;
    tessera_test::writeFile(dir.path() / run.mainName(), generated_runs::filesOf(run).main);
    const std::size_t records = generated_runs::mainFile(run).records.size();
    ASSERT_GE(records, 2u);
    std::string files = run.mainName();
    for (const std::string& format : formats) {
      const std::string exported = "codes." + format;
      ASSERT_EQ(runTessera(dir.path(),
                           "export " + run.mainName() + " --format " + format + " -o " + exported)
                    .status,
                kSuccess);
      files += " " + exported;
    }
    const ProgramRun result = runTessera(dir.path(), "classes " + files);
    ASSERT_EQ(result.status, kSuccess) << result.err;
    const std::map<std::string, int> classes = classesByCode(result.out);
    ASSERT_EQ(classes.size(), records * (formats.size() + 1)) << result.out;
    for (std::size_t i = 1; i <= records; ++i) {
      const int expected = static_cast<int>(i);  // each record a class of its own
      EXPECT_EQ(classes.at(run.mainName() + "#" + std::to_string(i)), expected);
      for (const std::string& format : formats)
        EXPECT_EQ(classes.at("codes." + format + "#" + std::to_string(i)), expected) << format;
    }
  }
}

// GAP's own printing of the exported matrices (Z(2^2) for GF(4), powers of
// Z(5) for GF(5)) reads back into the classes of the records.
TEST(ClassesCommand, MatricesAsGapPrintsThemReadBack) {
  if (!gapAvailable()) GTEST_SKIP() << "gap is not installed";
  for (const RunSpec& run : {RunSpec{6, 2, 3, 4}, RunSpec{6, 2, 4, 5}}) {
    SCOPED_TRACE(run.mainName());
    TempDir dir;
    tessera_test::writeFile(dir.path() / run.mainName(), generated_runs::filesOf(run).main);
    ASSERT_EQ(
        runTessera(dir.path(), "export " + run.mainName() + " --format gap -o codes.g").status,
        kSuccess);
    // The list's name, whatever the export calls it: the name before ":= [".
    const std::string exported = dir.read("codes.g");
    const std::size_t assign = exported.find(" := [");
    ASSERT_NE(assign, std::string::npos);
    const std::size_t start = exported.rfind('\n', assign) + 1;
    const std::string name = exported.substr(start, assign - start);
    tessera_test::writeFile(dir.path() / "print.g",
                            "Read(\"codes.g\");\nPrintTo(\"printed.txt\", List(" + name +
                                ", GeneratorMat), \"\\n\");\nQUIT;\n");
    const std::string command =
        "cd '" + dir.path().string() + "' && gap -q print.g < /dev/null > gap.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("gap.txt");
    ASSERT_NE(dir.read("printed.txt").find("Z("), std::string::npos) << dir.read("printed.txt");
    const ProgramRun result = runTessera(dir.path(), "classes " + run.mainName() + " printed.txt");
    ASSERT_EQ(result.status, kSuccess) << result.err << dir.read("printed.txt");
    const std::map<std::string, int> classes = classesByCode(result.out);
    const std::size_t records = generated_runs::mainFile(run).records.size();
    ASSERT_EQ(classes.size(), 2 * records) << result.out;
    for (std::size_t i = 1; i <= records; ++i)
      EXPECT_EQ(classes.at("printed.txt#" + std::to_string(i)), static_cast<int>(i));
  }
}

// A GF(4) code and its image under x -> x^2 that no monomial map joins
// (the points of PG(1,4) with multiplicities 0..4; see the referee's
// CodeClasses test for why).
TEST(ClassesCommand, EquivalenceOptionDecidesWhetherConjugatesJoin) {
  TempDir dir;
  tessera_test::writeFile(dir.path() / "pair.txt",
                          "q=4\n0111111111\n1112223333\n\n0111111111\n1113332222\n");
  const ProgramRun semilinear = runTessera(dir.path(), "classes pair.txt");
  const ProgramRun linear = runTessera(dir.path(), "classes pair.txt --equivalence linear");
  ASSERT_EQ(semilinear.status, kSuccess) << semilinear.err;
  ASSERT_EQ(linear.status, kSuccess) << linear.err;
  EXPECT_NE(semilinear.out.find("2 codes, 1 classes under semilinear"), std::string::npos)
      << semilinear.out;
  EXPECT_NE(semilinear.out.find(", with x -> x^2: "), std::string::npos);
  EXPECT_NE(linear.out.find("2 codes, 2 classes under linear"), std::string::npos) << linear.out;
}

TEST(ClassesCommand, JsonHasOneDocumentWithTheNamedFields) {
  TempDir dir;
  tessera_test::writeFile(dir.path() / "codes.txt", "q=3\n1 0 1 2\n0 1 1 1\n\n1 1 1 0\n");
  const ProgramRun result = runTessera(dir.path(), "classes codes.txt --json");
  ASSERT_EQ(result.status, kSuccess) << result.err;
  for (const char* field :
       {"\"equivalence\": \"semilinear\"", "\"code_count\": 2", "\"class_count\": 2",
        "{\"index\": 1, \"file\": \"codes.txt\", \"line\": 2, \"position\": 1, \"length\": 4, "
        "\"dimension\": 2, \"q\": 3, \"class\": 1}",
        "\"minimum_distance\": 3", "\"monomial_group_order\": \"",
        "\"members\": [2], \"rows\": [[1,1,1,0]]"})
    EXPECT_NE(result.out.find(field), std::string::npos) << field << "\n" << result.out;
  EXPECT_EQ(result.out.front(), '{');
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "}\n");
}

// Bad input of every kind: one line on standard error naming the file,
// nothing on standard output, exit status 1, and no grouping at all.
TEST(ClassesCommand, BadInputGivesOneLineAndExitStatusOne) {
  TempDir dir;
  const auto& d = dir.path();
  tessera_test::writeFile(d / "empty.txt", "");
  tessera_test::writeFile(d / "ragged.txt", "q=2\n101\n01\n");
  tessera_test::writeFile(d / "outside.txt", "q=2\n102\n");
  tessera_test::writeFile(d / "huge.txt", "q=2\n" + std::string(20'000'000, '1'));
  tessera_test::writeFile(d / "dependent.txt", "q=3\n1 2 0\n2 1 0\n");
  std::filesystem::create_directory(d / "folder");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty.txt", "empty.txt: no generator matrix found"},
      {"ragged.txt", "ragged.txt:2: code 1: row 2 has 2 entries, row 1 has 3"},
      {"outside.txt", "outside.txt:2: code 1: row 1, position 3: 2 is not an element 0..1"},
      {"huge.txt", "huge.txt:2: a row of more than 799 entries"},
      {"dependent.txt", "dependent.txt:2: code 1 [3,2;3]: rank 1, not 2"},
      {"folder", "folder: is a directory"},
      {"fifo", "fifo: is not a regular file"},
      {"missing.txt", "missing.txt: cannot read"},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    const ProgramRun result = runTessera(d, "classes " + file);
    EXPECT_EQ(result.status, kProblem);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tessera_test::lineCount(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind(reason, 0), 0u) << result.err;
  }
  EXPECT_EQ(runTessera(d, "classes").status, kUsage);
  EXPECT_EQ(runTessera(d, "classes ragged.txt --q 6").status, kUsage);
  tessera_test::writeFile(d / "good.txt", "q=2\n11\n");
  const ProgramRun unwritable = runTessera(d, "classes good.txt -o folder");
  EXPECT_EQ(unwritable.status, kProblem);
  EXPECT_EQ(unwritable.err, "tessera classes: cannot write folder: Is a directory\n");
}

}  // namespace

}  // namespace tessera
