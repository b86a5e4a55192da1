#include "generation/candidate.h"

#include <cstdint>

#include "canonical/labeller.h"
#include "generation/data_directory.h"
#include "generation/run_clock.h"
#include "generation/run_observer.h"
#include "generation/run_failure.h"
#include "generation/run_parameters.h"
#include "distance/dual_code.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "generation/code_store.h"
#include "generation/extension.h"
#include "generation/generator_rows.h"
#include "generation/split_tables.h"
#include "invariants/codeword_sets.h"
#include "invariants/column_invariants.h"
#include "records/checks.h"

namespace {

constexpr int kUnwritten = -3;
// Below q^m < kFewWordsFactor * q every codeword is enumerated for the
// codeword set; above it only the light ones.
constexpr std::uint64_t kFewWordsFactor = 1000;
// Dimensions from this one on use the multi-matrix distance check.
constexpr int kLargeCheckDimension = 10;

std::int32_t newRow[kMaxPositions];
ByteMatrix candidateCode;
ByteMatrix dualRecord;
DistanceEngine distanceEngine;
ClassRepresentatives childClasses;
ColumnInvariants columnInvariants;
// The candidate's incidence matrix and the colours of its columns, as the
// invariants leave them for the labeller.
ByteMatrix incidenceMatrix;
IntMatrix columnColours;
int coloursInUse = 0;
IncidenceTarget labellerInput{columnInvariants, incidenceMatrix, columnColours, coloursInUse};

// The labeller of the candidates' incidence matrices; it keeps its memory
// from one candidate to the next.
CanonicalLabeller labeller;
CandidateCounts counts;

int redundancyLength() { return runState.n - runState.k; }

// ---- the child's rows -------------------------------------------------------

int buildNewRow(int q) {
  const int redundancy = redundancyLength();
  for (int p = 0; p <= redundancy; ++p) newRow[p] = kUnwritten;
  int position = 0;
  int classTotal = 0;
  for (int c = 0; c < parentRows; ++c) {
    for (int i = 0; i < q; ++i) {
      if (parentTable[c][0][i] == 0) continue;
      classTotal += parentTable[c][0][i];
      for (int v = 0; v < q; ++v)
        for (int t = splitTable[c][v][i]; t > 0 && position < redundancy; --t) newRow[++position] = v;
    }
  }
  if (position != classTotal) failCheck("tarvo", 1562, "tt!=tn");
  return position;
}

// Loads the current code (m rows of the current length) into the code
// record. Columns the new row has not reached yet are cleared.
void loadCode(int m, int type) {
  const int length = runState.currentLength;
  candidateCode = ensureByteMatrix(candidateCode, m, length, runState.q);
  candidateCode.dim = m;
  candidateCode.d = runState.d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= length; ++c) candidateCode.a[r][c] = static_cast<Byte>(generatorRows[r][c]);
  if (type != kEnumeratedChild) return;
  for (int c = 1; c <= length - m; ++c) {
    if (generatorRows[m][c] >= 0) continue;
    for (int r = 1; r <= m; ++r) candidateCode.a[r][c] = 0;
  }
}

int checkDistanceOf(const ByteMatrix& code) {
  return code.dim < kLargeCheckDimension ? checkDistanceSmall(distanceEngine, code)
                                           : checkDistanceLarge(distanceEngine, code);
}

// ---- restrictions -------------------------------------------------------------

int conjugate(int x) { return x == 2 ? 3 : x == 3 ? 2 : x; }

int isSelfOrthogonalStep(int m) {
  const int q = runState.q;
  const int length = runState.currentLength;
  const std::int32_t* now = generatorRows[m];
  const std::int32_t* before = generatorRows[m - 1];
  if (q == 2) {
    int count = 0;
    for (int p = 1; p <= length; ++p)
      count += doublyEven ? (now[p] != before[p]) : (now[p] == 1 && before[p] == 1);
    return count % (doublyEven ? 4 : 2) == 0 ? 1 : 0;
  }
  if (q > 4) return 1;
  int sum = 0;
  for (int p = 1; p <= length; ++p) {
    const int x = q == 4 ? conjugate(now[p]) : now[p];
    sum = fieldAdd[sum][fieldMul[x][before[p]]];
  }
  return sum == 0 ? 1 : 0;
}

bool hasZeroColumn(int m) {
  for (int p = 1; p <= runState.currentLength; ++p) {
    bool zero = true;
    for (int r = 1; r <= m && zero; ++r) zero = generatorRows[r][p] == 0;
    if (zero) return true;
  }
  return false;
}

