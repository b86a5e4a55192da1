// The fourth stage of the candidate test: the canonical labelling of a
// child's incidence matrix and the parent test. A child is accepted only if
// its new coordinate lies in the orbit of the coordinate the canonical form
// chooses: a code is then accepted only as the child of its canonical
// parent, so different parents never produce the same class.
#pragma once

#include <vector>

#include "canonical/labeller.h"
#include "field/field_tables.h"
#include "generation/code_store.h"

namespace tessera {

class ChildAutomorphisms;
class ChildIncidence;

enum class ParentVerdict {
  outsideRootCell,  // decided by the refined root partition, without the search
  outsideOrbit,     // labelled: the new coordinate is not in the chosen orbit
  canonicalParent,  // labelled: the child's parent is its canonical parent
};

class ParentTest {
 public:
  explicit ParentTest(const Field& field);

  // `known`: automorphisms of the child the labelling may assume.
  ParentVerdict test(const ChildIncidence& incidence, ChildAutomorphisms& known);
  // Labels a parent's incidence matrix for its automorphisms (no test).
  void label(const ChildIncidence& incidence);
  // The canonical form the last test found.
  CanonicalCode canonicalForm(const ChildIncidence& incidence) const;

  // The automorphisms of the last labelling are read from it.
  const CanonicalLabeller& labeller() const { return labeller_; }
  const LabellerCounts& counts() const { return labeller_.counts(); }

 private:
  int chosenColumn(const ChildIncidence& incidence) const;
  void refineRoot(const ChildIncidence& incidence);
  int chosenRootCell(const ChildIncidence& incidence) const;
  int chosenRootPosition(const ChildIncidence& incidence) const;
  bool newCoordinateIn(const ChildIncidence& incidence, int rootCell) const;

  const int q_;
  CanonicalLabeller labeller_;
  std::vector<int> scalingImage_;  // the incidence columns under a global scaling
};

}  // namespace tessera
