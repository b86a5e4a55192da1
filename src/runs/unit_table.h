// The units of a split run. The top of the search (every dimension down to
// the split dimension s) runs once; each code of dimension s that it
// accepts is one unit, whose subtree a task searches by itself. The top
// lists the codes of dimension s in blocks, the children of one parent of
// dimension s - 1 each; a unit is the j-th parent record of its block, and
// the search below it needs the whole block (the siblings) and the rows of
// that parent (Search::runFrom). The table keeps all of it, and where in
// the top's h file each block ends, which is where the single run writes the
// subtrees of the block's codes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/search_run.h"
#include "generation/record_list.h"
#include "records/limits.h"

namespace tessera {

inline constexpr const char* kUnitTableName = "units";

struct UnitBlock {
  std::int64_t hRecordsBefore = 0;  // the top's h records up to the block's end
  int firstUnit = 0;
  int parents = 0;         // its records with the parent flag: the codes its units share
  std::string rowsText;    // rows 1..s - 1 of the parent, positions 1..length
  std::string recordText;  // the block's split records, as a record file holds them
};

struct UnitTable {
  int splitDimension = 0;
  int length = 0;  // the last position of the rows kept
  // The parent records a unit takes at most; tables of earlier programs,
  // which have no such line, took one.
  int codesPerUnit = 1;
  std::vector<UnitBlock> blocks;

  int unitsOf(const UnitBlock& block) const {
    return (block.parents + codesPerUnit - 1) / codesPerUnit;
  }
  int unitCount() const {
    return blocks.empty() ? 0 : blocks.back().firstUnit + unitsOf(blocks.back());
  }
  // Deals the codes of every block out anew, `codes` to a unit.
  void groupUnits(int codes);
  // The block of unit `unit` (0 <= unit < unitCount()).
  const UnitBlock& blockOf(int unit) const;
};

std::string formatUnitTable(const UnitTable& table);
// Empty when `text` is a whole table (then in `table`), else why not.
std::string parseUnitTable(const std::string& text, UnitTable& table);

// What the search below one unit starts from: its block's records and its
// parent's rows.
struct UnitStart {
  SplitRecordList children;
  std::unique_ptr<std::int32_t[][kMaxPositions]> rows;
  // The unit is the parent records firstParent .. firstParent + parentCount - 1
  // of its block, counted from 0.
  int firstParent = 0;
  int parentCount = 1;
};
// Empty, or why the block of `unit` cannot be read back.
std::string unitStartOf(const UnitTable& table, int unit, int q, UnitStart& start);

// The filter of the top's search: it extends nothing of the split dimension
// and lists every block of it into `table`.
class TopOfRun : public ParentFilter {
 public:
  // A split at k or deeper has no units (a run of dimension 1).
  TopOfRun(int splitDimension, int k, int length);
  bool takes(int dimension) override { return dimension < table_.splitDimension; }
  void childrenListed(int dimension, const SplitRecordList& children,
                      const std::int32_t rows[][kMaxPositions],
                      std::int64_t hRecordsWritten) override;
  const UnitTable& table() const { return table_; }

 private:
  UnitTable table_;
  bool listsUnits_;
};

// The filter of a unit's search: of the split dimension it extends only
// the unit's own parents of the block, in the block's order; the single run
// extends them one after the other in that order too.
class OneUnit : public ParentFilter {
 public:
  OneUnit(int splitDimension, const UnitStart& start)
      : splitDimension_(splitDimension),
        first_(start.firstParent),
        end_(start.firstParent + start.parentCount) {}
  bool takes(int dimension) override {
    if (dimension != splitDimension_) return true;
    const int parent = next_++;
    return parent >= first_ && parent < end_;
  }

 private:
  int splitDimension_;
  int first_;
  int end_;
  int next_ = 0;
};

struct PromisedFile;

// Reads the table the top in `topDirectory` promised (its size and digest):
// empty, or why it cannot be used (one line naming the file).
std::string loadUnitTable(const std::filesystem::path& topDirectory, const PromisedFile& promised,
                          UnitTable& table);

}  // namespace tessera
