// The graph of a code C of length n over GF(q), as handed to Traces.
//
// Take the side S (C, or its dual when that has the smaller dimension:
// C and its dual are monomially equivalent exactly when their duals are,
// and MAut(C) and MAut(dual) have the same order), and the set W of all
// nonzero words of S of weight at most t, t the least weight for which
// these words span S. W is closed under scalars and under every monomial
// automorphism of S, since those preserve weights.
//
// Vertices, each colour a cell of its own, in this order:
//  - points (i, e), i < n, e < q - 1: the vector alpha^e at coordinate i;
//  - for q >= 3, on each coordinate a directed cycle
//    (i,0) -> (i,1) -> ... -> (i,q-2) -> (i,0), each arc (i,e) -> (i,e+1)
//    drawn as a path (i,e) - tail(i,e) - head(i,e) - (i,e+1) whose two
//    inner vertices have the colours "tail" and "head";
//  - one vertex per word c of W, joined to the points (i, log c_i), c_i != 0.
//
// Claim: the colour-preserving automorphisms of the graph are exactly the
// monomial automorphisms of S (and, in the same way, colour-preserving
// isomorphisms are exactly monomial maps between the codes).
//  - Points and tails and heads of one coordinate form a connected cycle in
//    the subgraph without words, and different coordinates are not joined
//    there; so an automorphism g maps the points of coordinate i onto those
//    of one coordinate pi(i): g(i, e) = (pi(i), f_i(e)).
//  - The only tail next to (i, e) is tail(i, e), whose only head is
//    head(i, e), which leads on to (i, e + 1). Colours are kept, so
//    f_i(e + 1) = f_i(e) + 1 (mod q - 1): f_i is a rotation, that is
//    multiplication by the scalar lambda_i = alpha^f_i(0). A plain
//    undirected cycle would also allow reflections (x -> 1/x), which are
//    no scalar maps for q >= 4; the two colours of the inner vertices fix
//    the direction. For q = 2 a coordinate has one point and no cycle.
//  - A word vertex c is mapped to a word vertex whose neighbours are the
//    images of the neighbours of c, that is to the word with entry
//    lambda_i c_i at coordinate pi(i): the monomial image of c. So the
//    monomial map (pi, lambda) maps W into W and hence S (spanned by W)
//    onto S. Conversely every monomial automorphism of S permutes W and
//    gives an automorphism of the graph.
//  - Two distinct words have distinct neighbourhoods, so an automorphism
//    is determined by what it does to the points: the group acts
//    faithfully on the n(q - 1) points, where its order is computed.
#include "referee/monomial_automorphisms.h"

// nauty's headers are C and mark their thread-local variables with C's
// keyword, which C++ spells thread_local.
#define _Thread_local thread_local
#include <nauty/schreier.h>
#include <nauty/traces.h>
#undef _Thread_local

#include <algorithm>
#include <cstring>

#include "referee/code_algebra.h"
#include "referee/permutation_group.h"

namespace tessera::referee {

namespace {

// The row space spanned so far, as rows with a leading 1 at their pivots.
class GrowingSpan {
 public:
  GrowingSpan(const FiniteField& field, int length)
      : field_(field), scratch_(static_cast<std::size_t>(length)) {}

  int rank() const { return static_cast<int>(rows_.size()); }

  void insert(const Row& word) {
    scratch_ = word;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const Element factor = scratch_[pivots_[r]];
      if (factor == 0) continue;
      for (std::size_t c = 0; c < scratch_.size(); ++c)
        scratch_[c] = field_.sub(scratch_[c], field_.mul(factor, rows_[r][c]));
    }
    const auto pivot =
        std::find_if(scratch_.begin(), scratch_.end(), [](Element x) { return x != 0; });
    if (pivot == scratch_.end()) return;
    const Element scale = field_.inv(*pivot);
    for (Element& x : scratch_) x = field_.mul(x, scale);
    pivots_.push_back(static_cast<int>(pivot - scratch_.begin()));
    rows_.push_back(scratch_);
  }

 private:
  const FiniteField& field_;
  Matrix rows_;
  std::vector<int> pivots_;
  Row scratch_;
};

struct WordSet {
  std::string failure;
  std::vector<Row> words;
};

std::vector<std::uint64_t> weightCounts(const FiniteField& field, const Matrix& basis, int length) {
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(length) + 1, 0);
  CodewordWalk(field, basis, length).run([&counts](const Row&, int weight) { ++counts[weight]; });
  return counts;
}

// Words up to this many bytes are gathered in one walk, by weight, before
// the span is tested; only lighter sets than that spare the second walk.
constexpr std::uint64_t kGatheredBytes = std::uint64_t{1} << 24;

