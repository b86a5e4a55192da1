#include "invariants/light_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "field/field_tables.h"

namespace tessera {

namespace {

// Rows 1..m, columns 1..n of a generator matrix in a code record.
struct Matrix {
  Matrix(int q, int m, int columns) {
    code = ensureByteMatrix(code, m, columns, q);
    code.dim = m;
  }
  ~Matrix() { code = releaseByteMatrix(code); }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  ByteMatrix code;
};

struct ProfileCase {
  int q;
  int m;
  int columns;
  int firstWeight;
};

bool lastNonzeroIsOne(const std::vector<int>& coefficient) {
  for (std::size_t r = coefficient.size() - 1; r >= 1; --r)
    if (coefficient[r] != 0) return coefficient[r] == 1;
  return false;
}

// Every coefficient vector whose last nonzero entry is 1 (one of each set of
// multiples), the word computed entry by entry: the profile as its
// definition states it. Also the least weight.
std::vector<std::vector<std::uint32_t>> countNaively(const Matrix& g, const ProfileCase& c,
                                                     int& leastWeight) {
  const Field field(c.q);
  leastWeight = c.columns + 1;
  std::vector<std::vector<std::uint32_t>> counts(c.columns + 1,
                                                 std::vector<std::uint32_t>(kProfileWeights));
  std::vector<int> coefficient(c.m + 1, 0);
  for (std::uint64_t index = 0; index < power(c.q, c.m); ++index) {
    std::uint64_t rest = index;
    for (int r = 1; r <= c.m; ++r) {
      coefficient[r] = static_cast<int>(rest % c.q);
      rest /= c.q;
    }
    if (!lastNonzeroIsOne(coefficient)) continue;
    std::vector<int> word(c.columns + 1, 0);
    for (int col = 1; col <= c.columns; ++col)
      for (int r = 1; r <= c.m; ++r)
        word[col] = field.add()[word[col]][field.mul()[coefficient[r]][g.code.a[r][col]]];
    const int weight =
        static_cast<int>(std::count_if(word.begin() + 1, word.end(), [](int x) { return x != 0; }));
    leastWeight = std::min(leastWeight, weight);
    const int slot = weight - c.firstWeight;
    if (slot < 0 || slot >= kProfileWeights) continue;
    for (int col = 1; col <= c.columns; ++col)
      if (word[col] != 0) ++counts[col][slot];
  }
  return counts;
}

std::vector<std::vector<std::uint32_t>> profileOf(const LightWordProfile& p, int columns) {
  std::vector<std::vector<std::uint32_t>> counts(columns + 1);
  for (int col = 0; col <= columns; ++col)
    counts[col].assign(p.count[col], p.count[col] + kProfileWeights);
  counts[0].assign(kProfileWeights, 0);
  return counts;
}

// Random rows with a unit column each, so that they are independent.
void fillRandomly(Matrix& g, const ProfileCase& c, std::mt19937& rng) {
  std::uniform_int_distribution<int> entry(0, c.q - 1);
  for (int r = 1; r <= c.m; ++r)
    for (int col = 1; col <= c.columns; ++col)
      g.code.a[r][col] = static_cast<Byte>(col > c.columns - c.m ? 0 : entry(rng));
  for (int r = 1; r <= c.m; ++r) g.code.a[r][c.columns - c.m + r] = 1;
}

// acceptable[w] for w = 1..n: at least `least`.
std::vector<unsigned char> fromWeight(int least, int n) {
  std::vector<unsigned char> acceptable(n + 1, 0);
  for (int w = least; w <= n; ++w) acceptable[w] = 1;
  return acceptable;
}

class LightWords : public testing::TestWithParam<ProfileCase> {
 protected:
  const Field field_{GetParam().q};
  Matrix g_{GetParam().q, GetParam().m, GetParam().columns};
  CodeWalker walker_{field_};
};

TEST_P(LightWords, CountsEqualAWalkThroughEveryWord) {
  const ProfileCase c = GetParam();
  std::mt19937 rng(1000 * c.q + 10 * c.m + c.columns);
  for (int trial = 0; trial < 5; ++trial) {
    fillRandomly(g_, c, rng);
    int least = 0;
    const auto expected = countNaively(g_, c, least);
    ASSERT_EQ(walker_.walk(g_.code, nullptr, c.firstWeight), CodeWalk::walked);
    EXPECT_EQ(profileOf(walker_.profile(), c.columns), expected) << "trial " << trial;
  }
}

// As a distance check: the walk refuses the code exactly when some word is
// lighter than the distance asked for, and it counts the same words when it
// accepts.
TEST_P(LightWords, RefusesExactlyTheCodesWithALighterWord) {
  const ProfileCase c = GetParam();
  std::mt19937 rng(31 * c.q + c.m);
  for (int trial = 0; trial < 5; ++trial) {
    fillRandomly(g_, c, rng);
    int least = 0;
    const auto expected = countNaively(g_, c, least);
    const auto atLeast = fromWeight(least, c.columns);
    ASSERT_EQ(walker_.walk(g_.code, atLeast.data(), c.firstWeight), CodeWalk::walked);
    EXPECT_EQ(profileOf(walker_.profile(), c.columns), expected);
    const auto beyond = fromWeight(least + 1, c.columns);
    EXPECT_EQ(walker_.walk(g_.code, beyond.data(), c.firstWeight), CodeWalk::refused);
  }
}

// Permuting the columns permutes the profile, scaling a column by a nonzero
// element leaves it as it is: it is a column invariant of monomially
// equivalent codes.
TEST_P(LightWords, FollowsTheColumnsUnderMonomialMaps) {
  const ProfileCase c = GetParam();
  std::mt19937 rng(7 + c.q + c.columns);
  fillRandomly(g_, c, rng);
  ASSERT_EQ(walker_.walk(g_.code, nullptr, c.firstWeight), CodeWalk::walked);
  const auto before = profileOf(walker_.profile(), c.columns);
  std::vector<int> image(c.columns);
  std::iota(image.begin(), image.end(), 1);
  std::shuffle(image.begin(), image.end(), rng);
  std::uniform_int_distribution<int> scalar(1, c.q - 1);
  Matrix moved(c.q, c.m, c.columns);
  for (int col = 1; col <= c.columns; ++col) {
    const int by = scalar(rng);
    for (int r = 1; r <= c.m; ++r)
      moved.code.a[r][image[col - 1]] = static_cast<Byte>(field_.mul()[by][g_.code.a[r][col]]);
  }
  ASSERT_EQ(walker_.walk(moved.code, nullptr, c.firstWeight), CodeWalk::walked);
  const auto after = profileOf(walker_.profile(), c.columns);
  for (int col = 1; col <= c.columns; ++col)
    EXPECT_EQ(after[image[col - 1]], before[col]) << "column " << col;
}

// A child's walk from its parent's counts visits only the words with the
// new row; verdict and counts must be those of a walk through every word,
// with a table the child passes and with one it fails.
TEST_P(LightWords, ChildWalkFromTheParentEqualsAWholeWalk) {
  const ProfileCase c = GetParam();
  if (c.m < 2) GTEST_SKIP() << "a parent needs a row";
  std::mt19937 rng(77 * c.q + c.m + c.columns);
  Matrix parent(c.q, c.m - 1, c.columns - 1);
  Matrix other(c.q, c.m, c.columns);
  auto whole = std::make_unique<CodeWalker>(field_);
  for (int trial = 0; trial < 5; ++trial) {
    fillRandomly(g_, c, rng);
    // Nonzero everywhere, the new column of the child included.
    for (int r = 1; r <= c.m; ++r)
      for (int col = 1; col <= c.columns; ++col) other.code.a[r][col] = 1;
    // The parent: the rows but the last, without the last column (the new
    // coordinate, a unit column of the last row).
    for (int r = 1; r < c.m; ++r)
      for (int col = 1; col < c.columns; ++col) parent.code.a[r][col] = g_.code.a[r][col];
    int least = 0;
    countNaively(g_, c, least);
    // The child also as generator rows, the form the search holds it in.
    auto rows = std::make_unique<std::int32_t[][kMaxPositions]>(kMaxRows);
    for (int r = 1; r <= c.m; ++r)
      for (int col = 1; col <= c.columns; ++col) rows[r][col] = g_.code.a[r][col];
    for (int required : {least, least + 1}) {
      const auto acceptable = fromWeight(required, c.columns);
      // Words of a longer code walked before stay in the walker's rows.
      if (trial % 2 == 0) walker_.walk(other.code, nullptr, c.firstWeight);
      if (walker_.walk(parent.code, acceptable.data(), c.firstWeight) != CodeWalk::walked) continue;
      walker_.keepAsParent(parent.code, acceptable.data(), c.firstWeight);
      // Another code walked whole in between leaves its own rows in the walker.
      if (trial % 2 == 1) walker_.walk(other.code, nullptr, c.firstWeight);
      const CodeWalk expected = whole->walk(g_.code, acceptable.data(), c.firstWeight);
      const CodeWalk got = required == least
                               ? walker_.walkChild(g_.code, acceptable.data(), c.firstWeight)
                               : walker_.walkChild(rows.get(), c.m, c.columns, c.q,
                                                   acceptable.data(), c.firstWeight);
      ASSERT_EQ(got, expected) << "trial " << trial << " required " << required;
      if (expected == CodeWalk::walked) {
        EXPECT_EQ(profileOf(walker_.profile(), c.columns), profileOf(whole->profile(), c.columns))
            << "trial " << trial;
      }
      // Counting the lightest weight only: the same decision and, for that
      // weight, the same counts.
      const CodeWalk lightest =
          walker_.walkChild(rows.get(), c.m, c.columns, c.q, acceptable.data(), c.firstWeight, 1);
      ASSERT_EQ(lightest, expected) << "trial " << trial << " required " << required;
      if (expected == CodeWalk::walked) {
        for (int col = 1; col <= c.columns; ++col)
          EXPECT_EQ(walker_.profile().count[col][0], whole->profile().count[col][0])
              << "trial " << trial << " column " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryField, LightWords,
    testing::Values(ProfileCase{2, 1, 5, 1}, ProfileCase{2, 4, 9, 3}, ProfileCase{2, 7, 70, 30},
                    ProfileCase{2, 5, 65, 20}, ProfileCase{2, 10, 16, 4}, ProfileCase{3, 3, 8, 4},
                    ProfileCase{3, 5, 12, 6}, ProfileCase{3, 4, 64, 38}, ProfileCase{3, 3, 66, 40},
                    ProfileCase{4, 3, 7, 4}, ProfileCase{4, 4, 10, 6}, ProfileCase{5, 3, 8, 5},
                    ProfileCase{7, 2, 6, 4}, ProfileCase{7, 4, 9, 6}, ProfileCase{7, 3, 16, 9},
                    ProfileCase{5, 4, 16, 8}, ProfileCase{7, 3, 17, 10}, ProfileCase{5, 5, 11, 5}),
    [](const testing::TestParamInfo<ProfileCase>& named) {
      const ProfileCase& c = named.param;
      return "q" + std::to_string(c.q) + "m" + std::to_string(c.m) + "n" +
             std::to_string(c.columns) + "w" + std::to_string(c.firstWeight);
    });

TEST(LightWordLimits, ACodeWithTooManyWordsIsNotWalked) {
  static const Field binary(2);
  static CodeWalker walker(binary);
  Matrix big(2, 15, 15);
  for (int r = 1; r <= 15; ++r) big.code.a[r][r] = 1;
  big.code.dim = 14;
  EXPECT_EQ(walker.walk(big.code, nullptr, 1), CodeWalk::walked);
  EXPECT_EQ(walker.profile().count[3][0], 1u) << "the unit word of row 3";
  big.code.dim = 15;
  for (int r = 1; r <= 15; ++r) big.code.a[r][3] = 1;
  EXPECT_EQ(walker.walk(big.code, nullptr, 1), CodeWalk::notWalked);
  EXPECT_EQ(walker.profile().count[3][0], 1u) << "nothing looked at";
  EXPECT_FALSE(isWalkable(7, 6, 10)) << "19608 words up to multiples";
  EXPECT_TRUE(isWalkable(7, 5, 10));
}

}  // namespace

}  // namespace tessera
