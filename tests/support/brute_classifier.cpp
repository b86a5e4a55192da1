/*
 * Classifies small linear codes by brute force, using its own field arithmetic, and gives
 * per-dimension orbit counts, a canonical equivalence key and a restriction check for single
 * generator matrices. Geometry lists the projective points of GF(q)^m and turns vectors into point
 * indices, so a code's nonzero columns become a sorted multiset of indices. Checker decides
 * whether a multiset meets a BruteRestrictions from its codeword weights, one weight per
 * functional up to scalars. generatorActions turns a generating set of GL(m, q) into permutations
 * of the points, and the orbits of valid multisets under these permutations are found with
 * union-find in countOrbits or walked breadth-first in equivalenceKey.
 */
#include "support/brute_classifier.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

namespace tessera {

namespace {

// Small prime-or-four field by its own arithmetic, independent of the
// program's tables.
struct Field {
  int q;
  // GF(4) has characteristic 2, so addition is XOR of the two-bit codes; the other fields are the
  // integers mod a prime.
  int add(int a, int b) const { return q == 4 ? (a ^ b) : (a + b) % q; }
  int mul(int a, int b) const {
    if (q != 4) return (a * b) % q;
    if (a == 0 || b == 0) return 0;
    // Element 2 generates the multiplicative group of GF(4): 2*2 = 3 and 2*3 = 1, so products add
    // logs mod 3.
    static const int log4[4] = {0, 0, 1, 2}, exp4[3] = {1, 2, 3};
    return exp4[(log4[a] + log4[b]) % 3];
  }
  int inv(int a) const {
    // Search by trial, fine for q of 7 or less; zero has no inverse and yields 0.
    for (int b = 1; b < q; ++b)
      if (mul(a, b) == 1) return b;
    return 0;
  }
  // Over GF(4) this is the Frobenius map x -> x^2, which is also the Hermitian conjugate; over a
  // prime field it is the identity.
  int conj(int a) const { return q == 4 ? mul(a, a) : a; }
  int primitive() const {
    // For q = 2 the loop is empty and 1 is returned, which is the generator of GF(2)*; for q = 3,
    // g = 2 has order 2 and is returned.
    for (int g = 2; g < q; ++g) {
      int x = g, order = 1;
      while (x != 1) {
        x = mul(x, g);
        ++order;
      }
      if (order == q - 1) return g;
    }
    return 1;
  }
};

using Vec = std::vector<int>;

struct Geometry {
  Field F;
  int m;
  std::vector<Vec> points;  // normalised: first nonzero entry 1
  std::map<Vec, int> index;

  // Every vector is walked in lexicographic order and kept only when its first nonzero entry is 1,
  // which gives (q^m - 1)/(q - 1) points: for q = 2, m = 2 these are 01, 10 and 11.
  Geometry(int q, int dim) : F{q}, m(dim) {
    Vec v(m, 0);
    std::function<void(int)> walk = [&](int i) {
      if (i == m) {
        const auto first = std::find_if(v.begin(), v.end(), [](int x) { return x != 0; });
        if (first != v.end() && *first == 1) {
          index[v] = static_cast<int>(points.size());
          points.push_back(v);
        }
        return;
      }
      for (int x = 0; x < q; ++x) {
        v[i] = x;
        walk(i + 1);
      }
    };
    walk(0);
  }

  // Callers pass only nonzero vectors: zero columns are counted apart, and invertible maps send
  // points to nonzero vectors.
  int normalisedIndex(Vec v) const {
    const auto first = std::find_if(v.begin(), v.end(), [](int x) { return x != 0; });
    const int s = F.inv(*first);
    for (int& x : v) x = F.mul(s, x);
    return index.at(v);
  }

