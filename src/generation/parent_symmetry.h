// The automorphisms of the parent being extended, and the orbits they cut
// the parent's new rows into.
//
// A child is the parent with one new row x (values on the redundancy
// positions, 0 on the parent's unit positions, 1 on the new one). A monomial
// automorphism g of the parent maps the child of x onto the child of x',
// where x' is g(x) brought back to that form by subtracting the parent's rows
// that its unit positions call for; so does the scaling of x (the new
// coordinate scaled). Children of one orbit are equivalent under maps that
// fix the new coordinate: all meet the restrictions or none does, and the
// parent test and the code store decide all alike (the first one met is
// accepted or not, every later one is not). So only the first row of an
// orbit needs the candidate test; the others only leave their records.
//
// Rows are kept in the form the split enumeration writes them: within a run
// of equal redundancy columns the values ascend. A row is held as a number in
// base q, so the redundancy must be small enough for q^redundancy to fit in
// 64 bits; otherwise every row is its own orbit. Any set of automorphisms is
// sound: fewer only leave orbits split, which costs tests and changes no
// result.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "field/field_tables.h"
#include "records/limits.h"

namespace tessera {

// A permutation of a parent's column classes with scalars: the class of
// column from[i] goes to the class of column to[i], and a codeword's value
// on to[i] becomes scale[i] times its value on from[i] (times its square,
// with `conjugate`: GF(4)'s field automorphism, for semilinear classes).
// Columns are named by their values over the parent's rows, read as a number
// in base q (row 1 the lowest digit); from and to are the classes'
// representatives.
struct ColumnMap {
  std::vector<std::uint64_t> from, to;
  std::vector<int> scale;
  bool conjugate = false;
};

enum class OrbitStatus : unsigned char {
  unknown,  // no row of the orbit decided yet
  invalid,  // fails the restrictions
  decided,  // one row has been through the whole test
};

// A generator of the parent's group that maps the child of a new row onto
// itself, as the child's automorphism that fixes the new coordinate: child
// position p (a parent position) goes to a position whose child column is the
// parent's column to[p] over the parent's rows, and `image` over the new row
// (bit p - 1 for redundancy position p; 0 on the parent's unit positions).
// Positions of one run with equal values are alike, so no more is needed to
// say where a class of equal child columns goes.
struct KeptChildMap {
  const int* to = nullptr;
  std::uint64_t image = 0;
};

// Rows of GF(5) and GF(7) are packed into lanes where they fit; held as
// digits (slower, any length) they give the same orbits, which the packed
// form is checked against.
enum class RowPacking { whereItFits, digitsOnly };

class ParentSymmetry {
 public:
  // Tracks the orbits of parents over `field`.
  explicit ParentSymmetry(const Field& field, RowPacking packing = RowPacking::whereItFits)
      : field_(field), packing_(packing) {}

  // The parent: its rows
  // 1..dimension over positions 1..length (the redundancy positions first),
  // the lengths of its runs of equal redundancy columns in order, and maps
  // of its column classes meant to generate its automorphism group. Each map
  // becomes a monomial map of the positions; one that is not an automorphism
  // (checked against the rows) is left out. The scaling of the new row and
  // the exchange of a run with an equal unit column are added. With no map
  // at all, nothing is tracked.
  void learn(const std::int32_t (*rows)[kMaxPositions], int dimension, int length,
             const std::vector<int>& runLengths, const std::vector<ColumnMap>& columnMaps);
  // Tracks nothing until the next learn.
  void forget();
  bool tracking() const { return tracking_; }
  // The maps kept: the class maps found to be automorphisms, the scaling and
  // the unit exchanges.
  int generatorCount() const { return static_cast<int>(generators_.size()); }

  // The status of the orbit of the new row row[1..redundancy]; the orbit is
  // traced (up to a bound on its size) the first time one of its rows comes.
  // Only while tracking.
  OrbitStatus& statusOf(const std::int32_t* row);

