#include "generation/candidate.h"

#include <algorithm>
#include <cstdint>

#include "distance/dual_code.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "generation/run_clock.h"
#include "generation/run_observer.h"
#include "generation/search.h"
#include "invariants/codeword_sets.h"
#include "invariants/incidence.h"
#include "records/checks.h"

namespace {

// Below q^m < kFewWordsFactor * q every codeword is enumerated for the
// codeword set; above it only the light ones.
constexpr std::uint64_t kFewWordsFactor = 1000;
// The processor clock is a system call: between progress reports it is read
// once per this many candidates (a few milliseconds of work).
constexpr int kClockStride = 256;
// Dimensions from this one on use the multi-matrix distance check.
constexpr int kLargeCheckDimension = 10;

int redundancyLength(const Search& search) { return search.state.n - search.state.k; }

int isSelfOrthogonalStep(Search& search, int m) {
  const Field& field = search.field();
  const Field::Table& mul = field.mul();
  const Field::Table& add = field.add();
  const int q = search.state.q;
  const int length = search.state.currentLength;
  const std::int32_t* now = search.rows()[m];
  const std::int32_t* before = search.rows()[m - 1];
  if (q == 2) {
    const bool doublyEven = search.doublyEven != 0;
    int count = 0;
    for (int p = 1; p <= length; ++p)
      count += doublyEven ? (now[p] != before[p]) : (now[p] == 1 && before[p] == 1);
    return count % (doublyEven ? 4 : 2) == 0 ? 1 : 0;
  }
  // Over GF(5) and GF(7) the form search decides, after the other tests.
  if (q > 4) return 1;
  int sum = 0;
  for (int p = 1; p <= length; ++p) {
    const int x = field.conjugate(now[p]);
    sum = add[sum][mul[x][before[p]]];
  }
  return sum == 0 ? 1 : 0;
}

bool hasZeroColumn(Search& search, int m) {
  const auto rows = search.rows();
  for (int p = 1; p <= search.state.currentLength; ++p) {
    bool zero = true;
    for (int r = 1; r <= m && zero; ++r) zero = rows[r][p] == 0;
    if (zero) return true;
  }
  return false;
}

// Columns x and y, both nonzero, are multiples of each other.
bool proportional(const Field& field, const std::int32_t (*rows)[kMaxPositions], int m, int x,
                  int y) {
  const Field::Table& mul = field.mul();
  const Field::Column& inv = field.inv();
  int r = 1;
  while (r <= m && rows[r][x] == 0 && rows[r][y] == 0) ++r;
  if (r > m || rows[r][x] == 0 || rows[r][y] == 0) return false;
  const int sx = inv[rows[r][x]];
  const int sy = inv[rows[r][y]];
  for (; r <= m; ++r)
    if (mul[sx][rows[r][x]] != mul[sy][rows[r][y]]) return false;
  return true;
}

bool hasProportionalColumns(Search& search, int m) {
  const int length = search.state.currentLength;
  for (int x = 1; x <= length; ++x)
    for (int y = x + 1; y <= length; ++y)
      if (proportional(search.field(), search.rows(), m, x, y)) return true;
  return false;
}

// ---- scalings of the new row ------------------------------------------------------

// Compares the split of the new row with the split of its multiple by
// `scale`: class after class of the parent, nonzero value after value.
// Negative when the multiple is greater.
int compareWithMultiple(const SplitTables& t, const Field& field, int scale) {
  const int q = field.q();
  const Field::Table& mul = field.mul();
  const Field::Column& inv = field.inv();
  for (int c = 0; c < t.parentRows; ++c) {
    for (int i = 0; i < q; ++i) {
      if (t.parentTable[c][0][i] == 0) continue;
      for (int v = 1; v < q; ++v) {
        // The multiple takes value v where the row takes v / scale.
        const int own = t.splitTable[c][v][i];
        const int multiple = t.splitTable[c][mul[inv[scale]][v]][i];
        if (own != multiple) return own - multiple;
      }
    }
  }
  return 0;
}

}  // namespace

bool isGreatestMultiple(const SplitTables& t, const Field& field) {
  const int q = field.q();
  for (int scale = 2; scale < q; ++scale)
    if (compareWithMultiple(t, field, scale) < 0) return false;
  return true;
}

