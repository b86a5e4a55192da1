// The verbs verify, info and export as a user calls them: exit statuses,
// one line per problem and the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/generated_runs.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

using generated_runs::RunSpec;
using generated_runs::runTessera;
using tessera_test::ProgramRun;

// These are the exit statuses the tests expect from the verbs. 0 means every check passed, and 1
// means a file holds a problem. 2 means the command line or a file it names cannot be used, and
// then nothing goes to standard output.
constexpr int kSuccess = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

// A directory holding the main and h file of a run, under their own names.
class RunFilesDirectory {
 public:
  // Both files are written as generated_runs makes them for the run. The h file takes the main
  // file's name with "h" added, as in 8_4_2.2h.
  explicit RunFilesDirectory(const RunSpec& run) : run_(run) {
    tessera_test::writeFile(dir_.path() / run.mainName(), generated_runs::filesOf(run).main);
    tessera_test::writeFile(dir_.path() / (run.mainName() + "h"), generated_runs::filesOf(run).h);
  }
  ProgramRun tessera(const std::string& arguments) const {
    return runTessera(dir_.path(), arguments);
  }
  // The run's shape and restrictions go on the command line, so verify does not take them from the
  // file's header.
  std::string verifyArguments() const {
    return "verify " + run_.mainName() + " " + generated_runs::shapeArguments(run_) + " " +
           generated_runs::restrictionArguments(run_);
  }
  const TempDir& dir() const { return dir_; }

 private:
  RunSpec run_;
  TempDir dir_;
};

std::vector<std::string> lines(const std::string& text) { return generated_runs::linesOf(text); }

TEST(VerifyCommand, PassesTheProgramsFilesWithAClosingLine) {
  const RunSpec run{8, 4, 2, 2, 2, 1};
  const RunFilesDirectory files(run);
  // Verify runs with the mass check and the h file. It gives one note line, the main file's
  // closing line and the h file's closing line.
  const ProgramRun result = files.tessera(files.verifyArguments() + " --mass --h 8_4_2.2h");
  EXPECT_EQ(result.status, kSuccess) << result.out << result.err;
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 3u) << result.out;
  // 135 = (2 + 1)(4 + 1)(8 + 1) self-dual codes of length 8.
  EXPECT_EQ(out[0],
            "8_4_2.2: note: mass formula holds: the 2 classes account for all 135 binary self-dual "
            "codes of length 8");
  EXPECT_EQ(out[1], "8_4_2.2: 2 records, 2 classes, 0 problems");
  // The h file's closing line begins with its own name; only its 0 problems are checked here, not
  // its counts.
  EXPECT_EQ(out[2].rfind("8_4_2.2h: ", 0), 0u);
  EXPECT_NE(out[2].find(", 0 problems"), std::string::npos);
}

TEST(VerifyCommand, ReportsADuplicateAtItsLineAndExitsWithOne) {
  const RunSpec run{7, 3, 3, 3};
  const RunFilesDirectory files(run);
  auto text = lines(generated_runs::filesOf(run).main);
  std::vector<std::size_t> headers;
  // Record headers are the lines starting with '?'. Copying the three row lines after the first
  // header over those after the second makes record 2 a copy of record 1 for this dimension-3
  // code.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!text[i].empty() && text[i][0] == '?') headers.push_back(i);
  ASSERT_GE(headers.size(), 2u);
  for (int r = 1; r <= 3; ++r) text[headers[1] + r] = text[headers[0] + r];
  tessera_test::writeFile(files.dir().path() / run.mainName(), generated_runs::joined(text));
  const ProgramRun result = files.tessera(files.verifyArguments());
  EXPECT_EQ(result.status, kProblem);
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 2u) << result.out;
  // The problem gives the 1-based line of record 2's header and the line of record 1. The closing
  // line counts 19 records but only 18 classes.
  EXPECT_EQ(out[0], "7_3_3.3:" + std::to_string(headers[1] + 1) +
                        ": record 2 [7,3;3]: equivalent to record 1 (line " +
                        std::to_string(headers[0] + 1) + ")");
  EXPECT_NE(out[1].find(": 19 records, 18 classes, 1 problems"), std::string::npos) << out[1];
}