  // Gauss-Jordan elimination on a copy; each row is one column of the code, of length m.
  int rank(std::vector<Vec> rows) const {
    int r = 0;
    const int cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (int c = 0; c < cols && r < static_cast<int>(rows.size()); ++c) {
      int p = r;
      while (p < static_cast<int>(rows.size()) && rows[p][c] == 0) ++p;
      if (p == static_cast<int>(rows.size())) continue;
      std::swap(rows[p], rows[r]);
      const int s = F.inv(rows[r][c]);
      for (int& x : rows[r]) x = F.mul(s, x);
      for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (i == r || rows[i][c] == 0) continue;
        // The negation of x is x itself in characteristic 2 and q - x mod q otherwise, so adding
        // neg times the pivot row clears column c.
        const int neg = F.q == 4 ? rows[i][c] : (F.q - rows[i][c]) % F.q;
        for (int j = 0; j < cols; ++j) rows[i][j] = F.add(rows[i][j], F.mul(neg, rows[r][j]));
      }
      ++r;
    }
    return r;
  }
  int q() const { return F.q; }
};

struct Checker {
  const BruteRestrictions& r;
  const Geometry& g;
  int length;        // n - k + m
  int dualRequired;  // m - k + dualDistance

  // weights[u]: the weight of the codeword of functional u (one per scalar
  // class); zero for a nonzero u means the columns do not span.
  bool weightsPass(const Vec& weights) const {
    // A weight of 0 means the columns miss that functional, so they span less than the whole
    // space.
    for (int w : weights) {
      if (w == 0) return false;
      // With checkWeights set, the allowed table replaces the minimum distance test.
      if (w < r.d && !r.checkWeights) return false;
      if (r.checkWeights && r.allowed[w] != 1) return false;
      if (r.doublyEven && w % 4 != 0) return false;
    }
    return true;
  }

  // Over GF(5) and GF(7) a rescaled coordinate changes the inner product
  // by a square: a class is self-orthogonal when some choice of one
  // nonzero square per column makes sum s_p x_p y_p vanish for all rows.
  bool hasSquareForm(const Vec& multiset) const {
    Vec squares;
    // Collects each distinct nonzero square once; over GF(5) that is {1, 4}.
    for (int a = 1; a < g.q(); ++a) {
      const int s = g.F.mul(a, a);
      if (std::find(squares.begin(), squares.end(), s) == squares.end()) squares.push_back(s);
    }
    Vec form(multiset.size(), 0);
    // Tries every assignment of one square per column; the search grows as (number of squares) to
    // the power of the column count, so weightFitsForm filters first.
    std::function<bool(std::size_t)> choose = [&](std::size_t at) {
      if (at == multiset.size()) {
        for (int i = 0; i < g.m; ++i) {
          for (int j = i; j < g.m; ++j) {
            int s = 0;
            for (std::size_t p = 0; p < multiset.size(); ++p) {
              const Vec& point = g.points[multiset[p]];
              s = g.F.add(s, g.F.mul(squares[form[p]], g.F.mul(point[i], point[j])));
            }
            if (s != 0) return false;
          }
        }
        return true;
      }
      for (form[at] = 0; form[at] < static_cast<int>(squares.size()); ++form[at])
        if (choose(at + 1)) return true;
      return false;
    };
    return choose(0);
  }

  // A word of weight w orthogonal to itself under such a form: some w
  // nonzero squares add up to 0. Cheap, and it rules out most multisets.
  bool weightFitsForm(int w) const {
    // sums[x] records whether x is a sum of i nonzero squares after i rounds; w = 0 leaves sums[0]
    // true.
    std::vector<bool> sums(static_cast<std::size_t>(g.q()), false);
    sums[0] = true;
    for (int i = 0; i < w; ++i) {
      std::vector<bool> next(sums.size(), false);
      for (int x = 0; x < g.q(); ++x)
        for (int a = 1; a < g.q() && sums[x]; ++a) next[g.F.add(x, g.F.mul(a, a))] = true;
      sums = next;
    }
    return sums[0];
  }

