// How many light codewords pass through each coordinate of a small code.
//
// The parent test accepts a child only when its new coordinate lies in the
// first cell of the column colouring. Most children fail there, and finding
// out by the codeword set and its word classes costs far more than a plain
// walk through every codeword of a small code. So the colouring's first key
// after the multiplicity is this profile: for each column, the number of
// codewords (up to scalar multiples) of each of the lightest weights that are
// nonzero in it. It is an invariant of the column under monomial equivalence,
// and a child whose new coordinate has not the least key is rejected before
// its codeword set is built. The walk sees every weight of the code, so it is
// the code's distance check as well.
#pragma once

#include <cstdint>
#include <vector>

#include "field/field_tables.h"
#include "records/limits.h"
#include "records/matrix_records.h"
#include "records/zeroed_table.h"

namespace tessera {

// Weights counted per column: from the required minimum distance on.
inline constexpr int kProfileWeights = 3;
// Codes with more codewords than this, up to scalar multiples, are not
// walked; their keys fall back to the multiplicity alone.
inline constexpr std::uint64_t kProfileWordLimit = std::uint64_t{1} << 14;
// Bits that hold any one count (below kProfileWordLimit), so that a column's
// counts and its multiplicity (below kMaxPositions) pack into 64 bits.
inline constexpr int kProfileCountBits = 15;
static_assert(kProfileWordLimit < (std::uint64_t{1} << kProfileCountBits));
static_assert(kMaxPositions < (1 << (64 - kProfileWeights * kProfileCountBits)));

struct LightWordProfile {
  // count[c][i]: codewords of weight firstWeight + i nonzero in column c,
  // each word counted once with all its nonzero multiples.
  std::uint32_t count[kMaxPositions][kProfileWeights] = {};
};

enum class CodeWalk {
  notWalked,  // too many words or columns: nothing was looked at
  refused,    // some codeword has a weight that `acceptable` refuses
  walked,     // every weight acceptable; the profile holds the counts
};

// True when a code of dimension m and n columns over GF(q) is walked.
bool isWalkable(int q, int m, int n);

// Walks the codewords of small codes, one per set of nonzero multiples, with
// the rows held eight coordinates to a 64-bit word (one per bit for q = 2),
// so that adding a row costs a few word operations. Owns its scratch rows and
// the profile; nothing is allocated while walking.
class CodeWalker {
 public:
  // Walks codes over `field` (code.q and every q given below is its q).
  explicit CodeWalker(const Field& field) : field_(field) {}

  // Walks rows 1..code.dim, columns 1..code.n of `code`. acceptable[w], when given, is
  // nonzero for the weights a codeword may have (1..code.n); the walk stops
  // at the first weight it refuses.
  CodeWalk walk(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight);
  // The counts of the last walk that returned `walked`.
  const LightWordProfile& profile() const { return profile_; }
  // How many weights, from firstWeight on, the last walk counted: the
  // profile's counts of the later weights are not the walked code's.
  int countedWeights() const { return countedWeights_; }

  // Keeps the counts of the last walk, of `code`, which returned `walked`
  // with the table `acceptable`, as those of the parent of the codes that
  // walkChild is given next.
  void keepAsParent(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight);
  void forgetParent() { parentRows_ = -1; }
  // The walk of a child of the kept parent: the same code with one more row
  // (the last) and one more column (the last, zero in the other rows). Its
  // words without the new row are the parent's, already accepted and
  // counted, so only the others are visited, and only the new row is read.
  // Any other code is walked whole.
  CodeWalk walkChild(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight);
  // The same for the code of generator rows 1..m, positions 1..n of `rows`
  // over GF(q). With countedWeights below kProfileWeights only the counts of
  // the lightest countedWeights weights are the child's (the others are left
  // as the parent's): a cheaper walk for a caller that may need no more.
  CodeWalk walkChild(const std::int32_t (*rows)[kMaxPositions], int m, int n, int q,
                     const unsigned char* acceptable, int firstWeight,
                     int countedWeights = kProfileWeights);

  static constexpr int kLanes = (kMaxPositions + 7) / 8;

