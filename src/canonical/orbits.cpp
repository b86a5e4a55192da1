/*
 * Keeps union-find forests over columns 1..columns: parent_ holds the orbits of every automorphism
 * joined since reset, and stabiliser_ is rebuilt by each filter call from the stored generators
 * that fix a given path. unite always hangs the larger root under the smaller, so every root is
 * its orbit's smallest column, which representative, filter and numberOrbits rely on. reset sets
 * the column count that join, store and generator read, so it comes first. Generators lie one
 * after another in images_, columns_ + 1 entries each.
 */
#include "canonical/orbits.h"

#include "canonical/storage.h"

namespace tessera {

// images_ is left as it is; with generators_ at 0, later stores overwrite it from slot 0.
void ColumnOrbits::reset(int columns) {
  columns_ = columns;
  growTo(parent_, static_cast<std::size_t>(columns) + 1);
  growTo(stabiliser_, static_cast<std::size_t>(columns) + 1);
  for (int c = 0; c <= columns; ++c) parent_[c] = c;
  generators_ = 0;
}

// With 3 -> 2 -> 1 -> 1, find(3) points 3 at 1, then steps to 1 and returns it.
int ColumnOrbits::find(std::vector<int>& parent, int x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];  // halve the path on the way up
    x = parent[x];
  }
  return x;
}

// unite(5, 2) on singletons makes 2 the parent of 5, keeping the smaller root.
bool ColumnOrbits::unite(std::vector<int>& parent, int a, int b) {
  a = find(parent, a);
  b = find(parent, b);
  if (a == b) return false;
  if (a < b)
    parent[b] = a;
  else
    parent[a] = b;
  return true;
}

// The result is true only when some union merged two different trees, not merely when the map
// moves columns.
bool ColumnOrbits::join(const int* image) {
  bool joined = false;
  // Fixed columns join nothing; automorphisms found deep in the search fix
  // most of them.
  for (int c = 1; c <= columns_; ++c)
    if (image[c] != c) joined = unite(parent_, c, image[c]) || joined;
  return joined;
}

// Entry 0 is copied too, so every slot keeps the stride that generator() assumes.
void ColumnOrbits::store(const int* image) {
  const auto stride = static_cast<std::size_t>(columns_) + 1;
  growTo(images_, stride * (static_cast<std::size_t>(generators_) + 1));
  int* slot = images_.data() + stride * static_cast<std::size_t>(generators_);
  for (int c = 0; c <= columns_; ++c) slot[c] = image[c];
  ++generators_;
}

int ColumnOrbits::representative(int column) { return find(parent_, column); }

// With pathLength 0 every generator qualifies. If a kept generator swaps 4 and 7, candidates 4, 7
// become just 4.
int ColumnOrbits::filter(int* candidates, int count, const int* path, int pathLength) {
  const auto stride = static_cast<std::size_t>(columns_) + 1;
  bool any = false;
  for (int g = 0; g < generators_; ++g) {
    const int* image = images_.data() + stride * static_cast<std::size_t>(g);
    bool fixes = true;
    for (int j = 1; j <= pathLength && fixes; ++j) fixes = image[path[j]] == path[j];
    if (!fixes) continue;
    if (!any) {
      for (int c = 0; c <= columns_; ++c) stabiliser_[c] = c;
      any = true;
    }
    for (int c = 1; c <= columns_; ++c)
      if (image[c] != c) unite(stabiliser_, c, image[c]);
  }
  // No generator fixes the path, so no candidate can be ruled out.
  if (!any) return count;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (find(stabiliser_, candidates[i]) == candidates[i]) candidates[kept++] = candidates[i];
  return kept;
}

// A root is its smallest member, so it is numbered before its other members read number[root]:
// orbits {1, 3} and {2} give 1, 2, 1.
void ColumnOrbits::numberOrbits(std::vector<int>& number) {
  growTo(number, static_cast<std::size_t>(columns_) + 1);
  int next = 0;
  for (int c = 1; c <= columns_; ++c) {
    const int root = find(parent_, c);
    number[c] = root == c ? ++next : number[root];
  }
}

}  // namespace tessera