// GF(4): a run under linear equivalence holds one class more than the
// semilinear one (a code and its conjugate); verify follows the run's
// --equivalence, and under the default finds that pair equivalent.
TEST(VerifyCommand, FollowsTheRunsEquivalenceOverGF4) {
  TempDir dir;
  // A linear run writes 10_2_1.4. Verify passes it under the linear equivalence, while the
  // semilinear one finds one problem plus the closing line.
  ASSERT_EQ(runTessera(dir.path(), "run 10 2 1 4 --equivalence linear --quiet").status, kSuccess);
  const ProgramRun linear = runTessera(dir.path(), "verify 10_2_1.4 10 2 1 4 --equivalence linear");
  EXPECT_EQ(linear.status, kSuccess) << linear.out;
  const ProgramRun semilinear =
      runTessera(dir.path(), "verify 10_2_1.4 10 2 1 4 --equivalence semilinear");
  EXPECT_EQ(semilinear.status, kProblem);
  const auto out = lines(semilinear.out);
  ASSERT_EQ(out.size(), 2u) << semilinear.out;
  EXPECT_NE(out[0].find(": equivalent to record "), std::string::npos) << out[0];
  // The default-equivalence run of the same shape gives the record count, and the linear run must
  // hold one more.
  const std::string records =
      std::to_string(generated_runs::mainFile(RunSpec{10, 2, 1, 4}).records.size());
  EXPECT_NE(
      lines(linear.out).back().find(": " + std::to_string(std::stoi(records) + 1) + " records"),
      std::string::npos)
      << linear.out;
}

struct Usage {
  const char* name;
  std::string arguments;
  const char* reason;
};

class UsageErrors : public testing::TestWithParam<Usage> {};

// Each usage error exits with 2, names its reason on standard error and prints nothing on standard
// output.
TEST_P(UsageErrors, ExitWithTwoAndOneReason) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  const ProgramRun result = files.tessera(GetParam().arguments);
  EXPECT_EQ(result.status, kUsage) << result.out << result.err;
  EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

// The cases are a shape given in part or out of range, unknown options or formats, --mass without
// self-duality, and files that cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        Usage{"PartOfTheShape", "verify 7_4_3.2 7 4", "give N K D Q together"},
        Usage{"NoSuchField", "verify 7_4_3.2 7 4 3 6", "q = 6"},
        Usage{"DimensionAboveLength", "verify 7_4_3.2 7 9 3 2", "k = 9"},
        Usage{"UnknownEquivalence", "verify 7_4_3.2 7 4 3 2 --equivalence affine", "--equivalence"},
        Usage{"MassWithoutSelfDuality", "verify 7_4_3.2 7 4 3 2 --mass", "--mass does not apply"},
        Usage{"UnreadableFile", "verify missing.2 7 4 3 2", "cannot read missing.2"},
        Usage{"UnreadableHFile", "verify 7_4_3.2 7 4 3 2 --h missing.2h", "cannot read missing.2h"},
        Usage{"InfoUnreadable", "info missing.2", "cannot read missing.2"},
        Usage{"ExportWithoutFormat", "export 7_4_3.2", "--format"},
        Usage{"ExportUnknownFormat", "export 7_4_3.2 --format maple", "--format"}),
    [](const testing::TestParamInfo<Usage>& test) { return test.param.name; });

TEST(InfoCommand, PrintsTheGroupOrderAndWeightsOfEachCode) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  const ProgramRun result = files.tessera("info 7_4_3.2");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 2u) << result.out;
  // Weights are listed as weight:count pairs, and 1 + 7 + 7 + 1 = 16 = 2^4 codewords. The
  // automorphism group has order 168.
  EXPECT_NE(out[0].find(": record 1 [7,4,3;2] |MAut| = 168, weights 0:1 3:7 4:7 7:1"),
            std::string::npos)
      << out[0];
  EXPECT_EQ(out[1], "7_4_3.2: 1 records, 0 problems");
}

