// Column orbits: checked against brute force over all column permutations on
// tiny matrices, against canonical forms of individualised columns on larger
// ones, and the orbit bookkeeping on hand-made automorphisms.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <numeric>
#include "canon_support.h"
#include "canonical/orbits.h"

namespace tessera::canontest {

namespace {

// Union-find over columns 0..n-1.
struct Classes {
  // parent[x] == x marks a root, and each column starts in a class of its own.
  std::vector<int> parent;
  explicit Classes(int n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Recursive find with path compression: every node passed on the way is pointed straight at the
  // root, which is why find is not const.
  int find(int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); }
  // Points a's root at b's root; joining two columns already in one class changes nothing.
  void join(int a, int b) { parent[find(a)] = find(b); }
};

// Builds the matrix whose column c is column colFrom[c] of m and sorts its rows. Two results
// compare equal exactly when the two matrices have the same multiset of rows.
std::vector<std::vector<std::uint8_t>> sortedRows(const Matrix01& m,
                                                  const std::vector<int>& colFrom) {
  std::vector<std::vector<std::uint8_t>> rows(m.rows, std::vector<std::uint8_t>(m.cols));
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) rows[r][c] = m.at(r, colFrom[c]);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Orbits of the (colour-preserving) automorphism group: a column permutation
// is an automorphism when some row permutation undoes it, that is when the
// permuted matrix has the same multiset of rows.
Classes bruteForceOrbits(const Matrix01& m, const std::vector<int>& colours) {
  Classes classes(m.cols);
  // The identity order gives the reference multiset, the rows of m itself.
  const auto original = sortedRows(m, [&] {
    std::vector<int> id(m.cols);
    std::iota(id.begin(), id.end(), 0);
    return id;
  }());
  // Walks all m.cols! column orders starting from the identity, at most 720 for the six columns
  // these tests use.
  std::vector<int> sigma(m.cols);
  std::iota(sigma.begin(), sigma.end(), 0);
  do {
    bool keepsColours = true;
    for (int c = 0; c < m.cols && keepsColours; ++c)
      keepsColours = colours.empty() || colours[c] == colours[sigma[c]];
    // continue in a do-while jumps to the condition, so next_permutation still advances.
    if (!keepsColours || sortedRows(m, sigma) != original) continue;
    // Each automorphism joins every column with its image, so the classes end as the orbits of the
    // group these permutations form.
    for (int c = 0; c < m.cols; ++c) classes.join(c, sigma[c]);
  } while (std::next_permutation(sigma.begin(), sigma.end()));
  return classes;
}

// Classes is taken by value because find compresses paths and so changes it. Each pair of columns
// must agree: the same orbit number exactly when brute force puts them in one class. Messages give
// columns 1-based.
void expectSameOrbits(const std::vector<int>& orbit, Classes expected, const std::string& what) {
  const int n = static_cast<int>(orbit.size());
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      ASSERT_EQ(orbit[a] == orbit[b], expected.find(a) == expected.find(b))
          << what << ": columns " << a + 1 << " and " << b + 1;
}

// Orbits are numbered 1, 2, ... in increasing order of their smallest column.
void expectWellNumbered(const std::vector<int>& orbit) {
  int next = 1;
  // The map serves only as a set of orbit numbers already met.
  std::map<int, bool> seen;
  for (std::size_t c = 0; c < orbit.size(); ++c) {
    // A number already seen is fine, but each new one must be the next unused one. Orbits 1, 2, 1
    // pass; a sequence starting with 2 fails at the first column.
    if (seen.count(orbit[c])) continue;
    ASSERT_EQ(orbit[c], next++) << "column " << c + 1;
    seen[orbit[c]] = true;
  }
}

TEST(ColumnOrbits, TinyMatricesMatchBruteForce) {
  // Fixed seeds keep the random cases the same on every run.
  std::mt19937 rng(31337);
  for (int t = 0; t < 250; ++t) {
    const int rows = 1 + static_cast<int>(rng() % 6);
    const int cols = 1 + static_cast<int>(rng() % 6);
    // Density lies between 0.2 and 0.794 in steps of 0.006.
    const double density = 0.2 + 0.6 * (rng() % 100) / 100.0;
    const Matrix01 m = randomMatrix(rows, cols, density, rng);
    const CanonResult r = canonicalOf(m);
    expectSameOrbits(r.orbit, bruteForceOrbits(m, {}), "case " + std::to_string(t));
    expectWellNumbered(r.orbit);
  }
}

TEST(ColumnOrbits, TinyColouredMatricesMatchBruteForce) {
  std::mt19937 rng(4242);
  for (int t = 0; t < 200; ++t) {
    const int rows = 1 + static_cast<int>(rng() % 6);
    const int cols = 2 + static_cast<int>(rng() % 5);
    const Matrix01 m = randomMatrix(rows, cols, 0.5, rng);
    std::vector<int> colours(cols);
    // used is between 1 and cols, and every colour is drawn from 1 to used, so some colours may go
    // unused.
    const int used = 1 + static_cast<int>(rng() % cols);
    for (int& c : colours) c = 1 + static_cast<int>(rng() % used);
    const CanonResult r = canonicalOf(m, colours);
    expectSameOrbits(r.orbit, bruteForceOrbits(m, colours), "case " + std::to_string(t));
  }
}

TEST(ColumnOrbits, SymmetricTinyStructuresMatchBruteForce) {
  const std::vector<std::pair<std::string, Matrix01>> cases = {
      {"fano", projectivePlane(2)},
      {"hamming weight 3", wordIncidence(hammingCode(), 7, {3})},
      {"hamming weight 4", wordIncidence(hammingCode(), 7, {4})},
      {"cycle 6", cycleIncidence(6)},
      {"three squares", disjointCopies(fromRows({{1, 1}, {1, 1}}), 3)},
      {"identity 7", identity(7)},
      {"two triangles", disjointCopies(cycleIncidence(3), 2)},
      {"square and path", fromRows({{1, 1, 0, 0, 0, 0},
                                    {1, 1, 0, 0, 0, 0},
                                    {0, 0, 1, 1, 0, 0},
                                    {0, 0, 0, 1, 1, 0},
                                    {0, 0, 0, 0, 1, 1}})},
      {"hadamard 4 with extra row",
       [] {
         // A 5 by 4 matrix: the 4 by 4 Sylvester matrix in the first four rows, and a fifth row
         // that sets columns 0 and 1.
         Matrix01 m = sylvesterHadamard(4);
         Matrix01 x(5, 4);
         for (int r = 0; r < 4; ++r)
           for (int c = 0; c < 4; ++c) x.at(r, c) = m.at(r, c);
         x.at(4, 0) = x.at(4, 1) = 1;
         return x;
       }()},
  };
  for (const auto& [name, m] : cases) {
    const CanonResult r = canonicalOf(m);
    expectSameOrbits(r.orbit, bruteForceOrbits(m, {}), name);
    expectWellNumbered(r.orbit);
  }
}

// Two columns share an orbit exactly when marking either one by a colour of
// its own gives the same canonical form.
struct OrbitCase {
  std::string name;
  std::function<Matrix01()> build;
};

class OrbitsByIndividualisation : public ::testing::TestWithParam<OrbitCase> {};

TEST_P(OrbitsByIndividualisation, OrbitsAreThoseOfTheWholeGroup) {
  // Colour 1 marks column c and colour 2 all others, so each colouring singles out one column;
  // m.cols + 1 canonical forms are computed in all.
  const Matrix01 m = GetParam().build();
  const CanonResult plain = canonicalOf(m);
  std::vector<CanonResult> marked;
  for (int c = 0; c < m.cols; ++c) {
    std::vector<int> colours(m.cols, 2);
    colours[c] = 1;
    marked.push_back(canonicalOf(m, colours));
  }
  for (int a = 0; a < m.cols; ++a)
    for (int b = a + 1; b < m.cols; ++b) {
      // Two markings count as the same form only when both the relabelled matrix and the
      // certificate match.
      const bool alike =
          marked[a].relabelled == marked[b].relabelled && marked[a].cert == marked[b].cert;
      ASSERT_EQ(plain.orbit[a] == plain.orbit[b], alike) << "columns " << a + 1 << " and " << b + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColumnOrbits, OrbitsByIndividualisation,
    ::testing::Values(OrbitCase{"PG2_3", [] { return projectivePlane(3); }},
                      OrbitCase{"PG2_4", [] { return projectivePlane(4); }},
                      OrbitCase{"HammingWords", [] { return wordIncidence(hammingCode(), 7); }},
                      OrbitCase{"GolayOctads", [] { return wordIncidence(golayCode(), 24, {8}); }},
                      OrbitCase{"Paley20", [] { return paleyHadamard(19); }},
                      OrbitCase{"Sylvester32", [] { return sylvesterHadamard(32); }},
                      OrbitCase{"FanoPlusPG2_3",
                                [] {
                                  // Two different blocks side by side: two orbits of different
                                  // sizes.
                                  const Matrix01 a = projectivePlane(2), b = projectivePlane(3);
                                  // The second plane is placed below and to the right of the
                                  // first, starting at row a.rows and column a.cols.
                                  Matrix01 m(a.rows + b.rows, a.cols + b.cols);
                                  for (int r = 0; r < a.rows; ++r)
                                    for (int c = 0; c < a.cols; ++c) m.at(r, c) = a.at(r, c);
                                  for (int r = 0; r < b.rows; ++r)
                                    for (int c = 0; c < b.cols; ++c)
                                      m.at(a.rows + r, a.cols + c) = b.at(r, c);
                                  return m;
                                }},
                      OrbitCase{"FourFanos", [] { return disjointCopies(projectivePlane(2), 4); }},
                      OrbitCase{"Cycle15", [] { return cycleIncidence(15); }},
                      OrbitCase{"RandomCubicBipartite",
                                [] {
                                  std::mt19937 rng(5);
                                  return randomRegularBipartite(14, 3, rng);
                                }},
                      OrbitCase{"RandomSparse",
                                [] {
                                  std::mt19937 rng(8);
                                  return randomMatrix(10, 16, 0.2, rng);
                                }}),
    [](const auto& testCase) { return testCase.param.name; });

// ---- bookkeeping on hand-made automorphisms ---------------------------------

class OrbitBookkeeping : public ::testing::Test {
 protected:
  static constexpr int kColumns = 6;
  // Each test starts from bookkeeping reset for six columns.
  void SetUp() override { orbits.reset(kColumns); }
  // cycles given 1-based
  void setMap(const std::vector<std::vector<int>>& cycles) {
    // Starts from the identity on 0 to 6, then sends each cycle entry to the next one and the last
    // back to the first: {3, 6} gives map[3] = 6 and map[6] = 3.
    for (int c = 0; c <= kColumns; ++c) map[c] = c;
    for (const auto& cycle : cycles)
      for (std::size_t i = 0; i < cycle.size(); ++i) map[cycle[i]] = cycle[(i + 1) % cycle.size()];
  }
  // numberOrbits fills a 1-based vector; entry 0 is dropped, so the result lists columns 1 to 6.
  std::vector<int> numbers() {
    std::vector<int> number;
    orbits.numberOrbits(number);
    return std::vector<int>(number.begin() + 1, number.begin() + 1 + kColumns);
  }
  ColumnOrbits orbits;
  // Index 0 is unused; columns are 1 to 6.
  int map[kColumns + 1] = {};
};

TEST_F(OrbitBookkeeping, JoinKeepsTheSmallestColumnAsRepresentative) {
  setMap({{3, 6}, {5, 2}});
  // (3 6)(5 2) leaves the orbits {1}, {2, 5}, {3, 6}, {4}, numbered by their smallest column as 1,
  // 2, 3, 4, 2, 3.
  ASSERT_TRUE(orbits.join(map));
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 2, 3}));
  EXPECT_EQ(orbits.representative(6), 3);
  EXPECT_FALSE(orbits.isRepresentative(5));
  EXPECT_TRUE(orbits.isRepresentative(2));
  // The same automorphism again joins nothing.
  EXPECT_FALSE(orbits.join(map));
  // A chain through existing orbits closes transitively.
  setMap({{6, 4}, {1, 5}});
  // Joining 6 with 4 and 1 with 5 merges into {3, 4, 6} and {1, 2, 5}, and the orbit with column 1
  // takes number 1.
  ASSERT_TRUE(orbits.join(map));
  EXPECT_EQ(numbers(), (std::vector<int>{1, 1, 2, 2, 1, 2}));
  EXPECT_EQ(orbits.representative(4), 3);
}

