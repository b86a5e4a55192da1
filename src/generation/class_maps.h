// The automorphisms of a labelled code as maps of its column classes (what
// the parent's symmetry is made from), and the maps kept from the labelling
// that accepted a child, for when that child is extended as a parent.
#pragma once

#include <cstdint>
#include <vector>

#include "field/field_tables.h"
#include "generation/parent_symmetry.h"
#include "records/limits.h"

namespace tessera {

class CanonicalLabeller;
class ChildIncidence;

// The automorphisms of the last labelling of `incidence` (a code of `rows`
// rows) as maps of its column classes; those that are not such maps are
// left out. `semilinear`: GF(4) classes that the field automorphism joins.
void readClassMaps(const CanonicalLabeller& labeller, const ChildIncidence& incidence, int rows,
                   const Field& field, bool semilinear, std::vector<ColumnMap>& maps);

// The class maps of the accepted children of the current parents, per
// dimension, in the order of their record numbers: a parent whose maps are
// kept is not labelled again. A fingerprint of the rows guards the match.
class KeptClassMaps {
 public:
  // Room for the maps of the accepted child with record `number`, in rows 1..m.
  std::vector<ColumnMap>& keep(int m, std::int64_t number,
                               const std::int32_t (*rows)[kMaxPositions], int length);
  // The maps kept for the parent with record `number` in rows 1..a, or nullptr.
  const std::vector<ColumnMap>* find(int a, std::int64_t number,
                                     const std::int32_t (*rows)[kMaxPositions], int length) const;
  // The children of a new parent of dimension a - 1 are the next to be kept.
  void forget(int a);

 private:
  struct Kept {
    std::int64_t number = 0;
    std::uint64_t fingerprint = 0;
    std::vector<ColumnMap> maps;
  };
  std::vector<Kept> kept_[kMaxRows + 1];
};

}  // namespace tessera
