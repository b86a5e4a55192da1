/*
 * Checks that referee::exportCodes writes code records in GAP, Magma, Sage and JSON notation, and
 * how list names and format names are derived or refused. The two GAP tests export generated runs
 * into a temporary directory, build a GAP script that reads each file and prints its parameters,
 * run gap through the shell, and compare its output with lines computed in C++ from the same
 * records. They skip when no gap is found. The other tests compare text or return values directly.
 */
#include "referee/code_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/generated_runs.h"
#include "referee/code_algebra.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

using generated_runs::RunSpec;
using referee::CodeRecord;
using referee::ExportFormat;

// Asks the shell whether gap can be found. std::system returns 0 only when command -v succeeds, so
// on machines without gap the GAP tests skip instead of failing.
bool gapAvailable() { return std::system("command -v gap >/dev/null 2>&1") == 0; }

// "length dimension distance : A_0 A_1 ... A_n" per code, as GAP will print it.
std::string expectedLine(const CodeRecord& record) {
  const referee::FiniteField field(record.q);
  // The dimension printed is the number of rows reducedEchelon returns, not record.dimension, and
  // the weights are enumerated from that echelon basis.
  const referee::Matrix echelon = referee::reducedEchelon(field, record.rows);
  const auto weights = referee::enumerateWeights(field, echelon, record.length);
  std::string line = std::to_string(record.length) + " " + std::to_string(echelon.size()) + " " +
                     std::to_string(referee::minimumWeight(weights)) + " :";
  // Weight counts are printed in decimal with get_str, each after one blank. This matches the GAP
  // loop, which prints " " before each entry.
  for (const auto& a : weights) line += " " + a.get_str();
  return line;
}

// Small runs over every field, loaded in GAP through the coding package:
// length, dimension, minimum distance and weight distribution of each code
// must be what tessera's records hold (the distribution would also catch a
// wrong image of a field element).
TEST(GapExport, LoadsInGuavaWithTheRightParameters) {
  if (!gapAvailable()) GTEST_SKIP() << "gap is not installed";
  const std::vector<RunSpec> runs = {RunSpec{7, 4, 3, 2},       RunSpec{7, 3, 3, 3},
                                     RunSpec{6, 3, 2, 4, 2, 1}, RunSpec{6, 2, 3, 4},
                                     RunSpec{6, 2, 4, 5},       RunSpec{5, 2, 3, 7}};
  TempDir dir;
  std::string script;
  std::string expected;
  for (const RunSpec& run : runs) {
    const referee::ResultFile file = generated_runs::mainFile(run);
    ASSERT_FALSE(file.records.empty()) << run.mainName();
    const std::filesystem::path path = dir.path() / (run.mainName() + ".g");
    tessera_test::writeFile(path,
                            referee::exportCodes(file.records, ExportFormat::Gap, run.mainName()));
    script += "Read(\"" + path.string() + "\");\n";
    // Each export given no list name assigns TesseraCodes, and the next file's Read replaces that
    // list. So the printing loop is appended right after its own Read. The printed line has the
    // same layout as expectedLine.
    script +=
        "for C in TesseraCodes do Print(WordLength(C), \" \", Dimension(C), \" \", "
        "MinimumDistance(C), \" :\");"
        " for a in WeightDistribution(C) do Print(\" \", a); od; Print(\"\\n\"); od;\n";
    for (const CodeRecord& record : file.records) {
      expected += expectedLine(record) + "\n";
      // Independently of GAP, the minimum weight of the rows as stored must reach the run's d.
      EXPECT_GE(referee::minimumWeight(referee::enumerateWeights(referee::FiniteField(record.q),
                                                                 record.rows, record.length)),
                run.d);
    }
  }
  script += "QUIT;\n";
  tessera_test::writeFile(dir.path() / "check.g", script);
  // The command runs inside the temporary directory so that the relative check.g resolves. -q
  // keeps the banner out of out.txt, and stderr goes there too, so a GAP error shows up as a
  // mismatch with the expected text.
  const std::string command =
      "cd '" + dir.path().string() + "' && gap -q check.g < /dev/null > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("out.txt"), expected);
}

// The syntax of the other systems on a small code over GF(4), whose
// elements need each system's own name for the generator.
struct Syntax {
  const char* name;
  ExportFormat format;
  const char* expected;
};

class ExportSyntax : public testing::TestWithParam<Syntax> {};

