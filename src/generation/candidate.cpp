#include "generation/candidate.h"

#include <cstdint>

#include "field/field_tables.h"
#include "generation/child_records.h"
#include "generation/run_observer.h"
#include "generation/search.h"

namespace tessera {

namespace {

int redundancyLength(const Search& search) { return search.state().n - search.state().k; }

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

void progressReport(Search& search, int m, RunObserver& observer) {
  if (!search.progressClock().reportDue(observer.progressIntervalMs())) return;
  const ProgressCounters& progress = search.progress();
  ProgressSnapshot snapshot;
  snapshot.dimension = m;
  snapshot.representatives = progress.representatives;
  snapshot.pending = progress.pending;
  snapshot.parentsTotal = progress.parentsTotal;
  snapshot.parentsTaken = progress.parentsTaken;
  observer.progress(snapshot);
}

// Brute generation keeps enough columns of the first class at value 0.
bool prunedByBruteRule(Search& search, int m, ChildKind type) {
  const RunParameters& p = search.parameters();
  if (p.bruteMode != 1) return false;
  const SplitTables& t = search.tables();
  int z = t.splitTable[0][0][0];
  if (type == ChildKind::forced) z = t.parentTable[0][0][0] > 0 && t.siblingTable[0][0] > 0 ? 1 : 0;
  if (p.startDimension > m) z -= p.startDimension - m;
  return z < m;
}

// Parents of more rows are not searched for automorphisms.
constexpr int kMaxSymmetryDimension = 20;

// GF(4) classes are semilinear unless linear equivalence was asked for.
bool semilinearClasses(const Search& search) {
  return search.field().hasFrobenius() && search.parameters().linearEquivalence != 1;
}

bool searchesSymmetry(const Search& search, int a) {
  return a <= kMaxSymmetryDimension &&
         power(search.state().q, search.state().currentLength - a) != UINT64_MAX;
}

}  // namespace

CandidateTest::CandidateTest(const Field& field) : field_(field) {}

ChildDecision CandidateTest::evaluate(Search& search, const ChildInHand& child,
                                      RunObserver& observer) {
  const int m = child.dimension;
  const ChildKind type = child.kind;
  if (observer.stopRequested()) {
    search.failure().reportInterruption();
    return ChildDecision::stopped;
  }
  if (prunedByBruteRule(search, m, type)) return ChildDecision::pruned;
  progressReport(search, m, observer);
  if (type == ChildKind::enumerated) {
    if (!child.lastCell) return ChildDecision::partial;
    // The enumeration has written the new row into generator row m.
    const int redundancy = redundancyLength(search);
    search.setCodeUnderTest(m, redundancy + m);
    if (child.placedColumns != redundancy) return ChildDecision::partial;
  }
  OrbitStatus* orbit = nullptr;
  if (symmetry_.tracking()) {
    // A forced child's row is the sibling's, one column per class, in the
    // order of the parent's runs (each of a single column then).
    orbit = &symmetry_.statusOf(search.rows()[m]);
    if (*orbit != OrbitStatus::unknown) {
      ++counts_.skippedBySymmetry;
      if (*orbit == OrbitStatus::decided) writeSplitRecord(search, false, m, type);
      return ChildDecision::skipped;
    }
  }

  ++counts_.tested;
  if (!restrictions_.passes(search, m, type)) {
    if (orbit != nullptr) *orbit = OrbitStatus::invalid;
    return ChildDecision::rejected;
  }
  // A smaller multiple still leaves its split record: the next dimension
  // reads the records of every child that meets the restrictions.
  if (type == ChildKind::enumerated && !isGreatestMultiple(search.tables(), search.field())) {
    ++counts_.smallerMultiples;
    writeSplitRecord(search, false, m, type);
    return ChildDecision::rejected;
  }

  ++counts_.valid;
  const bool accepted = isCanonicalChild(search, m);
  if (orbit != nullptr) *orbit = OrbitStatus::decided;
  if (accepted) {
    ++counts_.accepted;
    handOverAccepted(search, restrictions_.rowsToWrite(search, m), m, observer);
  }
  writeSplitRecord(search, accepted, m, type);
  if (!accepted) return ChildDecision::rejected;
  keepMapsOfAccepted(search, m);
  return ChildDecision::accepted;
}

// The new coordinate must be in the first colour cell and in the orbit of
// the column the canonical form chooses, and the form must be new. The
// cheapest tests go first.
bool CandidateTest::isCanonicalChild(Search& search, int m) {
  if (!keyTest_.newCoordinateHasLeastKey(search, m)) {
    ++counts_.rejectedByKey;
    return false;
  }
  keyTest_.colourByKeys();
  incidence_.build(m, search.state().d, search.parameters().linearEquivalence == 1);
  if (!incidence_.newCoordinateHasMainValue()) return false;
  prepareChildAutomorphisms(search, m);
  const ParentVerdict verdict = parentTest_.test(incidence_, childAutomorphisms_);
  if (verdict == ParentVerdict::outsideRootCell) {
    ++counts_.rejectedAtRoot;
    return false;
  }
  ++counts_.labelled;
  if (verdict != ParentVerdict::canonicalParent) return false;
  if (isNewCanonicalForm(search, parentTest_.canonicalForm(incidence_))) return true;
  ++counts_.duplicates;
  return false;
}

// The parent's generators that keep the new row are automorphisms of the
// child the labelling need not find.
void CandidateTest::prepareChildAutomorphisms(Search& search, int m) {
  childAutomorphisms_.clear();
  if (!symmetry_.tracking()) return;
  symmetry_.generatorsKeeping(search.rows()[m], keptChildMaps_);
  childAutomorphisms_.prepare(search.rows(), m, search.state().currentLength, keptChildMaps_);
}

void CandidateTest::writeDimensionOneCodes(Search& search, RunObserver& observer) {
  const RunParameters& p = search.parameters();
  const int n = search.state().n;
  const int redundancy = n - 1;
  const auto rows = search.rows();
  for (int w = p.d; w <= redundancy + 1; ++w) {
    if (w < 1 || p.allowedWeight[w] != 1) continue;
    const int zeros = redundancy - (w - 1);
    for (int position = 1; position <= redundancy; ++position)
      rows[1][position] = position > zeros ? 1 : 0;
    rows[1][n] = 1;
    search.setCodeUnderTest(1, n);
    if (!restrictions_.seedPasses(search)) continue;
    // With k = 1 the seeds are the accepted codes of the run as well.
    handOverAccepted(search, restrictions_.rowsToWrite(search, 1), 1, observer);
    if (search.failure().failed()) return;
  }
}

// ---- the parent's automorphisms ----------------------------------------------

// An accepted child of dimension m < k, whose record was just written, will
// be a parent: its labelling is the one it would get then (same rows, same
// keys), so its maps are kept under its record's number.
void CandidateTest::keepMapsOfAccepted(Search& search, int m) {
  if (m >= search.state().k || !searchesSymmetry(search, m)) return;
  std::vector<ColumnMap>& maps = keptMaps_.keep(m, search.progress().recordCounter, search.rows(),
                                                search.state().currentLength);
  readClassMaps(parentTest_.labeller(), incidence_, m, field_, semilinearClasses(search), maps);
}

// A parent not accepted in this run (a seed, or a search that starts at
// this dimension) is labelled as a child would be.
void CandidateTest::labelParent(Search& search, int a) {
  keyTest_.computeFirstKeys(search, a);
  keyTest_.colourByKeys();
  incidence_.build(a, search.state().d, search.parameters().linearEquivalence == 1);
  parentTest_.label(incidence_);
  ++counts_.parentsLabelled;
  readClassMaps(parentTest_.labeller(), incidence_, a, field_, semilinearClasses(search),
                columnMaps_);
}

void CandidateTest::learnParentSymmetry(Search& search, int a, std::int64_t number) {
  symmetry_.forget();
  const int q = search.state().q;
  const int length = search.state().currentLength;
  keyTest_.learnParent(search.rows(), a, length);
  restrictions_.forgetParent();
  // The children of this parent are the next to be kept.
  keptMaps_.forget(a + 1);
  if (!searchesSymmetry(search, a)) return;
  restrictions_.walkParent(search, a);

  if (const std::vector<ColumnMap>* kept = keptMaps_.find(a, number, search.rows(), length)) {
    columnMaps_ = *kept;
  } else {
    labelParent(search, a);
  }

  const SplitTables& t = search.tables();
  runLengths_.clear();
  for (int c = 0; c < t.parentRows; ++c)
    for (int i = 0; i < q; ++i)
      if (t.parentTable[c][0][i] > 0) runLengths_.push_back(t.parentTable[c][0][i]);
  symmetry_.learn(search.rows(), a, length, runLengths_, columnMaps_);
}

}  // namespace tessera
