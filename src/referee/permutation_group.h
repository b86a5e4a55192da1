// The exact order of a permutation group given by generators: a base and
// strong generating set by the deterministic Schreier-Sims algorithm, with
// Schreier vectors (one generator index per orbit point) in place of
// stored coset representatives, so that the memory stays linear in the
// degree per base point even for large groups.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <vector>

namespace tessera::referee {

// Images of the points 0..degree-1.
using Permutation = std::vector<int>;

class PermutationGroup {
 public:
  // Every generator must be a permutation of 0..degree-1.
  PermutationGroup(int degree, const std::vector<Permutation>& generators);

  const mpz_class& order() const { return order_; }
  bool contains(const Permutation& element) const;

 private:
  struct Level {
    int basePoint = 0;
    std::vector<int>
        generators;  // indices into generators_ of the elements fixing the earlier base points
    std::vector<int> orbit;  // orbit of the base point, in the order it was found
    std::vector<int> edge;   // edge[x]: generator that reached x, kBasePoint, or kOutside
  };

  bool isIdentity(const Permutation& p) const;
  int movedPoint(const Permutation& p) const;
  void addStrongGenerator(const Permutation& g, std::size_t fromLevel, std::size_t toLevel);
  void computeOrbit(Level& level) const;
  Permutation transversalElement(const Level& level, int point) const;
  // Divides by coset representatives from level `from` on; returns the
  // level at which the residue left the chain (levels_.size() when it got
  // through) and leaves the residue in `element`.
  std::size_t sift(Permutation& element, std::size_t from) const;
  std::optional<std::size_t> findNewStrongGenerator(std::size_t level);
  void build();

  int degree_;
  std::vector<Permutation> generators_;
  std::vector<Permutation> inverses_;
  std::vector<Level> levels_;
  mpz_class order_;
};

}  // namespace tessera::referee
