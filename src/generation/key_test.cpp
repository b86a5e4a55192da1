#include "generation/key_test.h"

#include <algorithm>

#include "generation/child_incidence.h"
#include "generation/restrictions.h"
#include "generation/search.h"
#include "invariants/light_words.h"

namespace tessera {

FirstKeyTest::FirstKeyTest(const Field& field, ChildRestrictions& restrictions,
                           ChildIncidence& incidence)
    : field_(field), restrictions_(restrictions), incidence_(incidence) {}

void FirstKeyTest::learnParent(const std::int32_t (*rows)[kMaxPositions], int a, int length) {
  childColumns_.learnParent(rows, a, length, field_);
}

// The multiplicity, then the light-word profile of `column`, one member of
// the class, packed into one number that orders like the pair.
// Proportional columns lie in the same words: any member of a class has the
// class's counts.
std::uint64_t FirstKeyTest::keyOf(int multiplicity, int column) const {
  const std::uint32_t* counts = restrictions_.walker().profile().count[column];
  const bool walked = restrictions_.walkedProfile();
  auto key = static_cast<std::uint64_t>(multiplicity);
  for (int i = 0; i < kProfileWeights; ++i)
    key = (key << kProfileCountBits) | (walked ? counts[i] : 0);
  return key;
}

// The least-key test read off the columns before any class is built (most
// children fail it): the multiplicity of a column is the number of columns
// with its projective key, counted, as the classes count them, from the
// first nonzero column on.
bool FirstKeyTest::newColumnMayHaveLeastKey(Search& search, int m) {
  const int length = search.state().currentLength;
  const int first = childColumns_.childKeys(search.rows(), m, length, field_, columnKey_);
  const int count = length - first + 1;
  childColumns_.countEqual(columnKey_, count, columnMultiplicity_);
  // The new coordinate is the last column. Keys compare from their most
  // significant part: most children have a column whose multiplicity and
  // counts of the lightest words already lie below the new coordinate's.
  const CodeWalker& walker = restrictions_.walker();
  if (restrictions_.walkedProfile() && walker.countedWeights() < kProfileWeights) {
    const int uncounted = (kProfileWeights - walker.countedWeights()) * kProfileCountBits;
    const std::uint64_t ownPrefix = keyOf(columnMultiplicity_[count - 1], length) >> uncounted;
    for (int i = 0; i + 1 < count; ++i)
      if ((keyOf(columnMultiplicity_[i], first + i) >> uncounted) < ownPrefix) return false;
    restrictions_.countEveryProfileWeight(search, m);
  }
  const std::uint64_t own = keyOf(columnMultiplicity_[count - 1], length);
  for (int i = 0; i + 1 < count; ++i)
    if (keyOf(columnMultiplicity_[i], first + i) < own) return false;
  return true;
}

void FirstKeyTest::computeFirstKeys(Search& search, int m) {
  incidence_.buildClasses(search.rows(), m, search.state().currentLength);
  const ClassRepresentatives& classes = incidence_.classes();
  const ColumnInvariants& invariants = incidence_.invariants();
  for (int c = 1; c <= classes.count; ++c)
    firstKey_[c] = keyOf(invariants.multiplicity[c], classes.member[c]);
}

bool FirstKeyTest::newClassHasLeastKey() const {
  const std::uint64_t own = firstKey_[incidence_.layout().blockOf(incidence_.lastNewColumn())];
  const int classes = incidence_.classes().count;
  for (int c = 1; c <= classes; ++c)
    if (firstKey_[c] < own) return false;
  return true;
}

bool FirstKeyTest::newCoordinateHasLeastKey(Search& search, int m) {
  if (!newColumnMayHaveLeastKey(search, m)) return false;
  computeFirstKeys(search, m);
  return newClassHasLeastKey();
}

// The colour cells for q = 5, 7, the input colours that the word sums
// refine for q <= 4. The value keeps the multiplicity itself, not only the
// key's rank: the incidence matrix shows the reduced code, and the values
// are what tells its forms with different multiplicities apart in the code
// store.
void FirstKeyTest::colourByKeys() {
  const int classes = incidence_.classes().count;
  ColumnInvariants& invariants = incidence_.invariants();
  for (int c = 1; c <= classes; ++c) classOrder_[c] = c;
  std::sort(classOrder_ + 1, classOrder_ + classes + 1,
            [this](int x, int y) { return firstKey_[x] < firstKey_[y]; });
  int rank = 0;
  for (int i = 1; i <= classes; ++i) {
    if (i == 1 || firstKey_[classOrder_[i - 1]] != firstKey_[classOrder_[i]]) ++rank;
    classRank_[classOrder_[i]] = rank;
  }
  const std::int64_t ranks = rank + 1;
  const IncidenceLayout& layout = incidence_.layout();
  for (int c = 1; c <= classes; ++c) {
    const std::int64_t value = (invariants.multiplicity[c] - 1) * ranks + classRank_[c];
    for (int b = layout.firstColumnOf(c); b <= layout.lastColumnOf(c); ++b)
      invariants.value[b] = value;
  }
  sortIntoCells(invariants, incidence_.colourMatrix());
}

}  // namespace tessera