namespace {

// ---- records and progress -------------------------------------------------------

void writeSplitRecord(Search& search, int accepted, int m, ChildKind type) {
  const int q = search.state.q;
  const SplitTables& t = search.tables();
  ProgressCounters& progress = search.progress;
  ++progress.recordCounter;
  const int rows = type == kEnumeratedChild ? t.nonemptyCount : t.siblingRows;
  std::uint16_t* counts = search.records[m].appendRecord(rows, progress.recordCounter, accepted);
  if (type == kEnumeratedChild) {
    for (int k = 0; k < t.nonemptyCount; ++k) {
      const int c = t.nonempty[k].c;
      const int i = t.nonempty[k].i;
      for (int v = 0; v < q; ++v) *counts++ = static_cast<std::uint16_t>(t.splitTable[c][v][i]);
    }
  } else {
    for (int c = 0; c < t.siblingRows; ++c)
      for (int v = 0; v < q; ++v) *counts++ = static_cast<std::uint16_t>(t.siblingTable[c][v]);
  }
  ++progress.written[m];
  ++progress.pending[m];
  progress.representatives[m] += accepted;
}

void progressReport(Search& search, int m, RunObserver& observer) {
  const std::int64_t interval = observer.progressIntervalMs();
  if (interval >= 0 && ++search.candidatesSinceClock < kClockStride) return;
  search.candidatesSinceClock = 0;
  const std::int64_t now = processorMilliseconds();
  if (now - search.progressTick <= interval) return;
  search.progressTick = now;
  ProgressSnapshot snapshot;
  snapshot.dimension = m;
  snapshot.representatives = search.progress.representatives;
  snapshot.pending = search.progress.pending;
  snapshot.parentsTotal = search.progress.parentsTotal;
  snapshot.parentsTaken = search.progress.parentsTaken;
  observer.progress(snapshot);
}

// Brute generation keeps enough columns of the first class at value 0.
bool prunedByBruteRule(Search& search, int m, ChildKind type) {
  const RunParameters& p = search.parameters;
  if (p.bruteMode != 1) return false;
  const SplitTables& t = search.tables();
  int z = t.splitTable[0][0][0];
  if (type == kForcedChild) z = t.parentTable[0][0][0] > 0 && t.siblingTable[0][0] > 0 ? 1 : 0;
  if (p.startDimension > m) z -= p.startDimension - m;
  return z < m;
}

}  // namespace

CandidateTest::CandidateTest(const Field& field) : field_(field) {}

CandidateTest::~CandidateTest() {
  code_ = releaseByteMatrix(code_);
  dual_ = releaseByteMatrix(dual_);
  incidenceMatrix_ = releaseByteMatrix(incidenceMatrix_);
  columnColours_ = releaseIntMatrix(columnColours_);
}

// ---- the child's rows -------------------------------------------------------

// Loads the current code (m rows of the current length) into the code
// record. Columns the new row has not reached yet are cleared.
void CandidateTest::loadCode(Search& search, int m, ChildKind type) {
  const int length = search.state.currentLength;
  const auto rows = search.rows();
  code_ = ensureByteMatrix(code_, m, length, search.state.q);
  code_.dim = m;
  code_.d = search.state.d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= length; ++c) code_.a[r][c] = static_cast<Byte>(rows[r][c]);
  if (type != kEnumeratedChild) return;
  for (int c = 1; c <= length - m; ++c) {
    if (rows[m][c] >= 0) continue;
    for (int r = 1; r <= m; ++r) code_.a[r][c] = 0;
  }
}

int CandidateTest::checkDistanceOf(const ByteMatrix& code) {
  return code.dim < kLargeCheckDimension ? checkDistanceSmall(distanceEngine_, code)
                                         : checkDistanceLarge(distanceEngine_, code);
}

// ---- restrictions -------------------------------------------------------------

namespace {
// From this dual distance on, the dual code itself is built.
constexpr int kDualDistanceByCode = 4;

// The dual distance that a subcode of dimension m must keep.
int dualDistanceRequired(const Search& search, int m) {
  return m - search.state.k + search.state.dualDistance;
}
}  // namespace

// From kDualDistanceByCode on, the code record must hold the current code.
int CandidateTest::passesDualDistance(Search& search, int m) {
  const int required = dualDistanceRequired(search, m);
  if (required <= 1) return 1;
  // A zero column puts a word of weight 1 into the dual code, whatever the
  // required distance above 1.
  if (hasZeroColumn(search, m)) return 0;
  if (required == 2) return 1;
  if (required == 3) return hasProportionalColumns(search, m) ? 0 : 1;
  dualCode(distanceEngine_, dual_, code_);
  if (dual_.dim <= 0) return 1;  // the whole space: no dual word at all
  dual_.d = required;
  return checkDistanceOf(dual_);
}

