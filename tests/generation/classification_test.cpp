// Whole classifications run through the engine's entry point, and compared
// with an independent brute-force classification.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/program_runner.h"
#include "engine/classification.h"
#include "engine/launch_rules.h"
#include "generation/run_parameters.h"
#include "referee/verification.h"
#include "support/brute_classifier.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

// Orbits of groups up to this order are walked to prove codes inequivalent.
constexpr unsigned long long kLargestWalkedGroup = 200000;

// Aggregate initialisation fills n, k, d and q, then dw, selfOrthogonal, dualDistance and linear
// in that order, so a table entry lists fields only up to the last one it changes; {8, 4, 2, 2, 1,
// 0, 4} keeps dw 1, selfOrthogonal 0 and linear 0 and sets dualDistance 4.
struct Classification {
  int n, k, d, q;
  int dw = 1;
  int selfOrthogonal = 0;
  int dualDistance = 1;
  int linear = 0;  // GF(4): monomial classes instead of semilinear ones
};

// Used in failure messages; {7, 4, 3, 2} reads "[7,4,3;2] dw=1 so=1 dd=1" with so and dd at their
// defaults, here "so=0 dd=1".
std::string describe(const Classification& c) {
  std::ostringstream s;
  s << "[" << c.n << "," << c.k << "," << c.d << ";" << c.q << "] dw=" << c.dw
    << " so=" << c.selfOrthogonal << " dd=" << c.dualDistance << (c.linear ? " linear" : "");
  return s.str();
}

// The counts after " RES": the total, then one per dimension.
std::vector<long> resLine(const std::string& out) {
  std::vector<long> numbers;
  // The last " RES " in the text is taken, and the offset of 5 skips exactly those five
  // characters; with no such marker the result is empty, which the size check in the caller then
  // reports.
  const auto at = out.rfind(" RES ");
  if (at == std::string::npos) return numbers;
  std::istringstream in(out.substr(at + 5));
  long x;
  while (in >> x) numbers.push_back(x);
  return numbers;
}

// The integer flags become booleans only when they equal 1, and bruteStart stays 0 for every
// caller except the brute generation test, which passes a starting dimension.
ClassificationRequest requestOf(const Classification& c, const TempDir& dir, int bruteStart = 0) {
  ClassificationRequest request;
  request.n = c.n;
  request.k = c.k;
  request.d = c.d;
  request.q = c.q;
  request.dw = c.dw;
  request.selfOrthogonal = c.selfOrthogonal == 1;
  request.dualDistance = c.dualDistance;
  request.linearEquivalence = c.linear == 1;
  request.bruteStart = bruteStart;
  request.directory = dir.path().string();
  return request;
}

// Runs the classification into `dir`; a run that does not complete fails the test.
ClassificationResult classifyInto(const Classification& c, const TempDir& dir, int bruteStart = 0) {
  // EXPECT rather than ASSERT, so the result is still returned and the caller's own checks run and
  // add their messages.
  SilentReporter quiet;
  ClassificationResult result = classify(requestOf(c, dir, bruteStart), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::completed) << describe(c) << ": " << result.reason;
  return result;
}

// The parameters as the program holds them after "Change input parameters"
// and the launch rules.
RunParameters launchedParameters(const Classification& c, std::int32_t& doublyEvenFlag) {
  RunParameters p;
  p.n = c.n;
  p.k = c.k;
  p.d = c.d;
  p.q = c.q;
  p.dw = c.dw;
  p.selfOrthogonal = c.selfOrthogonal;
  p.dualDistance = c.dualDistance;
  // Weight w in 1..n is allowed when it is at least d and a multiple of dw; for n 8, d 4, dw 4
  // only weights 4 and 8 stay. Index 0 is left as the default; the launch rules may then change p
  // and set doublyEvenFlag.
  for (int w = 1; w <= c.n; ++w) p.allowedWeight[w] = (w >= c.d && w % c.dw == 0) ? 1 : 0;
  applyLaunchRules(p, doublyEvenFlag);
  return p;
}

