// Word classes over GF(2): each word's invariant is the sum, over the other
// words of its batch, of wt(x + y) modulo kInvariantModulus, checked
// against the pairs counted one by one, on batches of one and of two 64-bit
// words per codeword, of one weight and of mixed weights.
#include "invariants/word_classes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "field/field_tables.h"
#include "field/packed.h"

namespace tessera {

namespace {

struct BatchCase {
  int words;  // 64-bit words per codeword
  int batch;
  int oneWeight;  // 0: any weight
  unsigned seed;
};

using Bits = std::vector<Word>;

// Random words, all of weight oneWeight when it is set.
std::vector<Bits> randomBatch(const BatchCase& c, std::mt19937& rng) {
  std::vector<Bits> batch;
  for (int i = 0; i < c.batch; ++i) {
    Bits x(static_cast<std::size_t>(c.words), 0);
    if (c.oneWeight == 0) {
      for (Word& w : x) w = (static_cast<Word>(rng()) << 32 | rng()) & (rng() | rng());
    } else {
      for (int placed = 0; placed < c.oneWeight;) {
        const auto bit = static_cast<int>(rng() % (64U * static_cast<unsigned>(c.words)));
        Word& w = x[static_cast<std::size_t>(bit / 64)];
        if ((w >> (bit % 64) & 1U) != 0) continue;
        w |= Word{1} << (bit % 64);
        ++placed;
      }
    }
    batch.push_back(x);
  }
  return batch;
}

Word pairSum(const std::vector<Bits>& batch, std::size_t i) {
  Word sum = 0;
  for (std::size_t j = 0; j < batch.size(); ++j)
    for (std::size_t w = 0; j != i && w < batch[i].size(); ++w)
      sum += static_cast<Word>(popCount64(batch[i][w] ^ batch[j][w]));
  return sum % kInvariantModulus;
}

class BinaryWordClasses : public testing::TestWithParam<BatchCase> {};

TEST_P(BinaryWordClasses, InvariantIsTheSumOfThePairs) {
  const BatchCase& c = GetParam();
  const Field field(2);
  WordClassScratch scratch;
  std::mt19937 rng(c.seed);
  const std::vector<Bits> batch = randomBatch(c, rng);
  std::map<Bits, Word> expected;
  for (std::size_t i = 0; i < batch.size(); ++i) expected[batch[i]] = pairSum(batch, i);

  PackedMatrix store = createPackedMatrix(PackedMatrix{}, c.batch, c.words, 2);
  ASSERT_EQ(store.n, c.words);
  for (int i = 1; i <= c.batch; ++i)
    for (int w = 1; w <= c.words; ++w) store.a[i][w] = batch[i - 1][w - 1];
  classifyWords(field, store, scratch, 1, c.batch);
  std::map<Word, Word> classOfInvariant;
  Word previous = 0;
  for (int i = 1; i <= c.batch; ++i) {
    const Bits x(store.a[i] + 1, store.a[i] + 1 + c.words);
    ASSERT_EQ(store.a[i][-1], expected.at(x)) << "word " << i;
    // Words of one invariant share a class; the batch is in class order.
    const auto [at, inserted] = classOfInvariant.emplace(store.a[i][-1], store.b[i][0]);
    EXPECT_EQ(at->second, store.b[i][0]);
    EXPECT_GE(store.b[i][0], previous);
    previous = store.b[i][0];
  }
  EXPECT_GT(classOfInvariant.size(), 1u);
  store = releasePackedMatrix(store);
  scratch.reorderedRows = releasePackedRowList(scratch.reorderedRows);
}

INSTANTIATE_TEST_SUITE_P(WordClasses, BinaryWordClasses,
                         testing::Values(BatchCase{1, 40, 0, 1}, BatchCase{1, 120, 6, 2},
                                         BatchCase{2, 60, 0, 3}, BatchCase{2, 299, 10, 4}));

}  // namespace

}  // namespace tessera