  bool selfOrthogonalPass(const Vec& multiset, const Vec& weights) const {
    if (!r.selfOrthogonal) return true;
    if (g.q() > 4) {
      for (int w : weights)
        if (!weightFitsForm(w)) return false;
      return hasSquareForm(multiset);
    }
    // For q = 3 every nonzero square is 1, and over GF(4) c times conj(c) is c^3 = 1, so scaling a
    // column keeps these sums and the normalised points give the same answer as the real columns.
    for (int i = 0; i < g.m; ++i) {
      for (int j = 0; j < g.m; ++j) {
        int s = 0;
        for (int p : multiset) s = g.F.add(s, g.F.mul(g.points[p][i], g.F.conj(g.points[p][j])));
        if (s != 0) return false;
      }
    }
    return true;
  }

  // Every dualRequired - 1 of the columns are independent.
  bool dualPass(const Vec& multiset) const {
    if (dualRequired <= 1) return true;
    // length counts zero columns too, so a shorter multiset means the code has a zero column and
    // its dual has a word of weight 1.
    if (static_cast<int>(multiset.size()) < length) return false;  // a zero column
    const int t = dualRequired - 1;
    const int N = static_cast<int>(multiset.size());
    if (t > N) return false;
    std::vector<int> pick(t);
    std::function<bool(int, int)> choose = [&](int from, int depth) {
      if (depth == t) {
        std::vector<Vec> cols;
        for (int i : pick) cols.push_back(g.points[multiset[i]]);
        return g.rank(cols) == t;
      }
      for (int i = from; i < N; ++i) {
        pick[depth] = i;
        // Every t-subset of column positions is tried and one dependent subset ends the search; a
        // point repeated in the multiset makes any subset holding both copies dependent once t is
        // at least 2.
        if (!choose(i + 1, depth + 1)) return false;
      }
      return true;
    };
    return choose(0, 0);
  }

