/*
 * Checks the referee's verification of classification result files against the program's own
 * output. Generated files for a table of runs must verify with no problems. A file checked against
 * stricter restrictions must report exactly the records the stricter run lacks. Damaged copies
 * must be reported at the damaged record's header line. Over GF(4), a conjugate copy is a
 * duplicate only under semilinear equivalence, and the mass formula must hold, fail or be refused
 * as each case requires. The helpers edit files as text lines, where a record is a header line
 * starting with '?' followed by its k rows of digits, so edits keep every record at the same line.
 */
#include "referee/verification.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "engine/generated_runs.h"
#include "referee/code_algebra.h"

namespace tessera {

namespace {

using generated_runs::RunSpec;
using referee::Equivalence;
using referee::FiniteField;
using referee::Matrix;
using referee::RecordKind;
using referee::ResultFile;
using referee::RunRestrictions;
using referee::VerifyOptions;
using referee::VerifyReport;
using Lines = std::vector<std::string>;

// Builds the restrictions the referee derives for a real run from the same ClassificationRequest
// fields. selfOrthogonal is an int in RunSpec, and only the value 1 turns the restriction on.
RunRestrictions restrictionsOf(const RunSpec& r) {
  ClassificationRequest request;
  request.n = r.n;
  request.k = r.k;
  request.d = r.d;
  request.q = r.q;
  request.dw = r.dw;
  request.selfOrthogonal = r.selfOrthogonal == 1;
  request.dualDistance = r.dualDistance;
  return referee::restrictionsOf(request);
}

// Verify options with the referee's default equivalence for field size q. Passing mass = true asks
// for the mass-formula check, which fills report.mass in the mass tests below.
VerifyOptions defaults(int q, bool mass = false) {
  return VerifyOptions{referee::defaultEquivalence(q), mass};
}

// One indented line per problem, printed after a failed expectation so the report's text shows in
// the test log.
std::string listed(const VerifyReport& report) {
  std::ostringstream out;
  for (const auto& p : report.problems) out << "  line " << p.line << ": " << p.reason << "\n";
  return out.str();
}

// Names a parameterized case from all seven fields in a fixed order, so two table rows get the
// same name only if every field matches; gtest rejects duplicate names.
std::string runName(const RunSpec& r) {
  return "n" + std::to_string(r.n) + "k" + std::to_string(r.k) + "d" + std::to_string(r.d) + "q" +
         std::to_string(r.q) + "dw" + std::to_string(r.dw) + "so" +
         std::to_string(r.selfOrthogonal) + "dd" + std::to_string(r.dualDistance);
}

// ---- files the program wrote pass --------------------------------------------

class ProgramOutput : public testing::TestWithParam<RunSpec> {};

// The main file is checked against the last of its summary counts and the h file against the first
// of its own. classes == records means the verifier found no two records equivalent.
TEST_P(ProgramOutput, PassesInBothFiles) {
  const RunSpec& r = GetParam();
  const ResultFile main = generated_runs::mainFile(r);
  const VerifyReport mainReport = referee::verifyMainFile(main, restrictionsOf(r), defaults(r.q));
  EXPECT_TRUE(mainReport.problems.empty()) << listed(mainReport);
  // Checked before back(), which would be undefined on an empty vector.
  ASSERT_FALSE(main.summaryCounts.empty());
  EXPECT_EQ(mainReport.records, main.summaryCounts.back());
  EXPECT_EQ(mainReport.classes, mainReport.records);
  const ResultFile h = generated_runs::hFile(r);
  const VerifyReport hReport = referee::verifyHFile(h, restrictionsOf(r), defaults(r.q));
  EXPECT_TRUE(hReport.problems.empty()) << listed(hReport);
  EXPECT_EQ(hReport.records, h.summaryCounts.front());
  EXPECT_EQ(hReport.classes, hReport.records);
}

// Runs over GF(2), GF(3), GF(4), GF(5) and GF(7), some with divisibility, self-orthogonality or
// dual-distance restrictions past n, k, d, q.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOutput,
    testing::Values(RunSpec{7, 4, 3, 2}, RunSpec{8, 4, 3, 2, 1, 0, 3}, RunSpec{7, 3, 3, 3},
                    RunSpec{8, 4, 3, 3, 3, 1}, RunSpec{6, 2, 3, 4}, RunSpec{6, 3, 2, 4, 2, 1},
                    RunSpec{8, 3, 3, 4}, RunSpec{10, 2, 1, 4}, RunSpec{6, 2, 4, 5},
                    RunSpec{7, 3, 4, 5}, RunSpec{5, 2, 3, 7}, RunSpec{5, 1, 2, 3}),
    [](const testing::TestParamInfo<RunSpec>& test) { return runName(test.param); });

// A file verified against stricter restrictions than its run had: exactly
// the codes that the stricter run did not produce are reported.
struct Stricter {
  const char* name;
  RunSpec loose;
  RunSpec strict;
  const char* reason;
};

class StricterRestrictions : public testing::TestWithParam<Stricter> {};

// The loose run's file is verified under the strict run's restrictions and equivalence, so only
// records that break the added restriction should be flagged.
TEST_P(StricterRestrictions, FlagExactlyTheCodesTheStricterRunLeftOut) {
  const Stricter& c = GetParam();
  const ResultFile loose = generated_runs::mainFile(c.loose);
  const VerifyReport report =
      referee::verifyMainFile(loose, restrictionsOf(c.strict), defaults(c.strict.q));
  std::set<int> flagged;
  for (const auto& p : report.problems) {
    // An empty expected reason, as in the self-dual and doubly-even rows, matches any text,
    // because find("") returns 0.
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    // A set of header lines, so a record reported for two reasons still counts once in the
    // subtraction below.
    flagged.insert(p.line);
  }
  const int strictCount = static_cast<int>(generated_runs::mainFile(c.strict).records.size());
  EXPECT_GT(flagged.size(), 0u);
  // Each unflagged record must be one the strict run also wrote. For example, if the loose file
  // had 10 records and 4 were flagged, the strict run must have 6.
  EXPECT_EQ(static_cast<int>(loose.records.size()) - static_cast<int>(flagged.size()), strictCount);
}

// In each row the strict spec tightens one restriction of the loose spec: dual distance,
// self-duality, d, or dw from 2 to 4.
INSTANTIATE_TEST_SUITE_P(
    Table, StricterRestrictions,
    testing::Values(
        Stricter{"DualDistance", RunSpec{8, 4, 3, 2}, RunSpec{8, 4, 3, 2, 1, 0, 3},
                 "dual distance"},
        Stricter{"TernarySelfDual", RunSpec{8, 4, 3, 3}, RunSpec{8, 4, 3, 3, 3, 1}, ""},
        Stricter{"HermitianSelfDual", RunSpec{6, 3, 2, 4}, RunSpec{6, 3, 2, 4, 2, 1}, ""},
        Stricter{"MinimumDistance", RunSpec{8, 3, 3, 4}, RunSpec{8, 3, 4, 4},
                 "minimum distance 3, below d = 4"},
        Stricter{"DoublyEven", RunSpec{16, 8, 4, 2, 2, 1}, RunSpec{16, 8, 4, 2, 4, 1}, ""}),
    [](const testing::TestParamInfo<Stricter>& test) { return test.param.name; });

// ---- damaged files fail at the right line ------------------------------------

// Indices of the record header lines.
std::vector<std::size_t> recordLines(const Lines& lines) {
  // Header lines are the lines whose first character is '?'. The indices are 0-based, so callers
  // add 1 to compare with report lines.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && lines[i][0] == '?') at.push_back(i);
  return at;
}

// Writes each element as one digit character, which covers field sizes up to 10; the fields used
// here are at most 7.
std::string rowText(const referee::Row& row) {
  std::string text;
  for (referee::Element x : row) text += static_cast<char>('0' + x);
  return text;
}

// Reads the k rows that follow a header. There is no bounds check, so the record must hold k rows.
Matrix rowsAt(const Lines& lines, std::size_t header, int k) {
  Matrix rows;
  for (int r = 1; r <= k; ++r) {
    referee::Row row;
    for (char c : lines[header + r]) row.push_back(static_cast<referee::Element>(c - '0'));
    rows.push_back(row);
  }
  return rows;
}

// Overwrites rows in place and keeps the line count, so the record indices found earlier stay
// valid.
void setRows(Lines& lines, std::size_t header, const Matrix& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) lines[header + 1 + r] = rowText(rows[r]);
}