namespace {
// Only the minimum distance is tested when every weight is allowed, or when
// the codes are self-orthogonal over GF(2), GF(3) or GF(4), whose weights
// then have the divisor; otherwise the list of allowed weights.
bool testsOnlyDistance(const RunParameters& p) {
  return p.dw < 2 || (p.selfOrthogonal == 1 && p.q <= 4);
}

// Over GF(5) and GF(7) self-orthogonality is a property of the class, not of
// the rows in hand: the candidate test looks for a form (square_forms.h).
bool searchesSquareForm(const Search& search) {
  return search.parameters.selfOrthogonal == 1 && search.state.q >= 5;
}
}  // namespace

const unsigned char* CandidateTest::acceptableWeights(const Search& search) {
  const int d = search.state.d;
  if (acceptableFor_ == d) return acceptableWeight_;
  const RunParameters& p = search.parameters;
  for (int w = 0; w < kMaxPositions; ++w)
    acceptableWeight_[w] = testsOnlyDistance(p) ? w >= d : p.allowedWeight[w] == 1;
  acceptableWeight_[0] = 0;  // a combination of independent rows is never 0
  acceptableFor_ = d;
  return acceptableWeight_;
}

// Small codes: one walk through the words that involve the new row, read
// from the generator rows, or from the code record when the new row has
// not reached every column (the record shows those columns as zero).
CodeWalk CandidateTest::walkNewWords(Search& search, int m, ChildKind type) {
  const int length = search.state.currentLength;
  const auto rows = search.rows();
  const unsigned char* acceptable = acceptableWeights(search);
  bool complete = true;
  for (int c = 1; c <= length - m && type == kEnumeratedChild; ++c)
    complete = complete && rows[m][c] >= 0;
  if (complete)
    return walker_.walkChild(rows, m, length, search.state.q, acceptable, search.state.d,
                             kKeyPrefixWeights);
  loadCode(search, m, type);
  return walker_.walkChild(code_, acceptable, search.state.d);
}

// The rest of the child's counts, after a walk that counted only the
// lightest words; the same words, so the walk cannot be refused now.
void CandidateTest::countEveryProfileWeight(Search& search, int m) {
  if (walker_.countedWeights() == kProfileWeights) return;
  const CodeWalk walk =
      walker_.walkChild(search.rows(), m, search.state.currentLength, search.state.q,
                        acceptableWeights(search), search.state.d);
  if (walk != CodeWalk::walked) failCheck("tarvo", 2301, "walk == walked");
}

// The code record must hold the current code.
int CandidateTest::passesDistanceAndWeights(Search& search) {
  const RunParameters& p = search.parameters;
  if (testsOnlyDistance(p)) return checkDistanceOf(code_);
  weightDistribution(distanceEngine_, code_);
  for (int w = 1; w <= search.state.currentLength; ++w)
    if (distanceEngine_.infoSets.weightSpectrum[w] > 0 && p.allowedWeight[w] != 1) return 0;
  return 1;
}

// The code record is filled only for the tests that read it: the distance
// of the dual code, and the distance or weights of a code too large to walk.
bool CandidateTest::passesCodeRestrictions(Search& search, int m, ChildKind type) {
  walkedProfile_ = false;
  if (search.parameters.selfOrthogonal == 1 && !isSelfOrthogonalStep(search, m)) return false;
  const bool dualNeedsCode = dualDistanceRequired(search, m) >= kDualDistanceByCode;
  if (dualNeedsCode) loadCode(search, m, type);
  if (!passesDualDistance(search, m)) return false;
  const CodeWalk walk = walkNewWords(search, m, type);
  if (walk != CodeWalk::notWalked) {
    walkedProfile_ = walk == CodeWalk::walked;
    return walkedProfile_;
  }
  if (!dualNeedsCode) loadCode(search, m, type);
  return passesDistanceAndWeights(search) == 1;
}

// The search for a form over GF(5) and GF(7) is the dearest test: it comes last.
bool CandidateTest::passesRestrictions(Search& search, int m, ChildKind type) {
  if (!passesCodeRestrictions(search, m, type)) return false;
  return !searchesSquareForm(search) ||
         squareForms_.findForm(search.rows(), m, search.state.currentLength, search.state.q);
}

