// What the canonical search learns from the automorphisms it meets: the
// column orbits of the group they generate, and the generators themselves,
// used to skip candidates that an automorphism fixing the current path maps
// onto a smaller candidate.
//
// Orbits are kept as trees whose root is the smallest column of the orbit,
// so the representative of an orbit is always its smallest column.
#pragma once

#include <vector>

namespace tessera {

class ColumnOrbits {
 public:
  // Every column 1..columns its own orbit; no generator stored.
  void reset(int columns);

  // Joins the orbits that the column map image[1..columns] connects; true
  // when at least two orbits were joined.
  bool join(const int* image);
  // Keeps image[1..columns] as a generator.
  void store(const int* image);

  // The smallest column of the orbit of `column`.
  int representative(int column);
  bool isRepresentative(int column) { return representative(column) == column; }

  // Keeps, in their order, the candidates that are the smallest of their
  // orbit under the stored generators that fix path[1..pathLength]; returns
  // how many were kept.
  int filter(int* candidates, int count, const int* path, int pathLength);

  // number[c] := the orbit number of column c: orbits numbered 1, 2, ... in
  // increasing order of their smallest column.
  void numberOrbits(std::vector<int>& number);

  int generatorCount() const { return generators_; }
  // Generator g (0 .. generatorCount() - 1): its image of column c at [c].
  const int* generator(int g) const {
    return images_.data() + static_cast<std::size_t>(columns_ + 1) * static_cast<std::size_t>(g);
  }

 private:
  static int find(std::vector<int>& parent, int x);
  static bool unite(std::vector<int>& parent, int a, int b);

  int columns_ = 0;
  std::vector<int> parent_;
  std::vector<int> stabiliser_;  // the same trees for the filter's subgroup
  std::vector<int> images_;      // generator g at [g * (columns_ + 1) ...]
  int generators_ = 0;
};

}  // namespace tessera
