// The projective keys of a child's columns and how many columns share each.
//
// The least-key test runs on every valid child, and most children end
// there, so it must not build the column classes. A child's columns are the
// parent's with one more entry (the new row) and one more column (the new
// coordinate, zero in the parent): with the parent's columns scaled and read
// once per parent, a child's key costs one table look-up per column.
#pragma once

#include <cstdint>

#include "field/field_tables.h"
#include "records/limits.h"

namespace tessera {

class ChildColumns {
 public:
  // Reads the columns 1..length of rows 1..a (the parent), over `field`.
  void learnParent(const std::int32_t (*rows)[kMaxPositions], int a, int length,
                   const Field& field);
  // Keys of the columns first..length of the child in rows 1..m: key[i] for
  // column first + i, as projectiveColumnKey gives them, where `first` is
  // the first column that is not zero (the zero columns of the redundancy
  // part come first). Returns first.
  int childKeys(const std::int32_t (*rows)[kMaxPositions], int m, int length, const Field& field,
                std::uint64_t* key);
  // The number of columns whose key is keys[i], for each of the `count` keys.
  void countEqual(const std::uint64_t* keys, int count, int* multiplicity);

 private:
  // Slots of the counting table: a power of two, at least twice the columns.
  static constexpr int kSlotBits = 11;
  static constexpr int kSlots = 1 << kSlotBits;
  static_assert(kSlots >= 2 * kMaxPositions);

  bool knowsParentOf(int m, int length) const {
    return parentRows_ == m - 1 && parentLength_ == length - 1;
  }

  int parentRows_ = -1;
  int parentLength_ = -1;
  // Per parent column: its key, and the inverse of its first nonzero entry
  // (0 for a zero column).
  std::uint64_t parentKey_[kMaxPositions] = {};
  int parentScale_[kMaxPositions] = {};
  // The counting table, cleared by moving to a new stamp.
  std::uint64_t slotKey_[kSlots] = {};
  int slotCount_[kSlots] = {};
  std::uint32_t slotStamp_[kSlots] = {};
  std::uint32_t stamp_ = 0;
  int slotOf_[kMaxPositions] = {};
};

}  // namespace tessera