// An accepted code as the result files get it: over GF(5) and GF(7) a
// self-orthogonal run writes the self-orthogonal member its test found.
const std::int32_t (*CandidateTest::rowsToWrite(Search& search, int m))[kMaxPositions] {
  if (!searchesSquareForm(search)) return search.rows();
  return squareForms_.scaledRows(search.rows(), m, search.state.currentLength);
}

// ---- invariants, canonical form and the parent test -------------------------

void CandidateTest::prepareInvariants() {
  columnInvariants_.combinesInputColours = true;
  // Words in bit planes: the incidence matrix partitions its columns itself
  // (partitionColumns) and takes the values as input colours.
  if (field_.bitPlanes()) {
    for (int i = 1; i <= columnInvariants_.binaryColumnCount; ++i)
      columnInvariants_.inputColour[i] = static_cast<int>(columnInvariants_.value[i]);
    return;
  }
  // colourByKeys has already written its cells into the colour matrix.
  coloursInUse_ = 1;
}

// The first key of a column class is its multiplicity, then the light-word
// profile of `column`, one of its members, packed into one number that
// orders like the pair. Proportional columns lie in the same words: any
// member of a class has the class's counts.
std::uint64_t CandidateTest::keyOf(int multiplicity, int column) const {
  const std::uint32_t* counts = walker_.profile().count[column];
  auto key = static_cast<std::uint64_t>(multiplicity);
  for (int i = 0; i < kProfileWeights; ++i)
    key = (key << kProfileCountBits) | (walkedProfile_ ? counts[i] : 0);
  return key;
}

// The least-key test of newCoordinateHasLeastKey, read off the columns
// before any class is built (most children fail it): the multiplicity of a
// column is the number of columns with its projective key, counted, as the
// classes count them, from the first nonzero column on.
bool CandidateTest::newColumnMayHaveLeastKey(Search& search, int m) {
  const int length = search.state.currentLength;
  const int first = childColumns_.childKeys(search.rows(), m, length, field_, columnKey_);
  const int count = length - first + 1;
  childColumns_.countEqual(columnKey_, count, columnMultiplicity_);
  // The new coordinate is the last column. Keys compare from their most
  // significant part: most children have a column whose multiplicity and
  // counts of the lightest words already lie below the new coordinate's.
  if (walkedProfile_ && walker_.countedWeights() < kProfileWeights) {
    const int uncounted = (kProfileWeights - walker_.countedWeights()) * kProfileCountBits;
    const std::uint64_t ownPrefix = keyOf(columnMultiplicity_[count - 1], length) >> uncounted;
    for (int i = 0; i + 1 < count; ++i)
      if ((keyOf(columnMultiplicity_[i], first + i) >> uncounted) < ownPrefix) return false;
    countEveryProfileWeight(search, m);
  }
  const std::uint64_t own = keyOf(columnMultiplicity_[count - 1], length);
  for (int i = 0; i + 1 < count; ++i)
    if (keyOf(columnMultiplicity_[i], first + i) < own) return false;
  return true;
}

void CandidateTest::computeClassKeys(Search& search, int m) {
  coloursInUse_ = 0;
  columnClasses(search.rows(), m, search.state.currentLength, field_, childClasses_,
                columnInvariants_, columnColours_);
  for (int c = 1; c <= childClasses_.count; ++c)
    classKey_[c] = keyOf(columnInvariants_.multiplicity[c], childClasses_.member[c]);
}

// The parent test needs the new coordinate in the first colour cell, which
// lies inside the classes of the least key.
bool CandidateTest::newCoordinateHasLeastKey() const {
  const int width = incidenceBlockWidth(columnInvariants_.q);
  const std::uint64_t own = classKey_[columnInvariants_.designated / width];
  for (int c = 1; c <= childClasses_.count; ++c)
    if (classKey_[c] < own) return false;
  return true;
}

