#include "invariants/codeword_sets.h"

#include <algorithm>
#include <cstdio>

#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "field/nibbles.h"
#include "field/packed.h"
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

// ---- the codeword set of a walked binary code ----------------------------------

constexpr int kWordBits = 64;

// A basis of binary words of at most 64 columns, one row per leading bit.
class WordBasis {
 public:
  int rank() const { return rank_; }
  // Adds `word`; true when it was not in the span.
  bool add(Word word) {
    while (word != 0) {
      const int bit = kWordBits - 1 - __builtin_clzll(word);
      if (rows_[bit] == 0) {
        rows_[bit] = word;
        ++rank_;
        return true;
      }
      word ^= rows_[bit];
    }
    return false;
  }

 private:
  Word rows_[kWordBits] = {};
  int rank_ = 0;
};

Word packedCodeRow(const ByteMatrix& code, int r) {
  Word row = 0;
  for (int c = 1; c <= code.n; ++c) row |= static_cast<Word>(code.a[r][c] != 0) << (c - 1);
  return row;
}

// Every nonzero word of the code, in Gray-code order (each differs from the
// one before by one row), into scratch.all; `count[w]` the words of weight w.
// Returns the code's rank.
int walkEveryWord(const ByteMatrix& code, WalkedWords& scratch, std::uint64_t* count) {
  Word rows[kMaxWalkedRows + 1] = {};
  WordBasis basis;
  for (int r = 1; r <= code.dim; ++r) {
    rows[r] = packedCodeRow(code, r);
    basis.add(rows[r]);
  }
  const std::size_t words = (std::size_t{1} << code.dim) - 1;
  if (scratch.all.size() < words) scratch.all.resize(words);
  Word word = 0;
  for (std::size_t i = 1; i <= words; ++i) {
    word ^= rows[__builtin_ctzll(i) + 1];
    scratch.all[i - 1] = word;
    ++count[popCount64(word)];
  }
  return basis.rank();
}

// scratch.byWeight: the words lightest first, in walk order inside a weight;
// start[w] is the first position of weight w. `weightOf` is a lambda, not a
// function pointer: both walks then get a copy with the weight inlined.
template <class WeightOf>
void sortWalkedWords(WalkedWords& scratch, std::size_t words, int n, const std::uint64_t* count,
                     std::uint64_t* start, WeightOf weightOf) {
  if (scratch.byWeight.size() < words) scratch.byWeight.resize(words);
  std::uint64_t lighter = 0;
  for (int w = 0; w <= n; ++w) {
    start[w] = lighter;
    lighter += count[w];
  }
  std::uint64_t next[kWordBits + 1];
  std::copy(start, start + n + 1, next);
  for (std::size_t i = 0; i < words; ++i) {
    const Word word = scratch.all[i];
    scratch.byWeight[next[weightOf(word)]++] = word;
  }
}

// Store positions first..first + batch - 1: the batch's words, their weight
// in slot 0, nothing selected yet.
void storeBatch(PackedMatrix& store, const Word* batch, std::uint64_t size, std::uint64_t first,
                int weight) {
  for (std::uint64_t t = 0; t < size; ++t) {
    Word* a = store.a[first + t];
    Word* b = store.b[first + t];
    a[-1] = 0;
    a[0] = static_cast<Word>(weight);
    a[1] = batch[t];
    b[-1] = 0;
    b[0] = 0;
    b[1] = 0;
  }
}

// The classed batch at first..last joins the basis, class after class; a
// class is selected when one of its words raised the rank (the rule of
// addToSpan, whose basis reads the same ranks on an information set).
void selectRaisingClasses(PackedMatrix& store, std::uint64_t first, std::uint64_t last,
                          WordBasis& basis, int target, std::vector<char>& raised) {
  raised.assign(kClassRankSize, 0);
  for (std::uint64_t i = first; i <= last && basis.rank() < target; ++i) {
    const Word cls = store.b[i][0];
    if (basis.add(store.a[i][1]) && cls < kClassRankSize) raised[cls] = 1;
  }
  for (std::uint64_t i = first; i <= last; ++i) {
    const Word cls = store.b[i][0];
    store.b[i][-1] = cls < kClassRankSize && raised[cls] != 0 ? cls : 0;
  }
}