// The brute-force restrictions are read from the parameters after the launch rules, so both
// classifiers see the same allowed weights; allowed copies indices 0..n, n + 1 entries.
BruteRestrictions restrictionsOf(const Classification& c) {
  std::int32_t doublyEvenFlag = 0;
  const RunParameters p = launchedParameters(c, doublyEvenFlag);
  BruteRestrictions r;
  r.n = c.n;
  r.k = c.k;
  r.d = c.d;
  r.q = c.q;
  r.allowed.assign(p.allowedWeight, p.allowedWeight + c.n + 1);
  // Self-orthogonal codes over GF(5) and GF(7) have no divisor of all
  // weights: their allowed weights are tested as such.
  r.checkWeights = p.dw >= 2 && (p.selfOrthogonal == 0 || c.q >= 5);
  r.selfOrthogonal = p.selfOrthogonal == 1;
  // Doubly even is asked of the brute force only for binary self-orthogonal runs where the launch
  // rules raised the flag.
  r.doublyEven = c.q == 2 && doublyEvenFlag == 1 && p.selfOrthogonal == 1;
  r.dualDistance = c.dualDistance;
  // GF(4) is classified up to semilinear maps unless the case asks for linear equivalence; other
  // fields are never semilinear here.
  r.semilinear = c.q == 4 && c.linear == 0;
  return r;
}

// One code of the main file: a header line "?k length q number" followed by k lines of row digits.
struct MainRecord {
  int k = 0, length = 0, q = 0, number = 0;
  std::vector<std::vector<int>> rows;
};

std::vector<MainRecord> readMainFile(const std::string& text) {
  std::vector<MainRecord> records;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines not starting with '?' are skipped, so only headers open a record; the k lines after a
    // header are read as its rows, even if one happens to start with '?'.
    if (line.empty() || line[0] != '?') continue;
    MainRecord r;
    std::istringstream header(line.substr(1));
    header >> r.k >> r.length >> r.q >> r.number;
    for (int i = 0; i < r.k && std::getline(in, line); ++i) {
      std::vector<int> row;
      // A digit character gives its value and letters from 'A' give 10 upward, so "A" reads as 10;
      // a file that ends early leaves the record with fewer than k rows, which the caller's row
      // count check catches.
      for (char ch : line) row.push_back(ch >= 'A' ? ch - 'A' + 10 : ch - '0');
      r.rows.push_back(row);
    }
    records.push_back(r);
  }
  return records;
}

// {7, 4, 3, 2} gives "7_4_3.2", and the brute-force run writes "7_4_3.2b"; the companion h file
// adds "h" to the main name.
std::string mainFileName(const Classification& c, bool brute) {
  return std::to_string(c.n) + "_" + std::to_string(c.k) + "_" + std::to_string(c.d) + "." +
         std::to_string(c.q) + (brute ? "b" : "");
}

// The referee, which shares nothing with the generation, passes both files.
void expectVerified(const Classification& c, const TempDir& dir) {
  // Linear equivalence is used when the case asks for it, otherwise the referee's default for q,
  // so the referee judges under the same equivalence as the run.
  const ClassificationRequest request = requestOf(c, dir);
  const referee::RunRestrictions restrictions = referee::restrictionsOf(request);
  const referee::VerifyOptions options{
      request.linearEquivalence ? referee::Equivalence::Linear : referee::defaultEquivalence(c.q),
      false};
  const std::string name = mainFileName(c, false);
  // Two passes, the main file and then its h file, each parsed as its own record kind; every
  // problem the referee reports becomes a separate non-fatal failure naming the file and line.
  for (const bool hFile : {false, true}) {
    const referee::ResultFile file =
        referee::parseResultFile(dir.read(hFile ? name + "h" : name),
                                 hFile ? referee::RecordKind::H : referee::RecordKind::Main);
    const referee::VerifyReport report = hFile
                                             ? referee::verifyHFile(file, restrictions, options)
                                             : referee::verifyMainFile(file, restrictions, options);
    for (const auto& problem : report.problems)
      ADD_FAILURE() << describe(c) << (hFile ? " h file" : " main file") << " line " << problem.line
                    << ": " << problem.reason;
  }
}

