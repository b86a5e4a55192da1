/*
 * Builds the text of result files, parses them with parseResultFile as a main file, then reads the
 * run's header from the parsed file with readRunHeader. One group of tests checks the header's
 * parameters, weights and proportional columns, with and without the provenance lines. A
 * parameterized table then feeds in files that disagree with themselves. Each must give exactly
 * one problem, gathered from readRunHeader, headerContradictions and the parse itself, at the
 * expected one-based line and with the expected reason.
 */
#include "referee/run_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {

namespace {

using referee::RecordKind;

// Ends every line, the last one included, with a newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The main file of [5,2,3;3] as a run writes it, with the provenance lines
// of newer runs when `provenance` holds them (placed after the header).
std::string mainFile(const std::vector<std::string>& provenance = {},
                     const std::string& parameterLine =
                         " n=5  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal 0,dual distance 1",
                     const std::string& summary = " RES 3    3 ") {
  std::vector<std::string> lines = {"",
                                    parameterLine,
                                    "",
                                    "",
                                    "   Possible weights: ",
                                    " 3 4 5",
                                    "",
                                    "   Proportional columns: ",
                                    "2 -> 800 ;",
                                    ""};
  lines.insert(lines.end(), provenance.begin(), provenance.end());
  for (const char* line : {"?2 5 3 1", "01110", "01201", "?2 5 3 2", "11110", "01101", "?2 5 3 3",
                           "11110", "01201", ""})
    lines.push_back(line);
  lines.push_back(summary);
  lines.push_back(" ==  Elapsed time: 0.00s");
  // The end and wall-time lines come after the elapsed-time line, and only in files that carry
  // provenance.
  if (!provenance.empty()) {
    lines.push_back("== End: 2026-12-13 14:00:12");
    lines.push_back("== Wall time: 0.70s");
  }
  return joined(lines);
}

const std::vector<std::string> kProvenance = {
    "== Program: tessera 1.2", "== Command: tessera run 5 2 3 3 --dir D",
    "== Equivalence: monomial",
    "== Restrictions: n=5 k=2 d=3 q=3 dw=1 self-orthogonal=0 dual-distance=1 brute-from=0 "
    "doubly-even=0 weights=3,4,5 proportional=2:800",
    "== Start: 2026-12-13 14:00:00"};

// The parsed file and the header read from it, kept together because headerContradictions needs
// both.
struct Read {
  referee::ResultFile file;
  referee::RunHeader header;
};

// The header is read after the parse, because readRunHeader works on the parsed file.
Read read(const std::string& text) {
  Read r{referee::parseResultFile(text, RecordKind::Main), {}};
  r.header = referee::readRunHeader(r.file);
  return r;
}

// The parameter line gives n, k, d and q, dw from "divisible by" and dualDistance from "dual
// distance". The weights come from the line after "Possible weights".
TEST(RunHeader, ReadsTheParametersOfAFileWithoutProvenance) {
  const Read r = read(mainFile());
  EXPECT_TRUE(r.file.problems.empty());
  ASSERT_TRUE(r.header.restrictions.has_value());
  const referee::HeaderRestrictions& h = *r.header.restrictions;
  EXPECT_EQ(std::vector<int>({h.n, h.k, h.d, h.q, h.dw, h.dualDistance}),
            std::vector<int>({5, 2, 3, 3, 1, 1}));
  EXPECT_FALSE(h.selfOrthogonal);
  EXPECT_FALSE(h.brute);
  EXPECT_EQ(h.weights, std::vector<int>({3, 4, 5}));
  // Only the number after the arrow of each proportional entry is kept.
  EXPECT_EQ(h.proportional, std::vector<int>({800}));
  EXPECT_FALSE(r.header.hasProvenance);
  // Without provenance the equivalence stays empty.
  EXPECT_EQ(r.header.equivalence, "");
  EXPECT_TRUE(referee::headerContradictions(r.file, r.header).empty());
}

// Provenance lines between the header and the records, and the end lines after the RES line, must
// not disturb the parse or the count of three records.
TEST(RunHeader, ReadsTheProvenanceLinesAndAcceptsThemAfterTheRESLine) {
  const Read r = read(mainFile(kProvenance));
  EXPECT_TRUE(r.file.problems.empty()) << r.file.problems.front().reason;
  EXPECT_EQ(r.file.records.size(), 3u);
  EXPECT_TRUE(r.header.problems.empty());
  EXPECT_TRUE(r.header.hasProvenance);
  EXPECT_EQ(r.header.equivalence, "monomial");
  EXPECT_EQ(r.header.program, "tessera 1.2");
  EXPECT_EQ(r.header.command, "tessera run 5 2 3 3 --dir D");
  EXPECT_EQ(r.header.end, "2026-12-13 14:00:12");
  EXPECT_EQ(r.header.wallTime, "0.70s");
  ASSERT_TRUE(r.header.restrictions.has_value());
  EXPECT_EQ(r.header.restrictionsLine, 14);
  EXPECT_EQ(r.header.restrictions->weights, std::vector<int>({3, 4, 5}));
}

// A "Brute gen:" line marks the header as brute. This parameter line separates "dual distance"
// with " ; " instead of a comma, and both forms must be read.
TEST(RunHeader, ABruteHeaderNamesTheOperatorsLength) {
  const std::string text =
      "\n\n\n Brute gen:\n n=7  k=3  d=3 q=2 ; divisible by 1  ; self orthogonal 0 ; dual "
      "distance 1\n   Possible weights: \n 3 4 5 6 7\n\n   Proportional columns: \n2 -> 800 ;3 "
      "-> 800 ;\n\n\n RES 0    0   0 \n";
  const Read r = read(text);
  ASSERT_TRUE(r.header.restrictions.has_value());
  EXPECT_TRUE(r.header.restrictions->brute);
  EXPECT_EQ(r.header.restrictions->n, 7);
  // Two proportional entries give two values, in file order.
  EXPECT_EQ(r.header.restrictions->proportional, std::vector<int>({800, 800}));
}

// A file text with the one problem it must produce. line is one-based, as the reader reports it.
struct Contradiction {
  const char* name;
  std::string text;
  int line;
  const char* reason;
};

class Contradictions : public testing::TestWithParam<Contradiction> {};

// Each file says two different things about its run; the reader names the
// line and both sides.
TEST_P(Contradictions, AreProblemsAtTheirLine) {
  // Problems are collected from all three sources so that a contradiction counts once wherever it
  // is detected. A duplicate from a second source would fail the size check.
  const Read r = read(GetParam().text);
  std::vector<referee::FileProblem> problems = r.header.problems;
  const auto more = referee::headerContradictions(r.file, r.header);
  problems.insert(problems.end(), more.begin(), more.end());
  problems.insert(problems.end(), r.file.problems.begin(), r.file.problems.end());
  // On failure with more than one problem, the message shows the second one.
  ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[1].reason);
  EXPECT_EQ(problems[0].line, GetParam().line);
  EXPECT_EQ(problems[0].reason, GetParam().reason);
}

