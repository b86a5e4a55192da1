// The plan of depths over the information-set matrices, and the distance
// questions built on it.
#include <limits>

#include "distance/dist.h"
#include "distance/engine_internal.h"
#include "records/checks.h"

namespace {

constexpr const char* kModule = "dist";
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
// A matrix of lower rank is never worth its q^(r - r_c) cosets beyond this.
constexpr int kLargestCosetRank = 25;

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
  std::uint64_t p;
  return __builtin_mul_overflow(a, b, &p) ? kSaturated : p;
}

std::uint64_t power(int q, int e) {
  std::uint64_t p = 1;
  for (int i = 0; i < e; ++i) p = saturatingProduct(p, static_cast<std::uint64_t>(q));
  return p;
}

// Matrix c (of rank below r) joins the rotation when enumerating it one level
// deeper, with all its cosets, costs less than one more level of matrix 1.
bool worthTaking(int c) {
  const int r = infsettv.k[1];
  const int rc = infsettv.k[c];
  if (r - rc > kLargestCosetRank) return false;
  const std::uint64_t cosetCost =
      saturatingProduct(costSum(rc, infsettv.lcv[c] + 1), power(mata[1].q, r - rc)) >> 1;
  return cosetCost < costSum(r, infsettv.lcv[1] + 1);
}

void clearDepths() {
  for (int j = 0; j <= infsettv.matricesWanted; ++j) infsettv.lcv[j] = 0;
}

void startCheckMode(int threshold, int n) {
  infsettv.storeWords = 0;
  infsettv.found = 0;
  infsettv.collectMode = 0;
  infsettv.exactWeight = 0;
  infsettv.threshold = threshold;
  infsettv.minWeightFound = n;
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
void planAndEnumerate() {
  if (infsettv.mem == 0) failCheck(kModule, 1965, "0==infsettv.mem");
  if (dinvar.matamem == 0) failCheck(kModule, 1966, "0==dinvar.matamem");
  if (infsettv.matrixCount == 0) {
    enumerateEveryWord();
    return;
  }
  const int m = infsettv.matrixCount;
  const int target = infsettv.targetWeight;
  clearDepths();
  int bound = infsettv.fullRankCount - 1;  // unseen words weigh at least bound + 1
  int rotation = infsettv.fullRankCount;
  int c = 0;
  int last = 0;
  if (bound >= target) infsettv.lcv[1] = 1;
  while (bound < target) {
    if (c == m) c = 0;
    if (c < rotation) {
      ++c;
      ++infsettv.lcv[c];
      last = ++bound;
    } else if (c < m) {
      ++c;
      if (worthTaking(c)) {
        ++rotation;
        ++infsettv.lcv[c];
        last = bound + 1;
        bound += 2;  // unseen words now have 2 nonzeros on its pivots
      } else {
        c = m;
      }
    }
  }
  if (infsettv.threshold == 0) infsettv.threshold = last;
  for (int j = 1; j <= m && !infsettv.found; ++j) enumerateMatrix(j);
}

int checkDistanceLarge(const ByteMatrix& code) {
  startCheckMode(code.d - 1, code.n);
  infsettv.targetWeight = code.d - 1;
  buildInformationSets(code);
  clearDepths();
  planAndEnumerate();
  return infsettv.found ? 0 : 1;
}

int checkDistanceSmall(const ByteMatrix& code) {
  startCheckMode(code.d - 1, code.n);
  infsettv.targetWeight = code.n;
  infsettv.wordCount = 0;
  buildSingleMatrix(code);
  for (int w = 0; w <= code.n; ++w) infsettv.Aspec[w] = 0;
  enumerateMatrix(1);
  if (infsettv.k[1] < code.dim) return 0;
  return infsettv.found ? 0 : 1;
}

// Brouwer-Zimmermann: plan and enumerate interleaved, the threshold always the
// current lower bound, so the first word at or below it is the minimum.
void computeMinimumDistance(const ByteMatrix& code) {
  startCheckMode(0, code.n);
  buildInformationSets(code);
  clearDepths();
  if (infsettv.matrixCount == 0) {
    enumerateEveryWord();
    return;
  }
  const int m = infsettv.matrixCount;
  int bound = infsettv.fullRankCount;
  int previous = bound - 1;
  int rotation = infsettv.fullRankCount;
  int c = 0;
  while (bound < infsettv.minWeightFound) {
    if (c == m) c = 0;
    if (c < rotation) {
      ++c;
      infsettv.threshold = bound;
      ++infsettv.lcv[c];
      enumerateMatrix(c);
      previous = bound;
      ++bound;
    } else if (c < m) {
      ++c;
      if (worthTaking(c)) {
        infsettv.threshold = bound;
        ++rotation;
        ++infsettv.lcv[c];
        previous += 2;
        enumerateMatrix(c);
        bound = previous + 1;
      } else {
        c = m;
      }
    }
  }
}