class AgainstBruteForce : public testing::TestWithParam<Classification> {};

TEST_P(AgainstBruteForce, CountsPerDimensionAndTheCodesThemselves) {
  const Classification c = GetParam();
  // The brute-force counts are indexed by dimension, so expected[m] is the number of classes of
  // dimension m.
  const std::vector<long> expected = bruteCountsPerDimension(restrictionsOf(c));

  TempDir dir;
  const ClassificationResult result = classifyInto(c, dir);
  // Index 0 holds the total over dimensions 2..k, which the loop below rebuilds; index 1 is not
  // compared.
  ASSERT_EQ(result.codesPerDimension.size(), static_cast<std::size_t>(c.k + 1)) << describe(c);
  long total = 0;
  for (int m = 2; m <= c.k; ++m) {
    EXPECT_EQ(result.codesPerDimension[m], expected[m]) << describe(c) << " dimension " << m;
    total += expected[m];
  }
  EXPECT_EQ(result.codesPerDimension[0], total) << describe(c);
  EXPECT_EQ(result.fullDimensionCodes, expected[c.k]) << describe(c);
  // The summary line says the same.
  const std::vector<long> res = resLine(" " + result.summaryLine);
  ASSERT_EQ(res.size(), static_cast<std::size_t>(c.k)) << result.summaryLine;
  EXPECT_EQ(res[0], total);

  // The main file holds exactly the codes of full dimension, and no two of
  // them are equivalent (checked where the group is small enough to walk).
  const auto records = readMainFile(dir.read(mainFileName(c, false)));
  EXPECT_EQ(static_cast<long>(records.size()), expected[c.k]) << describe(c);
  const BruteRestrictions restrictions = restrictionsOf(c);
  // Equivalence keys are compared only when the group of k by k invertible matrices over GF(q) is
  // at most kLargestWalkedGroup; for k 4, q 2 its order is 20160, while the twelve-dimensional
  // cases are skipped.
  const bool walkable = generalLinearOrder(c.k, c.q) <= kLargestWalkedGroup;
  std::set<std::vector<unsigned long long>> keys;
  for (const MainRecord& r : records) {
    ASSERT_EQ(r.k, c.k);
    ASSERT_EQ(r.length, c.n);
    ASSERT_EQ(static_cast<int>(r.rows.size()), c.k);
    EXPECT_TRUE(meetsRestrictions(r.rows, restrictions)) << describe(c) << ": code " << r.number;
    if (walkable) {
      // insert returns false in second when an equal key is already there, meaning this code is
      // equivalent to one read earlier.
      EXPECT_TRUE(keys.insert(equivalenceKey(r.rows, c.q)).second)
          << describe(c) << ": code " << r.number << " is equivalent to an earlier one";
    }
  }
  expectVerified(c, dir);
}

