#include "referee/permutation_group.h"

#include <optional>

namespace tessera::referee {

namespace {

constexpr int kOutside = -1;    // not in the orbit
constexpr int kBasePoint = -2;  // the orbit's own base point

Permutation inverseOf(const Permutation& p) {
  Permutation inverse(p.size());
  for (std::size_t x = 0; x < p.size(); ++x) inverse[p[x]] = static_cast<int>(x);
  return inverse;
}

// element := g o element
void applyAfter(const Permutation& g, Permutation& element) {
  for (int& image : element) image = g[image];
}

}  // namespace

PermutationGroup::PermutationGroup(int degree, const std::vector<Permutation>& generators)
    : degree_(degree) {
  for (const Permutation& g : generators) {
    if (isIdentity(g)) continue;
    generators_.push_back(g);
    inverses_.push_back(inverseOf(g));
  }
  build();
  order_ = 1;
  for (const Level& level : levels_) order_ *= static_cast<unsigned long>(level.orbit.size());
}

bool PermutationGroup::isIdentity(const Permutation& p) const {
  for (int x = 0; x < degree_; ++x)
    if (p[x] != x) return false;
  return true;
}

int PermutationGroup::movedPoint(const Permutation& p) const {
  for (int x = 0; x < degree_; ++x)
    if (p[x] != x) return x;
  return kOutside;
}

void PermutationGroup::computeOrbit(Level& level) const {
  level.edge.assign(static_cast<std::size_t>(degree_), kOutside);
  level.edge[level.basePoint] = kBasePoint;
  level.orbit.assign(1, level.basePoint);
  for (std::size_t i = 0; i < level.orbit.size(); ++i) {
    const int x = level.orbit[i];
    for (int g : level.generators) {
      const int y = generators_[g][x];
      if (level.edge[y] != kOutside) continue;
      level.edge[y] = g;
      level.orbit.push_back(y);
    }
  }
}

// The product of the generators on the path from the base point to
// `point`, which maps the base point to it.
Permutation PermutationGroup::transversalElement(const Level& level, int point) const {
  std::vector<int> path;  // last generator applied first
  for (int x = point; level.edge[x] != kBasePoint; x = inverses_[level.edge[x]][x])
    path.push_back(level.edge[x]);
  Permutation u(static_cast<std::size_t>(degree_));
  for (int x = 0; x < degree_; ++x) u[x] = x;
  for (auto g = path.rbegin(); g != path.rend(); ++g) applyAfter(generators_[*g], u);
  return u;
}

std::size_t PermutationGroup::sift(Permutation& element, std::size_t from) const {
  for (std::size_t l = from; l < levels_.size(); ++l) {
    const Level& level = levels_[l];
    int image = element[level.basePoint];
    if (level.edge[image] == kOutside) return l;
    while (image != level.basePoint) {
      const Permutation& back = inverses_[level.edge[image]];
      applyAfter(back, element);
      image = back[image];
    }
  }
  return levels_.size();
}

void PermutationGroup::addStrongGenerator(const Permutation& g, std::size_t fromLevel,
                                          std::size_t toLevel) {
  const int index = static_cast<int>(generators_.size());
  generators_.push_back(g);
  inverses_.push_back(inverseOf(g));
  if (toLevel == levels_.size()) {
    Level level;
    level.basePoint = movedPoint(g);
    levels_.push_back(std::move(level));
  }
  for (std::size_t l = fromLevel; l <= toLevel; ++l) {
    levels_[l].generators.push_back(index);
    computeOrbit(levels_[l]);
  }
}

// Sifts every Schreier generator u(s(b))^-1 s u(b) of the level. The first
// one that does not sift to the identity becomes a strong generator of the
// levels below, down to where its sifting stopped; that deepest level is
// returned.
std::optional<std::size_t> PermutationGroup::findNewStrongGenerator(std::size_t levelIndex) {
  const Level& level = levels_[levelIndex];
  for (std::size_t i = 0; i < level.orbit.size(); ++i) {
    const Permutation u = transversalElement(level, level.orbit[i]);
    for (int s : level.generators) {
      Permutation h = u;
      applyAfter(generators_[s], h);
      const std::size_t failed = sift(h, levelIndex);
      if (failed == levels_.size() && isIdentity(h)) continue;
      addStrongGenerator(h, levelIndex + 1, failed);  // may add a level: `level` is stale from here
      return failed;
    }
  }
  return std::nullopt;
}

void PermutationGroup::build() {
  // A first base: a point moved by every generator that fixes the base so far.
  for (std::size_t g = 0; g < generators_.size(); ++g) {
    bool fixesBase = true;
    for (const Level& level : levels_)
      fixesBase = fixesBase && generators_[g][level.basePoint] == level.basePoint;
    if (!fixesBase) continue;
    Level level;
    level.basePoint = movedPoint(generators_[g]);
    levels_.push_back(std::move(level));
  }
  for (std::size_t l = 0; l < levels_.size(); ++l) {
    for (std::size_t g = 0; g < generators_.size(); ++g) {
      bool fixesEarlier = true;
      for (std::size_t e = 0; e < l; ++e)
        fixesEarlier = fixesEarlier && generators_[g][levels_[e].basePoint] == levels_[e].basePoint;
      if (fixesEarlier) levels_[l].generators.push_back(static_cast<int>(g));
    }
    computeOrbit(levels_[l]);
  }
  // Levels from `complete` on are known to hold a base and strong
  // generating set of the group their generators make. Work upwards; a new
  // strong generator sends the work back to the deepest level it joined.
  std::size_t complete = levels_.size();
  while (complete > 0) {
    const std::size_t level = complete - 1;
    const std::optional<std::size_t> deepest = findNewStrongGenerator(level);
    complete = deepest ? *deepest + 1 : level;
  }
}

bool PermutationGroup::contains(const Permutation& element) const {
  if (static_cast<int>(element.size()) != degree_) return false;
  Permutation residue = element;
  return sift(residue, 0) == levels_.size() && isIdentity(residue);
}

}  // namespace tessera::referee