// Columns x and y, both nonzero, are multiples of each other.
bool proportional(int m, int x, int y) {
  int r = 1;
  while (r <= m && generatorRows[r][x] == 0 && generatorRows[r][y] == 0) ++r;
  if (r > m || generatorRows[r][x] == 0 || generatorRows[r][y] == 0) return false;
  const int sx = fieldInv[generatorRows[r][x]];
  const int sy = fieldInv[generatorRows[r][y]];
  for (; r <= m; ++r)
    if (fieldMul[sx][generatorRows[r][x]] != fieldMul[sy][generatorRows[r][y]]) return false;
  return true;
}

bool hasProportionalColumns(int m) {
  const int length = runState.currentLength;
  for (int x = 1; x <= length; ++x)
    for (int y = x + 1; y <= length; ++y)
      if (proportional(m, x, y)) return true;
  return false;
}

// The code record must hold the current code.
int passesDualDistance(int m) {
  const int required = m - runState.k + runState.dualDistance;
  if (required <= 1) return 1;
  // A zero column puts a word of weight 1 into the dual code, whatever the
  // required distance above 1.
  if (hasZeroColumn(m)) return 0;
  if (required == 2) return 1;
  if (required == 3) return hasProportionalColumns(m) ? 0 : 1;
  dualCode(distanceEngine, dualRecord, candidateCode);
  if (dualRecord.dim <= 0) return 1;  // the whole space: no dual word at all
  dualRecord.d = required;
  runState.distanceThreshold = required;
  const int passes = checkDistanceOf(dualRecord);
  runState.distanceThreshold = runState.d;
  return passes;
}

// The code record must hold the current code.
int passesDistanceAndWeights() {
  if (searchParameters.dw < 2 || searchParameters.selfOrthogonal == 1) return checkDistanceOf(candidateCode);
  weightDistribution(distanceEngine, candidateCode);
  for (int w = 1; w <= runState.currentLength; ++w)
    if (distanceEngine.infoSets.weightSpectrum[w] > 0 && searchParameters.allowedWeight[w] != 1)
      return 0;
  return 1;
}

bool passesRestrictions(int m, int type) {
  runState.distanceThreshold = runState.d;
  if (searchParameters.selfOrthogonal == 1 && !isSelfOrthogonalStep(m)) return false;
  loadCode(m, type);  // once, for both tests below
  if (!passesDualDistance(m)) return false;
  return passesDistanceAndWeights() == 1;
}

// ---- invariants, canonical form and the parent test -------------------------

void prepareInvariants() {
  columnInvariants.combineInput = 1;
  if (columnInvariants.q <= 4) {
    for (int i = 1; i <= columnInvariants.N; ++i)
      columnInvariants.inputColour[i] = static_cast<int>(columnInvariants.value[i]);
    return;
  }
  // columnClasses has already written its cells into the colour matrix.
  coloursInUse = 1;
}

void buildCodewordSet(int m, int q) {
  coloursInUse = 0;
  columnClasses(generatorRows, m, runState.currentLength, q, childClasses, columnInvariants,
                columnColours);
  candidateCode = ensureByteMatrix(candidateCode, m, childClasses.count, q);
  candidateCode.dim = m;
  candidateCode.d = runState.d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= childClasses.count; ++c)
      candidateCode.a[r][c] = static_cast<Byte>(childClasses.matrix[r][c]);
  labellerInput.orientScalarBlocks = searchParameters.linearEquivalence == 1;
  prepareInvariants();
  if (power(q, m) < kFewWordsFactor * static_cast<std::uint64_t>(q)) {
    selectCodewordsAll(distanceEngine, candidateCode, labellerInput);
  } else {
    selectCodewordsLowWeight(distanceEngine, candidateCode, labellerInput);
  }
}

// The column the canonical form puts last among those of the main value.
int chosenColumn() {
  const int columns = incidenceMatrix.n;
  if (!coloursInUse) return labeller.canonicalColumn(columns);
  for (int position = columns; position >= 1; --position) {
    const int column = labeller.canonicalColumn(position);
    if (columnInvariants.value[column] == columnInvariants.mainval) return column;
  }
  return labeller.canonicalColumn(columns);
}

bool passesParentTest() {
  ++counts.labelled;
  labeller.label(incidenceMatrix, coloursInUse ? columnColours.a[0] : nullptr);
  const int p = columnInvariants.designated;
  const int orbit = labeller.columnOrbit(chosenColumn());
  if (incidenceMatrix.q == 2) return orbit == labeller.columnOrbit(p);
  return orbit == labeller.columnOrbit(p - 1) || orbit == labeller.columnOrbit(p);
}

bool isNewCanonicalForm() {
  CanonicalCode code;
  code.matrix = &incidenceMatrix;
  code.rowOrder = labeller.rowOrder();
  code.columnOrder = labeller.columnOrder();
  code.certificate = labeller.certificate();
  code.columnValues = coloursInUse ? columnInvariants.value : nullptr;
  return lookupOrInsert(code, kFirstHashFile) == 1;
}

// ---- records and progress -------------------------------------------------------