// Every binary column of a class gets a value that orders like its key: the
// colour cells for q = 5, 7, the input colours that the word sums refine for
// q <= 4. The value keeps the multiplicity itself, not only the key's rank:
// the incidence matrix shows the reduced code, and the values are what tells
// its forms with different multiplicities apart in the code store.
void CandidateTest::colourByKeys(int q) {
  const int classes = childClasses_.count;
  for (int c = 1; c <= classes; ++c) classOrder_[c] = c;
  std::sort(classOrder_ + 1, classOrder_ + classes + 1,
            [this](int x, int y) { return classKey_[x] < classKey_[y]; });
  int rank = 0;
  for (int i = 1; i <= classes; ++i) {
    if (i == 1 || classKey_[classOrder_[i - 1]] != classKey_[classOrder_[i]]) ++rank;
    classRank_[classOrder_[i]] = rank;
  }
  const std::int64_t ranks = rank + 1;
  const int width = incidenceBlockWidth(q);
  for (int c = 1; c <= classes; ++c) {
    const std::int64_t value = (columnInvariants_.multiplicity[c] - 1) * ranks + classRank_[c];
    for (int b = (c - 1) * width + 1; b <= c * width; ++b) columnInvariants_.value[b] = value;
  }
  sortIntoCells(columnInvariants_, columnColours_);
}

namespace {
// For q = 5, 7 the incidence matrices have many small column cells (one
// block of columns per coordinate): branching on the smallest cell shortens the search
// (by a seventh of the whole run for q = 7); for the others it lengthens it.
constexpr int kSmallestTargetFrom = 5;
}  // namespace

void CandidateTest::buildCodewordSet(Search& search, int m, int q) {
  labeller_.chooseTargetCells(q >= kSmallestTargetFrom
                                  ? CanonicalLabeller::TargetCell::firstSmallest
                                  : CanonicalLabeller::TargetCell::firstLargest);
  code_ = ensureByteMatrix(code_, m, childClasses_.count, q);
  code_.dim = m;
  code_.d = search.state.d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= childClasses_.count; ++c)
      code_.a[r][c] = static_cast<Byte>(childClasses_.matrix[r][c]);
  labellerInput_.orientScalarBlocks = search.parameters.linearEquivalence == 1;
  prepareInvariants();
  if (power(q, m) < kFewWordsFactor * static_cast<std::uint64_t>(q)) {
    selectCodewordsAll(distanceEngine_, code_, labellerInput_);
  } else {
    selectCodewordsLowWeight(distanceEngine_, code_, labellerInput_);
  }
}

// The column the canonical form puts last among those of the main value.
int CandidateTest::chosenColumn() {
  const int columns = incidenceMatrix_.n;
  if (!coloursInUse_) return labeller_.canonicalColumn(columns);
  for (int position = columns; position >= 1; --position) {
    const int column = labeller_.canonicalColumn(position);
    if (columnInvariants_.value[column] == columnInvariants_.firstNonzeroValue) return column;
  }
  return labeller_.canonicalColumn(columns);
}

// The root cell the chosen column must come from: every canonical order
// keeps the cells of the refined root partition in their positions, and the
// columns of the main value fill one range of positions (their colour), so
// the chosen column lies in the root cell at the end of that range.
int CandidateTest::chosenRootCell() const {
  const int columns = incidenceMatrix_.n;
  if (!coloursInUse_) return labeller_.rootCellOf(labeller_.rootColumnAt(columns));
  for (int position = columns; position >= 1; --position) {
    const int column = labeller_.rootColumnAt(position);
    if (columnInvariants_.value[column] == columnInvariants_.firstNonzeroValue)
      return labeller_.rootCellOf(column);
  }
  return labeller_.rootCellOf(labeller_.rootColumnAt(columns));
}

// The first column of the new coordinate's block (the last one is
// designated). The chosen column's orbit meets the block exactly when an
// automorphism takes the chosen column's coordinate to the new one.
int CandidateTest::firstTestedColumn() const {
  const int last = columnInvariants_.designated;
  return last - incidenceBlockWidth(incidenceMatrix_.q) + 1;
}

bool CandidateTest::newCoordinateIn(int rootCell) const {
  for (int column = firstTestedColumn(); column <= columnInvariants_.designated; ++column)
    if (labeller_.rootCellOf(column) == rootCell) return true;
  return false;
}

bool CandidateTest::passesParentTest() {
  const int* colours = coloursInUse_ ? columnColours_.a[0] : nullptr;
  labeller_.refineRoot(incidenceMatrix_, colours);
  // Orbits lie inside root cells: a new coordinate outside the chosen
  // column's cell cannot share its orbit, and the search is not needed.
  if (!newCoordinateIn(chosenRootCell())) {
    labeller_.abandonLabel();
    ++counts_.rejectedAtRoot;
    return false;
  }
  ++counts_.labelled;
  if (field_.primitiveElement() != 1) {
    // Scaling every coordinate by one scalar maps every linear code onto itself.
    scalingOfIncidence(incidenceMatrix_.q, incidenceMatrix_.n, scalingImage_);
    labeller_.assumeAutomorphism(scalingImage_.data());
  }
  labeller_.finishLabel();
  const int orbit = labeller_.columnOrbit(chosenColumn());
  for (int column = firstTestedColumn(); column <= columnInvariants_.designated; ++column)
    if (orbit == labeller_.columnOrbit(column)) return true;
  return false;
}

