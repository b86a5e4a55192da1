// A search started below the records one run listed at some dimension
// (SearchStart) must find exactly what that run finds below them, in the
// same order: the top of a run searched once and its subtrees searched one
// by one, put back together, are the single run record for record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/classification.h"
#include "engine/search_run.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

namespace fs = std::filesystem;

// One table row: name is the test name and all that failures print, request is the search, and
// split is the dimension where the top run stops and the subtree runs start.
struct StartCase {
  const char* name;
  ClassificationRequest request;
  int split;
};

// gtest calls this overload to print a parameter, so a failing case shows its name instead of a
// byte dump of the request.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

// A result prefix of a new directory below `dir`.
std::string prefixIn(const fs::path& dir, const std::string& name) {
  // The directory has to exist before a run writes under the prefix. The trailing slash puts every
  // run ("single", "top", "unit-N") in its own folder, so no run overwrites another's files.
  fs::create_directories(dir / name);
  return (dir / name).string() + "/";
}

// dw, selfOrthogonal and dualDistance default to 1, false and 1. For example, request(16, 8, 2, 2,
// 2, true) sets dw = 2 and self-orthogonality.
ClassificationRequest request(int n, int k, int d, int q, int dw = 1, bool selfOrthogonal = false,
                              int dualDistance = 1) {
  ClassificationRequest r;
  r.n = n;
  r.k = k;
  r.d = d;
  r.q = q;
  r.dw = dw;
  r.selfOrthogonal = selfOrthogonal;
  r.dualDistance = dualDistance;
  return r;
}

// brute and proportional take the request by value and return the changed copy, so they can wrap
// request(...) inside the table below.
ClassificationRequest brute(ClassificationRequest r, int start) {
  r.bruteStart = start;
  return r;
}

ClassificationRequest proportional(ClassificationRequest r, std::vector<int> limits) {
  r.maxProportional = std::move(limits);
  return r;
}

// The records of a result file in file order, each "?m L q" and its rows,
// without the running numbers.
std::vector<std::string> recordsInOrder(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> records;
  bool inRecord = false;
  for (std::string line; std::getline(in, line);) {
    // Only the first three words of a '?' line are kept, so the running numbers after them drop
    // out and the same record from different runs compares equal.
    if (!line.empty() && line[0] == '?') {
      std::istringstream words(line);
      std::string m, length, q;
      words >> m >> length >> q;
      records.push_back(m + " " + length + " " + q);
      inRecord = true;
    } else if (inRecord && !line.empty() && line[0] != ' ' && line[0] != '=') {
      records.back() += "|" + line;
    } else {
      inRecord = false;
    }
  }
  // A missing file yields an empty vector, because getline fails at once.
  return records;
}

// What the top of a run hands to its subtrees: each list of records of the
// split dimension with its parent's rows.
struct Block {
  // The subtree runs get a pointer to this list through SearchStart, so blocks must not grow while
  // those runs use it.
  SplitRecordList children;
  // The rows are copied in full, kMaxRows × kMaxPositions, because they are used after
  // childrenListed returns, and the number of filled rows is not passed.
  std::unique_ptr<std::int32_t[][kMaxPositions]> rows;
  std::int64_t hRecordsBefore = 0;  // the top's h records up to its end
  // The number of children flagged 1. Each becomes its own subtree run, so flags 1, 0, 1 give two
  // runs, j = 0 and 1.
  int parents = 0;
};

class TopOnly : public ParentFilter {
 public:
  explicit TopOnly(int split) : split_(split) {}
  // The top run takes only dimensions below split, so it goes no deeper than the split.
  bool takes(int dimension) override { return dimension < split_; }
  void childrenListed(int dimension, const SplitRecordList& children,
                      const std::int32_t rows[][kMaxPositions], std::int64_t written) override {
    // Lists at any other dimension are ignored.
    if (dimension != split_) return;
    Block& block = blocks.emplace_back();
    block.children = children;
    block.rows = std::make_unique<std::int32_t[][kMaxPositions]>(kMaxRows);
    std::copy(&rows[0][0], &rows[0][0] + kMaxRows * kMaxPositions, &block.rows[0][0]);
    block.hRecordsBefore = written;
    for (std::size_t i = 0; i < children.size(); ++i) block.parents += children[i].flag == 1;
  }
  std::vector<Block> blocks;

 private:
  int split_;
};

