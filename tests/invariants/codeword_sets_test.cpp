#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "canonical/labeller.h"
#include "canonical/refinement.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "invariants/codeword_sets.h"
#include "invariants/incidence.h"
#include "invariants/word_classes.h"
#include "referee/monomial_brute.h"

namespace tessera {

namespace {

// The distance engine and the invariants the codeword sets are built with;
// the incidence matrix goes where the canonical form reads it.
Field testField{2};
DistanceEngine engine{testField};
ColumnInvariants invariants;
ByteMatrix canonInput;
IntMatrix colourMatrix;
int useColumnColours = 0;
IncidenceTarget labellerInput{invariants, canonInput, colourMatrix, useColumnColours};

using Matrix = std::vector<std::vector<int>>;

void useField(int q, WordLayout layout = WordLayout::bitPlanes) { testField = Field(q, layout); }

ByteMatrix toRecord(const Matrix& g, int q) {
  ByteMatrix m =
      createByteMatrix(ByteMatrix{}, static_cast<int>(g.size()), static_cast<int>(g[0].size()), q);
  m.dim = static_cast<int>(g.size());
  m.d = 1;
  for (std::size_t r = 0; r < g.size(); ++r)
    for (std::size_t c = 0; c < g[r].size(); ++c) m.a[r + 1][c + 1] = static_cast<Byte>(g[r][c]);
  return m;
}

int rankOf(Matrix g) {
  int rank = 0;
  const int n = static_cast<int>(g[0].size());
  for (int c = 0; c < n && rank < static_cast<int>(g.size()); ++c) {
    int p = rank;
    while (p < static_cast<int>(g.size()) && g[p][c] == 0) ++p;
    if (p == static_cast<int>(g.size())) continue;
    std::swap(g[p], g[rank]);
    const int s = testField.inv()[g[rank][c]];
    for (int& x : g[rank]) x = testField.mul()[s][x];
    for (auto& row : g) {
      if (&row == &g[rank] || row[c] == 0) continue;
      const int f = testField.neg()[row[c]];
      for (int j = 0; j < n; ++j) row[j] = testField.add()[row[j]][testField.mul()[f][g[rank][j]]];
    }
    ++rank;
  }
  return rank;
}

// Random k x n generator matrix of full rank whose columns are nonzero and
// pairwise not proportional, as the class matrices of the search are.
Matrix randomClassMatrix(int k, int n, int q, std::mt19937& rng) {
  for (;;) {
    Matrix g(k, std::vector<int>(n));
    std::vector<std::vector<int>> normalised;
    bool ok = true;
    for (int c = 0; c < n && ok; ++c) {
      std::vector<int> col(k);
      for (int tries = 0;; ++tries) {
        for (int& x : col) x = static_cast<int>(rng() % q);
        int s = 0;
        for (int x : col)
          if (s == 0 && x != 0) s = testField.inv()[x];
        if (s == 0) continue;
        std::vector<int> norm(k);
        for (int r = 0; r < k; ++r) norm[r] = testField.mul()[s][col[r]];
        if (std::find(normalised.begin(), normalised.end(), norm) == normalised.end()) {
          normalised.push_back(norm);
          break;
        }
        if (tries > 1000) {
          ok = false;
          break;
        }
      }
      for (int r = 0; r < k; ++r) g[r][c] = col[r];
    }
    if (ok && rankOf(g) == k) return g;
  }
}

// The same code after a change of basis, a permutation and a scaling of the
// coordinates.
Matrix equivalentCopy(const Matrix& g, int q, std::mt19937& rng) {
  const int k = static_cast<int>(g.size());
  const int n = static_cast<int>(g[0].size());
  Matrix basis;
  do {
    basis.assign(k, std::vector<int>(k));
    for (auto& row : basis)
      for (int& x : row) x = static_cast<int>(rng() % q);
  } while (rankOf(basis) < k);
  std::vector<int> perm(n);
  for (int c = 0; c < n; ++c) perm[c] = c;
  std::shuffle(perm.begin(), perm.end(), rng);
  Matrix out(k, std::vector<int>(n, 0));
  for (int c = 0; c < n; ++c) {
    const int scale = 1 + static_cast<int>(rng() % (q - 1));
    for (int r = 0; r < k; ++r) {
      int x = 0;
      for (int s = 0; s < k; ++s)
        x = testField.add()[x][testField.mul()[basis[r][s]][g[s][perm[c]]]];
      out[r][c] = testField.mul()[scale][x];
    }
  }
  return out;
}

// What a permutation of the incidence matrix's rows and columns keeps.
struct IncidenceProfile {
  int rows = 0;
  int columns = 0;
  std::vector<int> rowSums;
  std::vector<int> columnSums;
  std::vector<std::int64_t> columnValues;
  std::vector<std::pair<std::int64_t, int>> valueAndSum;
  // The canonical form: the relabelled matrix and the column values in
  // canonical order. Equal for equivalent codes exactly when the incidence
  // matrices differ by a permutation that carries the values along.
  std::vector<std::vector<Byte>> canonicalRows;
  std::vector<std::int64_t> canonicalValues;
  bool operator==(const IncidenceProfile&) const = default;
};

IncidenceProfile profileOfIncidence() {
  IncidenceProfile p;
  p.rows = canonInput.rows;
  p.columns = canonInput.n;
  p.columnSums.assign(p.columns, 0);
  for (int r = 1; r <= p.rows; ++r) {
    int sum = 0;
    for (int c = 1; c <= p.columns; ++c) {
      sum += canonInput.a[r][c];
      p.columnSums[c - 1] += canonInput.a[r][c];
    }
    p.rowSums.push_back(sum);
  }
  if (testField.bitPlanes())
    for (int c = 1; c <= p.columns; ++c) {
      p.columnValues.push_back(invariants.value[c]);
      p.valueAndSum.emplace_back(invariants.value[c], p.columnSums[c - 1]);
    }
  std::sort(p.rowSums.begin(), p.rowSums.end());
  std::sort(p.columnSums.begin(), p.columnSums.end());
  std::sort(p.columnValues.begin(), p.columnValues.end());
  std::sort(p.valueAndSum.begin(), p.valueAndSum.end());
  static CanonicalLabeller labeller;
  labeller.label(canonInput, useColumnColours ? colourMatrix.a[0] : nullptr);
  for (int r = 1; r <= p.rows; ++r) {
    std::vector<Byte> row;
    for (int c = 1; c <= p.columns; ++c)
      row.push_back(canonInput.a[labeller.canonicalRow(r)][labeller.canonicalColumn(c)]);
    p.canonicalRows.push_back(row);
  }
  if (useColumnColours)
    for (int c = 1; c <= p.columns; ++c)
      p.canonicalValues.push_back(invariants.value[labeller.canonicalColumn(c)]);
  return p;
}

enum class Path { AllWords, LowWeight, Walked };

WalkedWords walkedWords;

void selectBy(const ByteMatrix& code, Path path) {
  switch (path) {
    case Path::AllWords:
      return selectCodewordsAll(engine, code, labellerInput);
    case Path::LowWeight:
      return selectCodewordsLowWeight(engine, code, labellerInput);
    case Path::Walked:
      return selectCodewordsByWalk(engine, code, walkedWords, labellerInput);
  }
}

void runSelection(const ByteMatrix& code, Path path) {
  useColumnColours = 0;
  invariants.combinesInputColours = false;
  selectBy(code, path);
}

IncidenceProfile select(const Matrix& g, int q, Path path) {
  ByteMatrix code = toRecord(g, q);
  useColumnColours = 0;
  invariants.combinesInputColours = false;
  invariants.q = q;
  if (q > 4) {
    // The larger fields colour by column class; here every class has one column.
    invariants.binaryColumnCount = incidenceBlockWidth(q) * code.n;
    for (int c = 1; c <= invariants.binaryColumnCount; ++c) invariants.value[c] = 1;
    sortIntoCells(invariants, colourMatrix);
    useColumnColours = 1;
  }
  selectBy(code, path);
  code = releaseByteMatrix(code);
  return profileOfIncidence();
}

struct SelectionCase {
  int q;
  int k;
  int n;
  Path path;
};

std::string pathName(Path path) {
  switch (path) {
    case Path::AllWords:
      return "_all";
    case Path::LowWeight:
      return "_light";
    case Path::Walked:
      return "_walked";
  }
  return "";
}

class CodewordSetInvariance : public testing::TestWithParam<SelectionCase> {};

// Equivalent codes must give incidence matrices that differ only by a
// permutation of rows and columns, with the column values moving along.
TEST_P(CodewordSetInvariance, EquivalentCodesGiveMatchingIncidenceMatrices) {
  const auto [q, k, n, path] = GetParam();
  useField(q);
  std::mt19937 rng(100 * q + 10 * k + n + (path == Path::LowWeight));
  for (int trial = 0; trial < 12; ++trial) {
    const Matrix g = randomClassMatrix(k, n, q, rng);
    const IncidenceProfile original = select(g, q, path);
    ASSERT_GT(original.rows, 0);
    for (int copy = 0; copy < 3; ++copy) {
      const IncidenceProfile moved = select(equivalentCopy(g, q, rng), q, path);
      EXPECT_EQ(original, moved) << "q=" << q << " trial " << trial << " copy " << copy;
    }
  }
}

std::vector<SelectionCase> selectionCases() {
  return {{2, 4, 9, Path::AllWords},   {2, 5, 12, Path::LowWeight}, {2, 8, 20, Path::LowWeight},
          {3, 3, 8, Path::AllWords},   {3, 4, 10, Path::LowWeight}, {4, 3, 8, Path::AllWords},
          {4, 4, 12, Path::LowWeight}, {5, 2, 5, Path::AllWords},   {5, 3, 9, Path::LowWeight},
          {7, 2, 6, Path::AllWords},   {7, 3, 10, Path::LowWeight}, {2, 5, 12, Path::Walked},
          {2, 9, 24, Path::Walked},    {5, 3, 9, Path::Walked},     {7, 3, 10, Path::Walked}};
}

INSTANTIATE_TEST_SUITE_P(EveryFieldBothPaths, CodewordSetInvariance,
                         testing::ValuesIn(selectionCases()), [](const auto& testCase) {
                           const SelectionCase& c = testCase.param;
                           return "q" + std::to_string(c.q) + "k" + std::to_string(c.k) + "n" +
                                  std::to_string(c.n) + pathName(c.path);
                         });

std::vector<int> selectedWeights(int q) {
  std::vector<int> weights;
  for (std::uint64_t i = 1; i <= engine.infoSets.wordCount; ++i) {
    if (q <= 4) {
      if (engine.packedWordStore.b[i][-1] != 0)
        weights.push_back(storedWeightPacked(engine.packedWordStore, static_cast<int>(i)));
    } else {
      weights.push_back(storedWeightBytes(engine.byteWordStore, static_cast<int>(i)));
    }
  }
  std::sort(weights.begin(), weights.end());
  return weights;
}

// The same generator matrix in the referee's types, for its brute force.
referee::Matrix refereeMatrix(const Matrix& g) {
  referee::Matrix rows;
  for (const auto& row : g) rows.emplace_back(row.begin(), row.end());
  return rows;
}

struct ExactnessCase {
  int q;
  int k;
  int n;
};

class CanonicalFormOfCodes : public testing::TestWithParam<ExactnessCase> {};

// The incidence matrix must tell exactly the monomial classes apart: a
// structure that let a block be permuted by more than the scalings (a
// reflection of its columns, say) would merge inequivalent codes.
TEST_P(CanonicalFormOfCodes, AreEqualExactlyForMonomiallyEquivalentCodes) {
  const auto [q, k, n] = GetParam();
  useField(q);
  std::mt19937 rng(1000 * q + 10 * k + n);
  constexpr int kCodes = 14;
  std::vector<Matrix> codes;
  std::vector<IncidenceProfile> forms;
  for (int i = 0; i < kCodes; ++i) {
    codes.push_back(randomClassMatrix(k, n, q, rng));
    forms.push_back(select(codes.back(), q, Path::AllWords));
  }
  const referee::FiniteField field(q);
  int equivalentPairs = 0;
  for (int i = 0; i < kCodes; ++i) {
    for (int j = i + 1; j < kCodes; ++j) {
      const bool equivalent = monomial_brute::equivalent(
          field, refereeMatrix(codes[i]), referee::reducedEchelon(field, refereeMatrix(codes[j])));
      equivalentPairs += equivalent;
      EXPECT_EQ(forms[i].canonicalRows == forms[j].canonicalRows &&
                    forms[i].canonicalValues == forms[j].canonicalValues,
                equivalent)
          << "codes " << i << " and " << j;
    }
  }
  // Both outcomes must occur for the test to mean anything.
  EXPECT_GT(equivalentPairs, 0);
  EXPECT_LT(equivalentPairs, kCodes * (kCodes - 1) / 2);
}

INSTANTIATE_TEST_SUITE_P(OddFields, CanonicalFormOfCodes,
                         testing::Values(ExactnessCase{3, 3, 5}, ExactnessCase{5, 3, 4},
                                         ExactnessCase{7, 2, 4}, ExactnessCase{7, 3, 4}),
                         [](const auto& testCase) {
                           const ExactnessCase& c = testCase.param;
                           return "q" + std::to_string(c.q) + "k" + std::to_string(c.k) + "n" +
                                  std::to_string(c.n);
                         });

// The scaling of every coordinate is an automorphism of every code's
// incidence matrix, so the labeller may assume it: the canonical form and the
// column orbits must be those of a search that finds every automorphism
// itself, and the map must really keep the matrix.
TEST(IncidenceMatrix, TheGlobalScalingIsAnAutomorphismTheLabellerMayAssume) {
  for (const int q : {3, 4, 5, 7}) {
    useField(q);
    std::mt19937 rng(31 * q);
    for (int trial = 0; trial < 10; ++trial) {
      // Three rows leave room for six columns no two of them proportional.
      select(randomClassMatrix(3, 4 + trial % 3, q, rng), q, Path::AllWords);
      std::vector<int> image;
      scalingOfIncidence(q, canonInput.n, image);
      // Every row's image under the column map is a row of the matrix.
      std::multiset<std::vector<int>> rows, moved;
      for (int r = 1; r <= canonInput.rows; ++r) {
        std::vector<int> ones, images;
        for (int c = 1; c <= canonInput.n; ++c) {
          if (canonInput.a[r][c] != 1) continue;
          ones.push_back(c);
          images.push_back(image[c]);
        }
        std::sort(images.begin(), images.end());
        rows.insert(ones);
        moved.insert(images);
      }
      ASSERT_EQ(moved, rows) << "q=" << q << " trial " << trial;

      const int* colours = useColumnColours ? colourMatrix.a[0] : nullptr;
      static CanonicalLabeller plain, assuming;
      plain.label(canonInput, colours);
      assuming.refineRoot(canonInput, colours);
      assuming.assumeAutomorphism(image.data());
      assuming.finishLabel();
      EXPECT_EQ(assuming.certificate(), plain.certificate()) << "q=" << q;
      for (int r = 1; r <= canonInput.rows; ++r)
        for (int c = 1; c <= canonInput.n; ++c)
          ASSERT_EQ(canonInput.a[assuming.canonicalRow(r)][assuming.canonicalColumn(c)],
                    canonInput.a[plain.canonicalRow(r)][plain.canonicalColumn(c)])
              << "q=" << q << " trial " << trial;
      for (int c = 1; c <= canonInput.n; ++c)
        EXPECT_EQ(assuming.columnOrbit(c), plain.columnOrbit(c)) << "q=" << q << " column " << c;
    }
  }
}

// The cells of a partition in position order, each as the set of its elements.
std::vector<std::set<int>> cellSets(const Partition& p) {
  std::vector<std::set<int>> cells;
  for (int start = 1; start <= p.size; start += p.cellLength[start]) {
    cells.emplace_back(p.element.begin() + start, p.element.begin() + start + p.cellLength[start]);
    for (int x : cells.back()) EXPECT_EQ(p.cellOf[x], start);
  }
  return cells;
}

// Refined on the orbits of the scalings, the root must come out as refined
// on the whole matrix: the same cells at the same positions and the same
// hash, with no colours, the colours of the codeword set, and colours that
// tell some blocks apart. The orbits themselves must be kept by the scaling.
TEST(IncidenceMatrix, RootRefinedThroughTheScalingOrbitsAsOnTheWholeMatrix) {
  struct Case {
    int q;
    WordLayout layout;
    bool oriented;
  };
  for (const Case& test :
       {Case{3, WordLayout::bitPlanes, false}, Case{4, WordLayout::bitPlanes, false},
        Case{4, WordLayout::bitPlanes, true}, Case{5, WordLayout::bytes, false},
        Case{7, WordLayout::bytes, false}}) {
    const int q = test.q;
    useField(q, test.layout);
    labellerInput.orientScalarBlocks = test.oriented;
    std::mt19937 rng(17 * q + test.oriented);
    for (int trial = 0; trial < 12; ++trial) {
      const int k = 2 + trial % 3;
      // At most as many columns as there are points, none proportional.
      const int points = (static_cast<int>(std::pow(q, k)) - 1) / (q - 1);
      const int n = std::min(k + 1 + trial % 4, points);
      select(randomClassMatrix(k, n, q, rng), q, Path::AllWords);
      SCOPED_TRACE("q=" + std::to_string(q) + " oriented=" + std::to_string(test.oriented) +
                   " trial " + std::to_string(trial));
      ScalingOrbits found;
      ASSERT_TRUE(findScalingOrbits(testField, n, canonInput.rows, test.oriented, found));
      const KnownOrbits& orbits = found.orbits;
      std::vector<int> image;
      scalingOfIncidence(q, canonInput.n, image);
      for (int c = 1; c <= canonInput.n; ++c)
        ASSERT_EQ(orbits.columnOrbit[image[c]], orbits.columnOrbit[c]) << "column " << c;
      // A row's image is a row of its own orbit.
      std::map<std::vector<int>, std::set<int>> orbitsOfRow;
      for (int r = 1; r <= canonInput.rows; ++r) {
        std::vector<int> ones;
        for (int c = 1; c <= canonInput.n; ++c)
          if (canonInput.a[r][c] == 1) ones.push_back(c);
        orbitsOfRow[ones].insert(orbits.rowOrbit[r]);
      }
      for (int r = 1; r <= canonInput.rows; ++r) {
        std::vector<int> moved;
        for (int c = 1; c <= canonInput.n; ++c)
          if (canonInput.a[r][c] == 1) moved.push_back(image[c]);
        std::sort(moved.begin(), moved.end());
        ASSERT_TRUE(orbitsOfRow[moved].count(orbits.rowOrbit[r]) == 1) << "row " << r;
      }

      std::vector<int> blockColours(static_cast<std::size_t>(canonInput.n) + 1);
      const int width = incidenceBlockWidth(q);
      for (int c = 1; c <= canonInput.n; ++c)
        blockColours[c] = 1 + width * static_cast<int>(((c - 1) / width) % 2);
      const int* codewordColours = useColumnColours ? colourMatrix.a[0] : nullptr;
      for (const int* colours : {static_cast<const int*>(nullptr), codewordColours,
                                 static_cast<const int*>(blockColours.data())}) {
        static Refiner whole, throughOrbits;
        Partition wholeColumns, wholeRows, orbitColumns, orbitRows;
        std::vector<int> fill(static_cast<std::size_t>(canonInput.n) + 2);
        for (Partition* p : {&wholeColumns, &orbitColumns}) {
          p->reserve(canonInput.n);
          if (colours == nullptr)
            p->makeUnit(canonInput.n);
          else
            p->makeColoured(canonInput.n, colours, fill);
        }
        for (Partition* p : {&wholeRows, &orbitRows}) {
          p->reserve(canonInput.rows);
          p->makeUnit(canonInput.rows);
        }
        whole.load(canonInput);
        const std::uint32_t wholeHash = whole.refineAll(wholeColumns, wholeRows);
        std::uint32_t orbitHash = 0;
        ASSERT_TRUE(throughOrbits.refineAllThroughOrbits(canonInput, orbits, orbitColumns,
                                                         orbitRows, orbitHash));
        EXPECT_EQ(orbitHash, wholeHash);
        EXPECT_EQ(orbitColumns.cellCount, wholeColumns.cellCount);
        EXPECT_EQ(orbitRows.cellCount, wholeRows.cellCount);
        EXPECT_EQ(cellSets(orbitColumns), cellSets(wholeColumns));
        EXPECT_EQ(cellSets(orbitRows), cellSets(wholeRows));

        // Watching the cell at a position for a block's columns: a refinement
        // stops early only when the finished cell there holds none of them,
        // and one that does not stop finishes as unwatched.
        for (const int position : {1, (canonInput.n + 1) / 2, canonInput.n}) {
          for (int block = 1; block <= n; ++block) {
            const int first = (block - 1) * width + 1;
            const int last = block * width;
            bool kept = false;
            for (int c = first; c <= last; ++c)
              kept = kept ||
                     wholeColumns.cellOf[c] == wholeColumns.cellOf[wholeColumns.element[position]];
            for (const bool viaOrbits : {false, true}) {
              Partition watchedColumns, watchedRows;
              watchedColumns.reserve(canonInput.n);
              watchedRows.reserve(canonInput.rows);
              if (colours == nullptr)
                watchedColumns.makeUnit(canonInput.n);
              else
                watchedColumns.makeColoured(canonInput.n, colours, fill);
              watchedRows.makeUnit(canonInput.rows);
              Refiner& refiner = viaOrbits ? throughOrbits : whole;
              refiner.watchColumnCell(position, first, last);
              std::uint32_t hash = 0;
              if (viaOrbits)
                ASSERT_TRUE(refiner.refineAllThroughOrbits(canonInput, orbits, watchedColumns,
                                                           watchedRows, hash));
              else
                hash = refiner.refineAll(watchedColumns, watchedRows);
              EXPECT_EQ(refiner.stoppedEarly(), !kept)
                  << "position " << position << " block " << block << " orbits " << viaOrbits;
              if (refiner.stoppedEarly()) continue;
              EXPECT_EQ(hash, wholeHash);
              EXPECT_EQ(cellSets(watchedColumns), cellSets(wholeColumns));
              EXPECT_EQ(cellSets(watchedRows), cellSets(wholeRows));
            }
          }
        }
      }
    }
  }
  labellerInput.orientScalarBlocks = false;
}

// The argument that makes the one-column-per-element layout exact, checked
// on a built matrix: the rows that occur twice each lie inside one block and
// connect all of its columns (so an isomorphism keeps the blocks), and the
// permutations of a block's columns that keep its rows are the q - 1
// rotations, which are the scalings of the coordinate.
TEST(IncidenceMatrix, NarrowBlocksAllowTheScalingsOfACoordinateOnly) {
  for (const int q : {3, 7}) {
    useField(q);
    std::mt19937 rng(q);
    select(randomClassMatrix(2, 3, q, rng), q, Path::AllWords);
    const int width = incidenceBlockWidth(q);
    ASSERT_EQ(width, q - 1);
    ASSERT_EQ(canonInput.n, 3 * width);
    std::multiset<std::vector<int>> rows;  // the columns of each row's 1-entries
    for (int r = 1; r <= canonInput.rows; ++r) {
      std::vector<int> ones;
      for (int c = 1; c <= canonInput.n; ++c)
        if (canonInput.a[r][c] == 1) ones.push_back(c - 1);
      rows.insert(ones);
    }
    for (int block = 0; block < 3; ++block) {
      std::vector<int> component(width);
      std::iota(component.begin(), component.end(), 0);
      std::multiset<std::vector<int>> inside;  // offsets within the block
      for (const auto& ones : rows) {
        const bool here = ones.front() / width == block;
        const bool within = ones.front() / width == ones.back() / width;
        if (rows.count(ones) >= 2) {
          EXPECT_TRUE(within) << "q=" << q << ": a row that occurs twice spans two blocks";
          if (!here) continue;
          for (int c : ones) {
            const int from = component[c % width];  // copies: replace takes references
            const int to = component[ones.front() % width];
            std::replace(component.begin(), component.end(), from, to);
          }
        }
        if (!here || !within) continue;
        std::vector<int> offsets;
        for (int c : ones) offsets.push_back(c % width);
        inside.insert(offsets);
      }
      EXPECT_EQ(std::count(component.begin(), component.end(), component[0]), width)
          << "q=" << q << " block " << block << " is not tied together by repeated rows";
      std::vector<int> perm(width);
      std::iota(perm.begin(), perm.end(), 0);
      int keeping = 0;
      do {
        std::multiset<std::vector<int>> image;
        for (const auto& offsets : inside) {
          std::vector<int> moved;
          for (int o : offsets) moved.push_back(perm[o]);
          std::sort(moved.begin(), moved.end());
          image.insert(moved);
        }
        if (image != inside) continue;
        ++keeping;
        for (int o = 0; o < width; ++o)
          EXPECT_EQ(perm[o], (o + perm[0]) % width) << "q=" << q << ": not a rotation";
      } while (std::next_permutation(perm.begin(), perm.end()));
      EXPECT_EQ(keeping, q - 1) << "q=" << q << " block " << block;
    }
  }
}

TEST(CodewordSets, MinimumWeightWordsThatSpanAreTheWholeSetOnEveryPath) {
  // The binary Hamming code: its seven words of weight 3 span it.
  const Matrix hamming = {
      {1, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 1, 1}};
  for (bool packed : {true, false}) {
    for (Path path : {Path::AllWords, Path::LowWeight, Path::Walked}) {
      if (path == Path::Walked && !packed) continue;  // bit planes only
      useField(2, packed ? WordLayout::bitPlanes : WordLayout::bytes);
      ByteMatrix code = toRecord(hamming, 2);
      runSelection(code, path);
      std::vector<int> weights;
      if (packed) {
        weights = selectedWeights(2);
        EXPECT_EQ(canonInput.rows, 7);
      } else {
        for (int i = 1; i <= engine.byteWordStore.rows; ++i)
          weights.push_back(storedWeightBytes(engine.byteWordStore, i));
        // The incidence matrix is built from the byte store itself: one row
        // per stored word, its support, and no structure rows.
        ASSERT_EQ(canonInput.rows, engine.byteWordStore.rows);
        ASSERT_EQ(canonInput.n, 7);
        for (int i = 1; i <= canonInput.rows; ++i)
          for (int c = 1; c <= 7; ++c)
            EXPECT_EQ(canonInput.a[i][c], engine.byteWordStore.a[i][c] != 0 ? 1 : 0)
                << "word " << i << " column " << c;
      }
      EXPECT_EQ(weights, std::vector<int>(7, 3)) << "packed " << packed;
      code = releaseByteMatrix(code);
    }
  }
}

TEST(CodewordSets, LighterWordsStayWhenTheyAreNeededToSpan) {
  // Weight 2: 1100000 and 0000011; weight 3: 0011100; no weight-3 word
  // alone or with one weight-2 word spans, all three together do.
  const Matrix g = {{1, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 1}};
  for (int q : {2, 3}) {
    for (Path path : {Path::AllWords, Path::LowWeight, Path::Walked}) {
      if (path == Path::Walked && q != 2) continue;  // binary only
      useField(q);
      ByteMatrix code = toRecord(g, q);
      runSelection(code, path);
      // Over GF(3) the weight-2 words are +-1100000, +-0000011 and
      // 1100000 +- 0000011 (weight 4): up to scalars two of weight 2.
      std::vector<int> weights;
      for (std::uint64_t i = 1; i <= engine.infoSets.wordCount; ++i)
        weights.push_back(storedWeightPacked(engine.packedWordStore, static_cast<int>(i)));
      std::sort(weights.begin(), weights.end());
      EXPECT_EQ(weights, (std::vector<int>{2, 2, 3})) << "q=" << q;
      EXPECT_EQ(selectedWeights(q), (std::vector<int>{2, 2, 3})) << "q=" << q;
      code = releaseByteMatrix(code);
    }
  }
}

// Everything the incidence matrix is built from, in an order that does not
// depend on how the words were found: each stored word with its weight, its
// invariant, its class and its selection; the rows of the incidence matrix;
// the column values (the columns are the code's own, not permuted).
struct StoredSelection {
  std::vector<std::tuple<Word, Word, Word, Word, Word>> words;
  std::vector<std::vector<Byte>> rows;
  std::vector<std::int64_t> columnValues;
  bool operator==(const StoredSelection&) const = default;
};

StoredSelection storedSelection(const Matrix& g, Path path) {
  ByteMatrix code = toRecord(g, 2);
  runSelection(code, path);
  StoredSelection s;
  const PackedMatrix& store = engine.packedWordStore;
  for (std::uint64_t i = 1; i <= engine.infoSets.wordCount; ++i)
    s.words.emplace_back(store.a[i][1], store.a[i][0], store.a[i][-1], store.b[i][0],
                         store.b[i][-1]);
  for (int r = 1; r <= canonInput.rows; ++r)
    s.rows.emplace_back(canonInput.a[r] + 1, canonInput.a[r] + 1 + canonInput.n);
  for (int c = 1; c <= code.n; ++c) s.columnValues.push_back(invariants.value[c]);
  std::sort(s.words.begin(), s.words.end());
  std::sort(s.rows.begin(), s.rows.end());
  code = releaseByteMatrix(code);
  return s;
}

// The walk finds the words by another road; what it stores must be what the
// information sets and the enumeration of every word store. The cases reach
// the walk's limits (14 rows, 64 columns) and batches of 300 words and more.
TEST(CodewordSets, TheWalkStoresWhatTheOtherPathsStore) {
  useField(2);
  std::mt19937 rng(77);
  const std::vector<std::pair<int, int>> shapes = {{1, 1},   {3, 7},   {6, 14},  {9, 20},
                                                   {12, 40}, {14, 28}, {14, 64}, {8, 64}};
  for (const auto& [k, n] : shapes) {
    ASSERT_TRUE(isWalkedForWords(testField, k, n));
    for (int trial = 0; trial < 3; ++trial) {
      const Matrix g = randomClassMatrix(k, n, 2, rng);
      const StoredSelection walked = storedSelection(g, Path::Walked);
      ASSERT_FALSE(walked.rows.empty());
      EXPECT_EQ(walked, storedSelection(g, Path::AllWords)) << k << "x" << n << " trial " << trial;
      EXPECT_EQ(walked, storedSelection(g, Path::LowWeight)) << k << "x" << n << " trial " << trial;
    }
  }
  // Batches of 300 words and more (one class each): the even-weight code on
  // 14 coordinates (spanned by its 91 words of weight 2, then 1001 of weight
  // 4 that raise nothing) and a row of weight 6 on 6 more coordinates, which
  // joins the 3003 even words of weight 6.
  Matrix batches(14, std::vector<int>(20, 0));
  for (int r = 0; r < 13; ++r) batches[r][r] = batches[r][13] = 1;
  for (int c = 14; c < 20; ++c) batches[13][c] = 1;
  const StoredSelection walked = storedSelection(batches, Path::Walked);
  EXPECT_EQ(walked.words.size(), 91u + 1001u + 3004u);
  EXPECT_EQ(walked, storedSelection(batches, Path::AllWords));
  EXPECT_EQ(walked, storedSelection(batches, Path::LowWeight));
  EXPECT_FALSE(isWalkedForWords(testField, 25, 26));
  EXPECT_FALSE(isWalkedForWords(testField, 14, 65));
  EXPECT_FALSE(isWalkedForWords(Field(3), 4, 10));
}

// The byte store of a field in bytes, each word scaled to lead with 1 (the
// paths may keep different multiples of a word), and the incidence rows,
// which hold every multiple.
struct StoredWords {
  std::vector<std::vector<Byte>> words;
  std::vector<int> weights;
  std::vector<std::vector<Byte>> rows;
  bool operator==(const StoredWords&) const = default;
};

StoredWords storedWords(const Matrix& g, int q, Path path) {
  ByteMatrix code = toRecord(g, q);
  runSelection(code, path);
  StoredWords s;
  const ByteMatrix& store = engine.byteWordStore;
  EXPECT_EQ(static_cast<std::uint64_t>(store.rows), engine.infoSets.wordCount);
  for (int i = 1; i <= store.rows; ++i) {
    std::vector<Byte> word(store.a[i] + 1, store.a[i] + 1 + code.n);
    const auto lead = std::find_if(word.begin(), word.end(), [](Byte x) { return x != 0; });
    EXPECT_NE(lead, word.end()) << "a zero word is stored";
    if (lead == word.end()) continue;
    const int scale = testField.inv()[*lead];
    for (Byte& x : word) x = static_cast<Byte>(testField.mul()[scale][x]);
    const int weight =
        static_cast<int>(std::count_if(word.begin(), word.end(), [](Byte x) { return x != 0; }));
    EXPECT_EQ(storedWeightBytes(store, i), weight);
    s.words.push_back(word);
    s.weights.push_back(weight);
  }
  for (int r = 1; r <= canonInput.rows; ++r)
    s.rows.emplace_back(canonInput.a[r] + 1, canonInput.a[r] + 1 + canonInput.n);
  // Stored lightest first on every path.
  EXPECT_TRUE(std::is_sorted(s.weights.begin(), s.weights.end()));
  std::sort(s.words.begin(), s.words.end());
  std::sort(s.rows.begin(), s.rows.end());
  code = releaseByteMatrix(code);
  return s;
}

// The same over the odd prime fields in bytes, with the words in 4-bit
// coordinates: at the limits of 16 columns and of the words walked, one row
// (a single word up to scalars), and generator rows that repeat a word.
TEST(CodewordSets, TheNibbleWalkStoresWhatTheOtherPathsStore) {
  struct Shape {
    int q;
    int k;
    int n;
  };
  const std::vector<Shape> shapes = {{3, 1, 1},  {3, 3, 13}, {3, 7, 16}, {5, 1, 1},  {5, 4, 16},
                                     {5, 5, 16}, {7, 2, 8},  {7, 3, 16}, {7, 4, 16}, {7, 4, 9}};
  std::mt19937 rng(57);
  for (const auto& [q, k, n] : shapes) {
    useField(q, WordLayout::bytes);
    ASSERT_TRUE(isWalkedForWords(testField, k, n)) << q << ": " << k << "x" << n;
    for (int trial = 0; trial < 3; ++trial) {
      const Matrix g = randomClassMatrix(k, n, q, rng);
      const StoredWords walked = storedWords(g, q, Path::Walked);
      ASSERT_FALSE(walked.rows.empty());
      EXPECT_EQ(walked, storedWords(g, q, Path::AllWords)) << q << ": " << k << "x" << n;
      EXPECT_EQ(walked, storedWords(g, q, Path::LowWeight)) << q << ": " << k << "x" << n;
      Matrix repeated = g;
      repeated.push_back(g[0]);
      for (int c = 0; c < n; ++c)
        repeated.back()[c] = testField.add()[g[0][c]][testField.mul()[2][g[k - 1][c]]];
      EXPECT_EQ(walked, storedWords(repeated, q, Path::Walked)) << q << ": " << k << "x" << n;
    }
  }
  useField(7);
  EXPECT_FALSE(isWalkedForWords(testField, 3, 17));
  EXPECT_FALSE(isWalkedForWords(Field(4, WordLayout::bytes), 3, 8));
  EXPECT_FALSE(isWalkedForWords(Field(9), 2, 8));
}

// The walk visits every word, so it stands in only for the enumeration of
// every word: the codes with more words keep the light-word path, which
// lists fewer words. The largest dimension walked over each field in bytes,
// the same as the largest that enumerates every word.
TEST(CodewordSets, TheNibbleWalkTakesOnlyCodesWithFewWords) {
  struct Limit {
    int q;
    int largestWalked;
  };
  for (const auto& [q, largestWalked] : std::vector<Limit>{{3, 7}, {5, 5}, {7, 4}}) {
    const Field field(q, WordLayout::bytes);
    ASSERT_FALSE(field.bitPlanes());
    for (int k = 1; k <= largestWalked + 2; ++k) {
      EXPECT_EQ(isWalkedForWords(field, k, 16), k <= largestWalked) << "q=" << q << " k=" << k;
      EXPECT_EQ(hasFewWords(q, k), k <= largestWalked) << "q=" << q << " k=" << k;
    }
  }
}

// Words needed to span are kept though heavier words come between: over
// GF(5) and GF(7), 1100000 and 0000011 of weight 2 do not span, 0011100 of
// weight 3 completes them; the q - 1 words 1100000 + a 0000011 of weight 4
// are not kept.
TEST(CodewordSets, TheNibbleWalkKeepsEveryWordUpToTheSpanningWeight) {
  const Matrix g = {{1, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 1}};
  for (int q : {5, 7}) {
    useField(q);
    ASSERT_FALSE(testField.bitPlanes());
    const StoredWords walked = storedWords(g, q, Path::Walked);
    EXPECT_EQ(walked.weights, (std::vector<int>{2, 2, 3})) << "q=" << q;
  }
}

// Word classes use pairwise sums only below 300 words in a batch.
TEST(WordClasses, BatchesOf300WordsOrMoreFormOneClass) {
  useField(2);
  std::mt19937 rng(5);
  for (int batch : {299, 300}) {
    PackedMatrix store = createPackedMatrix(PackedMatrix{}, batch, 1, 2);
    for (int i = 1; i <= batch; ++i) {
      store.a[i][1] = rng() & 0xffff;
      store.a[i][0] = static_cast<Word>(popCount64(store.a[i][1]));
    }
    classifyWords(testField, store, engine.wordClasses, 1, batch);
    std::vector<Word> classes;
    for (int i = 1; i <= batch; ++i) classes.push_back(store.b[i][0]);
    const Word largest = *std::max_element(classes.begin(), classes.end());
    if (batch == 300) {
      EXPECT_EQ(largest, 1u);
      for (int i = 1; i <= batch; ++i) EXPECT_EQ(store.a[i][-1], 0u);
    } else {
      EXPECT_GT(largest, 1u) << "random words fall into several classes";
      EXPECT_TRUE(std::is_sorted(classes.begin(), classes.end()))
          << "the batch is reordered by class";
    }
    store = releasePackedMatrix(store);
  }
}

}  // namespace

}  // namespace tessera
