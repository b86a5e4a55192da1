/*
 * Sizes, allocates and frees the storage of an InfoSetState, which is passed in and returned by
 * value. createInfoSetState allocates the pivot slots and the per-slot and per-column arrays at
 * the requested capacities and marks the record kOwnsRows. ensureInfoSetState keeps an owned
 * record whose capacities fit the request and otherwise releases and recreates it.
 * releaseInfoSetState frees every array and returns the record to kNoStorage.
 */
#include "distance/info_set_state.h"

#include <cstdlib>

#include "records/checks.h"

namespace tessera {

namespace {

// Allocation failures of these records are reported under the name of the
// record module, as they always have been.
constexpr const char* kModule = "cons_str";

// Example: n = 20, dim = 5 under the several plan gives 20/5 + 4 = 8 slots; the single plan always
// gives 3.
int matricesWantedFor(int dim, int n, MatrixPlan plan) {
  return plan == MatrixPlan::single ? 3 : n / dim + 4;
}

}  // namespace

InfoSetState createInfoSetState(InfoSetState c, int dim, int n, MatrixPlan plan) {
  c.n = n;
  c.dim = dim;
  c.matricesWanted = matricesWantedFor(dim, n, plan);
  c.nCap = n;
  c.dimCap = dim;
  c.rowsCap = c.matricesWanted;
  // The slot array is asked for once only.
  c.pivots =
      static_cast<int**>(allocateZeroed(static_cast<std::size_t>(c.rowsCap) + 1, sizeof(int*), 1));
  if (c.pivots == nullptr) failCheck(kModule, 649, "c.a==NULL");
  for (int s = 0; s <= c.rowsCap; ++s) c.pivots[s] = allocateIntRow(c.dimCap);
  c.weightSpectrum = allocateCountArray(c.nCap);
  c.spectrumPosition = allocateCountArray(c.nCap);
  c.rank = allocateIntRow(c.rowsCap);
  c.depth = allocateIntRow(c.rowsCap);
  c.pivotMark = allocateIntRow(c.nCap);
  c.mem = kOwnsRows;
  return c;
}

InfoSetState ensureInfoSetState(InfoSetState c, int dim, int n, MatrixPlan plan) {
  // A record in any other storage state is returned untouched, without even taking the new n and
  // dim.
  if (c.mem != kNoStorage && c.mem != kOwnsRows) return c;
  c.n = n;
  c.dim = dim;
  c.matricesWanted = matricesWantedFor(dim, n, plan);
  if (c.mem == kOwnsRows) {
    // Capacities only grow: a smaller request keeps the larger arrays, while n, dim and
    // matricesWanted take the new values.
    if (n <= c.nCap && dim <= c.dimCap && c.matricesWanted <= c.rowsCap) return c;
    c = releaseInfoSetState(c);
  }
  return createInfoSetState(c, dim, n, plan);
}

InfoSetState releaseInfoSetState(InfoSetState c) {
  // A record without storage comes back unchanged, so a second release does nothing.
  if (c.mem == kNoStorage) return c;
  if (c.pivots == nullptr) failCheck(kModule, 697, "NULL==c.a");
  for (int s = 0; s <= c.rowsCap; ++s) releaseIntRow(c.pivots[s]);
  std::free(c.pivots);
  if (c.weightSpectrum == nullptr) failCheck(kModule, 711, "NULL==c.Aspec");
  std::free(c.weightSpectrum);
  if (c.spectrumPosition == nullptr) failCheck(kModule, 714, "NULL==c.Bspec");
  std::free(c.spectrumPosition);
  if (c.rank == nullptr) failCheck(kModule, 722, "NULL==c.k");
  std::free(c.rank);
  if (c.depth == nullptr) failCheck(kModule, 724, "NULL==c.lcv");
  std::free(c.depth);
  if (c.pivotMark == nullptr) failCheck(kModule, 730, "NULL==c.vecrank");
  std::free(c.pivotMark);
  // With the pointers cleared and mem at kNoStorage, a later ensure allocates afresh.
  c.pivots = nullptr;
  c.rank = c.depth = c.pivotMark = nullptr;
  c.weightSpectrum = c.spectrumPosition = nullptr;
  c.mem = kNoStorage;
  return c;
}

}  // namespace tessera
