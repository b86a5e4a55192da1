#include "generation/class_maps.h"

#include <algorithm>

#include "canonical/labeller.h"
#include "generation/child_incidence.h"

namespace tessera {

namespace {

// The element whose exponent index in the incidence layout is 1 + k: the
// scalar by which a rotation of a block by k steps multiplies its values.
int elementOfRotation(const Field& field, int k) {
  const int q = field.q();
  const Field::Table& multipleIndex = field.multipleIndex();
  for (int x = 1; x < q; ++x)
    if (multipleIndex[x][0] == 1 + k) return x;
  return 0;
}

// Class c's representative as a number in base q, row 1 the lowest digit:
// how a ColumnMap names it.
std::uint64_t representativeNumber(const ClassRepresentatives& classes, int c, int rows, int q) {
  std::uint64_t number = 0;
  for (int r = rows; r >= 1; --r)
    number =
        number * static_cast<std::uint64_t>(q) + static_cast<std::uint64_t>(classes.matrix[r][c]);
  return number;
}

// For q > 2 an automorphism of the incidence matrix moves whole blocks of
// columns, one per class, and multiplies the class's values by a scalar
// (incidence_layout.h). False for a map that does not, or that conjugates
// some classes and not others, or that conjugates when the classes are
// linear ones.
// `numbers`: each class's representative as representativeNumber gives it.
bool readClassMap(const int* image, const ChildIncidence& incidence,
                  const std::vector<std::uint64_t>& numbers, const Field& field, bool semilinear,
                  ColumnMap& map) {
  const ClassRepresentatives& classes = incidence.classes();
  const int q = field.q();
  map.from.clear();
  map.to.clear();
  map.scale.clear();
  map.conjugate = false;
  for (int c = 1; c <= classes.count; ++c) {
    const BlockImage block = incidence.layout().imageOf(image, c);
    if (!block.keepsBlock || block.target < 1 || block.target > classes.count) return false;
    if (block.conjugates && (!semilinear || (c > 1 && !map.conjugate))) return false;
    if (!block.conjugates && map.conjugate) return false;
    map.conjugate = block.conjugates;
    map.from.push_back(numbers[c]);
    map.to.push_back(numbers[block.target]);
    map.scale.push_back(q > 2 ? elementOfRotation(field, block.rotation) : 1);
  }
  return true;
}

// Rows 1..m, positions 1..length, hashed.
std::uint64_t fingerprintOf(const std::int32_t (*rows)[kMaxPositions], int m, int length) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= length; ++c)
      hash = (hash ^ static_cast<std::uint64_t>(rows[r][c] + 1)) * 0x100000001B3ULL;
  return hash;
}

}  // namespace

void readClassMaps(const CanonicalLabeller& labeller, const ChildIncidence& incidence, int rows,
                   const Field& field, bool semilinear, std::vector<ColumnMap>& maps) {
  maps.resize(static_cast<std::size_t>(labeller.automorphismCount()));
  const ClassRepresentatives& classes = incidence.classes();
  std::vector<std::uint64_t> numbers(static_cast<std::size_t>(classes.count) + 1, 0);
  for (int c = 1; c <= classes.count; ++c)
    numbers[c] = representativeNumber(classes, c, rows, field.q());
  int kept = 0;
  for (int g = 0; g < labeller.automorphismCount(); ++g)
    if (readClassMap(labeller.automorphism(g), incidence, numbers, field, semilinear, maps[kept]))
      ++kept;
  maps.resize(static_cast<std::size_t>(kept));
}

std::vector<ColumnMap>& KeptClassMaps::keep(int m, std::int64_t number,
                                            const std::int32_t (*rows)[kMaxPositions], int length) {
  Kept& kept = kept_[m].emplace_back();
  kept.number = number;
  kept.fingerprint = fingerprintOf(rows, m, length);
  return kept.maps;
}

const std::vector<ColumnMap>* KeptClassMaps::find(int a, std::int64_t number,
                                                  const std::int32_t (*rows)[kMaxPositions],
                                                  int length) const {
  const std::vector<Kept>& list = kept_[a];
  const auto found =
      std::lower_bound(list.begin(), list.end(), number,
                       [](const Kept& kept, std::int64_t wanted) { return kept.number < wanted; });
  if (found == list.end() || found->number != number ||
      found->fingerprint != fingerprintOf(rows, a, length))
    return nullptr;
  return &found->maps;
}

void KeptClassMaps::forget(int a) {
  if (a <= kMaxRows) kept_[a].clear();
}

}  // namespace tessera
