#include "generation/child_incidence.h"

#include "invariants/codeword_sets.h"

namespace tessera {

namespace {
// The fewest nonzero scalars for which the root is refined through orbits.
constexpr int kFewestScalarsForOrbits = 3;
}  // namespace

ChildIncidence::ChildIncidence(const Field& field, DistanceEngine& engine)
    : engine_(engine), field_(field), layout_(field.q()) {}

ChildIncidence::~ChildIncidence() {
  classCode_ = releaseByteMatrix(classCode_);
  incidence_ = releaseByteMatrix(incidence_);
  colours_ = releaseIntMatrix(colours_);
}

void ChildIncidence::buildClasses(const std::int32_t (*rows)[kMaxPositions], int m, int length) {
  coloursInUse_ = 0;
  columnClasses(rows, m, length, field_, classes_, invariants_, colours_);
}

void ChildIncidence::prepareInvariants() {
  invariants_.combinesInputColours = true;
  // Words in bit planes: the incidence matrix partitions its columns itself
  // (partitionColumns) and takes the values as input colours.
  if (field_.bitPlanes()) {
    for (int i = 1; i <= invariants_.binaryColumnCount; ++i)
      invariants_.inputColour[i] = static_cast<int>(invariants_.value[i]);
    return;
  }
  // The key test has already written its cells into the colour matrix.
  coloursInUse_ = 1;
}

void ChildIncidence::build(int m, int d, bool orientScalarBlocks) {
  const int q = field_.q();
  classCode_ = ensureByteMatrix(classCode_, m, classes_.count, q);
  classCode_.dim = m;
  classCode_.d = d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= classes_.count; ++c)
      classCode_.a[r][c] = static_cast<Byte>(classes_.matrix[r][c]);
  target_.orientScalarBlocks = orientScalarBlocks;
  prepareInvariants();
  if (isWalkedForWords(field_, m, classes_.count)) {
    selectCodewordsByWalk(engine_, classCode_, walkedWords_, target_);
  } else if (hasFewWords(q, m)) {
    selectCodewordsAll(engine_, classCode_, target_);
  } else {
    selectCodewordsLowWeight(engine_, classCode_, target_);
  }
  findOrbits(orientScalarBlocks);
}

// The orbits depend on the matrix's shape only: they are found again when
// it changes. Over GF(3) the scalings pair the rows of a word and leave the
// structure rows alone: the orbits' lists cost more than the refinement
// they save there.
void ChildIncidence::findOrbits(bool orientScalarBlocks) {
  if (field_.q() - 1 < kFewestScalarsForOrbits) return;
  const int rows = incidence_.rows;
  if (hasScalingOrbits_ && rows == orbitRows_ && classes_.count == orbitClasses_ &&
      orientScalarBlocks == orientScalarBlocks_)
    return;
  hasScalingOrbits_ =
      findScalingOrbits(field_, classes_.count, rows, orientScalarBlocks, scalingOrbits_);
  orbitRows_ = rows;
  orbitClasses_ = classes_.count;
  orientScalarBlocks_ = orientScalarBlocks;
}

}  // namespace tessera
