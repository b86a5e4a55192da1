/*
 * Grows the labeller's vectors and builds and splits the ordered partitions of partition.h. growTo
 * only ever enlarges a vector, keeping its contents, and turns a failed allocation into failCheck.
 * A partition starts from makeUnit, makeColoured or makeDiscrete (after reserve), is cut by
 * individualise one element at a time, and is searched for a branching cell by firstLargestCell or
 * firstSmallestCell, which call failCheckWithMessage when no cell qualifies.
 */
#include "canonical/partition.h"

#include <algorithm>
#include <new>

#include "canonical/storage.h"
#include "records/checks.h"

namespace tessera {

namespace {
// The check texts of the canonical form's memory and search, as the
// operator knows them.
constexpr const char* kMemoryModule = "canonmem";
constexpr int kGrowthLine = 617;
constexpr const char* kSearchModule = "canon";
constexpr int kNoTargetLine = 590;

// Returns early when large enough, so a vector's memory and contents are never shrunk or cleared
// here.
template <typename T>
void growVector(std::vector<T>& v, std::size_t entries) {
  if (v.size() >= entries) return;
  try {
    v.resize(entries);
  } catch (const std::bad_alloc&) {
    failCheck(kMemoryModule, kGrowthLine, "true");
  }
}
}  // namespace

void growTo(std::vector<int>& v, std::size_t entries) { growVector(v, entries); }
void growTo(std::vector<unsigned long long>& v, std::size_t entries) { growVector(v, entries); }

// Indices 0..elements + 1, so 1-based positions and elements index directly.
void Partition::reserve(int elements) {
  const auto entries = static_cast<std::size_t>(elements) + 2;
  growTo(element, entries);
  growTo(cellOf, entries);
  growTo(cellLength, entries);
}

// For n of 0 the partition has no cell, though cellLength[1] is still written as 0.
void Partition::makeUnit(int n) {
  size = n;
  for (int i = 1; i <= n; ++i) {
    element[i] = i;
    cellOf[i] = 1;
  }
  cellLength[1] = n;
  cellCount = n > 0 ? 1 : 0;
}

void Partition::makeColoured(int n, const int* colours, std::vector<int>& fill) {
  size = n;
  for (int v = 0; v <= n + 1; ++v) fill[v] = 0;
  for (int i = 1; i <= n; ++i) ++fill[colours[i]];
  // fill[v] becomes the first position of colour v.
  int position = 1;
  cellCount = 0;
  for (int v = 1; v <= n; ++v) {
    const int length = fill[v];
    fill[v] = position;
    if (length == 0) continue;
    cellLength[position] = length;
    ++cellCount;
    position += length;
  }
  // fill[v] advances as the elements of colour v are placed.
  for (int i = 1; i <= n; ++i) element[fill[colours[i]]++] = i;
  for (int start = 1; start <= n; start += cellLength[start])
    for (int p = start; p < start + cellLength[start]; ++p) cellOf[element[p]] = start;
}

void Partition::makeDiscrete(int n) {
  size = n;
  cellCount = n;
  for (int i = 1; i <= n; ++i) {
    element[i] = i;
    cellOf[i] = i;
    cellLength[i] = 1;
  }
}

// Only indices 0..size are copied; the destination must already have been reserved for that size.
void Partition::copyFrom(const Partition& from) {
  size = from.size;
  cellCount = from.cellCount;
  const auto entries = static_cast<std::size_t>(size) + 1;
  std::copy_n(from.element.begin(), entries, element.begin());
  std::copy_n(from.cellOf.begin(), entries, cellOf.begin());
  std::copy_n(from.cellLength.begin(), entries, cellLength.begin());
}

// Cell 4 holding 7, 2, 9 with key 9 becomes 9, 2, 7: cell 4 of length 1 and cell 5 of length 2
// holding 2 and 7. The key's cellOf is already 4.
void Partition::individualise(int cell, int key) {
  const int length = cellLength[cell];
  for (int p = cell; p < cell + length; ++p) {
    if (element[p] != key) continue;
    element[p] = element[cell];
    element[cell] = key;
    break;
  }
  cellLength[cell] = 1;
  cellLength[cell + 1] = length - 1;
  for (int p = cell + 1; p < cell + length; ++p) cellOf[element[p]] = cell + 1;
  ++cellCount;
}

// Strict > keeps the first of equal lengths. A discrete partition yields cell 1; only an empty one
// halts.
int Partition::firstLargestCell() const {
  int chosen = 0;
  int largest = 0;
  for (int start = 1; start <= size; start += cellLength[start]) {
    if (cellLength[start] > largest) {
      largest = cellLength[start];
      chosen = start;
    }
  }
  if (chosen == 0) failCheckWithMessage("ERROR1", kSearchModule, kNoTargetLine, "1");
  return chosen;
}

// Cells of length 1 are skipped, so lengths 1, 3, 2, 2 at positions 1, 2, 5, 7 give 5, and a
// discrete or empty partition halts.
int Partition::firstSmallestCell() const {
  int chosen = 0;
  int smallest = size + 1;
  for (int start = 1; start <= size; start += cellLength[start]) {
    if (cellLength[start] > 1 && cellLength[start] < smallest) {
      smallest = cellLength[start];
      chosen = start;
    }
  }
  if (chosen == 0) failCheckWithMessage("ERROR1", kSearchModule, kNoTargetLine, "1");
  return chosen;
}

}  // namespace tessera