bool CandidateTest::isNewCanonicalForm(Search& search) {
  CanonicalCode code;
  code.matrix = &incidenceMatrix_;
  code.rowOrder = labeller_.rowOrder();
  code.columnOrder = labeller_.columnOrder();
  code.certificate = labeller_.certificate();
  code.columnValues = coloursInUse_ ? columnInvariants_.value : nullptr;
  code.rowBits = labeller_.canonicalRowBits(0);
  code.rowWords = labeller_.canonicalRowWords();
  return search.store.lookupOrInsert(code, kFirstHashFile) == 1;
}

int CandidateTest::evaluate(Search& search, int q, int valueIndex, int classIndex,
                            int lastClassIndex, int m, int placedColumns, ChildKind type,
                            RunObserver& observer) {
  if (observer.stopRequested()) {
    search.failure.reportInterruption();
    return 0;
  }
  if (prunedByBruteRule(search, m, type)) {
    search.pruned = true;
    return 0;
  }
  progressReport(search, m, observer);
  const auto rows = search.rows();
  if (type == kEnumeratedChild) {
    if (classIndex != lastClassIndex || valueIndex != q - 1) return 0;
    // The enumeration has written the new row into generator row m.
    const int redundancy = redundancyLength(search);
    search.state.currentDimension = m;
    search.state.currentLength = redundancy + m;
    if (placedColumns != redundancy) return 0;
  }
  OrbitStatus* orbit = nullptr;
  if (symmetry_.tracking()) {
    // A forced child's row is the sibling's, one column per class, in the
    // order of the parent's runs (each of a single column then).
    orbit = &symmetry_.statusOf(rows[m]);
    if (*orbit != OrbitStatus::unknown) {
      ++counts_.skippedBySymmetry;
      if (*orbit == OrbitStatus::decided) writeSplitRecord(search, 0, m, type);
      return 0;
    }
  }
  ++counts_.tested;
  if (!passesRestrictions(search, m, type)) {
    if (orbit != nullptr) *orbit = OrbitStatus::invalid;
    return 0;
  }
  // A smaller multiple still leaves its split record: the next dimension
  // reads the records of every child that meets the restrictions.
  if (type == kEnumeratedChild && !isGreatestMultiple(search.tables(), search.field())) {
    ++counts_.smallerMultiples;
    writeSplitRecord(search, 0, m, type);
    return 0;
  }

  ++counts_.valid;
  const int accepted = isCanonicalChild(search, m, q) ? 1 : 0;
  if (orbit != nullptr) *orbit = OrbitStatus::decided;
  if (accepted == 1) {
    ++counts_.accepted;
    const auto written = rowsToWrite(search, m);
    if (m == search.state.k) observer.fullDimensionCode(written, search.state);
    observer.acceptedCode(written, search.state);
  }
  writeSplitRecord(search, accepted, m, type);
  if (accepted == 1) keepMapsOfAccepted(search, m);
  return accepted;
}

// The new coordinate must be in the first colour cell and in the orbit of
// the column the canonical form chooses, and the form must be new. The
// cheapest tests go first.
bool CandidateTest::isCanonicalChild(Search& search, int m, int q) {
  if (!newColumnMayHaveLeastKey(search, m)) {
    ++counts_.rejectedByKey;
    return false;
  }
  computeClassKeys(search, m);
  if (!newCoordinateHasLeastKey()) {
    ++counts_.rejectedByKey;
    return false;
  }
  colourByKeys(q);
  buildCodewordSet(search, m, q);
  const ColumnInvariants& inv = columnInvariants_;
  if (inv.value[inv.designated] != inv.firstNonzeroValue || !passesParentTest()) return false;
  if (isNewCanonicalForm(search)) return true;
  ++counts_.duplicates;
  return false;
}