  // Binary parents, while tracking: the generators that keep the child of
  // the new row row[1..redundancy] (its runs in order), appended to `kept`
  // (cleared first). They lie in the stabiliser of the row, which is the
  // child's group on the maps that fix the new coordinate. Valid until the
  // next learn.
  void generatorsKeeping(const std::int32_t* row, std::vector<KeptChildMap>& kept) const;

 private:
  // Digit p - 1 (base q) holds position p. GF(3) rows of at most 32
  // positions are packed instead: bit p - 1 set for a 1 on position p, bit
  // p + 31 for a 2.
  using Row = std::uint64_t;
  // How a row is held and moved, chosen in learn from the field: the bits of
  // a binary row; a GF(3) row packed in two halves (ones, twos); the 2-bit
  // codes of a GF(4) row; a GF(5) or GF(7) row of at most 16 positions in
  // 4-bit lanes (lane p - 1 for position p); the base-q digits of any other
  // row, decoded into values to be moved.
  enum class RowForm { bits, ternaryHalves, quaternaryCodes, nibbles, digits };
  // A monomial map: position p goes to to[p], its value (squared first,
  // with `conjugate`) multiplied by scale[p].
  struct Monomial {
    std::vector<int> to, scale;
    bool conjugate = false;
    // The positions 1..length that no redundancy position goes to (filled
    // once the generators are known): an image is zero there.
    std::vector<int> unreached;
    // Binary: [p], what a 1 on redundancy position p adds to the image (its
    // bit where it goes, or the parent row of the unit position it lands on).
    std::vector<Row> binaryImage;
    // Packed GF(3) rows: [2p + v - 1], what a value v on redundancy position
    // p adds to the image.
    std::vector<Row> ternaryImage;
    // Rows in 4-bit lanes, the image is linear in the row: [c * 256 + b],
    // what the byte b holding positions 2c + 1 and 2c + 2 adds to the image.
    std::vector<Row> nibblePairImage;
  };

  // A column key (any nonzero multiple of a class present in the parent):
  // where the class's positions start in byClass_, how many there are, and
  // the multiple of the leading-one form the key is.
  struct ClassEntry {
    std::uint64_t key = 0;
    int start = 0;
    int count = 0;
    int leading = 0;
  };

  // Column p times `factor`, read as a number in base q (row k the most
  // significant digit).
  std::uint64_t columnKey(int p, int factor = 1) const;
  std::uint64_t projectiveKey(std::uint64_t key, int& leading) const;
  void groupPositions();
  void listClassKeys();
  const ClassEntry* classEntry(std::uint64_t key) const;
  void packBinaryColumns();
  Monomial scaledIdentity(int scale) const;
  void setScaledIdentity(Monomial& g, int scale) const;
  bool lift(const ColumnMap& map, Monomial& g) const;
  void addScaling();
  void addUnitExchanges();
  void findUnreachedPositions();
  bool isAutomorphism(const Monomial& g) const;
  bool isBinaryAutomorphism(const Monomial& g) const;
  Row encode(const std::int32_t* values) const;
  void decode(Row row, std::int32_t* values) const;
  Row normalisedBits(Row row) const;
  Row normalisedValues(std::int32_t* values) const;
  Row imageOverGf2(Row row, const Monomial& g) const;
  Row imageOfValues(const std::int32_t* values, const Monomial& g) const;
  Row imageOverGf4(Row row, const Monomial& g) const;
  RowForm rowFormFor(int redundancy) const;
  Row packedTernaryRow(const std::int32_t* values) const;
  Row packedTernary(int to, int value) const;
  Row normalisedTernary(Row row) const;
  Row imageOverGf3(Row row, const Monomial& g) const;
  Row packedNibbleRow(const std::int32_t* values) const;
  Row packedNibbles(int to, int value) const;
  void tabulateNibblePairs(Monomial& g) const;
  Row sumOfNibbles(Row a, Row b) const;
  Row normalisedNibbles(Row row) const;
  Row imageOverNibbles(Row row, const Monomial& g) const;
  // In the numbered rows (kDense) or the hash table.
  template <bool kDense>
  int find(Row row) const;
  // Stores the row's orbit; false, with nothing changed, when the row was
  // stored before.
  template <bool kDense>
  bool insertIfNew(Row row, int orbit);
  void growSlots();
  void prepareDenseIndex();
  std::size_t denseIndex(Row row) const;
  template <bool kDense>
  void trace(Row start, int orbit);
  template <bool kDense, typename Image>
  void traceWith(Row start, int orbit, Image image);