void writeSplitRecord(std::FILE* out, int accepted, int m, int type) {
  const int q = runState.q;
  ++recordCounter;
  int rows = 0;
  if (type == kEnumeratedChild) {
      for (int c = 0; c < parentRows; ++c)
      for (int i = 0; i < q; ++i) rows += parentTable[c][0][i] > 0;
  } else {
    rows = siblingRows;
  }
  bool ok = std::fprintf(out, "\n? %d %d %lld %d\n", q, rows, static_cast<long long>(recordCounter),
                         accepted) > 0;
  if (type == kEnumeratedChild) {
      for (int c = 0; c < parentRows; ++c)
      for (int i = 0; i < q; ++i) {
        if (parentTable[c][0][i] == 0) continue;
        for (int v = 0; v < q; ++v) ok = ok && std::fprintf(out, "%d ", splitTable[c][v][i]) > 0;
      }
  } else {
    for (int c = 0; c < siblingRows; ++c)
      for (int v = 0; v < q; ++v) ok = ok && std::fprintf(out, "%d ", siblingTable[c][v]) > 0;
  }
  if (!ok) reportFileFailure(dataDirectory + "sol." + std::to_string(m), "cannot be written");
  ++written[m];
  ++pending[m];
  representatives[m] += accepted;
}

void progressReport(int m, RunObserver& observer) {
  const std::int64_t now = processorMilliseconds();
  if (now - progressTick <= observer.progressIntervalMs()) return;
  progressTick = now;
  ProgressSnapshot snapshot;
  snapshot.dimension = m;
  snapshot.representatives = representatives;
  snapshot.pending = pending;
  observer.progress(snapshot);
}

// Brute generation keeps enough columns of the first class at value 0.
bool prunedByBruteRule(int m, int type) {
  if (searchParameters.bruteMode != 1) return false;
  int z = splitTable[0][0][0];
  if (type == kForcedChild) z = parentTable[0][0][0] > 0 && siblingTable[0][0] > 0 ? 1 : 0;
  if (searchParameters.startDimension > m) z -= searchParameters.startDimension - m;
  return z < m;
}

}  // namespace

int evaluateCandidate(int lastValueIndex, int q, int valueIndex, int classIndex,
                      int lastClassIndex, std::FILE* out, int m, int placedColumns, int type,
                      RunObserver& observer) {
  (void)lastValueIndex;
  if (observer.stopRequested()) {
    reportInterruption();
    return 0;
  }
  if (prunedByBruteRule(m, type)) {
    pruneFlag = 1;
    return 0;
  }
  progressReport(m, observer);
  if (type == kEnumeratedChild) {
    if (classIndex != lastClassIndex || valueIndex != q - 1) return 0;
    if (buildNewRow(q) != placedColumns) failCheck("tarvo", 1888, "PUTN1!=nn");
    runState.currentDimension = m;
    runState.currentLength = redundancyLength() + m;
    for (int p = 0; p <= redundancyLength(); ++p) {
      generatorRows[m][p] = newRow[p];
      generatorRows[0][p] = 0;
    }
    if (placedColumns != redundancyLength()) return 0;
  }
  ++counts.tested;
  if (!passesRestrictions(m, type)) return 0;

  buildCodewordSet(m, q);
  int accepted = 0;
  const ColumnInvariants& inv = columnInvariants;
  if (inv.value[inv.designated] == inv.mainval && passesParentTest() && isNewCanonicalForm()) {
    accepted = 1;
    ++counts.accepted;
    if (m == runState.k) observer.fullDimensionCode(generatorRows, runState);
    observer.acceptedCode(generatorRows, runState);
  }
  writeSplitRecord(out, accepted, m, type);
  return accepted;
}

const CandidateCounts& candidateCounts() { return counts; }

const LabellerCounts& labellerCounts() { return labeller.counts(); }

void clearCandidateCounts() {
  counts = CandidateCounts{};
  labeller.clearCounts();
}

void writeDimensionOneCodes(RunObserver& observer) {
  const RunParameters& p = searchParameters;
  const int n = runState.n;
  const int redundancy = n - 1;
  for (int w = p.d; w <= redundancy + 1; ++w) {
    if (w < 1 || p.allowedWeight[w] != 1) continue;
    const int zeros = redundancy - (w - 1);
    for (int position = 1; position <= redundancy; ++position)
      generatorRows[1][position] = position > zeros ? 1 : 0;
    generatorRows[1][n] = 1;
    runState.currentDimension = 1;
    runState.currentLength = n;
    // The weight is allowed and at least d, and a single row of an allowed
    // weight is self-orthogonal; only the dual distance is left to test.
    loadCode(1, kForcedChild);
    if (!passesDualDistance(1)) continue;
    // With k = 1 the seeds are the accepted codes of the run as well.
    observer.fullDimensionCode(generatorRows, runState);
    observer.acceptedCode(generatorRows, runState);
    if (runFailed()) return;
  }
}
