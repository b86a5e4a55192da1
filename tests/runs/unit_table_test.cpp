// The table of units is what every task of a split run reads before it
// searches: it must read back exactly what the top wrote, and refuse a text
// that is not one whole table without reading past it.
#include <gtest/gtest.h>

#include <string>

#include "runs/unit_table.h"

namespace tessera {

namespace {

// Two blocks of a run of length 6 over GF(3) split at dimension 3: rows 1
// and 2 of each parent, and its split records (two parents in the first).
UnitTable twoBlocks() {
  UnitTable table;
  table.splitDimension = 3;
  table.length = 6;
  UnitBlock first;
  first.hRecordsBefore = 4;
  first.parents = 2;
  first.rowsText = "000111\n012012\n";
  first.recordText = "\n? 3 1  1  1\n 2 2 2 \n? 3 1  2  0\n 3 3 0 \n? 3 1  3  1\n 1 4 1 ";
  UnitBlock second = first;
  second.hRecordsBefore = 9;
  second.parents = 1;
  second.firstUnit = 2;
  second.rowsText = "001122\n120120\n";
  second.recordText = "\n? 3 1  1  1\n 0 3 3 ";
  table.blocks = {first, second};
  return table;
}

TEST(UnitTable, ReadsBackWhatTheTopWrote) {
  const UnitTable table = twoBlocks();
  UnitTable back;
  ASSERT_EQ(parseUnitTable(formatUnitTable(table), back), "");
  EXPECT_EQ(formatUnitTable(back), formatUnitTable(table));
  ASSERT_EQ(back.unitCount(), 3);
  EXPECT_EQ(back.blockOf(1).hRecordsBefore, 4);
  EXPECT_EQ(back.blockOf(2).hRecordsBefore, 9);

  // Unit 1 is the second parent record of the first block.
  UnitStart start;
  ASSERT_EQ(unitStartOf(back, 1, 3, start), "");
  EXPECT_EQ(start.firstParent, 1);
  EXPECT_EQ(start.parentCount, 1);
  ASSERT_EQ(start.children.size(), 3u);
  EXPECT_EQ(start.children[2].number, 3);
  EXPECT_EQ(start.children.count(start.children[2], 0, 1), 4);
  EXPECT_EQ(start.rows[2][2], 1);
  EXPECT_EQ(start.rows[2][6], 2);
}

// Grouped, a unit takes consecutive parents of one block and never crosses
// into the next block; the last unit of a block takes what is left.
TEST(UnitTable, GroupedUnitsTakeConsecutiveParentsOfOneBlock) {
  UnitTable table = twoBlocks();
  table.blocks[0].parents = 3;
  table.blocks[0].recordText += "\n? 3 1  4  1\n 2 0 1 ";
  table.groupUnits(2);
  UnitTable back;
  ASSERT_EQ(parseUnitTable(formatUnitTable(table), back), "");
  EXPECT_EQ(back.codesPerUnit, 2);
  ASSERT_EQ(back.unitCount(), 3) << "parents 0-1 and 2 of the first block, 0 of the second";
  struct Expected {
    int unit, firstParent, parentCount;
    std::int64_t hRecordsBefore;
  };
  for (const Expected& e : {Expected{0, 0, 2, 4}, Expected{1, 2, 1, 4}, Expected{2, 0, 1, 9}}) {
    UnitStart start;
    ASSERT_EQ(unitStartOf(back, e.unit, 3, start), "") << "unit " << e.unit;
    EXPECT_EQ(start.firstParent, e.firstParent) << "unit " << e.unit;
    EXPECT_EQ(start.parentCount, e.parentCount) << "unit " << e.unit;
    EXPECT_EQ(back.blockOf(e.unit).hRecordsBefore, e.hRecordsBefore) << "unit " << e.unit;
  }
  // The filter of unit 0 extends the first two parents of its block only.
  UnitStart start;
  ASSERT_EQ(unitStartOf(back, 0, 3, start), "");
  OneUnit filter(3, start);
  EXPECT_TRUE(filter.takes(2)) << "the dimensions above the split are the block's own";
  const bool taken[] = {filter.takes(3), filter.takes(3), filter.takes(3)};
  EXPECT_TRUE(taken[0]);
  EXPECT_TRUE(taken[1]);
  EXPECT_FALSE(taken[2]);
}

// The tables that earlier programs wrote have no codes-per-unit line: one
// code a unit, as they were run.
TEST(UnitTable, TableWithoutGroupingLineHasOneCodePerUnit) {
  std::string text = formatUnitTable(twoBlocks());
  const std::string line = "codes-per-unit 1\n";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos);
  text.erase(at, line.size());
  UnitTable back;
  ASSERT_EQ(parseUnitTable(text, back), "");
  EXPECT_EQ(back.codesPerUnit, 1);
  EXPECT_EQ(back.unitCount(), 3);
}

struct DamagedTableCase {
  const char* name;
  std::string (*damage)(std::string text);
  const char* reason;
};

class DamagedTable : public testing::TestWithParam<DamagedTableCase> {};

TEST_P(DamagedTable, IsRefusedWithItsReason) {
  UnitTable table;
  const std::string reason = parseUnitTable(GetParam().damage(formatUnitTable(twoBlocks())), table);
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
  EXPECT_EQ(table.unitCount(), 0);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedTable,
    testing::Values(
        DamagedTableCase{"empty", [](std::string) { return std::string(); }, "does not start"},
        DamagedTableCase{"cut_in_a_block",
                         [](std::string text) { return text.substr(0, text.size() - 20); },
                         "cut short"},
        DamagedTableCase{"without_its_end",
                         [](std::string text) { return text.substr(0, text.size() - 4); },
                         "does not end where its blocks do"},
        DamagedTableCase{"more_after_its_end", [](std::string text) { return text + "end\n"; },
                         "does not end where its blocks do"},
        DamagedTableCase{
            "a_block_larger_than_the_file",
            [](std::string text) { return replaced(text, "block 9 1 ", "block 9 1 9999999999"); },
            "cut short"},
        DamagedTableCase{"blocks_out_of_order",
                         [](std::string text) { return replaced(text, "block 9 ", "block 3 "); },
                         "block 1 is malformed"},
        DamagedTableCase{
            "a_block_without_parents",
            [](std::string text) { return replaced(text, "block 9 1 ", "block 9 0 "); },
            "block 1 is malformed"},
        DamagedTableCase{
            "no_codes_per_unit",
            [](std::string text) { return replaced(text, "codes-per-unit 1", "codes-per-unit 0"); },
            "head is malformed"},
        DamagedTableCase{"a_negative_count",
                         [](std::string text) { return replaced(text, "blocks 2", "blocks -2"); },
                         "head is malformed"},
        DamagedTableCase{"a_split_beyond_the_dimensions",
                         [](std::string text) {
                           return replaced(text, "split-dimension 3", "split-dimension 99");
                         },
                         "head is malformed"}),
    [](const testing::TestParamInfo<DamagedTableCase>& param) {
      return std::string(param.param.name);
    });

// A block whose rows or records do not fit the run is refused when a task
// takes one of its units, not read into the search.
TEST(UnitTable, BlockThatDoesNotFitTheRunIsRefused) {
  UnitTable table = twoBlocks();
  UnitStart start;
  EXPECT_NE(unitStartOf(table, 0, 2, start).find("malformed row"), std::string::npos)
      << "the value 2 in a binary run";
  table.blocks[1].recordText = "\n? 3 1  1  0\n 0 3 3 ";
  EXPECT_NE(unitStartOf(table, 2, 3, start).find("malformed records"), std::string::npos)
      << "no parent record where the table counts one";
}

}  // namespace

}  // namespace tessera