  bool valid(const Vec& multiset, const Vec& weights) const {
    return weightsPass(weights) && selfOrthogonalPass(multiset, weights) && dualPass(multiset);
  }
};

// Generates GL(m, q) from one diagonal matrix per coordinate with a primitive element on the
// diagonal and every elementary transvection with a nonzero entry l at (i, j); that is m +
// m(m-1)(q-1) matrices.
std::vector<std::vector<int>> generalLinearGenerators(const Geometry& g) {
  std::vector<std::vector<int>> gens;  // m*m matrices, row-major
  const int m = g.m, q = g.q();
  auto identity = [&] {
    std::vector<int> a(m * m, 0);
    for (int i = 0; i < m; ++i) a[i * m + i] = 1;
    return a;
  };
  for (int i = 0; i < m; ++i) {
    auto a = identity();
    a[i * m + i] = g.F.primitive();
    gens.push_back(a);
    for (int j = 0; j < m; ++j) {
      if (i == j) continue;
      for (int l = 1; l < q; ++l) {
        auto t = identity();
        t[i * m + j] = l;
        gens.push_back(t);
      }
    }
  }
  return gens;
}

int findRoot(std::vector<int>& parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// image[g][p]: the point that generator g maps point p to.
// With `semilinear` (GF(4) only) the field automorphism x -> x^2, applied to
// every coordinate of every point, joins the generators.
std::vector<std::vector<int>> generatorActions(const Geometry& g, bool semilinear = false) {
  std::vector<std::vector<int>> actions;
  const int m = g.m;
  if (semilinear && g.q() == 4) {
    std::vector<int> image;
    for (const Vec& point : g.points) {
      Vec x(m, 0);
      for (int i = 0; i < m; ++i) x[i] = g.F.conj(point[i]);
      image.push_back(g.normalisedIndex(x));
    }
    actions.push_back(image);
  }
  for (const auto& a : generalLinearGenerators(g)) {
    std::vector<int> image;
    for (const Vec& point : g.points) {
      Vec x(m, 0);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) x[i] = g.F.add(x[i], g.F.mul(a[i * m + j], point[j]));
      image.push_back(g.normalisedIndex(x));
    }
    actions.push_back(image);
  }
  return actions;
}

// A sorted multiset of at most 21 points below 63, packed into one number.
using Key = unsigned __int128;
// 21 digits of 6 bits use 126 of the 128 bits; each digit is p + 1, so points 0..62 fit and sorted
// {0, 2} packs to 1*64 + 3 = 67.
constexpr std::size_t kLargestKeyedMultiset = 21;

struct KeyHash {
  // Folds the high half into the low half before hashing, since std::hash takes 64 bits.
  std::size_t operator()(Key k) const {
    const auto lo = static_cast<std::uint64_t>(k);
    const auto hi = static_cast<std::uint64_t>(k >> 64);
    return std::hash<std::uint64_t>()(lo ^ (hi * 0x9e3779b97f4a7c15ULL));
  }
};

Key keyOf(const Vec& sorted) {
  // Larger multisets would overflow the key and break uniqueness, so the process stops.
  if (sorted.size() > kLargestKeyedMultiset) {
    std::fprintf(stderr, "brute force: multisets of more than %zu points are not supported\n",
                 kLargestKeyedMultiset);
    std::abort();
  }
  Key key = 0;
  for (int p : sorted) key = key * 64 + static_cast<Key>(p + 1);
  return key;
}

long countOrbits(const Geometry& g, const Checker& check, int size) {
  std::vector<Vec> valid;
  std::unordered_map<Key, int, KeyHash> where;
  const int points = static_cast<int>(g.points.size());
  // hits[p][u]: point p lies off the hyperplane of functional u.
  std::vector<Vec> hits(points, Vec(points, 0));
  // A point lies off the hyperplane of u when the dot product of u and p is nonzero, so summing
  // hits over a multiset gives the weight of that codeword.
  for (int p = 0; p < points; ++p)
    for (int u = 0; u < points; ++u) {
      int s = 0;
      for (int i = 0; i < g.m; ++i) s = g.F.add(s, g.F.mul(g.points[u][i], g.points[p][i]));
      hits[p][u] = s != 0;
    }
  Vec multiset(size);
  Vec weights(points, 0);
  const int d = check.r.d;
  // Multisets are walked in nondecreasing order by starting each level at the last chosen point,
  // so repeats are allowed and each multiset is listed once.
  std::function<void(int, int)> walk = [&](int depth, int from) {
    if (depth == size) {
      if (check.valid(multiset, weights)) {
        where[keyOf(multiset)] = static_cast<int>(valid.size());
        valid.push_back(multiset);
      }
      return;
    }
    const int remaining = size - depth - 1;
    for (int p = from; p < points; ++p) {
      multiset[depth] = p;
      bool hopeless = false;
      for (int u = 0; u < points; ++u) {
        weights[u] += hits[p][u];
        // A weight grows by at most one per point still to be placed, so a weight that cannot
        // reach d ends the branch.
        hopeless = hopeless || weights[u] + remaining < d;
      }
      if (!hopeless) walk(depth + 1, p);
      // Undoes this point's weights before the next candidate, keeping weights consistent with
      // multiset[0..depth).
      for (int u = 0; u < points; ++u) weights[u] -= hits[p][u];
    }
  };
  walk(0, 0);

  std::vector<int> parent(valid.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto actions = generatorActions(g, check.r.semilinear);
  Vec image(size);
  for (std::size_t s = 0; s < valid.size(); ++s) {
    for (const auto& action : actions) {
      for (int i = 0; i < size; ++i) image[i] = action[valid[s][i]];
      std::sort(image.begin(), image.end());
      const int t = where.at(keyOf(image));  // the restrictions are invariants
      // Joins each multiset with its image under every generator; since the generators span the
      // group, the components are the orbits.
      parent[findRoot(parent, static_cast<int>(s))] = findRoot(parent, t);
    }
  }
  // An orbit is counted once, at its root.
  long orbits = 0;
  for (std::size_t s = 0; s < valid.size(); ++s)
    orbits += findRoot(parent, static_cast<int>(s)) == static_cast<int>(s);
  return orbits;
}

}  // namespace

std::vector<long> bruteCountsPerDimension(const BruteRestrictions& r) {
  std::vector<long> counts(r.k + 1, 0);
  for (int m = 1; m <= r.k; ++m) {
    const Geometry g(r.q, m);
    const Checker check{r, g, r.n - r.k + m, m - r.k + r.dualDistance};
    // Sizes below m cannot span; the n - k + m minus size remaining positions are zero columns,
    // which the group leaves alone, so each size is counted on its own.
    for (int size = m; size <= check.length; ++size) counts[m] += countOrbits(g, check, size);
  }
  return counts;
}

namespace {

// Normalised nonzero columns of a generator matrix as sorted point indices;
// the number of zero columns goes to `zeros`.
Vec columnMultiset(const Geometry& g, const std::vector<std::vector<int>>& rows, int& zeros) {
  Vec points;
  zeros = 0;
  // The rows of the matrix are taken as m = rows.size() vectors of a common length n.
  const int n = static_cast<int>(rows[0].size());
  for (int c = 0; c < n; ++c) {
    Vec column(g.m);
    for (int r = 0; r < g.m; ++r) column[r] = rows[r][c];
    if (std::all_of(column.begin(), column.end(), [](int x) { return x == 0; })) {
      ++zeros;
    } else {
      points.push_back(g.normalisedIndex(column));
    }
  }
  std::sort(points.begin(), points.end());
  return points;
}

}  // namespace

std::vector<unsigned long long> equivalenceKey(const std::vector<std::vector<int>>& a, int q) {
  const Geometry g(q, static_cast<int>(a.size()));
  int zeros = 0;
  const Vec start = columnMultiset(g, a, zeros);
  const auto actions = generatorActions(g);
  // Walks the whole orbit breadth-first and keeps its smallest key, so equivalent matrices of the
  // same q and row count get the same key.
  std::unordered_map<Key, bool, KeyHash> seen{{keyOf(start), true}};
  std::vector<Vec> queue{start};
  Key least = keyOf(start);
  Vec image(start.size());
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (const auto& action : actions) {
      for (std::size_t i = 0; i < image.size(); ++i) image[i] = action[queue[head][i]];
      std::sort(image.begin(), image.end());
      const Key key = keyOf(image);
      if (!seen.emplace(key, true).second) continue;
      least = std::min(least, key);
      queue.push_back(image);
    }
  }
  // The zero column count comes first, since the point multiset does not record it.
  return {static_cast<unsigned long long>(zeros), static_cast<unsigned long long>(least >> 64),
          static_cast<unsigned long long>(least)};
}