std::vector<std::string> provenanceWith(const std::string& restrictions,
                                        const std::string& equivalence = "monomial") {
  return {"== Equivalence: " + equivalence, "== Restrictions: " + restrictions};
}

INSTANTIATE_TEST_SUITE_P(
    Table, Contradictions,
    testing::Values(
        Contradiction{"HeaderFieldOverRecordsOfAnother",
                      mainFile({},
                               " n=5  k=2  d=3 q=2 ; divisible by 1  ; self orthogonal "
                               "0,dual distance 1"),
                      11, "the header (line 2) says q = 2, record 1 is over GF(3)"},
        Contradiction{"HeaderShapeOverRecordsOfAnother",
                      mainFile({},
                               " n=6  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal "
                               "0,dual distance 1"),
                      11, "the header (line 2) says [6,2;3], record 1 is [5,2;3]"},
        Contradiction{"TotalNotTheSum",
                      mainFile({},
                               " n=5  k=2  d=3 q=3 ; divisible by 1  ; "
                               "self orthogonal 0,dual distance 1",
                               " RES 100000    3 "),
                      21,
                      "the RES line's total 100000 is not the sum 3 of its counts per dimension"},
        Contradiction{"CountOfDimensionK",
                      mainFile({},
                               " n=5  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal "
                               "0,dual distance 1",
                               " RES 100000    100000 "),
                      21, "the RES line counts 100000 codes of full dimension, the file holds 3"},
        Contradiction{"CountsOfMoreDimensions",
                      mainFile({},
                               " n=5  k=2  d=3 q=3 ; divisible by 1  ; self orthogonal "
                               "0,dual distance 1",
                               " RES 5    2   3 "),
                      21,
                      "the RES line lists 2 counts per dimension, the header's k = 2 calls for 1"},
        Contradiction{"RestrictionsAgainstTheHeader",
                      mainFile(provenanceWith("n=5 k=2 d=4 q=3 dw=1 self-orthogonal=0 "
                                              "dual-distance=1 brute-from=0 doubly-even=0 "
                                              "weights=3,4,5 proportional=2:800")),
                      12, "the Restrictions line says d = 4, the header (line 2) 3"},
        Contradiction{"WeightsAgainstTheHeader",
                      mainFile(provenanceWith("n=5 k=2 d=3 q=3 dw=1 self-orthogonal=0 "
                                              "dual-distance=1 brute-from=0 doubly-even=0 "
                                              "weights=3,5 proportional=2:800")),
                      12, "the Restrictions line allows the weights 3,5, the header 3,4,5"},
        Contradiction{"UnreadableRestrictions", mainFile(provenanceWith("n=5 k=2 d=three")), 12,
                      "the Restrictions line cannot be read"},
        Contradiction{"EquivalenceOfAnotherField",
                      mainFile(provenanceWith("n=5 k=2 d=3 q=3 dw=1 self-orthogonal=0 "
                                              "dual-distance=1 brute-from=0 doubly-even=0 "
                                              "weights=3,4,5 proportional=2:800",
                                              "semilinear")),
                      11, "the header says semilinear equivalence for q = 3"},
        Contradiction{"UnknownEquivalence",
                      mainFile(provenanceWith("n=5 k=2 d=3 q=3 dw=1 self-orthogonal=0 "
                                              "dual-distance=1 brute-from=0 doubly-even=0 "
                                              "weights=3,4,5 proportional=2:800",
                                              "affine")),
                      11, "unknown equivalence \"affine\" in the header"}),
    [](const testing::TestParamInfo<Contradiction>& test) { return test.param.name; });

}  // namespace

}  // namespace tessera