TEST(InfoCommand, GivesTheQuaternaryGroupWithConjugationToo) {
  const RunFilesDirectory files(RunSpec{6, 3, 4, 4});
  const ProgramRun result = files.tessera("info 6_3_4.4h");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  // Over GF(4) the group with conjugation x -> x^2 is twice the size: 2160 = 2 × 1080. The weights
  // count 1 + 45 + 18 = 64 = 4^3 codewords.
  EXPECT_NE(result.out.find("[6,3,4;4] |MAut| = 1080, with x -> x^2: 2160, weights 0:1 4:45 6:18"),
            std::string::npos)
      << result.out;
}

TEST(InfoCommand, ReportsACutFileAndExitsWithOne) {
  const RunSpec run{7, 4, 3, 2};
  const RunFilesDirectory files(run);
  const std::string text = generated_runs::filesOf(run).main;
  // The copy stops 14 characters after the start of record 1's header line, so the record lacks
  // rows and info exits with 1.
  tessera_test::writeFile(files.dir().path() / "cut.2", text.substr(0, text.find("?4 7 2 1") + 14));
  const ProgramRun result = files.tessera("info cut.2");
  EXPECT_EQ(result.status, kProblem);
  EXPECT_NE(result.out.find("record 1 [7,4;2] is cut short"), std::string::npos) << result.out;
}

TEST(ExportCommand, WritesTheFileItIsAskedFor) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  // With --output the export goes to the named file, and standard output stays empty.
  const ProgramRun result = files.tessera("export 7_4_3.2 --format json --output codes.json");
  EXPECT_EQ(result.status, kSuccess) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(files.dir().read("codes.json").find("\"rows\": [[1,1,1,1,0,0,0]"), std::string::npos)
      << files.dir().read("codes.json");
}

// ---- the header ------------------------------------------------------------------

// The provenance lines a run writes (after the header, before the first
// record, and after the closing lines), added to a file made before they
// existed; a file that has them already is returned as it is.
std::string withProvenance(const std::string& text, const std::string& equivalence,
                           const std::string& restrictions) {
  // A file that already has provenance lines comes back unchanged.
  if (text.find("\n== Program: ") != std::string::npos) return text;
  // Provenance goes right after the newline before the first '?' line. If there is no such line,
  // npos + 1 wraps to 0 and the lines go at the very start.
  const std::size_t firstRecord = text.find("\n?") + 1;
  // The end, wall time and processor time lines are appended after the rest of the text.
  return text.substr(0, firstRecord) + "== Program: tessera 1.2\n== Command: tessera run\n" +
         "== Equivalence: " + equivalence + "\n== Restrictions: " + restrictions +
         "\n== Start: 2026-12-13 14:00:00\n" + text.substr(firstRecord) +
         "== End: 2026-12-13 14:00:12\n== Wall time: 12.70s\n== Processor time: 9.39s\n";
}

// The same run checked with its parameters from the command line and from
// the header alone, with and without provenance lines: the same verdict and
// the same closing lines.
TEST(VerifyCommand, TakesTheRunFromTheHeaderWhenNotGiven) {
  const RunSpec run{8, 4, 2, 2, 2, 1};
  const RunFilesDirectory files(run);
  const ProgramRun given = files.tessera(files.verifyArguments() + " --mass --h 8_4_2.2h");
  // The run is given once on the command line and once by the header alone, and the two outputs
  // must be identical.
  const ProgramRun fromHeader = files.tessera("verify 8_4_2.2 --mass --h 8_4_2.2h");
  EXPECT_EQ(fromHeader.status, kSuccess) << fromHeader.out << fromHeader.err;
  EXPECT_EQ(fromHeader.out, given.out);
  // This is the restrictions line for [8,4,2;2] with dw = 2 and self-orthogonality, in the form
  // the provenance lines carry.
  const std::string restrictions =
      "n=8 k=4 d=2 q=2 dw=2 self-orthogonal=1 dual-distance=1 brute-from=0 doubly-even=0 "
      "weights=2,4,6,8 proportional=2:800,3:800,4:800";
  // Both files are rewritten with provenance lines. Verify must still give the same output, and
  // info must still read the h file.
  tessera_test::writeFile(
      files.dir().path() / "8_4_2.2",
      withProvenance(generated_runs::filesOf(run).main, "monomial", restrictions));
  tessera_test::writeFile(files.dir().path() / "8_4_2.2h",
                          withProvenance(generated_runs::filesOf(run).h, "monomial", restrictions));
  const ProgramRun provenance = files.tessera("verify 8_4_2.2 --mass --h 8_4_2.2h");
  EXPECT_EQ(provenance.status, kSuccess) << provenance.out << provenance.err;
  EXPECT_EQ(provenance.out, given.out);
  const ProgramRun info = files.tessera("info 8_4_2.2h");
  EXPECT_EQ(info.status, kSuccess) << info.out;
}