unsigned long long generalLinearOrder(int k, int q) {
  unsigned long long order = 1, qk = 1;
  // Gives |GL(k, q)| as the product of q^k - q^i for i = 0..k-1; for k = 2, q = 2 that is 3 * 2 =
  // 6.
  for (int i = 0; i < k; ++i) qk *= static_cast<unsigned long long>(q);
  unsigned long long qi = 1;
  for (int i = 0; i < k; ++i) {
    order *= qk - qi;
    qi *= static_cast<unsigned long long>(q);
  }
  return order;
}

bool meetsRestrictions(const std::vector<std::vector<int>>& a, const BruteRestrictions& r) {
  const Geometry g(r.q, static_cast<int>(a.size()));
  int zeros = 0;
  const Vec multiset = columnMultiset(g, a, zeros);
  const int points = static_cast<int>(g.points.size());
  Vec weights(points, 0);
  // Fills weights for every functional as countOrbits does, but directly from this single
  // multiset.
  for (int u = 0; u < points; ++u)
    for (int p : multiset) {
      int s = 0;
      for (int i = 0; i < g.m; ++i) s = g.F.add(s, g.F.mul(g.points[u][i], g.points[p][i]));
      weights[u] += s != 0;
    }
  // Uses the matrix's full column count as length, so zero columns count against the dual distance
  // test.
  const Checker check{r, g, static_cast<int>(a[0].size()), g.m - r.k + r.dualDistance};
  return check.valid(multiset, weights);
}

}  // namespace tessera
