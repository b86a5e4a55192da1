// The words of a child that hold both the new row and the parent's last row,
// followed zero by zero while the split enumeration writes the new row.
//
// Such a word is x + l r_a + u: the new row x, a nonzero multiple l of the
// parent's last row r_a, and a combination u of the rows 1..a-1, which is
// constant on every class c of dimension a - 1. On the columns of parent
// class (c, i) that the new row gives value v the word is v + l i + u(c): the
// columns placed so far say where it is already zero. Zeros only grow as
// more columns are placed, so once a word has more of them than its weight
// allows, no completion of the partial split meets the minimum distance, and
// the enumeration leaves it. Such children fail the restrictions anyway and
// leave no record, so what the run writes is the same; only children that
// would have been tested and rejected, or skipped with an invalid orbit, are
// never met.
//
// The words with l = 0 are the sibling's, which met the restrictions
// already. Words of one multiple of x have one weight, so x comes once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "field/field_tables.h"
#include "generation/split_tables.h"
#include "records/limits.h"

namespace tessera {

// Whether the enumeration counts the zeros of the words as it places
// values: where it pays (the bound can prune and the words are few), or never,
// which meets every child the margins allow (the children it would have
// left out are then rejected by the restrictions), for cross-checks.
enum class ZeroCounting { whereItPays, never };

class PartialWeights {
 public:
  void setCounting(ZeroCounting counting) { counting_ = counting; }

  // Follows the words of the children of a parent of dimension a (rows
  // 1..a, split classes in t's parent table) over `field`, every child word
  // of weight at least `lightest`; follows nothing when the bound cannot
  // prune (lightest at most the unit positions of the lightest word) or the
  // words are too many to count at every placement.
  void prepare(const SplitTables& t, const std::int32_t (*rows)[kMaxPositions], int a,
               const Field& field, int lightest);
  // Follows nothing until the next prepare.
  void stop() {
    following_ = false;
    lanes_ = 0;
  }
  bool following() const { return following_; }

  // Starts a new child: nothing placed.
  void clear() {
    top_ = 0;
    if (!levels_.empty()) levels_[0] = startCounters_;
  }
  // `amount` columns of parent class (c, i) take the new value v, counted
  // in the current level.
  void add(int c, int v, int i, int amount) {
    if (amount == 0 || lanes_ == 0) return;
    const std::uint64_t* zero = zeroWords(c, v, i);
    Lanes& counters = levels_[top_];
    for (int k = 0; k < lanes_; ++k) counters[k] += static_cast<std::uint64_t>(amount) * zero[k];
  }
  // The placements of a child are taken back in the reverse order, by
  // returning to the counts before them: push opens a level that pop leaves.
  // Every level pushed must hold at least one column more than the one
  // below it (so that the levels, one per redundancy position, suffice).
  void push() {
    if (lanes_ == 0) return;
    levels_[top_ + 1] = levels_[top_];
    ++top_;
  }
  void pop() {
    if (lanes_ != 0) --top_;
  }
  // push and add(c, v, i, amount) when no word then has more zeros than its
  // weight allows (amount at least 1); false, with nothing changed, when
  // some word would.
  bool pushWith(int c, int v, int i, int amount) {
    if (lanes_ == 0) return true;
    const std::uint64_t* zero = zeroWords(c, v, i);
    const Lanes& counters = levels_[top_];
    Lanes& next = levels_[top_ + 1];
    std::uint64_t over = 0;
    for (int k = 0; k < lanes_; ++k) {
      next[k] = counters[k] + static_cast<std::uint64_t>(amount) * zero[k];
      over |= next[k];
    }
    if ((over & kTopBits) != 0) return false;
    ++top_;
    return true;
  }
  // No word has more zeros than its weight allows (none followed, none has).
  bool withinBounds() const {
    if (lanes_ == 0) return true;
    std::uint64_t over = 0;
    const Lanes& counters = levels_[top_];
    for (int k = 0; k < lanes_; ++k) over |= counters[k];
    return (over & kTopBits) == 0;
  }

 private:
  // One byte a word: 0x7F less the zeros it may have, plus the zeros it has,
  // so that its top bit is set exactly when it has too many. Eight words to
  // a lane.
  static constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
  static constexpr int kWordsPerLane = 8;
  static constexpr int kMaxLanes = 8;

  const std::uint64_t* zeroWords(int c, int v, int i) const {
    return zeroAt_.data() + ((static_cast<std::size_t>(c) * q_ + v) * q_ + i) * kMaxLanes;
  }

  ZeroCounting counting_ = ZeroCounting::whereItPays;
  bool following_ = false;
  int q_ = 0;
  int lanes_ = 0;
  // [((c * q + v) * q + i) * kMaxLanes + k]: a 1 in the byte of every word
  // that is zero where the new row is v on parent class (c, i).
  std::vector<std::uint64_t> zeroAt_;
  using Lanes = std::array<std::uint64_t, kMaxLanes>;
  Lanes startCounters_{};
  // The counts after each level of placements, the current one at top_.
  std::vector<Lanes> levels_;
  int top_ = 0;
};

}  // namespace tessera