class OneParent : public ParentFilter {
 public:
  OneParent(int split, int wanted) : split_(split), wanted_(wanted) {}
  // Because of ||, next_ advances only when asked about the split dimension. The j-th such
  // question is the only one answered yes there; with wanted_ = 1, the first is refused, the
  // second taken and later ones refused.
  bool takes(int dimension) override { return dimension != split_ || next_++ == wanted_; }

 private:
  int split_;
  int wanted_;
  int next_ = 0;
};

class SearchStartTable : public testing::TestWithParam<StartCase> {};

TEST_P(SearchStartTable, SubtreesInTurnAreTheSingleRun) {
  const StartCase& c = GetParam();
  TempDir dir;
  SilentReporter quiet;
  // One plan serves every run, so the single, top and subtree runs search the same space.
  const SearchPlan plan = searchPlanFor(parametersOf(c.request), c.request.bruteStart, "test");
  const ClassificationResult single =
      runSearch(plan, prefixIn(dir.path(), "single"), quiet, nullptr);
  ASSERT_EQ(single.outcome, RunOutcome::completed) << single.reason;
  const std::vector<std::string> singleH = recordsInOrder(single.files.h);
  const std::vector<std::string> singleMain = recordsInOrder(single.files.main);
  // A case with no main records would match trivially, so it is refused.
  ASSERT_FALSE(singleMain.empty()) << "a case without codes shows nothing";

  TopOnly top(c.split);
  const ClassificationResult topRun = runSearch(plan, prefixIn(dir.path(), "top"), quiet, &top);
  ASSERT_EQ(topRun.outcome, RunOutcome::completed) << topRun.reason;
  const std::vector<std::string> topH = recordsInOrder(topRun.files.h);

  std::vector<std::string> h;
  std::vector<std::string> main;
  // topTaken counts the top's h records already moved into h.
  std::size_t topTaken = 0;
  int unit = 0;
  for (const Block& block : top.blocks) {
    for (; topTaken < static_cast<std::size_t>(block.hRecordsBefore); ++topTaken)
      h.push_back(topH.at(topTaken));
    // unit numbers subtree runs across all blocks, giving each one a directory of its own.
    for (int j = 0; j < block.parents; ++j, ++unit) {
      OneParent only(c.split, j);
      // The run resumes at the split with this block's list and parent rows, and OneParent
      // restricts it to parent j.
      const SearchStart start{c.split, &block.children, block.rows.get()};
      const ClassificationResult below = runSearch(
          plan, prefixIn(dir.path(), "unit-" + std::to_string(unit)), quiet, &only, start);
      ASSERT_EQ(below.outcome, RunOutcome::completed) << below.reason;
      for (const std::string& record : recordsInOrder(below.files.h)) h.push_back(record);
      // main is assembled only from subtree runs; the top run's main file is not read.
      for (const std::string& record : recordsInOrder(below.files.main)) main.push_back(record);
    }
  }
  for (; topTaken < topH.size(); ++topTaken) h.push_back(topH[topTaken]);
  // A case with a single subtree would not test how the pieces are ordered, so more than one is
  // required.
  EXPECT_GT(unit, 1) << "one subtree shows no order";
  EXPECT_EQ(h, singleH);
  EXPECT_EQ(main, singleMain);
}

// The cases cover q = 2, 3, 4, 5 and 7, self-orthogonal requests, a dual distance, proportional
// limits and a brute start, with splits from 1 to 7.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchStartTable,
    testing::Values(StartCase{"binary_10_5_3_at_2", request(10, 5, 3, 2), 2},
                    StartCase{"binary_10_5_3_at_1", request(10, 5, 3, 2), 1},
                    StartCase{"self_dual_16_at_3", request(16, 8, 2, 2, 2, true), 3},
                    StartCase{"self_dual_16_at_7", request(16, 8, 2, 2, 2, true), 7},
                    StartCase{"ternary_8_4_3_at_2", request(8, 4, 3, 3), 2},
                    StartCase{"ternary_self_dual_12_at_3", request(12, 6, 3, 3, 3, true), 3},
                    StartCase{"quaternary_7_3_3_at_2", request(7, 3, 3, 4), 2},
                    StartCase{"quinary_6_3_3_dual_distance_3", request(6, 3, 3, 5, 1, false, 3), 2},
                    StartCase{"septenary_5_3_2_at_2", request(5, 3, 2, 7), 2},
                    StartCase{"binary_10_4_3_proportional",
                              proportional(request(10, 4, 3, 2), {2, 2, 1}), 2},
                    StartCase{"brute_binary_10_4_3_from_3", brute(request(10, 4, 3, 2), 3), 2}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace tessera
