// The second stage of the candidate test: the first key of every column
// class (its multiplicity, then the counts of the light words that are
// nonzero on it). The parent test needs the new column in the first colour
// cell, which lies inside the classes of the least first key: a child whose
// new coordinate has not the least first key is rejected here, before its
// codeword set is built; most children end here. The keys then colour the
// classes for the incidence matrix.
#pragma once

#include <cstdint>

#include "generation/child_columns.h"
#include "records/limits.h"

namespace tessera {

class ChildIncidence;
class ChildRestrictions;
class Search;

class FirstKeyTest {
 public:
  // Reads the light-word counts of `restrictions`' walk and colours the
  // classes of `incidence`; both outlive it.
  FirstKeyTest(const Field& field, ChildRestrictions& restrictions, ChildIncidence& incidence);

  // A new parent in rows 1..a over `length` positions.
  void learnParent(const std::int32_t (*rows)[kMaxPositions], int a, int length);
  // True when the new coordinate of the child in rows 1..m has the least
  // first key; the child's classes are then built (in the incidence stage).
  bool newCoordinateHasLeastKey(Search& search, int m);
  // The classes of the code in rows 1..m and their first keys, without the
  // test (a parent to be labelled).
  void computeFirstKeys(Search& search, int m);
  // Every binary column of a class gets a value that orders like its first key.
  void colourByKeys();

 private:
  bool newColumnMayHaveLeastKey(Search& search, int m);
  bool newClassHasLeastKey() const;
  std::uint64_t keyOf(int multiplicity, int column) const;

  const Field& field_;
  ChildRestrictions& restrictions_;
  ChildIncidence& incidence_;
  // Scratch of the test on columns: the projective key of every column from
  // the first nonzero one, and how many columns share it.
  ChildColumns childColumns_;
  std::uint64_t columnKey_[kMaxPositions] = {};
  int columnMultiplicity_[kMaxPositions] = {};
  // Per column class: its first key, the key's rank among the keys
  // (1 = least), and the order that sorts the classes.
  std::uint64_t firstKey_[kMaxPositions] = {};
  int classRank_[kMaxPositions] = {};
  int classOrder_[kMaxPositions] = {};
};

}  // namespace tessera
