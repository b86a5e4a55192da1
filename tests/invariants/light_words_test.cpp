#include "invariants/light_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "field/field_tables.h"

namespace {

// Rows 1..m, columns 1..n of a generator matrix, held like the column
// classes' matrix (too large for the stack).
struct Matrix {
  std::int32_t a[kMaxRows][kMaxPositions] = {};
};

struct ProfileCase {
  int q;
  int m;
  int columns;
  int firstWeight;
};

// Every coefficient vector, the word computed entry by entry: the profile
// as its definition states it.
std::vector<std::vector<std::uint32_t>> countNaively(const Matrix& g, const ProfileCase& c) {
  std::vector<std::vector<std::uint32_t>> counts(c.columns + 1,
                                                 std::vector<std::uint32_t>(kProfileWeights));
  std::vector<int> coefficient(c.m + 1, 0);
  for (std::uint64_t index = 0; index < power(c.q, c.m); ++index) {
    std::uint64_t rest = index;
    for (int r = 1; r <= c.m; ++r) {
      coefficient[r] = static_cast<int>(rest % c.q);
      rest /= c.q;
    }
    std::vector<int> word(c.columns + 1, 0);
    for (int col = 1; col <= c.columns; ++col)
      for (int r = 1; r <= c.m; ++r)
        word[col] = fieldAdd[word[col]][fieldMul[coefficient[r]][g.a[r][col]]];
    const int weight =
        static_cast<int>(std::count_if(word.begin() + 1, word.end(), [](int x) { return x != 0; }));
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

void fillRandomly(Matrix& g, const ProfileCase& c, std::mt19937& rng) {
  std::uniform_int_distribution<int> entry(0, c.q - 1);
  for (int r = 1; r <= c.m; ++r)
    for (int col = 1; col <= c.columns; ++col) g.a[r][col] = entry(rng);
}

class LightWords : public testing::TestWithParam<ProfileCase> {
 protected:
  void SetUp() override {
    initStartupTables();
    initFieldTables(GetParam().q);
  }
  Matrix g_;
  LightWordProfile profile_;
};

TEST_P(LightWords, CountsEqualAWalkThroughEveryWord) {
  const ProfileCase c = GetParam();
  std::mt19937 rng(1000 * c.q + 10 * c.m + c.columns);
  for (int trial = 0; trial < 5; ++trial) {
    fillRandomly(g_, c, rng);
    ASSERT_TRUE(countLightWords(g_.a, c.m, c.columns, c.q, c.firstWeight, profile_));
    EXPECT_EQ(profileOf(profile_, c.columns), countNaively(g_, c)) << "trial " << trial;
  }
}

// Permuting the columns permutes the profile, scaling a column by a nonzero
// element leaves it as it is: it is a column invariant of monomially
// equivalent codes.
TEST_P(LightWords, FollowsTheColumnsUnderMonomialMaps) {
  const ProfileCase c = GetParam();
  std::mt19937 rng(7 + c.q + c.columns);
  fillRandomly(g_, c, rng);
  ASSERT_TRUE(countLightWords(g_.a, c.m, c.columns, c.q, c.firstWeight, profile_));
  const auto before = profileOf(profile_, c.columns);
  std::vector<int> image(c.columns);
  std::iota(image.begin(), image.end(), 1);
  std::shuffle(image.begin(), image.end(), rng);
  std::uniform_int_distribution<int> scalar(1, c.q - 1);
  Matrix moved;
  for (int col = 1; col <= c.columns; ++col) {
    const int by = scalar(rng);
    for (int r = 1; r <= c.m; ++r) moved.a[r][image[col - 1]] = fieldMul[by][g_.a[r][col]];
  }
  ASSERT_TRUE(countLightWords(moved.a, c.m, c.columns, c.q, c.firstWeight, profile_));
  const auto after = profileOf(profile_, c.columns);
  for (int col = 1; col <= c.columns; ++col)
    EXPECT_EQ(after[image[col - 1]], before[col]) << "column " << col;
}

INSTANTIATE_TEST_SUITE_P(EveryField, LightWords,
                         testing::Values(ProfileCase{2, 1, 5, 1}, ProfileCase{2, 4, 9, 3},
                                         ProfileCase{2, 7, 70, 30}, ProfileCase{2, 10, 16, 4},
                                         ProfileCase{3, 3, 8, 4}, ProfileCase{3, 5, 12, 6},
                                         ProfileCase{4, 3, 7, 4}, ProfileCase{4, 4, 10, 6},
                                         ProfileCase{5, 3, 8, 5}, ProfileCase{7, 2, 6, 4},
                                         ProfileCase{7, 4, 9, 6}),
                         [](const testing::TestParamInfo<ProfileCase>& named) {
                           const ProfileCase& c = named.param;
                           return "q" + std::to_string(c.q) + "m" + std::to_string(c.m) + "n" +
                                  std::to_string(c.columns) + "w" + std::to_string(c.firstWeight);
                         });

TEST(LightWordLimits, ACodeWithTooManyWordsIsNotWalked) {
  initStartupTables();
  initFieldTables(2);
  static Matrix g;
  static LightWordProfile profile;
  for (int r = 1; r <= 15; ++r) g.a[r][r] = 1;
  profile.count[3][0] = 99;
  EXPECT_FALSE(countLightWords(g.a, 15, 15, 2, 1, profile));
  for (int col = 0; col <= 15; ++col)
    for (int i = 0; i < kProfileWeights; ++i) EXPECT_EQ(profile.count[col][i], 0u);
  EXPECT_TRUE(countLightWords(g.a, 14, 15, 2, 1, profile));
  EXPECT_EQ(profile.count[3][0], 1u) << "the unit word of row 3";
}

}  // namespace
