/*
 * Computes the projective key of each column of a child code and counts how many columns share
 * each key. learnParent must run once per parent; childKeys then derives each child key from the
 * stored parent key and scale, and countEqual counts equal keys in a stamped hash table.
 */
#include "generation/child_columns.h"

#include "field/field_tables.h"
#include "invariants/column_invariants.h"

namespace tessera {

void ChildColumns::learnParent(const std::int32_t (*rows)[kMaxPositions], int a, int length,
                               const Field& field) {
  parentRows_ = a;
  parentLength_ = length;
  for (int c = 1; c <= length; ++c) {
    parentKey_[c] = projectiveColumnKey(rows, a, c, field);
    int r = 1;
    while (r <= a && rows[r][c] == 0) ++r;
    // childKeys multiplies the new row's entry by this inverse, so the appended digit matches the
    // parent column's scaling.
    parentScale_[c] = r <= a ? field.inv()[rows[r][c]] : 0;
  }
}

int ChildColumns::childKeys(const std::int32_t (*rows)[kMaxPositions], int m, int length,
                            const Field& field, std::uint64_t* key) {
  // Rows or length are not one more than the learned parent's, so keys come from the rows
  // directly.
  if (!knowsParentOf(m, length)) {
    int first = 1;
    while (first <= length - m && projectiveColumnKey(rows, m, first, field) == 0) ++first;
    for (int c = first; c <= length; ++c) key[c - first] = projectiveColumnKey(rows, m, c, field);
    return first;
  }
  const std::int32_t* newRow = rows[m];
  const auto base = static_cast<std::uint64_t>(field.q());
  const Field::Table& mul = field.mul();
  // The new coordinate is zero in the parent: its key is that of the unit.
  const auto childKey = [&](int c) -> std::uint64_t {
    const int x = newRow[c];
    // The new coordinate and the parent's zero columns hold only the new row's entry: key 1 when
    // it is nonzero, else 0.
    if (c == length) return x != 0 ? 1 : 0;
    if (parentScale_[c] == 0) return x != 0 ? 1 : 0;
    return parentKey_[c] * base + static_cast<std::uint64_t>(mul[parentScale_[c]][x]);
  };
  int first = 1;
  while (first <= length - m && childKey(first) == 0) ++first;
  for (int c = first; c <= length; ++c) key[c - first] = childKey(c);
  return first;
}

void ChildColumns::countEqual(const std::uint64_t* keys, int count, int* multiplicity) {
  // Were the stamp to wrap to 0, stale slots would match, so every stamp is reset and counting
  // restarts at 1.
  if (++stamp_ == 0) {
    for (std::uint32_t& s : slotStamp_) s = 0;
    stamp_ = 1;
  }
  constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < count; ++i) {
    // The top kSlotBits bits of the key times the constant; collisions probe linearly, and a table
    // of at least twice the columns always leaves a free slot.
    int slot = static_cast<int>((keys[i] * kSpread) >> (64 - kSlotBits));
    while (slotStamp_[slot] == stamp_ && slotKey_[slot] != keys[i])
      slot = (slot + 1) & (kSlots - 1);
    if (slotStamp_[slot] != stamp_) {
      slotStamp_[slot] = stamp_;
      slotKey_[slot] = keys[i];
      slotCount_[slot] = 0;
    }
    ++slotCount_[slot];
    slotOf_[i] = slot;
  }
  for (int i = 0; i < count; ++i) multiplicity[i] = slotCount_[slotOf_[i]];
}

}  // namespace tessera