// The ternary [7,3,3] run whose main file the damage cases edit. The test asserts it has at least
// three records.
const RunSpec kDamageBase{7, 3, 3, 3};

// Record 2 replaced by record 1 with its coordinates reversed and every
// other one multiplied by 2.
void permutedScaledCopy(Lines& lines) {
  // Reversing the coordinates is a permutation, and multiplying a coordinate by 2, a nonzero
  // scalar of GF(3), is a monomial map. The copy is therefore equivalent to record 1 and is
  // reported at record 2's header. With n = 7 the loop scales coordinates 0, 2, 4 and 6.
  const auto at = recordLines(lines);
  const FiniteField field(3);
  Matrix rows = rowsAt(lines, at[0], 3);
  for (auto& row : rows) {
    std::reverse(row.begin(), row.end());
    for (std::size_t c = 0; c < row.size(); c += 2) row[c] = field.mul(2, row[c]);
  }
  setRows(lines, at[1], rows);
}

// Record 2 gets a unit vector as a row, keeping its rank.
void weightOneRow(Lines& lines) {
  // Tries e_0, e_1, ... as the first row and keeps the first that leaves rank 3. The code then
  // holds a weight-1 word, so its minimum distance is 1. If no coordinate works, the lines stay
  // unchanged and the test fails at its found check.
  const auto at = recordLines(lines);
  const FiniteField field(3);
  Matrix rows = rowsAt(lines, at[1], 3);
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    Matrix tried = rows;
    tried[0].assign(rows[0].size(), 0);
    tried[0][c] = 1;
    if (referee::rankOf(field, tried) < 3) continue;
    setRows(lines, at[1], tried);
    return;
  }
}