void selectBinaryCodewordsByWalk(DistanceEngine& engine, const ByteMatrix& code,
                                 WalkedWords& scratch, IncidenceTarget& target) {
  std::uint64_t count[kWordBits + 1] = {};
  std::uint64_t start[kWordBits + 1] = {};
  const int rank = walkEveryWord(code, scratch, count);
  const std::size_t words = (std::size_t{1} << code.dim) - 1;
  sortWalkedWords(scratch, words, code.n, count, start, [](Word w) { return popCount64(w); });
  PackedMatrix& store = engine.packedWordStore;
  store = ensurePackedMatrix(store, static_cast<int>(words), 1, 2);
  store.q = 2;
  WordBasis basis;
  std::vector<char>& raised = scratch.raised;
  std::uint64_t done = 0;
  for (int w = 1; basis.rank() < rank && w <= code.n; ++w) {
    if (count[w] == 0) continue;
    const std::uint64_t end = done + count[w];
    storeBatch(store, scratch.byWeight.data() + start[w], count[w], done + 1, w);
    classifyWords(engine.field, store, engine.wordClasses, static_cast<int>(done + 1),
                  static_cast<int>(end));
    selectRaisingClasses(store, done + 1, end, basis, rank, raised);
    done = end;
  }
  store.rows = static_cast<int>(done);
  engine.infoSets.wordCount = done;
  buildFromStore(engine, code, target);
}

// ---- the codeword set of a walked code over GF(3), GF(5) or GF(7) in bytes ----
// The byte store keeps one word per scalar class and no classes or
// selection: every word up to the spanning weight goes into the matrix.

int nibbleWeight(Word word) { return popCount64(nonzeroNibbles(word)); }

// A basis of words over GF(p) of at most 16 coordinates in echelon form:
// each row is 1 on its pivot, and every later row 0 on the earlier pivots.
class NibbleBasis {
 public:
  explicit NibbleBasis(const Field& field) : p_(field.q()), inverse_(field.inv()) {}
  int rank() const { return rank_; }
  // Adds `word`; true when it was not in the span.
  bool add(Word word) {
    for (int k = 0; k < rank_; ++k) {
      const int v = nibbleAt(word, pivots_[k]);
      if (v != 0) word = addNibblesModulo(word, multiples_[k][p_ - v], p_);
    }
    if (word == 0) return false;
    const int pivot = __builtin_ctzll(nonzeroNibbles(word)) / kBitsPerNibble + 1;
    // The multiples of the word by additions; the row that is 1 on the
    // pivot is the one by the inverse of the leading value.
    Word times[kLargestPrime] = {};
    times[1] = word;
    for (int e = 2; e < p_; ++e) times[e] = addNibblesModulo(times[e - 1], word, p_);
    const int inverse = inverse_[nibbleAt(word, pivot)];
    pivots_[rank_] = pivot;
    for (int e = 1; e < p_; ++e) multiples_[rank_][e] = times[inverse * e % p_];
    ++rank_;
    return true;
  }

 private:
  static constexpr int kLargestPrime = 7;
  int p_;
  const Field::Column& inverse_;
  int rank_ = 0;
  int pivots_[kNibbleCoordinates] = {};
  Word multiples_[kNibbleCoordinates][kLargestPrime] = {};
};

std::size_t nibbleWordsUpToScalars(int p, int rows) {
  std::size_t words = 0;
  for (int r = 0; r < rows; ++r) words = words * static_cast<std::size_t>(p) + 1;
  return words;
}

