#include "invariants/codeword_sets.h"

#include <cstdio>

#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "invariants/word_classes.h"

namespace tessera {

namespace {

// Adds the words of each weight, lightest first, to the span basis until
// they span; returns the number of words kept (all words up to that weight).
// With `classify`, every weight batch is classed before it is added.
std::uint64_t spanningPrefix(DistanceEngine& engine, const ByteMatrix& code, bool classify) {
  InfoSetState& s = engine.infoSets;
  const std::uint64_t all = s.wordCount;
  const int target = s.rank[1];
  std::uint64_t end = 0;
  std::uint64_t done = 0;
  int rank = 0;
  for (int w = 1; rank < target && w <= code.n; ++w) {
    end += s.weightSpectrum[w];
    if (end > all) end = all;
    if (end <= done) continue;
    if (classify)
      classifyWords(engine.field, engine.packedWordStore, engine.wordClasses,
                    static_cast<int>(done + 1), static_cast<int>(end));
    s.wordCount = end;  // the batch ends here
    rank = addToSpan(engine, done + 1);
    done = end;
  }
  s.wordCount = end;
  return end;
}

void cutByteStore(ByteMatrix& store, std::uint64_t words, int q) {
  store.rows = static_cast<int>(words);
  store.dim = static_cast<int>(words);
  store.q = q;
}

void clearSelectionFlags(PackedMatrix& store, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t i = first; i <= last; ++i) store.b[i][-1] = 0;
}

// One pass of collect mode: the words of weight exactly `weight`.
void collectWeight(DistanceEngine& engine, int weight) {
  engine.infoSets.exactWeight = true;
  engine.infoSets.targetWeight = weight;
  planAndEnumerate(engine);
}

void buildFromStore(DistanceEngine& engine, const ByteMatrix& code, IncidenceTarget& target) {
  buildIncidenceMatrix(engine.field, code.n, engine.packedWordStore, engine.byteWordStore,
                       engine.infoSets.wordCount, target);
}

}  // namespace

void generatingSetByWeight(DistanceEngine& engine, const ByteMatrix& code) {
  sortByWeight(engine, code);
  cutByteStore(engine.byteWordStore, spanningPrefix(engine, code, false), code.q);
}

void classedGeneratingSetFromAll(DistanceEngine& engine, const ByteMatrix& code) {
  if (!usesPackedWords(engine)) {
    std::printf(" ERROR in func generatingset_fromall_inv");
    return;
  }
  sortByWeight(engine, code);
  clearSelectionFlags(engine.packedWordStore, 1, engine.infoSets.wordCount);
  engine.packedWordStore.rows = static_cast<int>(spanningPrefix(engine, code, true));
}

void lowWeightGeneratingSet(DistanceEngine& engine, const ByteMatrix& code, int d) {
  InfoSetState& s = engine.infoSets;
  const bool packed = usesPackedWords(engine);
  s.storeWords = true;
  s.threshold = 0;
  s.minWeightFound = d;
  buildInformationSets(engine, code);
  s.exactWeight = false;
  s.found = false;
  s.mode = EnumerationMode::collect;
  s.wordCount = 0;
  for (int w = 0; w <= code.n; ++w) s.weightSpectrum[w] = 0;
  const int target = s.rank[1];
  std::uint64_t done = 0;
  int rank = 0;
  // The byte form starts from weight 1: below d there is nothing to find,
  // but the passes cost little for the small fields it serves.
  for (int weight = packed ? d : 1; rank != target && weight <= code.n; ++weight) {
    collectWeight(engine, weight);
    if (s.wordCount == done) continue;
    if (packed) {
      clearSelectionFlags(engine.packedWordStore, done + 1, s.wordCount);
      classifyWords(engine.field, engine.packedWordStore, engine.wordClasses,
                    static_cast<int>(done + 1), static_cast<int>(s.wordCount));
    }
    rank = addToSpan(engine, done + 1);
    done = s.wordCount;
  }
  if (packed)
    engine.packedWordStore.rows = static_cast<int>(s.wordCount);
  else
    cutByteStore(engine.byteWordStore, s.wordCount, code.q);
}

void selectCodewordsAll(DistanceEngine& engine, const ByteMatrix& code, IncidenceTarget& target) {
  if (usesPackedWords(engine)) {
    classedGeneratingSetFromAll(engine, code);
  } else {
    generatingSetByWeight(engine, code);
  }
  buildFromStore(engine, code, target);
}

void selectCodewordsLowWeight(DistanceEngine& engine, const ByteMatrix& code,
                              IncidenceTarget& target) {
  computeMinimumDistance(engine, code);
  lowWeightGeneratingSet(engine, code, engine.infoSets.minWeightFound);
  buildFromStore(engine, code, target);
}

}  // namespace tessera
