#include "distance/codeword_sets.h"

#include <cstdio>

#include "distance/dist.h"
#include "distance/distw.h"
#include "distance/engine_internal.h"
#include "field/field_tables.h"

namespace {

// Adds the words of each weight, lightest first, to the span basis until
// they span; returns the number of words kept (all words up to that weight).
// With `classify`, every weight batch is classed before it is added.
std::uint64_t spanningPrefix(const ByteMatrix& code, bool classify) {
  const std::uint64_t all = infsettv.wordCount;
  const int target = infsettv.k[1];
  std::uint64_t end = 0;
  std::uint64_t done = 0;
  int rank = 0;
  for (int w = 1; rank < target && w <= code.n; ++w) {
    end += infsettv.Aspec[w];
    if (end > all) end = all;
    if (end <= done) continue;
    if (classify)
      classifyWords(packedWordStore, code.q, static_cast<int>(done + 1), static_cast<int>(end));
    infsettv.wordCount = end;  // the batch ends here
    rank = addToSpan(done + 1);
    done = end;
  }
  infsettv.wordCount = end;
  return end;
}

void cutByteStore(std::uint64_t words, int q) {
  byteWordStore.rows = static_cast<int>(words);
  byteWordStore.dim = static_cast<int>(words);
  byteWordStore.q = q;
}

void clearSelectionFlags(std::uint64_t words) {
  for (std::uint64_t i = 1; i <= words; ++i) packedWordStore.b[i][-1] = 0;
}

// One pass of collect mode: the words of weight exactly `weight`.
void collectWeight(int weight) {
  infsettv.exactWeight = 1;
  infsettv.targetWeight = weight;
  planAndEnumerate();
}

}  // namespace

void generatingSetByWeight(const ByteMatrix& code) {
  sortByWeight(code);
  cutByteStore(spanningPrefix(code, false), code.q);
}

void generatingset_fromall_inv(const ByteMatrix& code) {
  if (!packedMode) {
    std::printf(" ERROR in func generatingset_fromall_inv");
    return;
  }
  sortByWeight(code);
  clearSelectionFlags(infsettv.wordCount);
  packedWordStore.rows = static_cast<int>(spanningPrefix(code, true));
}

void lowWeightGeneratingSet(const ByteMatrix& code, int d) {
  const bool packed = usesPackedWords(code.q);
  infsettv.storeWords = 1;
  infsettv.threshold = 0;
  infsettv.minWeightFound = d;
  buildInformationSets(code);
  infsettv.exactWeight = 0;
  infsettv.found = 0;
  infsettv.collectMode = 1;
  infsettv.wordCount = 0;
  for (int w = 0; w <= code.n; ++w) infsettv.Aspec[w] = 0;
  const int target = infsettv.k[1];
  std::uint64_t done = 0;
  int rank = 0;
  // The byte form starts from weight 1: below d there is nothing to find,
  // but the passes cost little for the small fields it serves.
  for (int weight = packed ? d : 1; rank != target && weight <= code.n; ++weight) {
    collectWeight(weight);
    if (infsettv.wordCount == done) continue;
    if (packed) {
      for (std::uint64_t i = done + 1; i <= infsettv.wordCount; ++i) packedWordStore.b[i][-1] = 0;
      if (packedInvariants)
        classifyWords(packedWordStore, code.q, static_cast<int>(done + 1),
                      static_cast<int>(infsettv.wordCount));
    }
    rank = addToSpan(done + 1);
    done = infsettv.wordCount;
  }
  closeWordStore(code.q);
  if (!packed) cutByteStore(infsettv.wordCount, code.q);
}

void selectCodewordsAll(const ByteMatrix& code) {
  if (packedInvariants) {
    generatingset_fromall_inv(code);
  } else {
    generatingSetByWeight(code);
  }
  buildIncidenceMatrix(code.q, code.n, packedWordStore, byteWordStore, infsettv.wordCount);
}

void selectCodewordsLowWeight(const ByteMatrix& code) {
  computeMinimumDistance(code);
  lowWeightGeneratingSet(code, infsettv.minWeightFound);
  buildIncidenceMatrix(code.q, code.n, packedWordStore, byteWordStore, infsettv.wordCount);
}
