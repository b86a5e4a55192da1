// The third stage of the candidate test: a child's column classes, its
// codeword set (the lightest words that span the code, chosen independently
// of the generator matrix) and the incidence matrix with the column colours
// that the canonical labeller gets. The key test colours the classes in
// between; the parent test and the store read the result.
#pragma once

#include <cstdint>

#include "distance/distance_engine.h"
#include "invariants/codeword_sets.h"
#include "invariants/column_invariants.h"
#include "invariants/incidence.h"
#include "invariants/incidence_layout.h"
#include "records/limits.h"
#include "records/matrix_records.h"
#include "records/zeroed_table.h"

namespace tessera {

class ChildIncidence {
 public:
  // Builds over `field` with `engine`; both outlive it.
  ChildIncidence(const Field& field, DistanceEngine& engine);
  ~ChildIncidence();
  ChildIncidence(const ChildIncidence&) = delete;
  ChildIncidence& operator=(const ChildIncidence&) = delete;

  // The classes of proportional columns of generator rows 1..m over
  // `length` positions, with their multiplicities; no colours yet.
  void buildClasses(const std::int32_t (*rows)[kMaxPositions], int m, int length);
  // The codeword set of the classes' code and its incidence matrix, from
  // the colouring the key test gave the classes. `orientScalarBlocks`:
  // GF(4) classes under linear maps only.
  void build(int m, int d, bool orientScalarBlocks);

  const ClassRepresentatives& classes() const { return classes_; }
  ColumnInvariants& invariants() { return invariants_; }
  const ColumnInvariants& invariants() const { return invariants_; }
  IntMatrix& colourMatrix() { return colours_; }
  const ByteMatrix& matrix() const { return incidence_; }
  // Row 0 of the colour matrix when the colours restrict the labelling, else nullptr.
  const int* colours() const { return coloursInUse_ ? colours_.a[0] : nullptr; }
  const IncidenceLayout& layout() const { return layout_; }
  // The orbits of scaling every coordinate by one scalar on the matrix's
  // columns and rows, for the labeller's root; nullptr over GF(2).
  const KnownOrbits* scalingOrbits() const {
    return hasScalingOrbits_ ? &scalingOrbits_.orbits : nullptr;
  }

  // The first and last binary columns of the new coordinate's block (the
  // last one is the designated column).
  int firstNewColumn() const { return lastNewColumn() - layout_.blockWidth() + 1; }
  int lastNewColumn() const { return invariants_.designated; }
  // A column of the main value: only those may be the one the canonical form chooses.
  bool hasMainValue(int column) const {
    return invariants_.value[column] == invariants_.firstNonzeroValue;
  }
  // A child whose new coordinate does not carry the main value cannot be the
  // canonical child.
  bool newCoordinateHasMainValue() const { return hasMainValue(lastNewColumn()); }

 private:
  void prepareInvariants();
  void findOrbits(bool orientScalarBlocks);

  DistanceEngine& engine_;
  const Field& field_;
  const IncidenceLayout layout_;
  // The reduced code, one column per class, as the codeword set reads it.
  ByteMatrix classCode_;
  // Both are sized for the longest codes; most runs touch a few pages of them.
  ZeroedTable<ClassRepresentatives> classStorage_ = makeZeroed<ClassRepresentatives>();
  ZeroedTable<ColumnInvariants> invariantStorage_ = makeZeroed<ColumnInvariants>();
  ClassRepresentatives& classes_ = *classStorage_;
  ColumnInvariants& invariants_ = *invariantStorage_;
  // The candidate's incidence matrix and the colours of its columns, as the
  // invariants leave them for the labeller.
  ByteMatrix incidence_;
  IntMatrix colours_;
  int coloursInUse_ = 0;
  WalkedWords walkedWords_;
  ScalingOrbits scalingOrbits_;
  bool hasScalingOrbits_ = false;
  // The shape the orbits were found for.
  int orbitRows_ = -1;
  int orbitClasses_ = -1;
  bool orientScalarBlocks_ = false;
  IncidenceTarget target_{invariants_, incidence_, colours_, coloursInUse_};
};

}  // namespace tessera
