#include "invariants/incidence.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "field/field_tables.h"
#include "field/packed.h"
#include "field/plane_kernels.h"

namespace tessera {

namespace {

constexpr int kWordValueModulus = 1111;
constexpr int kWeightFactor = 10;

// Coordinate c of a packed word, as an element code.
template <class Kernel>
int packedEntry(const PackedMatrix& store, int word, int c) {
  return Kernel::element(testBit(c, store.a[word]), Kernel::twoPlanes && testBit(c, store.b[word]));
}

bool isSelected(const PackedMatrix& store, int word) { return store.b[word][-1] != 0; }

// Never 0: every column lies in some selected word (they span the code), so
// every column's sum is positive and the sums of one first key stay apart
// from those of the next when the first key is added on (partitionColumns).
int wordValue(const PackedMatrix& store, int word) {
  const Word invariant = store.a[word][-1];
  const Word weight = store.a[word][0];
  return static_cast<int>((invariant + kWeightFactor * weight) % kWordValueModulus) + 1;
}

// The shape of a coordinate's block of columns, decided once for a field by
// the order q - 1 of its group of nonzero elements: the one place a new
// field size chooses its layout (see incidence.h).
enum class BlockShape {
  single,       // one nonzero element: one column, the word itself
  edgeCycle,    // order 2 (GF(3)): q - 1 columns, the block row twice
  tripleCycle,  // order 6 (GF(7)): q - 1 columns, triples and edges of the 6-cycle
  pairs,        // otherwise (GF(4), GF(5)): two columns per element
};

BlockShape blockShapeOf(int q) {
  switch (q - 1) {
    case 1:
      return BlockShape::single;
    case 2:
      return BlockShape::edgeCycle;
    case 6:
      return BlockShape::tripleCycle;
    default:
      return BlockShape::pairs;
  }
}

bool hasNarrowBlocks(BlockShape shape) {
  return shape == BlockShape::edgeCycle || shape == BlockShape::tripleCycle;
}

// The bytes of one coordinate's block in the row of a word's s-th multiple,
// for every value x: byte p of patterns[x][s] is the block's column p + 1.
// No block is wider than 8 columns (two per element of GF(5)).
using BlockPatterns = std::array<std::array<std::uint64_t, kFieldTableSize>, kFieldTableSize>;
constexpr int kPatternBytes = 8;

void fillBlockPatterns(const Field& field, BlockPatterns& patterns) {
  const int q = field.q();
  const Field::Table& multipleIndex = field.multipleIndex();
  const Field::Table& imageBits = field.imageBits();
  const int width = std::min(incidenceBlockWidth(q), kPatternBytes);
  const bool narrow = hasNarrowBlocks(blockShapeOf(q));
  for (int x = 0; x < q; ++x) {
    for (int s = 0; s <= q - 2; ++s) {
      Byte bytes[kPatternBytes] = {};
      const int index = multipleIndex[x][s];
      if (x != 0 && narrow) bytes[index - 1] = 1;
      if (x != 0 && !narrow)
        for (int p = 0; p < width; ++p) bytes[p] = static_cast<Byte>(imageBits[index][p]);
      std::memcpy(&patterns[x][s], bytes, kPatternBytes);
    }
  }
}

// Writes the q-1 rows of one word, from `firstRow` on; `entry(c)` gives its
// coordinates. Adds `value` to the columns of every nonzero coordinate's
// block. Blocks of kWidth columns, each copied whole from its pattern.
template <int kWidth, typename Entry>
void writeWordRowsOfWidth(IncidenceTarget& t, int q, const BlockPatterns& patterns, int classes,
                          int firstRow, Entry entry, bool accumulate, int value) {
  std::int64_t* columnValue = t.invariants.value;
  for (int s = 0; s <= q - 2; ++s) {
    Byte* row = t.matrix.a[firstRow + s];
    for (int c = 1; c <= classes; ++c) {
      const int x = entry(c);
      std::memcpy(row + (c - 1) * kWidth + 1, &patterns[x][s], kWidth);
      if (accumulate && x != 0)
        for (int p = 1; p <= kWidth; ++p) columnValue[(c - 1) * kWidth + p] += value;
    }
  }
}

template <typename Entry>
void writeWordRows(IncidenceTarget& t, const Field& field, const BlockPatterns& patterns,
                   int classes, int firstRow, Entry entry, bool accumulate, int value) {
  const int q = field.q();
  switch (incidenceBlockWidth(q)) {
    case 2:  // GF(3)
      return writeWordRowsOfWidth<2>(t, q, patterns, classes, firstRow, entry, accumulate, value);
    case 6:  // GF(4), GF(7)
      return writeWordRowsOfWidth<6>(t, q, patterns, classes, firstRow, entry, accumulate, value);
    default:  // GF(5)
      return writeWordRowsOfWidth<kPatternBytes>(t, q, patterns, classes, firstRow, entry,
                                                 accumulate, value);
  }
}

// The structure rows of narrow blocks (see incidence.h): offsets inside a
// block, the rows that occur twice first.
constexpr int kCycleTriple[] = {0, 1, 3};
constexpr int kCycleEdge[] = {0, 1};
constexpr int kGf7Order = 6;
constexpr int kGf7RowsPerBlock = 3 * kGf7Order;  // each triple twice, each edge once
constexpr int kGf3RowsPerBlock = 2;              // the block row twice

int structureRows(int q, int classes) {
  switch (blockShapeOf(q)) {
    case BlockShape::single:
      return 0;
    case BlockShape::edgeCycle:
      return kGf3RowsPerBlock * classes;
    case BlockShape::tripleCycle:
      return kGf7RowsPerBlock * classes;
    default:
      return (q - 1) * classes + classes;
  }
}

Byte* clearedRow(ByteMatrix& incidence, int r, int columns) {
  Byte* row = incidence.a[r];
  std::memset(row + 1, 0, static_cast<std::size_t>(columns));
  return row;
}

// Writes the row holding the offsets `shape`, turned by `turn`, of the block
// starting after column `base`; returns the next row.
template <std::size_t N>
int writeCycleRow(ByteMatrix& incidence, int r, int columns, int base, int order,
                  const int (&shape)[N], int turn) {
  Byte* row = clearedRow(incidence, r, columns);
  for (const int offset : shape) row[base + 1 + (offset + turn) % order] = 1;
  return r + 1;
}

// Rows that tie the binary columns of one coordinate together. Wide blocks:
// each pair of columns, then each whole block.
void appendStructureRows(ByteMatrix& incidence, int q, int classes, int firstRow) {
  const int width = incidenceBlockWidth(q);
  const int C = width * classes;
  int r = firstRow;
  const BlockShape shape = blockShapeOf(q);
  if (shape == BlockShape::single) return;
  if (shape == BlockShape::edgeCycle) {
    for (int block = 0; block < classes; ++block)
      for (int copy = 0; copy < 2; ++copy)
        r = writeCycleRow(incidence, r, C, block * width, width, kCycleEdge, 0);
    return;
  }
  if (shape == BlockShape::tripleCycle) {
    for (int block = 0; block < classes; ++block) {
      for (int turn = 0; turn < kGf7Order; ++turn)
        for (int copy = 0; copy < 2; ++copy)
          r = writeCycleRow(incidence, r, C, block * width, width, kCycleTriple, turn);
      for (int turn = 0; turn < kGf7Order; ++turn)
        r = writeCycleRow(incidence, r, C, block * width, width, kCycleEdge, turn);
    }
    return;
  }
  for (int a = 1; a <= (q - 1) * classes; ++a, ++r) {
    Byte* row = clearedRow(incidence, r, C);
    row[2 * a - 1] = row[2 * a] = 1;
  }
  for (int block = 1; block <= classes; ++block, ++r) {
    Byte* row = clearedRow(incidence, r, C);
    std::memset(row + (block - 1) * width + 1, 1, static_cast<std::size_t>(width));
  }
}

// GF(4): the three nonzero elements of a coordinate own the column pairs of
// its block, and scaling the coordinate rotates the pairs cyclically, while
// x -> x^2 swaps the pairs of w and w^2. One row per pair t, holding pair t
// and the first column of pair t + 1 (mod 3), is kept by every rotation and
// by no reflection of the pairs.
constexpr int kOrientationRowsPerBlock = 3;

void appendOrientationRows(ByteMatrix& incidence, int classes, int firstRow) {
  constexpr int kPairs = 3;
  constexpr int kWidth = 2 * kPairs;
  const int C = kWidth * classes;
  int r = firstRow;
  for (int block = 0; block < classes; ++block) {
    for (int t = 0; t < kPairs; ++t, ++r) {
      Byte* row = clearedRow(incidence, r, C);
      const int base = block * kWidth;
      row[base + 2 * t + 1] = row[base + 2 * t + 2] = 1;
      row[base + 2 * ((t + 1) % kPairs) + 1] = 1;
    }
  }
}

int orientationRows(const Field& field, bool orientScalarBlocks, int classes) {
  return field.hasFrobenius() && orientScalarBlocks ? kOrientationRowsPerBlock * classes : 0;
}

int orientationRows(const IncidenceTarget& t, const Field& field, int classes) {
  return orientationRows(field, t.orientScalarBlocks, classes);
}

// The row of a binary word: one byte per coordinate, read 64 at a time
// without a branch (the bits are as good as random).
void writeSupportRow(Byte* row, const Word* word, int classes) {
  for (int base = 0; base < classes; base += 64) {
    const Word bits = word[base / 64 + 1];
    const int end = std::min(classes - base, 64);
    for (int b = 0; b < end; ++b) row[base + b + 1] = static_cast<Byte>((bits >> b) & 1);
  }
}

// Adds `value` to the columns of the word's support, visiting only its ones.
void addToSupport(std::int64_t* columnValue, const Word* word, int classes, int value) {
  for (int base = 0; base < classes; base += 64) {
    Word bits = word[base / 64 + 1];
    if (classes - base < 64) bits &= (Word{1} << (classes - base)) - 1;
    for (; bits != 0; bits &= bits - 1) columnValue[base + __builtin_ctzll(bits) + 1] += value;
  }
}

void buildBinary(IncidenceTarget& t, int classes, const PackedMatrix& store, int words,
                 bool accumulate) {
  int selected = 0;
  for (int i = 1; i <= words; ++i) selected += isSelected(store, i);
  t.matrix = ensureByteMatrix(t.matrix, selected, classes, 2);
  std::int64_t* columnValue = t.invariants.value;
  int r = 0;
  for (int i = 1; i <= words; ++i) {
    if (!isSelected(store, i)) continue;
    writeSupportRow(t.matrix.a[++r], store.a[i], classes);
    if (accumulate) addToSupport(columnValue, store.a[i], classes, wordValue(store, i));
  }
}

template <class Kernel>
void buildPackedNonBinary(IncidenceTarget& t, const Field& field, int classes,
                          const PackedMatrix& store, int words, bool accumulate) {
  const int q = field.q();
  int selected = 0;
  for (int i = 1; i <= words; ++i) selected += isSelected(store, i);
  const int structure = structureRows(q, classes);
  const int rows = (q - 1) * selected + structure + orientationRows(t, field, classes);
  t.matrix = ensureByteMatrix(t.matrix, rows, incidenceBlockWidth(q) * classes, q);
  BlockPatterns patterns;
  fillBlockPatterns(field, patterns);
  int written = 0;
  for (int i = 1; i <= words; ++i) {
    if (!isSelected(store, i)) continue;
    const int value = wordValue(store, i) * (q - 1);
    writeWordRows(
        t, field, patterns, classes, (q - 1) * written + 1,
        [&](int c) { return packedEntry<Kernel>(store, i, c); }, accumulate, value);
    ++written;
  }
  appendStructureRows(t.matrix, q, classes, (q - 1) * selected + 1);
  if (orientationRows(t, field, classes) > 0)
    appendOrientationRows(t.matrix, classes, (q - 1) * selected + structure + 1);
}

// One column per coordinate: a word's row is its support, as from packed
// binary words (every stored word, there being no selection flags in bytes).
void buildBinaryFromBytes(IncidenceTarget& t, int classes, const ByteMatrix& store, int words) {
  t.matrix = ensureByteMatrix(t.matrix, words, classes, 2);
  for (int i = 1; i <= words; ++i)
    for (int c = 1; c <= classes; ++c) t.matrix.a[i][c] = store.a[i][c] != 0 ? 1 : 0;
}

void buildBytes(IncidenceTarget& t, const Field& field, int classes, const ByteMatrix& store,
                int words) {
  const int q = field.q();
  if (blockShapeOf(q) == BlockShape::single) return buildBinaryFromBytes(t, classes, store, words);
  const int rows = (q - 1) * words + structureRows(q, classes);
  t.matrix = ensureByteMatrix(t.matrix, rows, incidenceBlockWidth(q) * classes, q);
  BlockPatterns patterns;
  fillBlockPatterns(field, patterns);
  for (int i = 1; i <= words; ++i) {
    const Byte* word = store.a[i];
    writeWordRows(
        t, field, patterns, classes, (q - 1) * (i - 1) + 1,
        [&](int c) { return static_cast<int>(word[c]); }, false, 0);
  }
  appendStructureRows(t.matrix, q, classes, (q - 1) * words + 1);
}

}  // namespace

int incidenceBlockWidth(int q) {
  const BlockShape shape = blockShapeOf(q);
  if (shape == BlockShape::single) return 1;
  return hasNarrowBlocks(shape) ? q - 1 : 2 * (q - 1);
}

int incidenceRotationStep(int q) {
  const BlockShape shape = blockShapeOf(q);
  if (shape == BlockShape::single) return 0;
  return hasNarrowBlocks(shape) ? 1 : 2;
}

void scalingOfIncidence(int q, int columns, std::vector<int>& image) {
  const int width = incidenceBlockWidth(q);
  const int step = incidenceRotationStep(q);
  image.resize(static_cast<std::size_t>(columns) + 1);
  image[0] = 0;
  for (int c = 1; c <= columns; ++c) {
    const int base = (c - 1) / width * width;
    image[static_cast<std::size_t>(c)] = base + 1 + (c - 1 - base + step) % width;
  }
}

namespace {

// The cycles of the scaling's column permutation, numbered from 1 in the
// order of their smallest columns.
int numberColumnOrbits(int q, int columns, std::vector<int>& orbit) {
  std::vector<int> image;
  scalingOfIncidence(q, columns, image);
  orbit.assign(static_cast<std::size_t>(columns) + 1, 0);
  int orbits = 0;
  for (int c = 1; c <= columns; ++c) {
    if (orbit[static_cast<std::size_t>(c)] != 0) continue;
    ++orbits;
    for (int x = c; orbit[static_cast<std::size_t>(x)] == 0; x = image[static_cast<std::size_t>(x)])
      orbit[static_cast<std::size_t>(x)] = orbits;
  }
  return orbits;
}

// Gives the next `count` rows from `row` on orbit numbers, `perOrbit` rows
// to an orbit; returns the next row.
int numberRowOrbits(std::vector<int>& orbit, int row, int count, int perOrbit, int& orbits) {
  for (int k = 0; k < count; ++k) {
    if (k % perOrbit == 0) ++orbits;
    orbit[static_cast<std::size_t>(row + k)] = orbits;
  }
  return row + count;
}

}  // namespace

bool findScalingOrbits(const Field& field, int classes, int rows, bool orientScalarBlocks,
                       ScalingOrbits& out) {
  const int q = field.q();
  if (blockShapeOf(q) == BlockShape::single) return false;
  const int columns = incidenceBlockWidth(q) * classes;
  out.orbits.columnOrbits = numberColumnOrbits(q, columns, out.columnOrbit);
  std::vector<int>& orbit = out.rowOrbit;
  orbit.assign(static_cast<std::size_t>(rows) + 1, 0);
  const int orientation = orientationRows(field, orientScalarBlocks, classes);
  const int wordRows = rows - structureRows(q, classes) - orientation;
  if (wordRows < 0 || wordRows % (q - 1) != 0) return false;
  int orbits = 0;
  int r = numberRowOrbits(orbit, 1, wordRows, q - 1, orbits);
  switch (blockShapeOf(q)) {
    case BlockShape::single:  // no scalings: left above
      break;
    case BlockShape::edgeCycle:
      // Each block row holds the whole block: the scalings keep it.
      r = numberRowOrbits(orbit, r, kGf3RowsPerBlock * classes, 1, orbits);
      break;
    case BlockShape::tripleCycle:
      // Turns of a block's triple (each copy apart: the copies are distinct
      // rows of the matrix), then the turns of its edge.
      for (int block = 0; block < classes; ++block) {
        for (int copy = 0; copy < 2; ++copy)
          for (int turn = 0; turn < kGf7Order; ++turn)
            orbit[r + 2 * turn + copy] = orbits + 1 + copy;
        orbits += 2;
        r = numberRowOrbits(orbit, r + 2 * kGf7Order, kGf7Order, kGf7Order, orbits);
      }
      break;
    case BlockShape::pairs:
      // The pairs of a block go round under the scalings; the block row stays.
      r = numberRowOrbits(orbit, r, (q - 1) * classes, q - 1, orbits);
      r = numberRowOrbits(orbit, r, classes, 1, orbits);
      break;
  }
  r = numberRowOrbits(orbit, r, orientation, kOrientationRowsPerBlock, orbits);
  out.orbits.rowOrbits = orbits;
  out.orbits.stamp = KnownOrbits::newStamp();
  out.orbits.columnOrbit = out.columnOrbit.data();
  out.orbits.rowOrbit = out.rowOrbit.data();
  return r == rows + 1;
}

void buildIncidenceMatrix(const Field& field, int classes, const PackedMatrix& packedStore,
                          const ByteMatrix& byteStore, std::uint64_t wordCount,
                          IncidenceTarget& target) {
  const int q = field.q();
  const int words = static_cast<int>(wordCount);
  const bool accumulate = target.useColours == 0;
  const int columns = incidenceBlockWidth(q) * classes;
  if (accumulate)
    for (int c = 1; c <= columns; ++c) target.invariants.value[c] = 0;

  if (field.bitPlanes()) {
    withPlaneKernel(field, [&](auto kernel) {
      using Kernel = decltype(kernel);
      // One nonzero element: the word itself is its row, one column per coordinate.
      if constexpr (Kernel::nonzeroScalars == 1)
        buildBinary(target, classes, packedStore, words, accumulate);
      else
        buildPackedNonBinary<Kernel>(target, field, classes, packedStore, words, accumulate);
    });
  } else {
    buildBytes(target, field, classes, byteStore, words);
  }
  target.matrix.dim = target.matrix.rows;
  if (field.bitPlanes()) partitionColumns(target);
}

}  // namespace tessera
