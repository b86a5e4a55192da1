// The automorphisms of a labelled code read as maps of its column classes,
// over every field: each map read is an automorphism of the code, checked
// in the checker's own field arithmetic; and the kept maps are found again
// only for the parent they were kept for.
#include "generation/class_maps.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "generation/child_incidence.h"
#include "generation/key_test.h"
#include "generation/parent_test.h"
#include "generation/restrictions.h"
#include "generation/stage_codes.h"

namespace tessera {

namespace {

using referee::Element;
using referee::FiniteField;
using stage_codes::Matrix;
using Column = std::vector<int>;

struct MapCase {
  std::string name;
  int q;
  int m;
  int redundancy;
  int points;   // distinct columns of A drawn from, up to scalars
  int entries;  // entries of those columns below this (0: any element)
  bool linear;  // GF(4): linear classes
  unsigned seed;
};

std::vector<MapCase> cases() {
  return {
      {"GF2", 2, 3, 6, 3, 0, false, 1},
      {"GF3", 3, 3, 6, 3, 0, false, 2},
      {"GF4Semilinear", 4, 3, 5, 3, 0, false, 3},
      {"GF4Linear", 4, 3, 5, 3, 0, true, 4},
      // Codes over GF(2) written over GF(4): squaring maps them onto themselves.
      {"GF4SubfieldSemilinear", 4, 3, 5, 3, 2, false, 5},
      {"GF4SubfieldLinear", 4, 3, 5, 3, 2, true, 6},
      {"GF5", 5, 3, 5, 3, 0, false, 7},
      {"GF7", 7, 2, 5, 2, 0, false, 8},
  };
}

// A representative number read back: base q, row 1 the lowest digit.
Column columnOfNumber(std::uint64_t number, int m, int q) {
  Column x;
  for (int r = 0; r < m; ++r) {
    x.push_back(static_cast<int>(number % static_cast<std::uint64_t>(q)));
    number /= static_cast<std::uint64_t>(q);
  }
  return x;
}

// A nonzero column scaled to a first nonzero entry 1.
Column pointOf(const FiniteField& f, Column x) {
  int s = 0;
  for (int v : x)
    if (s == 0 && v != 0) s = f.inv(static_cast<Element>(v));
  for (int& v : x) v = f.mul(static_cast<Element>(s), static_cast<Element>(v));
  return x;
}

// The points of the columns of g, with their multiplicities.
std::map<Column, int> pointsOf(const FiniteField& f, const Matrix& g) {
  std::map<Column, int> points;
  for (std::size_t c = 0; c < g[0].size(); ++c) {
    Column x;
    for (const auto& row : g) x.push_back(row[c]);
    ++points[pointOf(f, x)];
  }
  return points;
}

class ClassMapsOfALabelling : public RunDirectoryTest,
                              public testing::WithParamInterface<MapCase> {};

// Each map takes the classes one to one onto the classes of the same
// multiplicity, and the code onto itself: the words' values moved to the
// targets and scaled (squared first when it conjugates) span the same code.
TEST_P(ClassMapsOfALabelling, ReadsOnlyAutomorphismsOfTheCode) {
  const MapCase& c = GetParam();
  const bool semilinear = c.q == 4 && !c.linear;
  RunParameters p = stage_codes::openParameters(c.redundancy + c.m, c.m, 1, c.q);
  p.linearEquivalence = c.linear ? 1 : 0;
  auto search = stage_codes::makeSearch(p);
  const Field& field = search->field();
  DistanceEngine engine(field);
  ChildRestrictions restrictions(field, engine);
  ChildIncidence incidence(field, engine);
  FirstKeyTest keys(field, restrictions, incidence);
  ParentTest parentTest(field);
  const FiniteField f(c.q);
  std::mt19937 random(c.seed);

  int moving = 0;
  int scaling = 0;
  int conjugating = 0;
  constexpr int kCodes = 12;
  for (int code = 0; code < kCodes; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const Matrix a =
        stage_codes::randomRepeatedColumns(c.m, c.redundancy, c.q, c.points, random, c.entries);
    stage_codes::writeCode(*search, a);
    // As a parent that was not accepted in this run is labelled.
    restrictions.forgetParent();
    restrictions.walkParent(*search, c.m);
    keys.computeFirstKeys(*search, c.m);
    keys.colourByKeys();
    incidence.build(c.m, 1, c.linear);
    parentTest.label(incidence);
    std::vector<ColumnMap> maps;
    readClassMaps(parentTest.labeller(), incidence, c.m, field, semilinear, maps);

    const std::map<Column, int> points = pointsOf(f, stage_codes::withIdentity(a));
    for (const ColumnMap& map : maps) {
      ASSERT_EQ(map.from.size(), points.size());
      ASSERT_EQ(map.to.size(), points.size());
      ASSERT_EQ(map.scale.size(), points.size());
      EXPECT_TRUE(semilinear || !map.conjugate);
      std::set<Column> from;
      std::set<Column> to;
      Matrix original(static_cast<std::size_t>(c.m));
      Matrix image(static_cast<std::size_t>(c.m));
      for (std::size_t i = 0; i < map.from.size(); ++i) {
        const Column x = columnOfNumber(map.from[i], c.m, c.q);
        const Column y = columnOfNumber(map.to[i], c.m, c.q);
        ASSERT_EQ(points.count(pointOf(f, x)), 1u);
        ASSERT_EQ(points.count(pointOf(f, y)), 1u);
        EXPECT_EQ(points.at(pointOf(f, x)), points.at(pointOf(f, y)));
        from.insert(pointOf(f, x));
        to.insert(pointOf(f, y));
        ASSERT_GT(map.scale[i], 0);
        ASSERT_LT(map.scale[i], c.q);
        for (int r = 0; r < c.m; ++r) {
          const auto value = static_cast<Element>(x[r]);
          original[r].push_back(y[r]);
          image[r].push_back(f.mul(static_cast<Element>(map.scale[i]),
                                   map.conjugate ? f.conjugate(value) : value));
        }
        moving += map.from[i] != map.to[i];
        scaling += map.scale[i] != 1;
      }
      EXPECT_EQ(from.size(), points.size());
      EXPECT_EQ(to.size(), points.size());
      Matrix both = original;
      both.insert(both.end(), image.begin(), image.end());
      EXPECT_EQ(stage_codes::rankOf(f, image), c.m);
      EXPECT_EQ(stage_codes::rankOf(f, both), c.m) << "not an automorphism";
      conjugating += map.conjugate;
    }
  }
  EXPECT_GT(moving, 0);
  if (c.q > 2) {
    EXPECT_GT(scaling, 0);
  }
  if (semilinear && c.entries == 2) {
    EXPECT_GT(conjugating, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, ClassMapsOfALabelling, testing::ValuesIn(cases()),
                         [](const auto& testCase) { return testCase.param.name; });

struct KeptRows {
  std::int32_t a[kMaxRows][kMaxPositions] = {};
};

TEST(KeptClassMaps, FindsTheMapsOfTheSameRecordWithTheSameRowsOnly) {
  auto rows = std::make_unique<KeptRows>();
  for (int c = 1; c <= 6; ++c) {
    rows->a[1][c] = c % 3;
    rows->a[2][c] = (c + 1) % 3;
  }
  KeptClassMaps kept;
  kept.keep(2, 4, rows->a, 6).push_back(ColumnMap{{1}, {2}, {2}, false});
  kept.keep(2, 9, rows->a, 6).push_back(ColumnMap{{3}, {4}, {1}, false});

  const std::vector<ColumnMap>* found = kept.find(2, 9, rows->a, 6);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].from[0], 3u);
  ASSERT_NE(kept.find(2, 4, rows->a, 6), nullptr);
  EXPECT_EQ(kept.find(2, 4, rows->a, 6)->front().from[0], 1u);
  // Another record number, another dimension, or other rows under the same number.
  EXPECT_EQ(kept.find(2, 5, rows->a, 6), nullptr);
  EXPECT_EQ(kept.find(3, 9, rows->a, 6), nullptr);
  rows->a[2][6] = 0;  // was (6 + 1) % 3 = 1
  EXPECT_EQ(kept.find(2, 9, rows->a, 6), nullptr);
  rows->a[2][6] = 1;
  ASSERT_NE(kept.find(2, 9, rows->a, 6), nullptr);
  kept.forget(2);
  EXPECT_EQ(kept.find(2, 9, rows->a, 6), nullptr);
}

}  // namespace

}  // namespace tessera
