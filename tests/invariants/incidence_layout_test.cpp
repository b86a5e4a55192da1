#include "invariants/incidence_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "invariants/incidence.h"

namespace tessera {

namespace {

constexpr int kBlocks = 3;

// A permutation of the columns of kBlocks blocks, identity unless changed.
struct ColumnImage {
  explicit ColumnImage(const IncidenceLayout& of)
      : layout(of), image(kBlocks * of.blockWidth() + 1) {
    for (std::size_t c = 0; c < image.size(); ++c) image[c] = static_cast<int>(c);
  }
  // Block `from` onto block `to`, its columns rotated by `offset`.
  void moveBlock(int from, int to, int offset) {
    const int width = layout.blockWidth();
    for (int p = 0; p < width; ++p)
      image[layout.firstColumnOf(from) + p] = layout.firstColumnOf(to) + (p + offset) % width;
  }
  void exchange(int a, int b) { std::swap(image[a], image[b]); }
  const IncidenceLayout& layout;
  std::vector<int> image;
};

struct LayoutCase {
  std::string name;
  int q;
  std::function<void(ColumnImage&)> permute;
  std::vector<BlockImage> expected;  // per block 1..kBlocks
};

BlockImage kept(int target, int rotation, bool conjugates = false) {
  return {true, target, rotation, conjugates};
}
BlockImage split() { return {}; }

std::vector<LayoutCase> cases() {
  auto scaling = [](int q) {
    return [q](ColumnImage& c) {
      scalingOfIncidence(q, static_cast<int>(c.image.size()) - 1, c.image);
    };
  };
  auto exchangeOneAndThree = [](ColumnImage& c) {
    c.moveBlock(1, 3, 0);
    c.moveBlock(3, 1, 0);
  };
  const std::vector<BlockImage> scaled{kept(1, 1), kept(2, 1), kept(3, 1)};
  const std::vector<BlockImage> exchanged{kept(3, 0), kept(2, 0), kept(1, 0)};
  return {
      // The global scaling, as incidence.cpp writes it: every block onto itself,
      // its values times the primitive element.
      {"ScalingGF3", 3, scaling(3), scaled},
      {"ScalingGF4", 4, scaling(4), scaled},
      {"ScalingGF5", 5, scaling(5), scaled},
      {"ScalingGF7", 7, scaling(7), scaled},
      {"ExchangeGF2", 2, exchangeOneAndThree, exchanged},
      {"ExchangeGF5", 5, exchangeOneAndThree, exchanged},
      // Block 2 onto block 3 times the element of exponent index 3 (two rotation steps).
      {"ExchangeAndScaleGF7",
       7,
       [](ColumnImage& c) {
         c.moveBlock(2, 3, 2);
         c.moveBlock(3, 2, 0);
       },
       {kept(1, 0), kept(3, 2), kept(2, 0)}},
      // A column of block 1 exchanged with one of block 2: neither moves as a whole.
      {"SplitGF3", 3, [](ColumnImage& c) { c.exchange(2, 3); }, {split(), split(), kept(3, 0)}},
      // A reflection inside a block is no scaling.
      {"ReflectionGF7",
       7,
       [](ColumnImage& c) {
         for (int p = 1; p < 3; ++p)
           c.exchange(c.layout.firstColumnOf(2) + p, c.layout.firstColumnOf(2) + 6 - p);
       },
       {kept(1, 0), split(), kept(3, 0)}},
      // A rotation by one column where a scaling rotates by two.
      {"HalfStepGF5",
       5,
       [](ColumnImage& c) { c.moveBlock(1, 1, 1); },
       {split(), kept(2, 0), kept(3, 0)}},
      // GF(4): exponents e -> 2e in block 3 (the second columns of pairs 1 and 2
      // exchanged, and so the first ones): the field automorphism.
      {"ConjugationGF4",
       4,
       [](ColumnImage& c) {
         const int base = c.layout.firstColumnOf(3);
         c.exchange(base + 3, base + 5);
         c.exchange(base + 2, base + 4);
       },
       {kept(1, 0), kept(2, 0), kept(3, 0, true)}},
      // GF(4): a second column of a pair taken to a first column.
      {"PairBrokenGF4",
       4,
       [](ColumnImage& c) { c.exchange(7, 8); },
       {kept(1, 0), split(), kept(3, 0)}},
  };
}

class IncidenceLayoutDecoding : public testing::TestWithParam<LayoutCase> {};

TEST_P(IncidenceLayoutDecoding, TellsWhereEveryBlockGoesAndByWhichScalar) {
  const LayoutCase& c = GetParam();
  const IncidenceLayout layout(c.q);
  ASSERT_EQ(layout.blockWidth(), incidenceBlockWidth(c.q));
  ColumnImage image(layout);
  c.permute(image);
  for (int block = 1; block <= kBlocks; ++block) {
    const BlockImage found = layout.imageOf(image.image.data(), block);
    const BlockImage& want = c.expected[static_cast<std::size_t>(block - 1)];
    EXPECT_EQ(found.keepsBlock, want.keepsBlock) << "block " << block;
    if (!want.keepsBlock) continue;
    EXPECT_EQ(found.target, want.target) << "block " << block;
    EXPECT_EQ(found.rotation, want.rotation) << "block " << block;
    EXPECT_EQ(found.conjugates, want.conjugates) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Permutations, IncidenceLayoutDecoding, testing::ValuesIn(cases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(IncidenceLayout, NumbersBlocksAndTheirColumnsFromOne) {
  const IncidenceLayout layout(5);
  EXPECT_EQ(layout.blockOf(1), 1);
  EXPECT_EQ(layout.blockOf(8), 1);
  EXPECT_EQ(layout.blockOf(9), 2);
  EXPECT_EQ(layout.firstColumnOf(2), 9);
  EXPECT_EQ(layout.lastColumnOf(2), 16);
}

}  // namespace

}  // namespace tessera