// A run under linear equivalence says so in its header; verify follows it
// without the option, and the option still overrides the header.
TEST(VerifyCommand, FollowsTheEquivalenceTheHeaderStates) {
  TempDir dir;
  ASSERT_EQ(runTessera(dir.path(), "run 10 2 1 4 --equivalence linear --quiet").status, kSuccess);
  // The header now says linear, so verify passes without options and with the shape alone. An
  // explicit --equivalence semilinear still overrides the header and finds a problem.
  tessera_test::writeFile(
      dir.path() / "10_2_1.4",
      withProvenance(dir.read("10_2_1.4"), "linear",
                     "n=10 k=2 d=1 q=4 dw=1 self-orthogonal=0 dual-distance=1 brute-from=0 "
                     "doubly-even=0 weights=1,2,3,4,5,6,7,8,9,10 proportional=2:800"));
  EXPECT_EQ(runTessera(dir.path(), "verify 10_2_1.4").status, kSuccess);
  EXPECT_EQ(runTessera(dir.path(), "verify 10_2_1.4 10 2 1 4").status, kSuccess);
  EXPECT_EQ(runTessera(dir.path(), "verify 10_2_1.4 --equivalence semilinear").status, kProblem);
}

// Each row gives a text to replace in the main file, the verify arguments, and the expected
// problem with its placeholders.
struct Tampered {
  const char* name;
  const char* from;  // replaced everywhere in the main file of [7,4,3;2]
  const char* to;
  const char* arguments;  // after "verify 7_4_3.2"
  // {record}, {res} and {header}: the lines of the first record, of the RES
  // line and of the line that states the run.
  const char* problem;
};

class TamperedHeaders : public testing::TestWithParam<Tampered> {};

// 1-based number of the first line of `text` that starts with `start`, 0 if none.
int lineStarting(const std::string& text, const std::string& start) {
  // Lines are numbered from 1, so the result matches the line numbers in verify's messages.
  const auto lines = generated_runs::linesOf(text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i) + 1;
  return 0;
}

std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
  // The next search starts after the inserted text, so a `to` that contains `from` is not replaced
  // again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Text that contradicts the records is a problem, whether the command line
// gives the run or the header does.
TEST_P(TamperedHeaders, AreProblems) {
  const RunSpec run{7, 4, 3, 2};
  const RunFilesDirectory files(run);
  const std::string original = generated_runs::filesOf(run).main;
  const std::string text = replacedEverywhere(original, GetParam().from, GetParam().to);
  // This assertion makes sure `from` occurs, so every case really changes the file.
  ASSERT_NE(text, original);
  tessera_test::writeFile(files.dir().path() / "7_4_3.2", text);
  const int stated = lineStarting(text, "== Restrictions:");
  std::string problem = GetParam().problem;
  problem = replacedEverywhere(problem, "{record}", std::to_string(lineStarting(text, "?")));
  problem = replacedEverywhere(problem, "{res}", std::to_string(lineStarting(text, " RES")));
  problem = replacedEverywhere(problem, "{header}", std::to_string(stated != 0 ? stated : 2));
  const ProgramRun result = files.tessera(std::string("verify 7_4_3.2") + GetParam().arguments);
  EXPECT_EQ(result.status, kProblem) << result.out << result.err;
  EXPECT_NE(result.out.find("7_4_3.2:" + problem + "\n"), std::string::npos) << problem << "\n"
                                                                             << result.out;
}

