// Canonical form of incidence matrices that codes produce: the octads of the
// extended binary Golay code, the light words of a random binary [40,20]
// code, the point-line incidence of projective planes and the ternary Golay
// code in the q = 3 layout. Every input is also labelled by Traces (nauty's
// sparse-graph canonical labelling) as the bipartite graph of rows and
// columns, rows in one cell and columns in cells by colour, for comparison.
#include <benchmark/benchmark.h>
// nauty's headers are C11; its thread-local storage class has another name in C++.
#define _Thread_local thread_local
extern "C" {
#include <nauty/traces.h>
}
#undef _Thread_local

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "canonical/labeller.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "invariants/codeword_sets.h"
#include "invariants/word_classes.h"
#include "records/matrix_records.h"

namespace tessera {

namespace {

// The one field of these measurements: the ternary Golay code's.
const Field ternary(3);
DistanceEngine engine(ternary);
ColumnInvariants invariants;
// The matrix under test and its column colours.
ByteMatrix canonInput;
IntMatrix colourMatrix;
int useColumnColours = 0;
IncidenceTarget labellerInput{invariants, canonInput, colourMatrix, useColumnColours};

using Words = std::vector<std::uint64_t>;

void loadWords(const Words& words, int length) {
  canonInput = ensureByteMatrix(canonInput, static_cast<int>(words.size()), length, 2);
  for (std::size_t r = 0; r < words.size(); ++r)
    for (int c = 0; c < length; ++c) canonInput.a[r + 1][c + 1] = (words[r] >> c) & 1;
}

// Every word of the code spanned by `generators`, by a Gray-code walk.
template <typename Keep>
Words collectWords(const Words& generators, Keep keep) {
  Words out;
  std::uint64_t word = 0;
  const std::uint64_t count = std::uint64_t{1} << generators.size();
  for (std::uint64_t i = 1; i < count; ++i) {
    word ^= generators[__builtin_ctzll(i)];
    if (keep(word)) out.push_back(word);
  }
  return out;
}

Words golayOctads() {
  const std::uint64_t g =
      (1u << 11) | (1u << 10) | (1u << 6) | (1u << 5) | (1u << 4) | (1u << 2) | 1u;
  Words generators;
  for (int s = 0; s < 12; ++s) {
    std::uint64_t w = g << s;
    if (__builtin_popcountll(w) & 1) w |= std::uint64_t{1} << 23;
    generators.push_back(w);
  }
  return collectWords(generators, [](std::uint64_t w) { return __builtin_popcountll(w) == 8; });
}

// Words of the three smallest nonzero weights of a random [40,20] code [I | A].
Words randomCodeLightWords() {
  std::mt19937_64 rng(40020);
  Words generators;
  for (int i = 0; i < 20; ++i)
    generators.push_back((std::uint64_t{1} << i) | ((rng() & 0xFFFFF) << 20));
  std::map<int, int> weightCounts;
  collectWords(generators, [&](std::uint64_t w) {
    ++weightCounts[__builtin_popcountll(w)];
    return false;
  });
  std::vector<int> light;
  for (const auto& [weight, count] : weightCounts)
    if (light.size() < 3) light.push_back(weight);
  return collectWords(generators, [&](std::uint64_t w) {
    return std::find(light.begin(), light.end(), __builtin_popcountll(w)) != light.end();
  });
}

// Point-line incidence of the projective plane of prime order q.
void loadProjectivePlane(int q) {
  std::vector<std::vector<int>> points;
  for (int a = 0; a < q; ++a)
    for (int b = 0; b < q; ++b)
      for (int c = 0; c < q; ++c) {
        const int v[3] = {a, b, c};
        int lead = 0;
        while (lead < 3 && v[lead] == 0) ++lead;
        if (lead < 3 && v[lead] == 1) points.push_back({a, b, c});
      }
  const int n = static_cast<int>(points.size());
  canonInput = ensureByteMatrix(canonInput, n, n, 2);
  for (int p = 0; p < n; ++p)
    for (int l = 0; l < n; ++l) {
      const int dot = (points[p][0] * points[l][0] + points[p][1] * points[l][1] +
                       points[p][2] * points[l][2]) %
                      q;
      canonInput.a[p + 1][l + 1] = dot == 0 ? 1 : 0;
    }
}

void runCanonical(benchmark::State& state, int colours = 0) {
  CanonicalLabeller labeller;
  for (auto _ : state) {
    labeller.label(canonInput, colours ? colourMatrix.a[0] : nullptr);
    benchmark::DoNotOptimize(labeller.certificate());
  }
  state.counters["rows"] = canonInput.rows;
  state.counters["cols"] = canonInput.n;
}

// The matrix as a bipartite graph for Traces: columns are vertices
// 0..C-1, rows C..C+R-1; the columns in one cell (or one per colour, in
// increasing colour), the rows in the last cell.
struct TracesInput {
  std::vector<size_t> offsets;
  std::vector<int> degrees, edges, lab, ptn, orbits;
  sparsegraph graph{};
  sparsegraph canonical{};
};

void buildTracesInput(TracesInput& t, bool coloured) {
  const int columns = canonInput.n;
  const int rows = canonInput.rows;
  const int vertices = columns + rows;
  std::vector<std::vector<int>> adjacent(vertices);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c)
      if (canonInput.a[r][c] == 1) {
        adjacent[c - 1].push_back(columns + r - 1);
        adjacent[columns + r - 1].push_back(c - 1);
      }
  t.offsets.clear();
  t.degrees.clear();
  t.edges.clear();
  for (const auto& list : adjacent) {
    t.offsets.push_back(t.edges.size());
    t.degrees.push_back(static_cast<int>(list.size()));
    t.edges.insert(t.edges.end(), list.begin(), list.end());
  }
  t.graph.nv = vertices;
  t.graph.nde = t.edges.size();
  t.graph.v = t.offsets.data();
  t.graph.d = t.degrees.data();
  t.graph.e = t.edges.data();
  t.graph.vlen = t.offsets.size();
  t.graph.dlen = t.degrees.size();
  t.graph.elen = t.edges.size();
  std::vector<std::pair<int, int>> byColour;
  for (int c = 1; c <= columns; ++c)
    byColour.emplace_back(coloured ? colourMatrix.a[0][c] : 1, c - 1);
  std::sort(byColour.begin(), byColour.end());
  t.lab.assign(vertices, 0);
  t.ptn.assign(vertices, 1);
  t.orbits.assign(vertices, 0);
  for (int i = 0; i < columns; ++i) {
    t.lab[i] = byColour[i].second;
    if (i + 1 == columns || byColour[i + 1].first != byColour[i].first) t.ptn[i] = 0;
  }
  for (int r = 0; r < rows; ++r) t.lab[columns + r] = columns + r;
  t.ptn[vertices - 1] = 0;
}

void runTraces(benchmark::State& state, int colours = 0) {
  TracesInput t;
  buildTracesInput(t, colours != 0);
  const std::vector<int> lab = t.lab, ptn = t.ptn;
  DEFAULTOPTIONS_TRACES(options);
  options.getcanon = TRUE;
  options.defaultptn = FALSE;
  TracesStats stats;
  for (auto _ : state) {
    t.lab = lab;
    t.ptn = ptn;
    Traces(&t.graph, t.lab.data(), t.ptn.data(), t.orbits.data(), &options, &stats, &t.canonical);
    benchmark::DoNotOptimize(t.canonical.e);
  }
  SG_FREE(t.canonical);
  state.counters["rows"] = canonInput.rows;
  state.counters["cols"] = canonInput.n;
}

void BM_GolayOctads(benchmark::State& state) {
  loadWords(golayOctads(), 24);
  runCanonical(state);
}
BENCHMARK(BM_GolayOctads)->Unit(benchmark::kMillisecond);
void BM_GolayOctadsTraces(benchmark::State& state) {
  loadWords(golayOctads(), 24);
  runTraces(state);
}
BENCHMARK(BM_GolayOctadsTraces)->Unit(benchmark::kMillisecond);

void BM_RandomCode40_20LightWords(benchmark::State& state) {
  loadWords(randomCodeLightWords(), 40);
  runCanonical(state);
}
BENCHMARK(BM_RandomCode40_20LightWords)->Unit(benchmark::kMillisecond);
void BM_RandomCode40_20LightWordsTraces(benchmark::State& state) {
  loadWords(randomCodeLightWords(), 40);
  runTraces(state);
}
BENCHMARK(BM_RandomCode40_20LightWordsTraces)->Unit(benchmark::kMillisecond);

void BM_ProjectivePlane(benchmark::State& state) {
  loadProjectivePlane(static_cast<int>(state.range(0)));
  runCanonical(state);
}
BENCHMARK(BM_ProjectivePlane)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);
void BM_ProjectivePlaneTraces(benchmark::State& state) {
  loadProjectivePlane(static_cast<int>(state.range(0)));
  runTraces(state);
}
BENCHMARK(BM_ProjectivePlaneTraces)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

