#include "generation/parent_test.h"

#include <algorithm>

#include "generation/child_automorphisms.h"
#include "generation/child_incidence.h"
#include "invariants/incidence.h"

namespace tessera {

namespace {
// For q = 5, 7 the incidence matrices have many small column cells (one
// block of columns per coordinate): branching on the smallest cell shortens
// the search (by a seventh of the whole run for q = 7); for the others it
// lengthens it.
constexpr int kSmallestTargetFrom = 5;
}  // namespace

ParentTest::ParentTest(const Field& field) : q_(field.q()) {
  labeller_.chooseTargetCells(q_ >= kSmallestTargetFrom
                                  ? CanonicalLabeller::TargetCell::firstSmallest
                                  : CanonicalLabeller::TargetCell::firstLargest);
}

// The column the canonical form puts last among those of the main value.
int ParentTest::chosenColumn(const ChildIncidence& incidence) const {
  const int columns = incidence.matrix().n;
  if (incidence.colours() == nullptr) return labeller_.canonicalColumn(columns);
  for (int position = columns; position >= 1; --position) {
    const int column = labeller_.canonicalColumn(position);
    if (incidence.hasMainValue(column)) return column;
  }
  return labeller_.canonicalColumn(columns);
}

// The root cell the chosen column must come from: every canonical order
// keeps the cells of the refined root partition in their positions, and the
// columns of the main value fill one range of positions (their colour), so
// the chosen column lies in the root cell at the end of that range.
int ParentTest::chosenRootCell(const ChildIncidence& incidence) const {
  const int columns = incidence.matrix().n;
  if (incidence.colours() == nullptr) return labeller_.rootCellOf(labeller_.rootColumnAt(columns));
  for (int position = columns; position >= 1; --position) {
    const int column = labeller_.rootColumnAt(position);
    if (incidence.hasMainValue(column)) return labeller_.rootCellOf(column);
  }
  return labeller_.rootCellOf(labeller_.rootColumnAt(columns));
}

// The chosen column's orbit meets the new coordinate's block exactly when
// an automorphism takes the chosen column's coordinate to the new one.
bool ParentTest::newCoordinateIn(const ChildIncidence& incidence, int rootCell) const {
  for (int column = incidence.firstNewColumn(); column <= incidence.lastNewColumn(); ++column)
    if (labeller_.rootCellOf(column) == rootCell) return true;
  return false;
}

// The position of the chosen column's root cell: the last of the columns of
// the main value, which fill the colours up to the greatest one they have.
int ParentTest::chosenRootPosition(const ChildIncidence& incidence) const {
  const int columns = incidence.matrix().n;
  const int* colours = incidence.colours();
  if (colours == nullptr) return columns;
  int mainColour = 0;
  for (int column = 1; column <= columns; ++column)
    if (incidence.hasMainValue(column)) mainColour = std::max(mainColour, colours[column]);
  if (mainColour == 0) return columns;
  int position = 0;
  for (int column = 1; column <= columns; ++column) position += colours[column] <= mainColour;
  return position;
}

ParentVerdict ParentTest::test(const ChildIncidence& incidence, ChildAutomorphisms& known) {
  labeller_.requireInRootCell(chosenRootPosition(incidence), incidence.firstNewColumn(),
                              incidence.lastNewColumn());
  refineRoot(incidence);
  // Orbits lie inside root cells: a new coordinate outside the chosen
  // column's cell cannot share its orbit, and the search is not needed.
  if (labeller_.rootCellMissed() || !newCoordinateIn(incidence, chosenRootCell(incidence))) {
    labeller_.abandonLabel();
    return ParentVerdict::outsideRootCell;
  }
  if (q_ > 2) {
    // Scaling every coordinate by one scalar maps every linear code onto itself.
    if (static_cast<int>(scalingImage_.size()) != incidence.matrix().n + 1)
      scalingOfIncidence(q_, incidence.matrix().n, scalingImage_);
    labeller_.assumeAutomorphism(scalingImage_.data());
  }
  known.handTo(labeller_, incidence);
  labeller_.finishLabel();
  const int orbit = labeller_.columnOrbit(chosenColumn(incidence));
  for (int column = incidence.firstNewColumn(); column <= incidence.lastNewColumn(); ++column)
    if (orbit == labeller_.columnOrbit(column)) return ParentVerdict::canonicalParent;
  return ParentVerdict::outsideOrbit;
}

void ParentTest::refineRoot(const ChildIncidence& incidence) {
  if (const KnownOrbits* orbits = incidence.scalingOrbits())
    labeller_.refineRoot(incidence.matrix(), incidence.colours(), *orbits);
  else
    labeller_.refineRoot(incidence.matrix(), incidence.colours());
}

void ParentTest::label(const ChildIncidence& incidence) {
  refineRoot(incidence);
  labeller_.finishLabel();
}

CanonicalCode ParentTest::canonicalForm(const ChildIncidence& incidence) const {
  CanonicalCode code;
  code.matrix = &incidence.matrix();
  code.rowOrder = labeller_.rowOrder();
  code.columnOrder = labeller_.columnOrder();
  code.certificate = labeller_.certificate();
  code.columnValues = incidence.colours() != nullptr ? incidence.invariants().value : nullptr;
  code.rowBits = labeller_.canonicalRowBits(0);
  code.rowWords = labeller_.canonicalRowWords();
  return code;
}

}  // namespace tessera