// Row 2 becomes a copy of row 1, which drops the rank from 3 to 2 and leaves the record's length
// unchanged.
void repeatedRow(Lines& lines) {
  const auto at = recordLines(lines);
  lines[at[1] + 2] = lines[at[1] + 1];
}

// Keeps the last header and only its first row and drops every line after, so the record reads "1
// of 3 rows".
void cutInLastRecord(Lines& lines) { lines.resize(recordLines(lines).back() + 2); }

struct Damage {
  const char* name;
  std::function<void(Lines&)> apply;
  int recordIndex;  // 0-based, -1: the last
  const char* reason;
  // When set, the report must hold this one problem and nothing else. The truncation case leaves
  // it off, so further problems caused by the cut are allowed.
  bool onlyProblem;
};

class DamagedRun : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRun, FailsWithTheRightLine) {
  const Damage& d = GetParam();
  Lines lines = generated_runs::linesOf(generated_runs::filesOf(kDamageBase).main);
  const auto at = recordLines(lines);
  ASSERT_GE(at.size(), 3u);
  // Report lines are 1-based, hence the +1 on the 0-based header index. A recordIndex of -1
  // selects the last header.
  const int expectedLine = static_cast<int>(d.recordIndex < 0 ? at.back() : at[d.recordIndex]) + 1;
  d.apply(lines);
  // The edited lines are parsed again as a main file, so the verifier sees the damage as it would
  // in a file on disk.
  const ResultFile file = referee::parseResultFile(generated_runs::joined(lines), RecordKind::Main);
  const VerifyReport report =
      referee::verifyMainFile(file, restrictionsOf(kDamageBase), defaults(3));
  bool found = false;
  for (const auto& p : report.problems)
    found = found || (p.line == expectedLine && p.reason.find(d.reason) != std::string::npos);
  EXPECT_TRUE(found) << "expected line " << expectedLine << ": " << d.reason << "\ngot:\n"
                     << listed(report);
  if (d.onlyProblem) {
    EXPECT_EQ(report.problems.size(), 1u) << listed(report);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedRun,
    testing::Values(
        Damage{"PermutedScaledCopy", permutedScaledCopy, 1, "equivalent to record 1 (line", true},
        Damage{"TooSmallDistance", weightOneRow, 1, "minimum distance 1, below d = 3", true},
        Damage{"RankDeficient", repeatedRow, 1, "rank 2, not 3", true},
        Damage{"TruncatedRecord", cutInLastRecord, -1, "cut short: 1 of 3 rows", false}),
    [](const testing::TestParamInfo<Damage>& test) { return test.param.name; });

// ---- GF(4): semilinear classes by default, linear on request -----------------

TEST(QuaternaryEquivalence, AConjugateCopyIsADuplicateOnlyUnderSemilinearEquivalence) {
  // A GF(4) [10,2,1] run. The loop picks the first record whose semilinear key says the code is
  // not self-conjugate, so its conjugate is a different linear class.
  const RunSpec run{10, 2, 1, 4};
  Lines lines = generated_runs::linesOf(generated_runs::filesOf(run).main);
  const auto at = recordLines(lines);
  const FiniteField field(4);
  std::size_t chosen = at.size();
  for (std::size_t i = 0; i < at.size() && chosen == at.size(); ++i) {
    const Matrix echelon = referee::reducedEchelon(field, rowsAt(lines, at[i], 2));
    if (!referee::equivalenceKey(field, echelon, 10, Equivalence::Semilinear).selfConjugate)
      chosen = i;
  }
  ASSERT_LT(chosen, at.size()) << "no code of the run differs from its conjugate";
  // The record to overwrite is record 1, or record 2 when the chosen record is the first.
  const std::size_t other = chosen == 0 ? 1 : 0;
  // The overwritten record becomes the conjugate of the chosen one. Semilinear equivalence
  // includes the field automorphism and must find one duplicate. Linear equivalence must keep
  // every record as its own class.
  setRows(lines, at[other], referee::conjugateRows(field, rowsAt(lines, at[chosen], 2)));
  const ResultFile file = referee::parseResultFile(generated_runs::joined(lines), RecordKind::Main);

  const VerifyReport semilinear =
      referee::verifyMainFile(file, restrictionsOf(run), {Equivalence::Semilinear, false});
  ASSERT_EQ(semilinear.problems.size(), 1u) << listed(semilinear);
  // The duplicate is reported at whichever of the two headers comes later in the file, 1-based.
  EXPECT_EQ(semilinear.problems[0].line, static_cast<int>(std::max(at[other], at[chosen])) + 1);
  EXPECT_NE(semilinear.problems[0].reason.find("equivalent to record"), std::string::npos);

  const VerifyReport linear =
      referee::verifyMainFile(file, restrictionsOf(run), {Equivalence::Linear, false});
  EXPECT_TRUE(linear.problems.empty()) << listed(linear);
  EXPECT_EQ(linear.classes, static_cast<int>(at.size()));
}

// ---- the mass formula ----------------------------------------------------------

class MassFormula : public testing::TestWithParam<RunSpec> {};

// With mass requested, report.mass must be present, and holds() compares what the classes account
// for with the number of self-dual codes. Both numbers are printed on failure.
TEST_P(MassFormula, HoldsForTheProgramsClassification) {
  const RunSpec& r = GetParam();
  const VerifyReport report =
      referee::verifyMainFile(generated_runs::mainFile(r), restrictionsOf(r), defaults(r.q, true));
  EXPECT_TRUE(report.problems.empty()) << listed(report);
  ASSERT_TRUE(report.mass.has_value());
  EXPECT_TRUE(report.mass->holds())
      << report.mass->classesAccountFor.get_str() << " of " << report.mass->selfDualCodes.get_str();
}

// The lengths up to 24 (ternary 20, GF(5) 14, GF(7) 12) take longer and
// are checked by bench/verify_mass.sh.
std::vector<RunSpec> smallSelfDualRuns() {
  // Binary self-dual runs of even length to 18, doubly-even ones of length 8 and 16, ternary ones
  // of length a multiple of 4, GF(5) ones of even length and GF(7) ones of length 4 and 8. These
  // lengths match the divisibility rules that the refusal table below enforces.
  std::vector<RunSpec> runs;
  for (int n = 2; n <= 18; n += 2) runs.push_back(RunSpec{n, n / 2, 2, 2, 2, 1});
  for (int n = 8; n <= 16; n += 8) runs.push_back(RunSpec{n, n / 2, 4, 2, 4, 1});
  for (int n = 4; n <= 16; n += 4) runs.push_back(RunSpec{n, n / 2, 3, 3, 3, 1});
  for (int n = 2; n <= 12; n += 2) runs.push_back(RunSpec{n, n / 2, 2, 5, 1, 1});
  for (int n = 4; n <= 8; n += 4) runs.push_back(RunSpec{n, n / 2, 3, 7, 1, 1});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(SelfDual, MassFormula, testing::ValuesIn(smallSelfDualRuns()),
                         [](const testing::TestParamInfo<RunSpec>& test) {
                           return runName(test.param);
                         });

// Over GF(5) a coordinate scaled by 2 leaves the class but not the inner
// product: the file's rows themselves must be self-orthogonal.
TEST(SelfOrthogonalityOverGF5, AScaledCoordinateIsReported) {
  // A GF(5) self-dual [8,4] run. The first nonzero column of row 1 is scaled by 2 in every row.
  // Row 1's own inner product then gains 4x² − x² = 3x², which is nonzero mod 5, so the row is no
  // longer self-orthogonal with itself.
  const RunSpec run{8, 4, 2, 5, 1, 1};
  Lines lines = generated_runs::linesOf(generated_runs::filesOf(run).main);
  const auto at = recordLines(lines);
  ASSERT_GE(at.size(), 2u);
  const FiniteField field(5);
  Matrix rows = rowsAt(lines, at[1], 4);
  // Row 1 of a rank-4 matrix has a nonzero entry, so this scan stops inside the row.
  std::size_t column = 0;
  while (rows[0][column] == 0) ++column;
  for (auto& row : rows) row[column] = field.mul(2, row[column]);
  setRows(lines, at[1], rows);
  const VerifyReport report = referee::verifyMainFile(
      referee::parseResultFile(generated_runs::joined(lines), RecordKind::Main),
      restrictionsOf(run), defaults(5));
  ASSERT_EQ(report.problems.size(), 1u) << listed(report);
  EXPECT_EQ(report.problems[0].line, static_cast<int>(at[1]) + 1);
  EXPECT_NE(report.problems[0].reason.find("not self-orthogonal: rows 1 and 1"), std::string::npos)
      << report.problems[0].reason;
}

// A classification that lost a class, or holds one twice, does not add up.
TEST(MassFormulaFaults, AMissingOrRepeatedClassBreaksTheSum) {
  // A binary self-dual [12,6] run. The first edit loses a class and the second repeats one. Both
  // leave the sum short of the count of self-dual codes.
  const RunSpec run{12, 6, 2, 2, 2, 1};
  const Lines lines = generated_runs::linesOf(generated_runs::filesOf(run).main);
  const auto at = recordLines(lines);
  ASSERT_GE(at.size(), 2u);

  Lines missing = lines;
  // Erases seven lines: record 2's header and its six rows.
  missing.erase(missing.begin() + static_cast<long>(at[1]),
                missing.begin() + static_cast<long>(at[1]) + 7);
  const VerifyReport withoutOne = referee::verifyMainFile(
      referee::parseResultFile(generated_runs::joined(missing), RecordKind::Main),
      restrictionsOf(run), defaults(2, true));
  ASSERT_TRUE(withoutOne.mass.has_value());
  EXPECT_LT(withoutOne.mass->classesAccountFor, withoutOne.mass->selfDualCodes);

  Lines repeated = lines;
  // Record 2 becomes a copy of record 1. The copy is one class, so classes falls by one and the
  // sum stays short rather than counting that class twice.
  setRows(repeated, at[1], rowsAt(lines, at[0], 6));
  const VerifyReport twice = referee::verifyMainFile(
      referee::parseResultFile(generated_runs::joined(repeated), RecordKind::Main),
      restrictionsOf(run), defaults(2, true));
  ASSERT_TRUE(twice.mass.has_value());
  EXPECT_LT(twice.mass->classesAccountFor, twice.mass->selfDualCodes);
  EXPECT_EQ(twice.classes, static_cast<int>(at.size()) - 1);
}

struct Refusal {
  const char* name;
  RunSpec run;
  const char* reason;
};

class MassRefusals : public testing::TestWithParam<Refusal> {};

// massFamily must give no family and a refusal text that names the condition that fails.
TEST_P(MassRefusals, NameWhyTheFormulaDoesNotApply) {
  const Refusal& c = GetParam();
  const referee::MassFamily family = referee::massFamily(restrictionsOf(c.run));
  EXPECT_FALSE(family.family.has_value());
  EXPECT_NE(family.refusal.find(c.reason), std::string::npos) << family.refusal;
}

// Each row breaks one condition of the formula: the field, k = n/2, self-orthogonality, a length
// divisibility, or a distance or dual distance that excludes some self-dual codes.
INSTANTIATE_TEST_SUITE_P(
    Table, MassRefusals,
    testing::Values(
        Refusal{"QuaternaryField", RunSpec{6, 3, 2, 4, 2, 1}, "not q = 4"},
        Refusal{"NotHalfTheLength", RunSpec{8, 3, 2, 2, 2, 1}, "k = n/2"},
        Refusal{"NotSelfOrthogonal", RunSpec{8, 4, 2, 2, 2, 0},
                "not restricted to self-orthogonal"},
        Refusal{"OddLength", RunSpec{9, 4, 2, 2, 2, 1}, "k = n/2"},
        Refusal{"DoublyEvenLength", RunSpec{12, 6, 4, 2, 4, 1}, "divisible by 8"},
        Refusal{"DistanceExcludesCodes", RunSpec{12, 6, 4, 2, 2, 1}, "excludes weight 2"},
        Refusal{"DualDistanceExcludesCodes", RunSpec{12, 6, 3, 3, 3, 1, 4}, "dual distance 4"},
        Refusal{"SeptenaryLength", RunSpec{6, 3, 3, 7, 1, 1}, "divisible by 4"},
        Refusal{"QuinaryDistanceExcludesCodes", RunSpec{8, 4, 4, 5, 1, 1}, "excludes weight 2"},
        Refusal{"QuinaryDualDistance", RunSpec{8, 4, 2, 5, 1, 1, 3}, "dual distance 3"}),
    [](const testing::TestParamInfo<Refusal>& test) { return test.param.name; });

}  // namespace

}  // namespace tessera
