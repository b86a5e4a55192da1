#include "canonical/orbits.h"

#include "canonical/canon_input.h"

namespace {

// Appends the whole orbit cell of `column` to `build` at position `free`.
void appendOrbitCell(OrderedPartition& build, int column, int& free, int& size) {
  CanonWorkspace& w = canonWorkspace;
  const OrderedPartition& orbits = w.orbitPartition;
  const int cell = w.orbitIndex[column];
  const int end = orbits.cellStart[cell] + orbits.cellSize[cell];
  for (int i = orbits.cellStart[cell]; i < end; ++i) {
    const int e = orbits.elements[i];
    build.elements[free++] = e;
    w.mergeVisited[e] = 1;
    ++size;
  }
}

bool fixesPath(const int* image) {
  const CanonWorkspace& w = canonWorkspace;
  for (int j = 1; j <= w.pathLength; ++j)
    if (image[w.path[j]] != w.path[j]) return false;
  return true;
}

// Collects into the queue the columns that the stored automorphisms fixing
// the path reach from `root`. For every automorphism after the first the
// walk starts from the column the previous walk ended on.
void collectOrbit(int root) {
  CanonWorkspace& w = canonWorkspace;
  const int columns = canonInput.n;
  int* queue = w.stabQueue;
  int* seen = w.stabSeen;
  int head = 1;
  int tail = 1;
  queue[1] = root;
  while (head <= tail) {
    const int q = queue[head++];
    int a = q;
    for (int s = 1; s <= w.automorphismCount; ++s) {
      const int* image = w.automorphismStore[s].columnImage;
      if (!fixesPath(image)) continue;
      int x = image[a];
      if (x == q) continue;
      for (int steps = 0;; ++steps) {
        if (seen[x] == 0) {
          queue[++tail] = x;
          seen[x] = 1;
        }
        if (image[x] == q || steps == columns + 1) break;
        x = image[x];
      }
      a = x;
    }
  }
}

}  // namespace

void resetOrbits(int columns) {
  CanonWorkspace& w = canonWorkspace;
  discretePartition(w.orbitPartition, columns);
  for (int c = 1; c <= columns; ++c) {
    w.orbitRepresentative[c] = 1;
    w.orbitIndex[c] = c;
  }
  w.automorphismCount = 0;
}

void refreshOrbitIndex() {
  CanonWorkspace& w = canonWorkspace;
  const OrderedPartition& orbits = w.orbitPartition;
  for (int t = 1; t <= orbits.cellCount; ++t) {
    const int end = orbits.cellStart[t] + orbits.cellSize[t];
    for (int i = orbits.cellStart[t]; i < end; ++i) w.orbitIndex[orbits.elements[i]] = t;
  }
}

bool mergeOrbits() {
  CanonWorkspace& w = canonWorkspace;
  const int columns = w.orbitPartition.elementCount;
  OrderedPartition& build = w.mergeBuild;
  refreshOrbitIndex();
  for (int c = 1; c <= columns; ++c) {
    w.mergeVisited[c] = 0;
    w.orbitRepresentative[c] = 0;
  }
  int cells = 0;
  int free = 1;
  for (int x = 1; x <= columns; ++x) {
    if (w.mergeVisited[x] != 0) continue;
    w.orbitRepresentative[x] = 1;
    const int first = free;
    int size = 0;
    appendOrbitCell(build, x, free, size);
    for (int pos = 0; pos < size; ++pos) {
      const int y = w.colMap[build.elements[first + pos]];
      if (w.mergeVisited[y] == 0) appendOrbitCell(build, y, free, size);
    }
    ++cells;
    build.cellStart[cells] = first;
    build.cellSize[cells] = size;
  }
  build.cellCount = cells;
  build.elementCount = columns;
  if (cells >= w.orbitPartition.cellCount) return false;
  copyPartition(w.orbitPartition, build);
  refreshOrbitIndex();
  return true;
}

void storeAutomorphism() {
  CanonWorkspace& w = canonWorkspace;
  ++w.automorphismCount;
  if (w.automorphismCount >= w.autoCapacity - 1) {
    w.searchStatus = kStoreFull;
    return;
  }
  AutomorphismSlot& slot = w.automorphismStore[w.automorphismCount];
  for (int c = 1; c <= canonInput.n; ++c) slot.columnImage[c] = w.colMap[c];
  for (int r = 1; r <= canonInput.rows; ++r) slot.rowImage[r] = w.rowMap[r];
}

void stabiliserOrbits() {
  CanonWorkspace& w = canonWorkspace;
  const int columns = canonInput.n;
  for (int c = 1; c <= columns; ++c) {
    w.stabSeen[c] = 0;
    w.stabMinimum[c] = 0;
  }
  for (int k = 1; k <= columns; ++k) {
    if (w.stabSeen[k] != 0) continue;
    w.stabMinimum[k] = 1;
    collectOrbit(k);
  }
}

void filterCandidates(CandidateList& list) {
  stabiliserOrbits();
  int kept = 0;
  for (int i = 1; i <= list.count; ++i)
    if (canonWorkspace.stabMinimum[list.items[i]] == 1) list.items[++kept] = list.items[i];
  list.count = kept;
}
