// The split records a run keeps in memory: they must reach their files with
// the text the search used to write record by record, and only the levels
// the search has changed may be written.
#include "generation/record_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "generation/run_failure.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

// Two ternary records: a parent of two classes and a child of one.
void fillTernary(SplitRecordList& list) {
  list.clear(3);
  list.startRecord(2, 1, 1);
  for (int x : {3, 0, 12, 1, 1, 0}) list.addCount(x);
  list.startRecord(1, 12345678901, 0);  // record numbers outgrow 32 bits on long runs
  for (int x : {0, 799, 5}) list.addCount(x);
}

TEST(SplitRecordList, WritesTheTextOfARecordFile) {
  TempDir dir;
  RunFailure failure;
  SplitRecordList list;
  fillTernary(list);
  ASSERT_TRUE(writeRecordFiles(failure, (dir.path() / "sol.4").string(),
                               (dir.path() / "real_sol.4").string(), list));
  const std::string expected = "\n? 3 2 1 1\n3 0 12 1 1 0 \n? 3 1 12345678901 0\n0 799 5 ";
  EXPECT_EQ(dir.read("sol.4"), expected);
  EXPECT_EQ(dir.read("real_sol.4"), expected);
}

// Records held as rows, mixed with records given as counts, are written as
// the counts of their rows' values class by class: a parent of two ternary
// classes of 2 and 3 positions (positions 1-2 and 3-5).
TEST(SplitRecordList, WritesARowAsTheCountsOfItsClasses) {
  SplitRecordList list;
  list.clear(3);
  list.holdRowClass({0, 2});
  list.holdRowClass({2, 3});
  const std::int32_t first[] = {-1, 2, 0, 1, 1, 2};  // position 0 is not read
  const std::int32_t second[] = {-1, 0, 0, 0, 0, 0};
  list.appendRowRecord(1, 1, first);
  list.startRecord(1, 2, 0);  // a forced child's record, given as counts
  for (int x : {0, 4, 1}) list.addCount(x);
  list.appendRowRecord(3, 0, second);
  ASSERT_TRUE(list.holdsRows());
  const std::string expected =
      "\n? 3 2 1 1\n1 0 1 0 2 1 \n? 3 1 2 0\n0 4 1 \n? 3 2 3 0\n2 0 0 3 0 0 ";
  TempDir dir;
  RunFailure failure;
  ASSERT_TRUE(writeRecordFiles(failure, (dir.path() / "sol.3").string(),
                               (dir.path() / "real_sol.3").string(), list));
  EXPECT_EQ(dir.read("sol.3"), expected);
  // Cleared, the list holds counts again.
  list.clear(3);
  EXPECT_FALSE(list.holdsRows());
}

TEST(SplitRecordList, ReadsBackWhatItWrote) {
  TempDir dir;
  RunFailure failure;
  SplitRecordList written;
  fillTernary(written);
  const std::string path = (dir.path() / "sol.2").string();
  ASSERT_TRUE(writeRecordFiles(failure, path, (dir.path() / "real_sol.2").string(), written));
  SplitRecordList read;
  ASSERT_TRUE(readRecordFile(failure, path, 3, read));
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t r = 0; r < read.size(); ++r) {
    EXPECT_EQ(read[r].number, written[r].number);
    EXPECT_EQ(read[r].flag, written[r].flag);
    ASSERT_EQ(read[r].rows, written[r].rows);
    for (int c = 0; c < read[r].rows; ++c)
      for (int v = 0; v < 3; ++v)
        EXPECT_EQ(read.count(read[r], c, v), written.count(written[r], c, v));
  }
}

TEST(RecordLevels, SavesOnlyTheLevelsTheSearchChanged) {
  TempDir dir;
  RunFailure failure;
  const std::string directory = dir.path().string() + "/";
  RecordLevels levels(5);
  // Level 1 stands for files that are already there.
  std::ofstream(dir.path() / "sol.1") << "seeds";
  levels.markSaved(1);
  fillTernary(levels.restart(3, 3));
  ASSERT_TRUE(levels.save(failure, directory));
  EXPECT_EQ(dir.read("sol.1"), "seeds");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sol.2"));
  const std::string third = dir.read("sol.3");
  EXPECT_FALSE(third.empty());
  EXPECT_EQ(dir.read("real_sol.3"), third);
  // Saved once, a level is not written again until the search restarts it.
  std::filesystem::remove(dir.path() / "sol.3");
  ASSERT_TRUE(levels.save(failure, directory));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sol.3"));
}

TEST(RecordLevels, ReportsALevelThatCannotBeWritten) {
  TempDir dir;
  RunFailure failure;
  RecordLevels levels(3);
  fillTernary(levels.restart(2, 3));
  // A directory where the file should go.
  std::filesystem::create_directory(dir.path() / "sol.2");
  EXPECT_FALSE(levels.save(failure, dir.path().string() + "/"));
  EXPECT_TRUE(failure.failed());
  EXPECT_NE(failure.reason().find("sol.2"), std::string::npos);
}

}  // namespace

}  // namespace tessera