void CandidateTest::writeDimensionOneCodes(Search& search, RunObserver& observer) {
  const RunParameters& p = search.parameters;
  const int n = search.state.n;
  const int redundancy = n - 1;
  const auto rows = search.rows();
  for (int w = p.d; w <= redundancy + 1; ++w) {
    if (w < 1 || p.allowedWeight[w] != 1) continue;
    const int zeros = redundancy - (w - 1);
    for (int position = 1; position <= redundancy; ++position)
      rows[1][position] = position > zeros ? 1 : 0;
    rows[1][n] = 1;
    search.state.currentDimension = 1;
    search.state.currentLength = n;
    // The weight is allowed and at least d, and over GF(2), GF(3) and GF(4)
    // a single row of an allowed weight is self-orthogonal; the dual
    // distance is left to test, and over GF(5) and GF(7) the form.
    loadCode(search, 1, kForcedChild);
    if (!passesDualDistance(search, 1)) continue;
    if (searchesSquareForm(search) && !squareForms_.findForm(rows, 1, n, search.state.q)) continue;
    // With k = 1 the seeds are the accepted codes of the run as well.
    const auto written = rowsToWrite(search, 1);
    observer.fullDimensionCode(written, search.state);
    observer.acceptedCode(written, search.state);
    if (search.failure.failed()) return;
  }
}

// ---- the parent's automorphisms ----------------------------------------------

namespace {

// Parents of more rows are not searched for automorphisms.
constexpr int kMaxSymmetryDimension = 20;

// The element whose exponent index in the incidence layout is 1 + k: the
// scalar by which a rotation of a block by 2k columns multiplies its values.
int elementOfRotation(const Field& field, int k) {
  const int q = field.q();
  const Field::Table& multipleIndex = field.multipleIndex();
  for (int x = 1; x < q; ++x)
    if (multipleIndex[x][0] == 1 + k) return x;
  return 0;
}

}  // namespace

// For q > 2 an automorphism of the incidence matrix moves whole blocks of
// columns, one per class. For q = 3, 5, 7 a block goes over rotated by k
// rotation steps (incidenceRotationStep columns each), which multiplies the
// class's values by the element of exponent k. For GF(4) the first columns
// of the three pairs are equal (any automorphism may exchange them), and the
// second column of pair t is the one where exponent t is 0: where these go
// tells the exponents' map, e to e + k (times the element of exponent k) or,
// for the field automorphism, e to 2e + k (x to its square, then times that
// element). False for a map that is neither, or that conjugates some classes
// and not others, or that conjugates when the classes are linear ones.
bool CandidateTest::readClassMap(const int* image, int rows, int q, bool semilinear,
                                 ColumnMap& map) {
  const int classes = childClasses_.count;
  const int width = incidenceBlockWidth(q);
  const int step = incidenceRotationStep(q);
  map.from.clear();
  map.to.clear();
  map.scale.clear();
  map.conjugate = false;
  for (int c = 1; c <= classes; ++c) {
    const int base = (c - 1) * width + 1;
    const int target = (image[base] - 1) / width + 1;
    if (target < 1 || target > classes) return false;
    for (int p = 0; p < width; ++p)
      if ((image[base + p] - 1) / width + 1 != target) return false;
    int scale = 1;
    if (field_.hasFrobenius()) {
      constexpr int kPairs = 3;
      int exponentImage[kPairs] = {};
      for (int e = 0; e < kPairs; ++e) {
        const int offset = (image[base + 2 * e + 1] - 1) % width;
        if (offset % 2 != 1) return false;
        exponentImage[e] = (offset - 1) / 2;
      }
      const int k = exponentImage[0];
      const bool linear = exponentImage[1] == (1 + k) % kPairs;
      const bool conjugating = exponentImage[1] == (2 + k) % kPairs;
      if (!linear && !conjugating) return false;
      if (conjugating && (!semilinear || (c > 1 && !map.conjugate))) return false;
      if (linear && map.conjugate) return false;
      map.conjugate = conjugating;
      scale = elementOfRotation(field_, k);
    } else if (q > 2) {
      const int offset = (image[base] - 1) % width;
      if (offset % step != 0) return false;
      for (int p = 0; p < width; ++p)
        if (image[base + p] != (target - 1) * width + 1 + (p + offset) % width) return false;
      scale = elementOfRotation(field_, offset / step);
    }
    map.from.push_back(classKey(c, rows, q));
    map.to.push_back(classKey(target, rows, q));
    map.scale.push_back(scale);
  }
  return true;
}