// Every word of the code whose first nonzero coefficient on the rows is 1,
// into scratch.all; `count[w]` the words of weight w. After the leading row,
// the coefficients of the rows below run through a p-ary Gray code in which
// each step adds one row once, so a word costs one addition.
void walkNibbleWordsUpToScalars(const Word* rows, int dim, int p, WalkedWords& scratch,
                                std::uint64_t* count) {
  std::size_t at = 0;
  for (int lead = 1; lead <= dim; ++lead) {
    Word word = rows[lead];
    scratch.all[at++] = word;
    ++count[nibbleWeight(word)];
    int digits[kMaxWalkedRows] = {};
    for (;;) {
      int digit = 0;
      while (digit < dim - lead && ++digits[digit] == p) digits[digit++] = 0;
      if (digit == dim - lead) break;
      word = addNibblesModulo(word, rows[lead + 1 + digit], p);
      scratch.all[at++] = word;
      ++count[nibbleWeight(word)];
    }
  }
}

// Store rows 1..words: the lightest words, a byte per coordinate.
void storeNibbleWords(ByteMatrix& store, const Word* words, std::uint64_t size, int n, int q) {
  store = ensureByteMatrix(store, static_cast<int>(std::max<std::uint64_t>(size, 1)), n, q);
  for (std::uint64_t i = 0; i < size; ++i) {
    Byte* row = store.a[i + 1];
    for (int c = 1; c <= n; ++c) row[c] = static_cast<Byte>(nibbleAt(words[i], c));
    setStoredWeightBytes(row, nibbleWeight(words[i]));
  }
}

void selectNibbleCodewordsByWalk(DistanceEngine& engine, const ByteMatrix& code,
                                 WalkedWords& scratch, IncidenceTarget& target) {
  const int p = code.q;
  // The walk runs over independent rows only, so that it meets each word once.
  Word rows[kMaxWalkedRows + 1] = {};
  NibbleBasis basis(engine.field);
  for (int r = 1; r <= code.dim; ++r) {
    const Word row = scaledNibbleRow(code.a[r], code.n, engine.field.mul()[1]);
    if (basis.add(row)) rows[basis.rank()] = row;
  }
  const std::size_t words = nibbleWordsUpToScalars(p, basis.rank());
  if (scratch.all.size() < words) scratch.all.resize(words);
  std::uint64_t count[kWordBits + 1] = {};
  std::uint64_t start[kWordBits + 1] = {};
  walkNibbleWordsUpToScalars(rows, basis.rank(), p, scratch, count);
  sortWalkedWords(scratch, words, code.n, count, start, [](Word w) { return nibbleWeight(w); });
  NibbleBasis span(engine.field);
  std::uint64_t done = 0;
  for (int w = 1; span.rank() < basis.rank() && w <= code.n; ++w) {
    for (std::uint64_t i = 0; i < count[w] && span.rank() < basis.rank(); ++i)
      span.add(scratch.byWeight[start[w] + i]);
    done += count[w];
  }
  storeNibbleWords(engine.byteWordStore, scratch.byWeight.data(), done, code.n, p);
  cutByteStore(engine.byteWordStore, done, p);
  engine.infoSets.wordCount = done;
  buildFromStore(engine, code, target);
}

}  // namespace

bool isWalkedForWords(const Field& field, int rows, int columns) {
  if (rows < 1) return false;
  if (field.bitPlanes())
    return field.planeEncoding() == PlaneEncoding::binary && rows <= kMaxWalkedRows &&
           columns <= kWordBits;
  // Only in place of the walk through every codeword: the codes with more
  // words list their light words faster than the walk visits all of them.
  return !field.hasCharacteristicTwo() && fitsNibbles(field.q(), columns) &&
         hasFewWords(field.q(), rows);
}

bool hasFewWords(int q, int rows) {
  return power(q, rows) < kFewWordsFactor * static_cast<std::uint64_t>(q);
}

void selectCodewordsByWalk(DistanceEngine& engine, const ByteMatrix& code, WalkedWords& scratch,
                           IncidenceTarget& target) {
  if (engine.field.bitPlanes())
    selectBinaryCodewordsByWalk(engine, code, scratch, target);
  else
    selectNibbleCodewordsByWalk(engine, code, scratch, target);
}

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