// The cases are: the field changed, with the shape given or taken from the header; a RES total
// that is not the sum of its counts; a full-dimension count that is not the file's record count;
// and one count per dimension more than k calls for.
INSTANTIATE_TEST_SUITE_P(
    Table, TamperedHeaders,
    testing::Values(
        Tampered{"FieldGiven", "q=2", "q=3", " 7 4 3 2",
                 "{record}: the header (line {header}) says q = 3, record 1 is over GF(2)"},
        Tampered{"FieldFromTheHeader", "q=2", "q=3", "",
                 "{record}: the header (line {header}) says q = 3, record 1 is over GF(2)"},
        Tampered{"Total", "RES 3 ", "RES 100000 ", "",
                 "{res}: the RES line's total 100000 is not the sum 3 of its counts per dimension"},
        Tampered{"CountOfDimensionK", "RES 3    1   1   1", "RES 100002    1   1   100000", "",
                 "{res}: the RES line counts 100000 codes of full dimension, the file holds 1"},
        Tampered{
            "MoreDimensions", "RES 3    1   1   1", "RES 4    1   1   1   1", " 7 4 3 2",
            "{res}: the RES line lists 4 counts per dimension, the header's k = 4 calls for 3"}),
    [](const testing::TestParamInfo<Tampered>& test) { return test.param.name; });

// A brute generation runs over length n + k, so its h file holds longer
// codes than an ordinary run's, and from a starting dimension m > 2 its RES
// total also counts the codes below m; the header says it is one.
TEST(VerifyCommand, PassesTheFilesOfABruteGeneration) {
  TempDir dir;
  // The two brute runs start from dimension 2 and from dimension 3, and their files carry a "b"
  // suffix. Verify must pass them both with the shape given and with the shape taken from the
  // header.
  for (const char* run :
       {"run 7 3 3 2 --brute-from 2 --quiet", "run 6 3 2 2 --brute-from 3 --quiet"})
    ASSERT_EQ(runTessera(dir.path(), run).status, kSuccess) << run;
  for (const char* verify : {"verify 7_3_3.2b 7 3 3 2 --h 7_3_3.2bh",
                             "verify 7_3_3.2b --h 7_3_3.2bh", "verify 6_3_2.2b --h 6_3_2.2bh"}) {
    const ProgramRun result = runTessera(dir.path(), verify);
    EXPECT_EQ(result.status, kSuccess) << verify << "\n" << result.out << result.err;
  }
}

TEST(VerifyCommand, WithoutAHeaderAsksForTheParameters) {
  const RunSpec run{7, 4, 3, 2};
  const RunFilesDirectory files(run);
  const std::string text = generated_runs::filesOf(run).main;
  // Dropping everything before the first '?' removes the header. Verify then exits 2 and asks for
  // N K D Q, and passes once they are given.
  tessera_test::writeFile(files.dir().path() / "bare", text.substr(text.find("?")));
  const ProgramRun bare = files.tessera("verify bare");
  EXPECT_EQ(bare.status, kUsage);
  EXPECT_EQ(bare.err,
            "tessera verify: bare: the header does not state the run's parameters; give them: "
            "verify bare N K D Q\n");
  EXPECT_EQ(files.tessera("verify bare 7 4 3 2").status, kSuccess);
}

// ---- JSON reports ------------------------------------------------------------------

bool jqAvailable() { return std::system("command -v jq >/dev/null 2>&1") == 0; }

// Every filter must hold of the document the command prints.
void expectJson(const RunFilesDirectory& files, const std::string& arguments,
                const std::vector<std::string>& filters, int status = kSuccess) {
  // The report must be a single line. It is saved and checked with jq -e, which succeeds only when
  // the filter's last output is neither false nor null.
  const ProgramRun result = files.tessera(arguments);
  EXPECT_EQ(result.status, status) << result.err;
  EXPECT_EQ(tessera_test::lineCount(result.out), 1) << result.out;
  tessera_test::writeFile(files.dir().path() / "document.json", result.out);
  for (const std::string& filter : filters) {
    const std::string command = "jq -e '" + filter + "' '" +
                                (files.dir().path() / "document.json").string() +
                                "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << filter << "\n" << result.out;
  }
}