// The incidence matrix the classification builds for the ternary Golay code
// [12,6,6]: its 132 minimum-weight words up to scalars, two rows each, with
// the structure rows and the column colouring of the q = 3 layout. False
// when the generator matrix is not the Golay code.
bool loadTernaryGolay() {
  static const int s[6][6] = {{0, 1, 1, 1, 1, 1}, {1, 0, 1, 2, 2, 1}, {1, 1, 0, 1, 2, 2},
                              {1, 2, 1, 0, 1, 2}, {1, 2, 2, 1, 0, 1}, {1, 1, 2, 2, 1, 0}};
  ByteMatrix code = createByteMatrix(ByteMatrix{}, 6, 12, 3);
  code.dim = 6;
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      code.a[r][c] = r == c ? 1 : 0;
      code.a[r][c + 6] = static_cast<Byte>(s[r - 1][c - 1]);
    }
  computeMinimumDistance(engine, code);
  const bool golay = engine.infoSets.minWeightFound == 6;
  useColumnColours = 0;
  invariants.combinesInputColours = false;
  invariants.q = 3;
  if (golay) selectCodewordsLowWeight(engine, code, labellerInput);
  releaseByteMatrix(code);
  return golay;
}

void BM_TernaryGolayMinimumWords(benchmark::State& state) {
  if (!loadTernaryGolay()) {
    state.SkipWithError("the generator matrix is not the ternary Golay code");
    return;
  }
  runCanonical(state, useColumnColours);
}
BENCHMARK(BM_TernaryGolayMinimumWords)->Unit(benchmark::kMillisecond);

void BM_TernaryGolayMinimumWordsTraces(benchmark::State& state) {
  if (!loadTernaryGolay()) {
    state.SkipWithError("the generator matrix is not the ternary Golay code");
    return;
  }
  runTraces(state, useColumnColours);
}
BENCHMARK(BM_TernaryGolayMinimumWordsTraces)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tessera

BENCHMARK_MAIN();
