#include "generation/child_automorphisms.h"

#include <algorithm>

#include "canonical/labeller.h"
#include "generation/child_incidence.h"

namespace tessera {

void ChildAutomorphisms::prepare(const std::int32_t (*rows)[kMaxPositions], int m, int length,
                                 const std::vector<KeptChildMap>& kept) {
  rows_ = rows;
  m_ = m;
  length_ = length;
  kept_ = kept.empty() ? nullptr : &kept;
}

// Child position p over rows 1..m, bit r - 1 for row r.
std::uint64_t ChildAutomorphisms::childColumn(int p) const {
  std::uint64_t column = 0;
  for (int r = 1; r <= m_; ++r)
    if (rows_[r][p] != 0) column |= std::uint64_t{1} << (r - 1);
  return column;
}

int ChildAutomorphisms::classOfColumn(std::uint64_t column) const {
  const auto found =
      std::lower_bound(classes_.begin(), classes_.end(), std::pair<std::uint64_t, int>{column, 0});
  return found != classes_.end() && found->first == column ? found->second : 0;
}

// Once per child, so that a map is read by two look-ups a class.
void ChildAutomorphisms::tabulatePositions(const ChildIncidence& incidence) {
  const ClassRepresentatives& classes = incidence.classes();
  classes_.clear();
  for (int c = 1; c <= classes.count; ++c) classes_.emplace_back(childColumn(classes.member[c]), c);
  std::sort(classes_.begin(), classes_.end());
  const std::uint64_t newRowBit = std::uint64_t{1} << (m_ - 1);
  classAt_.assign(static_cast<std::size_t>(length_) + 1, 0);
  classFlipped_.assign(static_cast<std::size_t>(length_) + 1, 0);
  for (int p = 1; p < length_; ++p) {
    const std::uint64_t column = childColumn(p);
    classAt_[p] = classOfColumn(column);
    classFlipped_[p] = classOfColumn(column ^ newRowBit);
  }
  newRow_ = 0;
  for (int p = 1; p <= length_ - m_; ++p)
    if (rows_[m_][p] != 0) newRow_ |= std::uint64_t{1} << (p - 1);
}

// image_[c] for every class c; false when the map does not read as a
// permutation of the classes that keeps their colours.
bool ChildAutomorphisms::readMap(const KeptChildMap& map, const ChildIncidence& incidence) {
  const ClassRepresentatives& classes = incidence.classes();
  // The image differs from the new row where its value does; elsewhere a
  // position goes to the class of the position it lands on.
  const std::uint64_t differs = map.image ^ newRow_;
  std::fill_n(hit_.begin(), classes.count + 1, 0);
  for (int c = 1; c <= classes.count; ++c) {
    const int p = classes.member[c];
    int target = c;
    if (p != length_) {
      const int to = map.to[p];
      const bool flipped = to <= length_ - m_ && ((differs >> (to - 1)) & 1U) != 0;
      target = flipped ? classFlipped_[to] : classAt_[to];
    }
    if (target == 0 || hit_[target] != 0) return false;
    hit_[target] = 1;
    image_[c] = target;
  }
  const int* colours = incidence.colours();
  if (colours == nullptr) return true;
  for (int c = 1; c <= classes.count; ++c)
    if (colours[c] != colours[image_[c]]) return false;
  return true;
}

int ChildAutomorphisms::handTo(CanonicalLabeller& labeller, const ChildIncidence& incidence) {
  const ClassRepresentatives& classes = incidence.classes();
  if (kept_ == nullptr || incidence.layout().blockWidth() != 1 ||
      incidence.matrix().n != classes.count)
    return 0;
  tabulatePositions(incidence);
  image_.assign(static_cast<std::size_t>(classes.count) + 1, 0);
  hit_.assign(static_cast<std::size_t>(classes.count) + 1, 0);
  int handed = 0;
  for (const KeptChildMap& map : *kept_) {
    if (!readMap(map, incidence)) continue;
    labeller.assumeAutomorphism(image_.data());
    ++handed;
  }
  return handed;
}

}  // namespace tessera