// The heaviest weight whose words, with all lighter ones, fit the gathering.
int gatheredWeight(const std::vector<std::uint64_t>& counts, int length) {
  std::uint64_t words = 0;
  int weight = 0;
  for (int t = 1; t <= length; ++t) {
    words += counts[t];
    if (words * static_cast<std::uint64_t>(length) > kGatheredBytes || words > kMaxGraphWords)
      break;
    weight = t;
  }
  return weight;
}

// The nonzero words of the least weights that span the code (see above),
// in the order of the walk within each weight, lighter weights first.
WordSet spanningLightWords(const FiniteField& field, const Matrix& basis, int length) {
  WordSet set;
  const int dimension = static_cast<int>(basis.size());
  if (dimension == 0) return set;
  const std::uint64_t total = codewordCount(field.order(), dimension);
  if (total == 0 || total > kMaxWalkedWords) {
    set.failure = "a code with " + std::to_string(field.order()) + "^" + std::to_string(dimension) +
                  " words on its smaller side is too large for the equivalence graph";
    return set;
  }
  const std::vector<std::uint64_t> counts = weightCounts(field, basis, length);
  GrowingSpan span(field, length);
  // One walk gathers every word up to the gathered weight; heavier weights,
  // rarely needed, get a walk each.
  const int gathered = gatheredWeight(counts, length);
  // Words of each weight end to end, length entries each.
  std::vector<Row> byWeight(static_cast<std::size_t>(gathered) + 1);
  if (gathered > 0) {
    CodewordWalk(field, basis, length).run([&](const Row& word, int weight) {
      if (weight > 0 && weight <= gathered)
        byWeight[weight].insert(byWeight[weight].end(), word.begin(), word.end());
    });
  }
  for (int t = 1; t <= length && span.rank() < dimension; ++t) {
    if (counts[t] == 0) continue;
    if (set.words.size() + counts[t] > kMaxGraphWords) {
      set.failure = "the words that span the code are too many for the equivalence graph";
      return set;
    }
    if (t <= gathered) {
      for (auto at = byWeight[t].begin(); at != byWeight[t].end(); at += length) {
        set.words.emplace_back(at, at + length);
        if (span.rank() < dimension) span.insert(set.words.back());
      }
      continue;
    }
    CodewordWalk(field, basis, length).run([&](const Row& word, int weight) {
      if (weight != t) return;
      set.words.push_back(word);
      if (span.rank() < dimension) span.insert(word);
    });
  }
  return set;
}

// The graph in adjacency lists, vertices numbered as described above, with
// the sizes of its colour cells in vertex order.
struct CodeGraph {
  int points = 0;
  std::vector<std::vector<int>> adjacency;
  std::vector<int> cellSizes;
};

CodeGraph buildGraph(const FiniteField& field, const std::vector<Row>& words, int length) {
  const int scalars = field.order() - 1;
  CodeGraph graph;
  graph.points = length * scalars;
  const bool cycles = scalars >= 2;
  const int firstWord = cycles ? 3 * graph.points : graph.points;
  graph.adjacency.resize(static_cast<std::size_t>(firstWord) + words.size());
  auto join = [&graph](int a, int b) {
    graph.adjacency[a].push_back(b);
    graph.adjacency[b].push_back(a);
  };
  if (cycles) {
    for (int i = 0; i < length; ++i) {
      for (int e = 0; e < scalars; ++e) {
        const int point = i * scalars + e;
        const int next = i * scalars + (e + 1) % scalars;
        const int tail = graph.points + point;
        const int head = 2 * graph.points + point;
        join(point, tail);
        join(tail, head);
        join(head, next);
      }
    }
  }
  for (std::size_t w = 0; w < words.size(); ++w)
    for (int i = 0; i < length; ++i)
      if (words[w][i] != 0)
        join(firstWord + static_cast<int>(w), i * scalars + field.exponent(words[w][i]));
  graph.cellSizes.push_back(graph.points);
  if (cycles) graph.cellSizes.insert(graph.cellSizes.end(), {graph.points, graph.points});
  if (!words.empty()) graph.cellSizes.push_back(static_cast<int>(words.size()));
  return graph;
}

void appendInt(std::string& key, int value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  key.append(bytes, sizeof value);
}

struct TracesOutcome {
  std::string failure;
  std::vector<Permutation> generators;  // restricted to the points
  std::string canonicalGraph;
};

// Cell sizes, then each vertex's sorted neighbours in the canonical order.
std::string serialise(const CodeGraph& graph, sparsegraph& canonical) {
  sortlists_sg(&canonical);
  std::string key;
  appendInt(key, canonical.nv);
  for (int size : graph.cellSizes) appendInt(key, size);
  for (int v = 0; v < canonical.nv; ++v) {
    appendInt(key, canonical.d[v]);
    for (int j = 0; j < canonical.d[v]; ++j) appendInt(key, canonical.e[canonical.v[v] + j]);
  }
  return key;
}