// Entries give n, k, d, q, then optionally dw, selfOrthogonal, dualDistance and linear; each entry
// runs the engine and the brute force, so lengths stay small.
const Classification kTinyClassifications[] = {
    {7, 4, 3, 2},
    {8, 4, 2, 2},
    {8, 4, 3, 2},
    {8, 4, 2, 2, 2},        // even weights
    {8, 4, 2, 2, 1, 1},     // self-orthogonal
    {8, 4, 4, 2, 4},        // doubly even
    {7, 3, 2, 2, 1, 0, 3},  // dual distance 3
    {8, 4, 3, 2, 1, 0, 2},  // dual distance 2
    {8, 4, 2, 2, 1, 0, 4},  // dual distance 4: through the dual code
    {6, 3, 3, 3},
    {7, 3, 3, 3},
    {6, 3, 3, 3, 3},     // weights divisible by 3
    {6, 3, 3, 3, 1, 1},  // self-orthogonal
    {6, 3, 2, 3, 1, 0, 3},
    {6, 3, 4, 5, 1, 0, 4},  // MDS codes with MDS duals
    {6, 3, 4, 4},
    {6, 3, 3, 4},
    {6, 3, 2, 4, 2},     // even weights
    {6, 3, 2, 4, 1, 1},  // Hermitian self-orthogonal
    {5, 3, 2, 4, 1, 0, 3},
    {6, 3, 3, 4, 1, 0, 4},
    {6, 3, 3, 5},
    {5, 2, 3, 5, 1, 0, 3},
    {6, 3, 4, 5},
    {5, 3, 3, 7},
    {5, 2, 2, 7, 1, 0, 2},
    {7, 2, 6, 7},
    {12, 2, 9, 5},  // more than ten columns: long multisets
    // Self-orthogonal over GF(5) and GF(7): the classes with a
    // self-orthogonal member, which the files show.
    {4, 2, 2, 5, 1, 1},
    {8, 2, 2, 5, 1, 1},
    {6, 3, 4, 5, 1, 1},
    {7, 3, 4, 5, 2, 1},  // even weights as well
    {6, 3, 4, 5, 1, 1, 3},
    {6, 2, 3, 7, 1, 1},
    {8, 2, 3, 7, 1, 1},
    {7, 2, 3, 7, 3, 1},  // weights divisible by 3 as well
    // GF(4) under semilinear (the default) and under linear equivalence:
    // codes equivalent to their conjugate only through x -> x^2 split.
    {10, 2, 1, 4},
    {10, 2, 1, 4, 1, 0, 1, 1},
    {9, 2, 4, 4},
    {9, 2, 4, 4, 1, 0, 1, 1},
    {6, 3, 3, 4, 1, 0, 1, 1},
    {6, 3, 2, 4, 2, 0, 1, 1},
    {6, 3, 2, 4, 1, 1, 1, 1},
    {5, 3, 2, 4, 1, 0, 3, 1},
};

INSTANTIATE_TEST_SUITE_P(TinyParameters, AgainstBruteForce, testing::ValuesIn(kTinyClassifications),
                         [](const auto& testInfo) {
                           const Classification& c = testInfo.param;
                           return "n" + std::to_string(c.n) + "k" + std::to_string(c.k) + "d" +
                                  std::to_string(c.d) + "q" + std::to_string(c.q) + "dw" +
                                  std::to_string(c.dw) + "so" + std::to_string(c.selfOrthogonal) +
                                  "dd" + std::to_string(c.dualDistance) +
                                  (c.linear ? "linear" : "");
                         });

// Classifications known from the literature.
struct KnownClassification {
  // codes is the expected number of classes of full dimension, the only count compared for these
  // cases.
  const char* name;
  Classification parameters;
  long codes;
};

const KnownClassification kKnown[] = {
    {"binary Hamming code", {7, 4, 3, 2}, 1},
    {"extended binary Hamming code", {8, 4, 4, 2}, 1},
    {"hexacode", {6, 3, 4, 4}, 1},
    {"ternary Golay code", {12, 6, 6, 3}, 1},
    {"extended binary Golay code", {24, 12, 8, 2}, 1},
    {"self-dual binary, length 2", {2, 1, 2, 2, 2, 1}, 1},
    {"self-dual binary, length 4", {4, 2, 2, 2, 2, 1}, 1},
    {"self-dual binary, length 6", {6, 3, 2, 2, 2, 1}, 1},
    {"self-dual binary, length 8", {8, 4, 2, 2, 2, 1}, 2},
    {"self-dual binary, length 10", {10, 5, 2, 2, 2, 1}, 2},
    {"self-dual binary, length 12", {12, 6, 2, 2, 2, 1}, 3},
    {"self-dual binary, length 14", {14, 7, 2, 2, 2, 1}, 4},
    {"self-dual binary, length 16", {16, 8, 2, 2, 2, 1}, 7},
    {"self-dual binary, length 18", {18, 9, 2, 2, 2, 1}, 9},
    {"self-dual binary, length 20", {20, 10, 2, 2, 2, 1}, 16},
    {"doubly-even self-dual binary, length 8", {8, 4, 4, 2, 4, 1}, 1},
    {"doubly-even self-dual binary, length 16", {16, 8, 4, 2, 4, 1}, 2},
};