  const Field& field_;
  RowPacking packing_;
  bool tracking_ = false;
  int q_ = 2;
  RowForm rowForm_ = RowForm::bits;
  int dimension_ = 0;
  int redundancy_ = 0;
  int length_ = 0;
  std::vector<std::vector<std::int32_t>> column_;  // [p][j - 1]: the parent's column p
  // Bits and ternary halves: the positions of each run of two or more (as bits
  // 0..redundancy - 1), and the bit after its last one.
  struct RunMask {
    Row mask = 0;
    int end = 0;
  };
  std::vector<RunMask> runMasks_;
  std::vector<Row> rowBits_;  // binary: the redundancy part of row j
  // GF(4): [j * 4 + c], the redundancy part of c times row j, 2-bit codes
  std::vector<Row> scaledRows_;
  // Ternary halves and digits: [(j * q + c) * (redundancy + 1) + p], position p of
  // -c times row j: what a value c that lands on unit position j adds.
  std::vector<std::int32_t> unitMultiples_;
  std::vector<int> runLengths_;
  // The runs of two or more positions, by first position and length: the
  // only ones whose values need sorting.
  std::vector<std::pair<int, int>> longRuns_;
  // Rows in 4-bit lanes: the lowest bit of each run of exactly two, and the
  // longer runs (as longRuns_).
  std::vector<int> pairShifts_;
  std::vector<std::pair<int, int>> runsOfThreeOrMore_;
  // Positions 1..length sorted by projective class, then by position; and
  // each position's multiple of its class's leading-one column.
  std::vector<int> byClass_;
  std::vector<std::uint64_t> classOf_;
  std::vector<int> multiple_;
  // Every multiple of every class present, sorted by key: what lift looks up.
  std::vector<ClassEntry> classKeys_;
  // Binary: column p as a mask of dimension bits (bit j - 1 for row j).
  std::vector<std::uint64_t> columnBits_;
  std::vector<Monomial> generators_;
  // Open-addressing table from normalised rows to orbit numbers.
  // A row and its orbit side by side, so that a probe reads one place.
  struct Slot {
    Row row = 0;
    int orbit = -1;  // -1: empty
  };
  std::vector<Slot> slots_;
  // Slots (or dense places) in use.
  std::vector<int> usedSlots_;
  // Rows in 4-bit lanes of few positions take the table's place: the orbit
  // of every possible row at the row's number in base q, its last position
  // the lowest digit (the enumeration changes the last positions most
  // often, so that rows met one after the other lie close). -1: not met.
  bool denseRows_ = false;
  std::vector<int> denseOrbit_;
  // [c * 256 + byte]: what the byte of positions 2c + 1, 2c + 2 adds to a
  // row's number.
  std::vector<std::uint32_t> pairIndex_;
  std::vector<OrbitStatus> status_;
  std::vector<Row> queue_;
  std::int64_t traceBudget_ = 0;  // images the tracing may still compute
  mutable std::vector<std::int32_t> scratch_, moved_;
  // Scratch of isAutomorphism: the mapped columns, and the columns hit.
  mutable std::vector<std::int32_t> mapped_;
  mutable std::vector<char> hit_;
  mutable std::vector<std::uint64_t> mappedBits_;
};

}  // namespace tessera