TEST(JsonReports, InfoGivesEachCodesParametersGroupAndWeights) {
  if (!jqAvailable()) GTEST_SKIP() << "jq is not installed";
  // These are the fields the JSON info report must carry. The binary code has no semilinear group
  // order, so that field is null.
  expectJson(RunFilesDirectory(RunSpec{7, 4, 3, 2}), "info 7_4_3.2 --json",
             {".verb == \"info\" and .file == \"7_4_3.2\" and .records == 1", ".problems == []",
              ".run.n == 7 and .run.k == 4 and .run.weights == [3,4,5,6,7]",
              ".codes[0] | .record == 1 and .line > 10 and .length == 7 and .dimension == 4 and "
              ".q == 2 and .minimum_distance == 3",
              ".codes[0] | .weight_distribution == [1,0,0,7,7,0,0,1] and .aut_order == 168 and "
              ".aut_order_semilinear == null"});
  // codes[-1] is the last code of the h file.
  expectJson(RunFilesDirectory(RunSpec{6, 3, 4, 4}), "info 6_3_4.4h --json",
             {".codes[-1] | .aut_order == 1080 and .aut_order_semilinear == 2160"});
}

TEST(JsonReports, VerifyGivesTheVerdictPerFile) {
  if (!jqAvailable()) GTEST_SKIP() << "jq is not installed";
  const RunFilesDirectory files(RunSpec{8, 4, 2, 2, 2, 1});
  // The run is taken from the header, with the mass check. The report covers two files: the main
  // one with the mass result, and the h file without it.
  expectJson(files, "verify 8_4_2.2 --mass --h 8_4_2.2h --json",
             {".verb == \"verify\" and .passed == true and .problems == 0",
              ".parameters | .n == 8 and .k == 4 and .self_orthogonal == true and .weights == "
              "[2,4,6,8] and .equivalence == \"monomial\" and .from == \"header\"",
              ".files[0] | .kind == \"main\" and .records == 2 and .classes == 2 and .problems == "
              "[]",
              ".files[0].mass | .holds == true and .self_dual_codes == \"135\"",
              ".files[1] | .kind == \"h\" and .file == \"8_4_2.2h\" and .mass == null"});
  // A dual distance of 3 given on the command line makes verify fail. The problem count must equal
  // the first file's problem list, and each problem carries a line and a reason.
  expectJson(files, "verify 8_4_2.2 8 4 2 2 --dual-distance 3 --json",
             {".passed == false and .problems == (.files[0].problems | length)",
              ".files[0].problems[0] | .line > 0 and (.reason | contains(\"dual distance\"))",
              ".parameters.from == \"command line\""},
             kProblem);
}

TEST(JsonReports, TheJsonExportCarriesTheRunAndEachCode) {
  if (!jqAvailable()) GTEST_SKIP() << "jq is not installed";
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  // -o writes the export as --output does.
  const ProgramRun result = files.tessera("export 7_4_3.2 --format json -o codes.json");
  ASSERT_EQ(result.status, kSuccess) << result.err;
  const std::string command =
      "jq -e '.run.d == 3 and .run.dual_distance == 1 and "
      "(.codes[0] | .minimum_distance == 3 and .aut_order == 168 and "
      ".weight_distribution == [1,0,0,7,7,0,0,1] and .rows[0] == "
      "[1,1,1,1,0,0,0])' '" +
      (files.dir().path() / "codes.json").string() + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << files.dir().read("codes.json");
}

// ---- list names ------------------------------------------------------------------

TEST(ExportCommand, NamesTheListAfterTheFileOrAsAsked) {
  const RunFilesDirectory files(RunSpec{7, 4, 3, 2});
  // Without --name the list is named tessera_ plus the file name with '.' turned into '_'.
  EXPECT_NE(files.tessera("export 7_4_3.2h --format gap").out.find("tessera_7_4_3_2h := [\n"),
            std::string::npos);
  EXPECT_NE(files.tessera("export 7_4_3.2 --format sage --name hamming").out.find("hamming = [\n"),
            std::string::npos);
  // Each of these commands exits with 2, writes one line to standard error and nothing to standard
  // output.
  for (const char* refused :
       {"export 7_4_3.2 --format gap --name od", "export 7_4_3.2 --format sage --name 2codes",
        "export 7_4_3.2 --format magma --name 'a b'",
        "export 7_4_3.2 --format json --name codes"}) {
    const ProgramRun result = files.tessera(refused);
    EXPECT_EQ(result.status, kUsage) << refused;
    EXPECT_EQ(tessera_test::lineCount(result.err), 1) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace

}  // namespace tessera
