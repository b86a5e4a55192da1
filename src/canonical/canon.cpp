/*
 * Finds a canonical order of the columns and rows of canonInput by individualisation and
 * refinement: each search node individualises one column of a target cell and refines the column
 * and row partitions together until the columns are discrete. The first path down gives the first
 * leaf; a depth-first walk over the remaining candidates compares each later leaf with the first
 * leaf and with the best leaf so far. Leaves that give an identical matrix yield automorphisms,
 * whose orbits prune candidates. Per-level node invariants and refinement hashes in canonWorkspace
 * decide whether a subtree can still match or beat a reference leaf. computeCanonicalForm drives
 * the search and retries with a larger workspace until it completes.
 */
#include "canonical/canon.h"

#include <cstdio>

#include "canonical/canon_input.h"
#include "canonical/orbits.h"
#include "canonical/refinement.h"
#include "records/checks.h"

// Set only when a search completes; it is derived from the best leaf's invariants modulo
// kCertificateModulus, or from the root hash when the best leaf has depth 0.
std::uint32_t certificate = 0;

namespace {

constexpr const char* kModule = "canon";
constexpr int kNoDifferenceLine = 931;
constexpr std::uint32_t kCertificateModulus = 1111111;

// Workspace requests of the driver: the first allocation, then the steps by
// which a retry asks for more.
constexpr int kFirstLevels = 10;
constexpr int kFirstAutos = 10;
constexpr int kRetryAutos = 11;
constexpr int kRequestStep = 10;

// Marks that processLeaf has not chosen a resume level yet; it is also returned when the search
// stopped because storing an automorphism failed.
constexpr int kUndecided = -1;

int sign(int difference) { return (difference > 0) - (difference < 0); }

void copyColours() {
  // Colours are indexed by column from 1 to n and taken from row 0 of colourMatrix.
  for (int c = 1; c <= canonInput.n; ++c) canonWorkspace.colours[c] = colourMatrix.a[0][c];
}

// A node is worth exploring while its signature is above the best leaf's or
// still equal to the first or the best leaf's.
bool worthExploring(int level) {
  // cmpBest is 1 when above the best leaf, 0 while tied and -1 when below; a node with none of the
  // three flags set is pruned.
  const CanonWorkspace& w = canonWorkspace;
  return w.cmpBest[level] == 1 || w.eqFirst[level] == 1 || w.eqBest[level] == 1;
}

// Signature step A: the node invariant of path[level] before refinement.
bool judgeBeforeRefinement(int level) {
  CanonWorkspace& w = canonWorkspace;
  w.curDepth = level;
  const int inv = nodeInvariant(level);
  w.invCur[level] = inv;
  w.eqBest[level] = w.eqBest[level - 1] == 1 && level <= w.bestDepth && inv == w.invBest[level];
  w.eqFirst[level] = w.eqFirst[level - 1] == 1 && level <= w.firstDepth && inv == w.invFirst[level];
  // Once a parent level has decided the comparison, children inherit it. A path longer than the
  // best leaf counts as above: with bestDepth 3 and a tie through level 3, level 4 gets 1.
  if (w.cmpBest[level - 1] != 0)
    w.cmpBest[level] = w.cmpBest[level - 1];
  else if (level > w.bestDepth)
    w.cmpBest[level] = 1;
  else
    w.cmpBest[level] = sign(inv - w.invBest[level]);
  return worthExploring(level);
}

// Signature step B: the refinement hash after individualising path[level].
bool judgeAfterRefinement(int level) {
  CanonWorkspace& w = canonWorkspace;
  const int hash = w.hashCur[level];
  // Only flags still set after step A can stay set, and cmpBest is decided by the hash only when
  // the invariants tied.
  if (w.eqBest[level] == 1) w.eqBest[level] = level <= w.bestDepth && hash == w.hashBest[level];
  if (w.eqFirst[level] == 1) w.eqFirst[level] = level <= w.firstDepth && hash == w.hashFirst[level];
  if (w.cmpBest[level] == 0)
    w.cmpBest[level] = level > w.bestDepth ? 1 : sign(hash - w.hashBest[level]);
  return worthExploring(level);
}

// Candidates are taken in increasing column number, whatever their order in the list.
int nextCandidate(const CandidateList& list, int previous) {
  // Returns 0 when nothing exceeds previous; for example, with items {7, 3, 5} and previous 3, it
  // returns 5.
  int next = 0;
  for (int i = 1; i <= list.count; ++i) {
    const int c = list.items[i];
    if (c > previous && (next == 0 || c < next)) next = c;
  }
  return next;
}

// Follows the first element of the target cell down to a leaf; returns the
// leaf's level, or 0 when the attempt ran out of levels.
int followFirstPath() {
  CanonWorkspace& w = canonWorkspace;
  int level = 1;
  while (!isDiscrete(w.colPart[level])) {
    chooseTargetCell(w.colPart[level]);
    loadCandidates(w.cand[level], w.colPart[level]);
    w.path[level] = individualiseFirst(w.colPart[level], w.colPart[level + 1]);
    w.pathLength = level;
    w.invCur[level] = nodeInvariant(level);
    copyPartition(w.rowPart[level + 1], w.rowPart[level]);
    refinePartitions(w.colPart[level + 1], w.rowPart[level + 1], kRefinementAfterIndividualisation);
    w.hashCur[level] = static_cast<int>(refinementHash());
    ++level;
    // One level is kept spare because the child partitions live at level + 1.
    if (level >= w.levelCapacity - 1) {
      w.searchStatus = kOutOfLevels;
      return 0;
    }
  }
  return level;
}

void recordFirstLeaf(int leafLevel) {
  CanonWorkspace& w = canonWorkspace;
  // The leaf's partitions sit one level below the last individualised level. Level 0 holds
  // sentinel flags so that level 1 can read its parent's flags, and tried[j] = 1 counts the
  // first-path candidate as used.
  const int depth = leafLevel - 1;
  w.curDepth = depth;
  w.firstDepth = w.bestDepth = depth;
  w.cmpBest[0] = 0;
  w.eqBest[0] = w.eqFirst[0] = 1;
  for (int j = 1; j <= depth; ++j) {
    w.invFirst[j] = w.invBest[j] = w.invCur[j];
    w.hashFirst[j] = w.hashBest[j] = w.hashCur[j];
    w.firstPath[j] = w.bestPath[j] = w.path[j];
    w.cmpBest[j] = 0;
    w.eqBest[j] = w.eqFirst[j] = 1;
    w.tried[j] = 1;
  }
  copyPartition(w.firstColPart, w.colPart[leafLevel]);
  copyPartition(w.bestColPart, w.colPart[leafLevel]);
  copyPartition(w.firstRowPart, w.rowPart[leafLevel]);
  copyPartition(w.bestRowPart, w.rowPart[leafLevel]);
  w.automorphismCount = 0;
  w.firstPathLevel = depth;
}

// The leaf of depth `depth` replaces the best leaf.
void becomeBest(int depth) {
  CanonWorkspace& w = canonWorkspace;
  copyPartition(w.bestColPart, w.colPart[depth + 1]);
  copyPartition(w.bestRowPart, w.rowPart[depth + 1]);
  for (int j = 1; j <= depth; ++j) {
    w.bestPath[j] = w.path[j];
    w.invBest[j] = w.invCur[j];
    w.hashBest[j] = w.hashCur[j];
    w.cmpBest[j] = 0;
    w.eqBest[j] = 1;
  }
  w.bestDepth = depth;
  // eqFirst is rebuilt for the new best path: it stays 1 while invariants and hashes match the
  // first leaf, and it is 0 from the first mismatch up to the deeper of the two depths.
  const int common = depth < w.firstDepth ? depth : w.firstDepth;
  const int last = depth > w.firstDepth ? depth : w.firstDepth;
  int j = 1;
  for (; j <= common && w.invCur[j] == w.invFirst[j] && w.hashCur[j] == w.hashFirst[j]; ++j)
    w.eqFirst[j] = 1;
  for (; j <= last; ++j) w.eqFirst[j] = 0;
}

// Records colMap/rowMap when it joins orbits; false when the store was full.
bool learnAutomorphism(bool& joined) {
  // joined reports whether the automorphism merged any orbits; only then is it stored.
  joined = mergeOrbits();
  if (joined) storeAutomorphism();
  return canonWorkspace.searchStatus == kSearchComplete;
}

// Compares the leaf below level `depth` with both reference leaves and returns
// the level at which the search goes on (kUndecided when the attempt ended).
int processLeaf(int depth) {
  CanonWorkspace& w = canonWorkspace;
  const OrderedPartition& cols = w.colPart[depth + 1];
  const OrderedPartition& rows = w.rowPart[depth + 1];
  int resume = kUndecided;
  bool joined = false;
  const int res = compareLeaf(cols, rows, w.bestColPart, w.bestRowPart);
  if (res == 0) {
    if (!learnAutomorphism(joined)) return kUndecided;
    // If the merge leaves the first-path node no longer an orbit representative, its subtree
    // repeats explored work, so the search jumps back to that level.
    if (joined && w.orbitRepresentative[w.path[w.firstPathLevel]] != 1) resume = w.firstPathLevel;
    if (resume == kUndecided) resume = firstDifferingLevel(depth);
  }
  // A leaf becomes best when its signature is higher, or when the signature ties at the same depth
  // and its matrix compares larger (res 1).
  if (w.cmpBest[depth] == 1 || (res == 1 && w.eqBest[depth] == 1 && w.bestDepth == depth))
    becomeBest(depth);
  if (compareLeaf(cols, rows, w.firstColPart, w.firstRowPart) == 0) {
    if (!learnAutomorphism(joined)) return kUndecided;
    return w.firstPathLevel;
  }
  return resume == kUndecided ? depth : resume;
}

// Takes the next candidate at `level` and judges it; when the search goes one
// level deeper or finishes a leaf, `level` becomes the level it goes on at.
void tryNextCandidate(int& level) {
  CanonWorkspace& w = canonWorkspace;
  const int l = level;
  // The main loop backtracks from a level once tried reaches that level's candidate count.
  ++w.tried[l];
  w.path[l] = nextCandidate(w.cand[l], w.path[l]);
  w.pathLength = l;
  // At the first path's level, only orbit representatives are explored.
  if (l == w.firstPathLevel && w.orbitRepresentative[w.path[l]] != 1) return;
  if (!judgeBeforeRefinement(l)) return;
  const int next = l + 1;
  if (next >= w.levelCapacity - 1) {
    w.searchStatus = kOutOfLevels;
    return;
  }
  // Clears the child level so that its candidate walk starts afresh.
  w.tried[next] = 0;
  w.path[next] = 0;
  w.cand[next].count = 0;
  copyPartition(w.rowPart[next], w.rowPart[l]);
  individualise(w.colPart[l], w.colPart[next], w.path[l]);
  refinePartitions(w.colPart[next], w.rowPart[next], kRefinementAfterIndividualisation);
  w.hashCur[l] = static_cast<int>(refinementHash());
  if (!judgeAfterRefinement(l)) return;
  if (!isDiscrete(w.colPart[next])) {
    chooseTargetCell(w.colPart[next]);
    loadCandidates(w.cand[next], w.colPart[next]);
    filterCandidates(w.cand[next]);
    level = next;
    return;
  }
  level = processLeaf(l);
}

std::uint32_t computeCertificate() {
  const CanonWorkspace& w = canonWorkspace;
  if (w.bestDepth == 0) return static_cast<std::uint32_t>(w.rootHash % kCertificateModulus);
  std::uint32_t value = 1;
  // For example, invBest {4, 9} gives 1 + 4·1 = 5, then 5 + 9·2 = 23.
  for (int j = 1; j <= w.bestDepth; ++j)
    value = (value + static_cast<std::uint32_t>(w.invBest[j]) * static_cast<std::uint32_t>(j)) %
            kCertificateModulus;
  return value;
}

}  // namespace