 private:
  // How the rows of a walk are held and added, chosen from the field and the
  // length when a walk starts: one bit per column (GF(2)); two 64-bit planes
  // in the complement code (GF(3), at most 64 columns); one byte per column,
  // added by exclusive or (characteristic two) or modulo q.
  enum class WalkForm { bits, ternaryPlanes, xorLanes, modularLanes };
  WalkForm walkFormFor(int n) const;
  void startWalk(int q, int n);

  // Packs rows first..last of a code of n columns over GF(q_), entry(r, c)
  // its entries.
  template <typename Entry>
  void loadRows(int first, int last, int n, Entry entry);
  template <typename Entry>
  CodeWalk walkWhole(int m, int n, int q, const unsigned char* acceptable, int firstWeight,
                     Entry entry);
  template <typename Entry>
  CodeWalk walkFromParent(int m, int n, int q, const unsigned char* acceptable, int firstWeight,
                          Entry entry);
  // Visit the words of the loaded rows 1..m (n columns) whose last nonzero
  // coefficient lies on rows fromRow..m.
  bool walkBinary(int m, int n, const unsigned char* acceptable, int firstWeight, int fromRow);
  bool walkBinaryWord(int m, const unsigned char* acceptable, int firstWeight, int fromRow);
  bool walkBytes(int m, const unsigned char* acceptable, int firstWeight, int fromRow);
  bool walkTernaryWord(int m, const unsigned char* acceptable, int firstWeight, int fromRow);
  bool visitSupport(std::uint64_t support, const unsigned char* acceptable, int firstWeight);
  bool isChildOfParent(int m, int n, int q, const unsigned char* acceptable, int firstWeight) const;
  void addMultiple(int row, int scalar);
  bool visitBytes(const unsigned char* acceptable, int firstWeight);
  void flushByteCounts();
  void listParentWords(const ByteMatrix& code);
  template <typename Entry>
  bool walkNewRowNibbles(int m, int n, const unsigned char* acceptable, int firstWeight,
                         Entry entry);
  void flushNibbleCounts();

  const Field& field_;
  LightWordProfile profile_;
  // The kept parent: its counts and what its walk was given.
  LightWordProfile parentProfile_;
  int parentRows_ = -1;
  // Weights from firstWeight on that the current (or last) walk counts.
  int countedWeights_ = kProfileWeights;
  int parentColumns_ = 0;
  int parentQ_ = 0;
  int parentFirstWeight_ = 0;
  const unsigned char* parentAcceptable_ = nullptr;
  // The packed rows hold rows 1..wholeRows_ of the last code walked whole,
  // and rows 1..loadedRows_ of the kept parent (0: not loaded).
  int wholeRows_ = 0;
  int loadedRows_ = 0;
  int q_ = 0;
  WalkForm form_ = WalkForm::bits;
  int lanes_ = 0;
  int digit_[kMaxRows] = {};
  // multiple_[r][s][l]: lane l of s times row r, one coordinate per byte;
  // zeroed pages, of which a run touches the few its lengths need.
  struct RowMultiples {
    std::uint64_t lane[kMaxRows][8][kLanes];
  };
  ZeroedTable<RowMultiples> multiples_ = makeZeroed<RowMultiples>();
  std::uint64_t (&multiple_)[kMaxRows][8][kLanes] = multiples_->lane;
  std::uint64_t word_[kLanes] = {};
  // GF(3) codes of at most 64 columns: row r as two bit planes in the
  // complement code of field/packed.h (1 = plane a only, 2 = plane b only,
  // 0 = both).
  int columns_ = 0;
  std::uint64_t ternaryA_[kMaxRows] = {};
  std::uint64_t ternaryB_[kMaxRows] = {};
  // Counts not yet added to the profile, one byte per column and weight
  // (flushed before a byte can overflow), and how many words they hold.
  std::uint64_t byteCounts_[kProfileWeights][kLanes] = {};
  int pendingWords_ = 0;
  // GF(5) and GF(7) parents whose children have at most 16 columns: every
  // word of the parent (all q^a combinations of its rows), a coordinate to
  // each 4 bits, so that a child's word is its new row plus one of them and
  // fits in a register. Empty for other parents.
  std::vector<std::uint64_t> parentWords_;
  // The counts of such a child's words: [i][0] counts the odd columns
  // (1, 3, ..), [i][1] the even ones, one byte per pair of columns.
  std::uint64_t nibbleCounts_[kProfileWeights][2] = {};
};

}  // namespace tessera