std::vector<Permutation> collectGenerators(permnode*& ring, int points) {
  std::vector<Permutation> generators;
  if (ring == nullptr) return generators;
  permnode* node = ring;
  do {
    if (node->nalloc > 0) generators.emplace_back(node->p, node->p + points);
    node = node->next;
  } while (node != ring);
  freeschreier(nullptr, &ring);
  return generators;
}

TracesOutcome runTraces(const CodeGraph& graph, bool canonicalForm) {
  const int vertices = static_cast<int>(graph.adjacency.size());
  std::vector<std::size_t> offsets(graph.adjacency.size());
  std::vector<int> degrees(graph.adjacency.size());
  std::vector<int> edges;
  for (int v = 0; v < vertices; ++v) {
    offsets[v] = edges.size();
    degrees[v] = static_cast<int>(graph.adjacency[v].size());
    edges.insert(edges.end(), graph.adjacency[v].begin(), graph.adjacency[v].end());
  }
  sparsegraph input;
  SG_INIT(input);
  input.nv = vertices;
  input.nde = edges.size();
  input.v = offsets.data();
  input.d = degrees.data();
  input.e = edges.data();
  input.vlen = offsets.size();
  input.dlen = degrees.size();
  input.elen = edges.size();

  // Vertices in their numbering; a cell ends where ptn is 0.
  std::vector<int> lab(graph.adjacency.size());
  std::vector<int> ptn(graph.adjacency.size(), 1);
  std::vector<int> orbits(graph.adjacency.size());
  for (int v = 0; v < vertices; ++v) lab[v] = v;
  int end = 0;
  for (int size : graph.cellSizes) {
    end += size;
    ptn[end - 1] = 0;
  }

  DEFAULTOPTIONS_TRACES(options);
  options.getcanon = canonicalForm ? TRUE : FALSE;
  options.defaultptn = FALSE;
  permnode* generators = nullptr;
  options.generators = &generators;
  TracesStats stats;
  SG_DECL(canonical);
  Traces(&input, lab.data(), ptn.data(), orbits.data(), &options, &stats,
         canonicalForm ? &canonical : nullptr);

  TracesOutcome outcome;
  outcome.generators = collectGenerators(generators, graph.points);
  if (stats.errstatus != 0)
    outcome.failure = "Traces stopped with status " + std::to_string(stats.errstatus);
  if (canonicalForm && outcome.failure.empty())
    outcome.canonicalGraph = serialise(graph, canonical);
  if (canonicalForm) SG_FREE(canonical);
  return outcome;
}

}  // namespace

MonomialResult analyseMonomially(const FiniteField& field, const Matrix& echelon, int length,
                                 MonomialWanted wanted) {
  const int dimension = static_cast<int>(echelon.size());
  const bool useDual = length - dimension < dimension;
  const Matrix side = useDual ? dualBasis(field, echelon, length) : echelon;
  MonomialResult result;
  WordSet words = spanningLightWords(field, side, length);
  if (!words.failure.empty()) {
    result.failure = std::move(words.failure);
    return result;
  }
  const CodeGraph graph = buildGraph(field, words.words, length);
  words.words.clear();
  TracesOutcome outcome = runTraces(graph, wanted.canonicalKey);
  if (!outcome.failure.empty()) {
    result.failure = std::move(outcome.failure);
    return result;
  }
  if (wanted.canonicalKey) {
    appendInt(result.canonicalKey, field.order());
    appendInt(result.canonicalKey, length);
    appendInt(result.canonicalKey, dimension);
    result.canonicalKey += outcome.canonicalGraph;
  }
  if (wanted.groupOrder)
    result.groupOrder = PermutationGroup(graph.points, outcome.generators).order();
  return result;
}

EquivalenceKey equivalenceKey(const FiniteField& field, const Matrix& echelon, int length,
                              Equivalence equivalence) {
  const MonomialWanted keyOnly{true, false};
  EquivalenceKey result;
  MonomialResult own = analyseMonomially(field, echelon, length, keyOnly);
  if (!own.failure.empty()) {
    result.failure = std::move(own.failure);
    return result;
  }
  result.key = std::move(own.canonicalKey);
  if (field.order() != 4 || equivalence != Equivalence::Semilinear) return result;
  // A class under x -> x^2 joins the classes of a code and of its
  // conjugate; the smaller key names both.
  const Matrix conjugate = reducedEchelon(field, conjugateRows(field, echelon));
  MonomialResult image = analyseMonomially(field, conjugate, length, keyOnly);
  if (!image.failure.empty()) {
    result.failure = std::move(image.failure);
    return result;
  }
  result.selfConjugate = image.canonicalKey == result.key;
  result.key = std::min(result.key, image.canonicalKey);
  return result;
}

void releaseThreadWorkspace() {
  traces_freedyn();
  schreier_freedyn();
  nausparse_freedyn();
  nautil_freedyn();
  naugraph_freedyn();
}

}  // namespace tessera::referee