void searchCanonical() {
  CanonWorkspace& w = canonWorkspace;
  unitPartition(w.colPart[1], canonInput.n);
  if (w.coloured == 1) colourPartition(w.colPart[1], w.colours);
  unitPartition(w.rowPart[1], canonInput.rows);
  resetOrbits(canonInput.n);
  refinePartitions(w.colPart[1], w.rowPart[1], kInitialRefinement);
  w.rootHash = refinementHash();

  const int leafLevel = followFirstPath();
  if (w.searchStatus != kSearchComplete) return;
  recordFirstLeaf(leafLevel);

  // curDepth was set by recordFirstLeaf, so the walk starts at the first leaf's last level.
  int level = w.curDepth;
  while (level > 0) {
    if (w.tried[level] >= w.cand[level].count) {
      --level;
      // firstPathLevel rises with backtracking, so orbit pruning applies at the shallowest level
      // still on the first path.
      if (level < w.firstPathLevel) w.firstPathLevel = level;
      continue;
    }
    tryNextCandidate(level);
    if (w.searchStatus != kSearchComplete) return;
  }
  certificate = computeCertificate();
}

void computeCanonicalForm(int useColumnColours) {
  CanonWorkspace& w = canonWorkspace;
  ensureCanonWorkspace(kFirstLevels, kFirstAutos);
  w.coloured = useColumnColours;
  w.searchStatus = kSearchComplete;
  if (useColumnColours == 1) copyColours();
  prepareRefinementBits();
  searchCanonical();
  // Retry sizes accumulate. A first run with 10 levels and 10 slots that runs out of levels
  // retries with 20 levels and 11 slots; if the store then fills, it retries with 20 levels and 21
  // slots.
  int levels = kFirstLevels;
  int autos = kRetryAutos;
  while (w.searchStatus != kSearchComplete) {
    if (w.searchStatus == kOutOfLevels) levels += kRequestStep;
    if (w.searchStatus == kStoreFull) autos += kRequestStep;
    ensureCanonWorkspace(levels, autos);
    if (useColumnColours == 1) copyColours();  // a regrown workspace has lost them
    w.searchStatus = kSearchComplete;
    searchCanonical();
  }
  // Pairs with prepareRefinementBits and runs only after a completed search.
  forgetRefinementBits();
}

