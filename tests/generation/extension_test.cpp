// The split enumeration of the extension search, read back from the record
// file it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <memory>

#include "field/field_tables.h"
#include "generation/extension.h"
#include "generation/run_parameters.h"
#include "generation/search.h"
#include "support/run_directory.h"

namespace tessera {

namespace {

struct Record {
  int cols, rows, number, flag;
  std::vector<int> entries;
};

std::vector<Record> readRecords(const std::string& text) {
  std::vector<Record> records;
  std::istringstream in(text);
  char ch;
  while (in >> ch) {
    if (ch != '?') continue;
    Record r{};
    in >> r.cols >> r.rows >> r.number >> r.flag;
    for (int i = 0; i < r.rows * r.cols; ++i) {
      int x;
      in >> x;
      r.entries.push_back(x);
    }
    records.push_back(r);
  }
  return records;
}

class ExtensionSearch : public RunDirectoryTest {
 protected:
  void TearDown() override {
    search_.reset();
    RunDirectoryTest::TearDown();
  }

  // A binary run of length n and dimension k with no restriction beyond d = 1
  // and `limitAtTwo` equal columns per class when dimension 2 is extended.
  void startBinaryRun(int n, int k, int limitAtTwo = kNoProportionalLimit) {
    RunParameters p;
    p.n = n;
    p.k = k;
    p.d = 1;
    p.q = 2;
    for (int w = 1; w <= n; ++w) p.allowedWeight[w] = 1;
    for (int& limit : p.maxProportional) limit = kNoProportionalLimit;
    p.maxProportional[2] = limitAtTwo;
    search_ = std::make_unique<Search>(p, 0, "");
    for (int c = 1; c <= k; ++c) search_->rows()[c][n - k + c] = 1;
    search_->failure().tell(&observer_);
    ASSERT_TRUE(search_->store().reset());
  }

  // The search keeps the records in memory; the files show them once saved.
  void extendDimension(int a) {
    tessera::extendDimension(*search_, a, observer_);
    search_->records().save(search_->failure(), dataDirectory());
  }
  const std::string& dataDirectory() const { return search_->dataDirectory(); }

