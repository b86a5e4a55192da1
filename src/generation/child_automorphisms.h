// The child's automorphisms that the parent's group already holds, handed to
// the canonical labeller so that its search need not find them again.
//
// A binary child's automorphisms that fix the new coordinate are exactly the
// parent's automorphisms that keep the new row (up to the order within its
// runs, which permutes equal columns); the generators of the parent's group
// that do (ParentSymmetry::generatorsKeeping) are some of them. On the
// incidence matrix each becomes a map of the column classes: the class of
// position p goes to the class of the child column the map puts at to[p].
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "generation/parent_symmetry.h"
#include "records/limits.h"

namespace tessera {

class CanonicalLabeller;
class ChildIncidence;

class ChildAutomorphisms {
 public:
  // The child in rows 1..m (row m the new one) over positions 1..length,
  // the last its new coordinate, and the parent's maps that keep it. Nothing
  // is read until handTo; `rows` and `kept` must last until then.
  void prepare(const std::int32_t (*rows)[kMaxPositions], int m, int length,
               const std::vector<KeptChildMap>& kept);
  // Nothing to hand over (no parent group, or not binary).
  void clear() { kept_ = nullptr; }

  // Reads the kept maps as maps of the incidence columns and assumes each
  // one that is a permutation keeping the column colours (all of them, for a
  // sound parent group). Returns how many were handed over.
  int handTo(CanonicalLabeller& labeller, const ChildIncidence& incidence);

 private:
  std::uint64_t childColumn(int p) const;
  int classOfColumn(std::uint64_t column) const;
  void tabulatePositions(const ChildIncidence& incidence);
  bool readMap(const KeptChildMap& map, const ChildIncidence& incidence);

  const std::int32_t (*rows_)[kMaxPositions] = nullptr;
  int m_ = 0;
  int length_ = 0;
  const std::vector<KeptChildMap>* kept_ = nullptr;
  // The classes' columns (bit r - 1 for row r), sorted, with their class.
  std::vector<std::pair<std::uint64_t, int>> classes_;
  // [p] for parent positions p: the class of child position p, and the
  // class of the column that differs from it on the new row only (0: none).
  std::vector<int> classAt_, classFlipped_;
  std::uint64_t newRow_ = 0;  // bit p - 1: the new row's value on redundancy position p
  std::vector<int> image_;
  std::vector<char> hit_;
};

}  // namespace tessera