int compareLeaf(const OrderedPartition& colsA, const OrderedPartition& rowsA,
                const OrderedPartition& colsB, const OrderedPartition& rowsB) {
  const int columns = canonInput.n;
  const int rows = canonInput.rows;
  // Compares the two matrices as permuted by the leaves, row by row and then column by column, and
  // returns 1 when A is larger at the first difference and 2 when it is smaller. On equality, the
  // maps send A's elements to B's, which is an automorphism.
  for (int j = 1; j <= rows; ++j) {
    const Byte* rowA = canonInput.a[rowsA.elements[j]];
    const Byte* rowB = canonInput.a[rowsB.elements[j]];
    for (int i = 1; i <= columns; ++i) {
      const Byte a = rowA[colsA.elements[i]];
      const Byte b = rowB[colsB.elements[i]];
      if (a != b) return a > b ? 1 : 2;
    }
  }
  CanonWorkspace& w = canonWorkspace;
  for (int i = 1; i <= columns; ++i) w.colMap[colsA.elements[i]] = colsB.elements[i];
  for (int j = 1; j <= rows; ++j) w.rowMap[rowsA.elements[j]] = rowsB.elements[j];
  return 0;
}

int firstDifferingLevel(int level) {
  const CanonWorkspace& w = canonWorkspace;
  // Called after a leaf equals the best leaf; when no level differs, the check fails through
  // failCheckWithMessage and nothing is returned.
  for (int j = 1; j <= level; ++j)
    if (w.path[j] != w.bestPath[j]) return j;
  char message[32];
  std::snprintf(message, sizeof message, "ERROT GCD%d", level);
  failCheckWithMessage(message, kModule, kNoDifferenceLine, "1");
}

// Maps a canonical position to the original column number of the best leaf.
int canonicalColumn(int position) { return canonWorkspace.bestColPart.elements[position]; }

int canonicalRow(int position) { return canonWorkspace.bestRowPart.elements[position]; }

// Must run before columnOrbit, which reads the index that computeCellIndex fills.
void numberColumnOrbits() { computeCellIndex(canonWorkspace.orbitPartition); }

int columnOrbit(int column) { return canonWorkspace.columnCellIndex[column]; }
