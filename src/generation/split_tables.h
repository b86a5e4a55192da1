// The split tables of the extension search: how the parent's column classes
// are split by the value of the new row.
#pragma once

#include <cstdint>

namespace tessera {

// Classes of one dimension, and values per class (room for q <= 10).
inline constexpr int kMaxClasses = 800;
inline constexpr int kMaxValues = 10;

struct SplitTables {
  // [c][0][i]: columns of parent class (c, i), class c of the dimension below
  // and value i of the parent's last row; [c][v][i] for v > 0: the capacity
  // of (c, i) left for the new values v, v + 1, ... while a child is built.
  std::int32_t parentTable[kMaxClasses][kMaxValues][kMaxValues];
  // Classes of the parent record being extended.
  int parentRows = 0;
  // The nonempty parent classes (c, i) in the order of the positions: the
  // rows of every child's record.
  struct ParentClass {
    int c = 0;
    int i = 0;
  };
  ParentClass nonempty[kMaxClasses * kMaxValues];
  int nonemptyCount = 0;
  // [c][i]: positions of the parent before those of class (c, i).
  int classStart[kMaxClasses][kMaxValues];
  // [c][v]: the sibling's columns of class c that take value v in its last row.
  std::int32_t siblingTable[kMaxClasses][kMaxValues];
  // Rows of the sibling record as read (its class count).
  int siblingRows = 0;
  // [c][v][i]: columns of parent class (c, i) that take the new value v.
  std::int32_t splitTable[kMaxClasses][kMaxValues][kMaxValues];
  std::int32_t upperBound[kMaxClasses][kMaxValues][kMaxValues];
  // [c]: the next class after c whose split the enumeration searches.
  int nextSearchedClass[kMaxClasses];
  std::int32_t suffixBound[kMaxClasses][kMaxValues][kMaxValues];
};

}  // namespace tessera