TEST_P(ExportSyntax, WritesEachSystemsOwnNotation) {
  CodeRecord record;
  record.line = 11;
  record.total = 1;
  record.dimension = 2;
  record.length = 3;
  record.q = 4;
  // GF(4) elements are numbered 0, 1, 2 = w, 3 = w^2. Entry 2 becomes Z(4), w or w, and entry 3
  // becomes Z(4)^2, w^2 or w**2, as the table below expects. JSON keeps the numbers.
  record.rows = {{1, 0, 2}, {0, 1, 3}};
  // A code over a prime field shows the other form: GAP multiplies an integer matrix by Z(2)^0,
  // and Magma and Sage use GF(2) with no named generator.
  CodeRecord binary;
  binary.line = 14;
  binary.total = 2;
  binary.dimension = 1;
  binary.length = 2;
  binary.q = 2;
  binary.rows = {{1, 1}};
  const std::string text = referee::exportCodes({record, binary}, GetParam().format, "3_2_2.4");
  EXPECT_NE(text.find(GetParam().expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportSyntax,
    testing::Values(
        Syntax{"Gap", ExportFormat::Gap,
               "TesseraCodes := [\n  "
               "GeneratorMatCode([[Z(4)^0,0*Z(4),Z(4)],[0*Z(4),Z(4)^0,Z(4)^2]], GF(4)),\n"
               "  GeneratorMatCode([[1,1]]*Z(2)^0, GF(2))\n];;\n"},
        Syntax{"Magma", ExportFormat::Magma,
               "F4<w> := GF(4);\nTesseraCodes := [*\n  LinearCode<F4, 3 | [1,0,w], [0,1,w^2]>,\n"
               "  LinearCode<GF(2), 2 | [1,1]>\n*];\n"},
        Syntax{"Sage", ExportFormat::Sage,
               "F4 = GF(4, 'w')\nw = F4.gen()\ntessera_codes = [\n"
               "    LinearCode(matrix(F4, [[1,0,w], [0,1,w**2]])),\n"
               "    LinearCode(matrix(GF(2), [[1,1]])),\n]\n"},
        Syntax{"Json", ExportFormat::Json,
               "  \"codes\": [\n"
               "    {\"record\": 1, \"line\": 11, \"length\": 3, \"dimension\": 2, \"q\": 4, "
               "\"rows\": [[1,0,2], [0,1,3]]},\n"
               "    {\"record\": 2, \"line\": 14, \"length\": 2, \"dimension\": 1, \"q\": 2, "
               "\"rows\": [[1,1]]}\n"
               "  ]\n}\n"}),
    [](const testing::TestParamInfo<Syntax>& test) { return test.param.name; });

// Two files read into one GAP session keep both lists: each is named after
// its file.
TEST(GapExport, ListsOfTwoFilesDoNotReplaceEachOther) {
  if (!gapAvailable()) GTEST_SKIP() << "gap is not installed";
  TempDir dir;
  std::string script;
  for (const RunSpec& run : {RunSpec{7, 3, 3, 3}, RunSpec{7, 4, 3, 2}}) {
    referee::ExportOptions options;
    options.format = ExportFormat::Gap;
    options.source = run.mainName();
    // listNameOf turns each file name into its own identifier, here tessera_7_3_3_3 and
    // tessera_7_4_3_2.
    options.listName = referee::listNameOf(run.mainName());
    tessera_test::writeFile(dir.path() / (run.mainName() + ".g"),
                            referee::exportCodes(generated_runs::mainFile(run).records, options));
    script += "Read(\"" + (dir.path() / (run.mainName() + ".g")).string() + "\");\n";
  }
  // Each list is printed by its own name, so a list that was never bound or was replaced shows up
  // as a GAP error or a wrong count.
  script += "Print(Length(tessera_7_3_3_3), \" \", Length(tessera_7_4_3_2), \"\\n\");\nQUIT;\n";
  tessera_test::writeFile(dir.path() / "check.g", script);
  const std::string command =
      "cd '" + dir.path().string() + "' && gap -q check.g < /dev/null > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The second count is literally 1: the main file of RunSpec{7, 4, 3, 2} holds a single record.
  EXPECT_EQ(dir.read("out.txt"),
            std::to_string(generated_runs::mainFile(RunSpec{7, 3, 3, 3}).records.size()) + " 1\n");
}

TEST(ExportNames, FollowTheFileAndRefuseWhatTheLanguageCannotHold) {
  // The directory part is dropped, "tessera_" is prefixed, and each '.', '-' or blank becomes '_'.
  // For example, "a-b c.2" gives tessera_a_b_c_2.
  EXPECT_EQ(referee::listNameOf("out/7_4_3.2"), "tessera_7_4_3_2");
  EXPECT_EQ(referee::listNameOf("16_8_2.2bh"), "tessera_16_8_2_2bh");
  EXPECT_EQ(referee::listNameOf("a-b c.2"), "tessera_a_b_c_2");
  EXPECT_EQ(referee::listNameRefusal("golay_24", ExportFormat::Gap), "");
  EXPECT_EQ(referee::listNameRefusal("_codes", ExportFormat::Sage), "");
  // Refused names: an empty name, a leading digit, a dot for Sage, a keyword of each language (od
  // in GAP, lambda in Sage, procedure in Magma), and for JSON the plain name codes.
  const std::pair<const char*, ExportFormat> refused[] = {
      {"", ExportFormat::Gap},        {"24golay", ExportFormat::Magma},
      {"a.b", ExportFormat::Sage},    {"od", ExportFormat::Gap},
      {"lambda", ExportFormat::Sage}, {"procedure", ExportFormat::Magma},
      {"codes", ExportFormat::Json}};
  for (const auto& [name, format] : refused)
    EXPECT_NE(referee::listNameRefusal(name, format), "") << name;
}

TEST(ExportFormats, NamedAsOnTheCommandLine) {
  EXPECT_EQ(referee::exportFormatNamed("gap"), ExportFormat::Gap);
  EXPECT_EQ(referee::exportFormatNamed("magma"), ExportFormat::Magma);
  EXPECT_EQ(referee::exportFormatNamed("sage"), ExportFormat::Sage);
  EXPECT_EQ(referee::exportFormatNamed("json"), ExportFormat::Json);
  // Lookup is case-sensitive: "GAP" gives no value, unlike "gap".
  EXPECT_FALSE(referee::exportFormatNamed("GAP").has_value());
}

}  // namespace

}  // namespace tessera