TEST_F(OrbitBookkeeping, FilterUsesOnlyGeneratorsFixingThePath) {
  setMap({{1, 2}, {3, 4}});
  // store keeps the map as a generator for filter to use.
  orbits.store(map);
  setMap({{4, 5}});
  orbits.store(map);
  const int noPath[1] = {0};
  int all[6] = {1, 2, 3, 4, 5, 6};
  // With no path, every generator counts. The orbits are {1, 2}, {3, 4, 5} and {6}, and only their
  // smallest columns 1, 3, 6 remain, packed at the front of the array.
  ASSERT_EQ(orbits.filter(all, 6, noPath, 0), 3);
  EXPECT_EQ(std::vector<int>(all, all + 3), (std::vector<int>{1, 3, 6}));

  // Column 5 on the path: the second generator moves it and is ignored.
  const int path[2] = {0, 5};
  int candidates[4] = {4, 2, 3, 1};
  // Only (1 2)(3 4) fixes path column 5. So 4 and 3 share an orbit, as do 2 and 1, and the
  // survivors 3 and 1 keep the order they had among the candidates.
  ASSERT_EQ(orbits.filter(candidates, 4, path, 1), 2);
  EXPECT_EQ(candidates[0], 3);
  EXPECT_EQ(candidates[1], 1);
  // Filtering leaves both stored generators in place.
  EXPECT_EQ(orbits.generatorCount(), 2);
}

}  // namespace

}  // namespace tessera::canontest