  void writeData(const std::string& name, const std::string& text) {
    std::ofstream(dataDirectory() + name) << text;
  }
  std::string readData(const std::string& name) {
    std::ifstream in(dataDirectory() + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Extends dimension 2 from parents and siblings given as record-file text;
  // returns the children it writes.
  std::vector<Record> childrenOf(const std::string& parents, const std::string& siblings) {
    writeData("real_sol.2", parents);
    writeData("sol.2", siblings);
    extendDimension(2);
    return readRecords(readData("sol.3"));
  }

  QuietObserver observer_;
  std::unique_ptr<Search> search_;
};

// A parent whose single class is split 3 zeros / 2 ones, and a sibling whose
// new row takes 2 zeros and 3 ones: the children come largest amounts first.
TEST_F(ExtensionSearch, ChildrenComeInTheOrderOfTheLargestAmountsFirst) {
  startBinaryRun(8, 3);
  const auto children = childrenOf("\n? 2 1 1 1\n3 2 ", "\n? 2 1 1 0\n2 3 ");
  ASSERT_EQ(children.size(), 3u);
  const std::vector<std::vector<int>> expected = {{2, 1, 0, 2}, {1, 2, 1, 1}, {0, 3, 2, 0}};
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i].entries, expected[i]) << "child " << i + 1;
    EXPECT_EQ(children[i].rows, 2);
    EXPECT_EQ(children[i].number, static_cast<int>(i) + 1);
  }
  EXPECT_EQ(readData("real_sol.3"), readData("sol.3"));
}

// With at most one column in each class the new row is forced: the sibling's
// own record is the child's.
TEST_F(ExtensionSearch, ClassesOfOneColumnGiveTheForcedChild) {
  startBinaryRun(6, 3);
  const auto children = childrenOf("\n? 2 3 1 1\n1 0 0 1 1 0 ", "\n? 2 3 1 1\n0 1 1 0 0 1 ");
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].entries, (std::vector<int>{0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(search_->rows()[3][1], 1);
  EXPECT_EQ(search_->rows()[3][2], 0);
  EXPECT_EQ(search_->rows()[3][3], 1);
}

// Class 0: three parent columns, all 0 (forced); class 1: two 0s and two 1s
// in the parent and in the sibling (three splits).
constexpr const char* kForcedBesideSearchedParent = "\n? 2 2 1 1\n3 0 2 2 ";
constexpr const char* kForcedBesideSearchedSibling = "\n? 2 2 1 0\n1 2 2 2 ";

// A class whose parent columns all hold 0 has one split; the search runs
// over the other class only, and the forced class's amounts and positions
// are in every child.
TEST_F(ExtensionSearch, AForcedClassIsInEveryChildOfTheOthers) {
  startBinaryRun(10, 3);
  const auto children = childrenOf(kForcedBesideSearchedParent, kForcedBesideSearchedSibling);
  ASSERT_EQ(children.size(), 3u);
  const std::vector<std::vector<int>> expected = {
      {1, 2, 2, 0, 0, 2}, {1, 2, 1, 1, 1, 1}, {1, 2, 0, 2, 2, 0}};
  for (std::size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i].entries, expected[i]) << "child " << i + 1;
  // The last child's new row: the forced class ascending, then the split one.
  const std::vector<int> lastRow = {0, 1, 1, 1, 1, 0, 0};
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(search_->rows()[3][p], lastRow[p - 1]) << "position " << p;
}

// A forced amount above the limit on equal columns leaves the sibling
// without any child, whatever the other classes could do.
TEST_F(ExtensionSearch, AForcedAmountAboveTheLimitLeavesNoChild) {
  startBinaryRun(10, 3, 1);
  EXPECT_TRUE(childrenOf(kForcedBesideSearchedParent, kForcedBesideSearchedSibling).empty());
}

// A limit of one column per new class leaves no child with two equal
// columns in its redundancy part.
TEST_F(ExtensionSearch, ProportionalLimitOfOneLeavesNoEqualColumns) {
  startBinaryRun(7, 3, 1);
  const auto children = childrenOf("\n? 2 1 1 1\n2 2 ", "\n? 2 1 1 0\n2 2 \n? 2 1 2 0\n1 3 ");
  ASSERT_FALSE(children.empty());
  for (const Record& child : children)
    for (int x : child.entries) EXPECT_LE(x, 1);
}

TEST_F(ExtensionSearch, FullDimensionReturnsAtOnce) {
  startBinaryRun(5, 1);
  extendDimension(1);
  EXPECT_FALSE(std::filesystem::exists(dataDirectory() + "sol.2"));
}

// A damaged record file stops the run with the file named, whichever of the
// two files the record is read from.
struct DamagedFiles {
  const char* name;
  const char* parents;   // real_sol.2
  const char* siblings;  // sol.2
  const char* damaged;
};

class DamagedRecordFile : public ExtensionSearch,
                          public testing::WithParamInterface<DamagedFiles> {};

TEST_P(DamagedRecordFile, StopsTheRunWithTheFileNamed) {
  startBinaryRun(8, 3);
  writeData("real_sol.2", GetParam().parents);
  writeData("sol.2", GetParam().siblings);
  extendDimension(2);
  EXPECT_TRUE(search_->failure().failed());
  EXPECT_EQ(observer_.failures, std::vector<std::string>{dataDirectory() + GetParam().damaged +
                                                         ": holds a malformed record"});
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedRecordFile,
                         testing::Values(DamagedFiles{"ParentOfOtherField", "\n? 3 1 1 1\n3 2 0 ",
                                                      "\n? 2 1 1 0\n2 3 ", "real_sol.2"},
                                         DamagedFiles{"ParentCountsCut", "\n? 2 2 1 1\n3 2 ",
                                                      "\n? 2 1 1 0\n2 3 ", "real_sol.2"},
                                         DamagedFiles{"SiblingCountTooLarge", "\n? 2 1 1 1\n3 2 ",
                                                      "\n? 2 1 1 0\n2 4294967299 ", "sol.2"},
                                         DamagedFiles{"SiblingWithoutHeader", "\n? 2 1 1 1\n3 2 ",
                                                      "\n? 2 1\n? 2 1 2 0\n2 3 ", "sol.2"}),
                         [](const testing::TestParamInfo<DamagedFiles>& testCase) {
                           return testCase.param.name;
                         });

}  // namespace

}  // namespace tessera
