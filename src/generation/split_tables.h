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
  // and value i of the parent's last row ([c][v] for v > 0 unused).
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
  // While a child is built: [c][i], the columns of parent class (c, i) that
  // no value has taken yet.
  std::int32_t remaining[kMaxClasses][kMaxValues];
  // [c]: the first value the sibling gives columns of class c, and [c][v]
  // the next one after v (q when none): the cells of a searched class.
  int firstValue[kMaxClasses];
  int nextValue[kMaxClasses][kMaxValues];
  // Cell (c, v): the old values i whose columns of class c are not all
  // taken when the cell is entered ([c][v][k] for k < openCount[c][v]), the
  // most columns each may give value v, and what the later ones may give
  // together.
  int openValues[kMaxClasses][kMaxValues][kMaxValues];
  int openCount[kMaxClasses][kMaxValues];
  std::int32_t upperBound[kMaxClasses][kMaxValues][kMaxValues];
  std::int32_t suffixBound[kMaxClasses][kMaxValues][kMaxValues];
  // [c]: the next class after c whose split the enumeration searches.
  int nextSearchedClass[kMaxClasses];
};

}  // namespace tessera
