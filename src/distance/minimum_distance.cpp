// The plan of depths over the information-set matrices, and the distance
// questions built on it.
#include "distance/minimum_distance.h"

#include <limits>

#include "distance/distance_internal.h"
#include "distance/information_sets.h"
#include "records/checks.h"

namespace tessera {

namespace {

constexpr const char* kModule = "dist";
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
// A matrix of lower rank is never worth its q^(r - r_c) cosets beyond this.
constexpr int kLargestCosetRank = 25;

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
  std::uint64_t p;
  return __builtin_mul_overflow(a, b, &p) ? kSaturated : p;
}

// Matrix c (of rank below r) joins the rotation when enumerating it one level
// deeper, with all its cosets, costs less than one more level of matrix 1.
bool worthTaking(const DistanceEngine& engine, int c) {
  const InfoSetState& s = engine.infoSets;
  const int r = s.rank[1];
  const int rc = s.rank[c];
  if (r - rc > kLargestCosetRank) return false;
  const std::uint64_t cosetCost =
      saturatingProduct(costSum(rc, s.depth[c] + 1), power(engine.matrices[1].q, r - rc)) >> 1;
  return cosetCost < costSum(r, s.depth[1] + 1);
}

void clearDepths(InfoSetState& s) {
  for (int j = 0; j <= s.matricesWanted; ++j) s.depth[j] = 0;
}

void startCheckMode(InfoSetState& s, int threshold, int n) {
  s.storeWords = false;
  s.found = false;
  s.mode = EnumerationMode::check;
  s.exactWeight = false;
  s.threshold = threshold;
  s.minWeightFound = n;
}

}  // namespace

std::uint64_t costSum(int x, int t) {
  if (t <= 0 || x < t) return 0;
  std::uint64_t u = static_cast<std::uint64_t>(x / t);
  std::uint64_t sum = u;
  for (int i = 1; i < t; ++i) {
    const std::uint64_t product = saturatingProduct(u, static_cast<std::uint64_t>(x - i));
    if (product == kSaturated) return kSaturated;
    u = product / static_cast<std::uint64_t>(t - i);
    if (__builtin_add_overflow(sum, u, &sum)) return kSaturated;
  }
  return sum;
}

// The depths rise round-robin until the lower bound on unseen words passes
// targetWeight. The rotation holds the F full-rank matrices and then the
// lower-rank matrices taken so far, consecutively: a matrix that is not worth
// taking ends the round, so the bound always counts the matrices enumerated.
void planAndEnumerate(DistanceEngine& engine) {
  InfoSetState& s = engine.infoSets;
  if (s.mem == kNoStorage) failCheck(kModule, 1965, "0==infsettv.mem");
  if (engine.matrices.allocated == 0) failCheck(kModule, 1966, "0==dinvar.matamem");
  if (s.matrixCount == 0) {
    detail::enumerateEveryWord(engine);
    return;
  }
  const int m = s.matrixCount;
  const int target = s.targetWeight;
  clearDepths(s);
  int bound = s.fullRankCount - 1;  // unseen words weigh at least bound + 1
  int rotation = s.fullRankCount;
  int c = 0;
  int last = 0;
  if (bound >= target) s.depth[1] = 1;
  while (bound < target) {
    if (c == m) c = 0;
    if (c < rotation) {
      ++c;
      ++s.depth[c];
      last = ++bound;
    } else if (c < m) {
      ++c;
      if (worthTaking(engine, c)) {
        ++rotation;
        ++s.depth[c];
        last = bound + 1;
        bound += 2;  // unseen words now have 2 nonzeros on its pivots
      } else {
        c = m;
      }
    }
  }
  if (s.threshold == 0) s.threshold = last;
  for (int j = 1; j <= m && !s.found; ++j) enumerateMatrix(engine, j);
}

int checkDistanceLarge(DistanceEngine& engine, const ByteMatrix& code) {
  InfoSetState& s = engine.infoSets;
  startCheckMode(s, code.d - 1, code.n);
  s.targetWeight = code.d - 1;
  buildInformationSets(engine, code);
  clearDepths(s);
  planAndEnumerate(engine);
  return s.found ? 0 : 1;
}

int checkDistanceSmall(DistanceEngine& engine, const ByteMatrix& code) {
  InfoSetState& s = engine.infoSets;
  startCheckMode(s, code.d - 1, code.n);
  s.targetWeight = code.n;
  s.wordCount = 0;
  buildSingleMatrix(engine, code);
  for (int w = 0; w <= code.n; ++w) s.weightSpectrum[w] = 0;
  enumerateMatrix(engine, 1);
  if (s.rank[1] < code.dim) return 0;
  return s.found ? 0 : 1;
}

// Brouwer-Zimmermann: plan and enumerate interleaved, the threshold always the
// current lower bound, so the first word at or below it is the minimum.
void computeMinimumDistance(DistanceEngine& engine, const ByteMatrix& code) {
  InfoSetState& s = engine.infoSets;
  startCheckMode(s, 0, code.n);
  buildInformationSets(engine, code);
  clearDepths(s);
  if (s.matrixCount == 0) {
    detail::enumerateEveryWord(engine);
    return;
  }
  const int m = s.matrixCount;
  int bound = s.fullRankCount;
  int previous = bound - 1;
  int rotation = s.fullRankCount;
  int c = 0;
  while (bound < s.minWeightFound) {
    if (c == m) c = 0;
    if (c < rotation) {
      ++c;
      s.threshold = bound;
      ++s.depth[c];
      enumerateMatrix(engine, c);
      previous = bound;
      ++bound;
    } else if (c < m) {
      ++c;
      if (worthTaking(engine, c)) {
        s.threshold = bound;
        ++rotation;
        ++s.depth[c];
        previous += 2;
        enumerateMatrix(engine, c);
        bound = previous + 1;
      } else {
        c = m;
      }
    }
  }
}

}  // namespace tessera
