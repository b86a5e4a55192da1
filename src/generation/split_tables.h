// The split tables of the extension search: how the parent's column classes
// are split by the value of the new row.
#pragma once

#include <cstdint>

// Classes of one dimension, and values per class (room for q <= 10).
inline constexpr int kMaxClasses = 800;
inline constexpr int kMaxValues = 10;

// [c][0][i]: columns of parent class (c, i), class c of the dimension below
// and value i of the parent's last row; [c][v][i] for v > 0: the capacity of
// (c, i) left for the new values v, v + 1, ... while a child is built.
extern std::int32_t parentTable[kMaxClasses][kMaxValues][kMaxValues];
// Classes of the parent record being extended.
extern int parentRows;
// [c][v]: the sibling's columns of class c that take value v in its last row.
extern std::int32_t siblingTable[kMaxClasses][kMaxValues];
// Rows of the sibling record as read (its class count).
extern int siblingRows;
// [c][v][i]: columns of parent class (c, i) that take the new value v.
extern std::int32_t splitTable[kMaxClasses][kMaxValues][kMaxValues];
extern std::int32_t upperBound[kMaxClasses][kMaxValues][kMaxValues];
extern std::int32_t suffixBound[kMaxClasses][kMaxValues][kMaxValues];
// Set by the candidate test when the partial child can lead to no valid code.
extern unsigned char pruneFlag;
// Records written to the next dimension's file for the current parent.
extern std::int64_t recordCounter;