// The representative of class c as a number in base q, row 1 the lowest digit.
std::uint64_t CandidateTest::classKey(int c, int rows, int q) const {
  std::uint64_t key = 0;
  for (int r = rows; r >= 1; --r)
    key = key * static_cast<std::uint64_t>(q) +
          static_cast<std::uint64_t>(childClasses_.matrix[r][c]);
  return key;
}

namespace {

// Rows 1..m of the current code, positions 1..length, hashed.
std::uint64_t fingerprintOf(const std::int32_t (*rows)[kMaxPositions], int m, int length) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= length; ++c)
      hash = (hash ^ static_cast<std::uint64_t>(rows[r][c] + 1)) * 0x100000001B3ULL;
  return hash;
}

// GF(4) classes are semilinear unless linear equivalence was asked for.
bool semilinearClasses(const Search& search) {
  return search.field().hasFrobenius() && search.parameters.linearEquivalence != 1;
}

bool searchesSymmetry(const Search& search, int a) {
  return a <= kMaxSymmetryDimension &&
         power(search.state.q, search.state.currentLength - a) != UINT64_MAX;
}

}  // namespace

// The automorphisms of the last labelling as maps of the column classes;
// those that are not such maps are left out.
void CandidateTest::readClassMaps(int rows, int q, bool semilinear, std::vector<ColumnMap>& maps) {
  maps.resize(static_cast<std::size_t>(labeller_.automorphismCount()));
  int kept = 0;
  for (int g = 0; g < labeller_.automorphismCount(); ++g)
    if (readClassMap(labeller_.automorphism(g), rows, q, semilinear, maps[kept])) ++kept;
  maps.resize(static_cast<std::size_t>(kept));
}

// An accepted child of dimension m < k, whose record was just written, will
// be a parent: its labelling is the one it would get then (same rows, same
// keys), so its maps are kept under its record's number.
void CandidateTest::keepMapsOfAccepted(Search& search, int m) {
  if (m >= search.state.k || !searchesSymmetry(search, m)) return;
  KeptMaps& kept = keptMaps_[m].emplace_back();
  kept.number = search.progress.recordCounter;
  kept.fingerprint = fingerprintOf(search.rows(), m, search.state.currentLength);
  readClassMaps(m, search.state.q, semilinearClasses(search), kept.maps);
}

const std::vector<ColumnMap>* CandidateTest::mapsKeptFor(Search& search, int a,
                                                         std::int64_t number) const {
  const std::vector<KeptMaps>& list = keptMaps_[a];
  const auto found = std::lower_bound(
      list.begin(), list.end(), number,
      [](const KeptMaps& kept, std::int64_t wanted) { return kept.number < wanted; });
  if (found == list.end() || found->number != number ||
      found->fingerprint != fingerprintOf(search.rows(), a, search.state.currentLength))
    return nullptr;
  return &found->maps;
}

void CandidateTest::learnParentSymmetry(Search& search, int a, std::int64_t number) {
  symmetry_.forget();
  const int q = search.state.q;
  const int length = search.state.currentLength;
  childColumns_.learnParent(search.rows(), a, length, field_);
  walker_.forgetParent();
  // The children of this parent are the next to be kept.
  if (a + 1 <= kMaxRows) keptMaps_[a + 1].clear();
  if (!searchesSymmetry(search, a)) return;
  loadCode(search, a, kForcedChild);
  // Its children's walks start from its counts.
  const unsigned char* acceptable = acceptableWeights(search);
  walkedProfile_ = walker_.walk(code_, acceptable, search.state.d) == CodeWalk::walked;
  if (walkedProfile_) walker_.keepAsParent(code_, acceptable, search.state.d);

  if (const std::vector<ColumnMap>* kept = mapsKeptFor(search, a, number)) {
    columnMaps_ = *kept;
  } else {
    // Not accepted in this run (a search that starts at this dimension): it
    // is labelled as a child would be.
    computeClassKeys(search, a);
    colourByKeys(q);
    buildCodewordSet(search, a, q);
    labeller_.label(incidenceMatrix_, coloursInUse_ ? columnColours_.a[0] : nullptr);
    ++counts_.parentsLabelled;
    readClassMaps(a, q, semilinearClasses(search), columnMaps_);
  }

  const SplitTables& t = search.tables();
  runLengths_.clear();
  for (int c = 0; c < t.parentRows; ++c)
    for (int i = 0; i < q; ++i)
      if (t.parentTable[c][0][i] > 0) runLengths_.push_back(t.parentTable[c][0][i]);
  symmetry_.learn(search.rows(), a, length, runLengths_, columnMaps_);
}