class KnownClassifications : public testing::TestWithParam<KnownClassification> {};

// No brute force here: only the full-dimension count, the records in the main file and the
// referee's verdict are checked.
TEST_P(KnownClassifications, MatchTheLiterature) {
  const KnownClassification& known = GetParam();
  const Classification& c = known.parameters;
  TempDir dir;
  const ClassificationResult result = classifyInto(c, dir);
  EXPECT_EQ(result.fullDimensionCodes, known.codes) << known.name;
  const auto records = readMainFile(dir.read(mainFileName(c, false)));
  EXPECT_EQ(static_cast<long>(records.size()), known.codes) << known.name;
  expectVerified(c, dir);
}

INSTANTIATE_TEST_SUITE_P(Literature, KnownClassifications, testing::ValuesIn(kKnown),
                         [](const auto& testInfo) {
                           std::string name;
                           // Each character that is not a letter or digit becomes '_', so
                           // "self-dual binary, length 8" gives "self_dual_binary__length_8", a
                           // name the test framework accepts.
                           for (const char* ch = testInfo.param.name; *ch != 0; ++ch)
                             name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                           return name;
                         });

// Brute generation from any starting dimension finds the codes Start finds.
struct BruteCase {
  // start is the dimension handed to the run as bruteStart.
  Classification parameters;
  int start;
};

class BruteGeneration : public testing::TestWithParam<BruteCase> {};

// The run without bruteStart is the reference; the brute run goes to its own directory and writes
// the main file with the "b" suffix.
TEST_P(BruteGeneration, FindsAsManyCodesAsStart) {
  const Classification& c = GetParam().parameters;
  TempDir startDir;
  const ClassificationResult start = classifyInto(c, startDir);
  ASSERT_GT(start.fullDimensionCodes, 0) << describe(c);
  TempDir bruteDir;
  const ClassificationResult brute = classifyInto(c, bruteDir, GetParam().start);
  EXPECT_EQ(brute.fullDimensionCodes, start.fullDimensionCodes)
      << describe(c) << " from dimension " << GetParam().start;
  const auto found = readMainFile(bruteDir.read(mainFileName(c, true)));
  EXPECT_EQ(static_cast<long>(found.size()), start.fullDimensionCodes);
}

std::vector<BruteCase> bruteCases() {
  const Classification cases[] = {
      {7, 3, 3, 2}, {8, 4, 3, 2}, {6, 3, 3, 3}, {6, 3, 3, 4}, {5, 2, 3, 5}};
  std::vector<BruteCase> all;
  // Every start from 1 to k is tried for each case, giving 3 + 4 + 3 + 3 + 2 = 15 instances.
  for (const Classification& c : cases)
    for (int start = 1; start <= c.k; ++start) all.push_back({c, start});
  return all;
}

INSTANTIATE_TEST_SUITE_P(EveryStart, BruteGeneration, testing::ValuesIn(bruteCases()),
                         [](const auto& testInfo) {
                           const Classification& c = testInfo.param.parameters;
                           // The start dimension ends the name, since the same parameters appear
                           // once for each start.
                           return "n" + std::to_string(c.n) + "k" + std::to_string(c.k) + "d" +
                                  std::to_string(c.d) + "q" + std::to_string(c.q) + "from" +
                                  std::to_string(testInfo.param.start);
                         });

}  // namespace

}  // namespace tessera
