#include "generation/restrictions.h"

#include "distance/dual_code.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "generation/search.h"
#include "records/checks.h"

namespace tessera {

namespace {

// Dimensions from this one on use the multi-matrix distance check.
constexpr int kLargeCheckDimension = 10;
// From this dual distance on, the dual code itself is built.
constexpr int kDualDistanceByCode = 4;
// The child walk counts first only the words of the lightest weights,
// which decide most key tests; the other counts come when needed.
constexpr int kKeyPrefixWeights = 1;

int isSelfOrthogonalStep(Search& search, int m) {
  const Field& field = search.field();
  const Field::Table& mul = field.mul();
  const Field::Table& add = field.add();
  const int q = search.state().q;
  const int length = search.state().currentLength;
  const std::int32_t* now = search.rows()[m];
  const std::int32_t* before = search.rows()[m - 1];
  if (q == 2) {
    const bool doublyEven = search.doublyEven() != 0;
    int count = 0;
    for (int p = 1; p <= length; ++p)
      count += doublyEven ? (now[p] != before[p]) : (now[p] == 1 && before[p] == 1);
    return count % (doublyEven ? 4 : 2) == 0 ? 1 : 0;
  }
  // Over GF(5) and GF(7) the form search decides, after the other tests.
  if (q > 4) return 1;
  int sum = 0;
  for (int p = 1; p <= length; ++p) {
    const int x = field.conjugate(now[p]);
    sum = add[sum][mul[x][before[p]]];
  }
  return sum == 0 ? 1 : 0;
}

bool hasZeroColumn(Search& search, int m) {
  const auto rows = search.rows();
  for (int p = 1; p <= search.state().currentLength; ++p) {
    bool zero = true;
    for (int r = 1; r <= m && zero; ++r) zero = rows[r][p] == 0;
    if (zero) return true;
  }
  return false;
}

// Columns x and y, both nonzero, are multiples of each other.
bool proportional(const Field& field, const std::int32_t (*rows)[kMaxPositions], int m, int x,
                  int y) {
  const Field::Table& mul = field.mul();
  const Field::Column& inv = field.inv();
  int r = 1;
  while (r <= m && rows[r][x] == 0 && rows[r][y] == 0) ++r;
  if (r > m || rows[r][x] == 0 || rows[r][y] == 0) return false;
  const int sx = inv[rows[r][x]];
  const int sy = inv[rows[r][y]];
  for (; r <= m; ++r)
    if (mul[sx][rows[r][x]] != mul[sy][rows[r][y]]) return false;
  return true;
}

bool hasProportionalColumns(Search& search, int m) {
  const int length = search.state().currentLength;
  for (int x = 1; x <= length; ++x)
    for (int y = x + 1; y <= length; ++y)
      if (proportional(search.field(), search.rows(), m, x, y)) return true;
  return false;
}

// The dual distance that a subcode of dimension m must keep.
int dualDistanceRequired(const Search& search, int m) {
  return m - search.state().k + search.state().dualDistance;
}

// Only the minimum distance is tested when every weight is allowed, or when
// the codes are self-orthogonal over GF(2), GF(3) or GF(4), whose weights
// then have the divisor; otherwise the list of allowed weights.
bool testsOnlyDistance(const RunParameters& p) {
  return p.dw < 2 || (p.selfOrthogonal == 1 && p.q <= 4);
}

// Over GF(5) and GF(7) self-orthogonality is a property of the class, not of
// the rows in hand: the candidate test looks for a form (square_forms.h).
bool searchesSquareForm(const Search& search) {
  return search.parameters().selfOrthogonal == 1 && search.state().q >= 5;
}

}  // namespace

int lightestAcceptableWeight(const RunParameters& p, int d) {
  if (testsOnlyDistance(p)) return d;
  int w = 1;
  while (w < kWeightTableSize && p.allowedWeight[w] != 1) ++w;
  return w;
}

ChildRestrictions::ChildRestrictions(const Field& field, DistanceEngine& engine)
    : engine_(engine), walker_(field), squareForms_(field) {}

ChildRestrictions::~ChildRestrictions() {
  code_ = releaseByteMatrix(code_);
  dual_ = releaseByteMatrix(dual_);
}

// Loads the current code (m rows of the current length) into the code
// record. Columns the new row has not reached yet are cleared.
void ChildRestrictions::loadCode(Search& search, int m, ChildKind type) {
  const int length = search.state().currentLength;
  const auto rows = search.rows();
  code_ = ensureByteMatrix(code_, m, length, search.state().q);
  code_.dim = m;
  code_.d = search.state().d;
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= length; ++c) code_.a[r][c] = static_cast<Byte>(rows[r][c]);
  if (type != ChildKind::enumerated) return;
  for (int c = 1; c <= length - m; ++c) {
    if (rows[m][c] >= 0) continue;
    for (int r = 1; r <= m; ++r) code_.a[r][c] = 0;
  }
}

int ChildRestrictions::checkDistanceOf(const ByteMatrix& code) {
  return code.dim < kLargeCheckDimension ? checkDistanceSmall(engine_, code)
                                         : checkDistanceLarge(engine_, code);
}

// From kDualDistanceByCode on, the code record must hold the current code.
int ChildRestrictions::passesDualDistance(Search& search, int m) {
  const int required = dualDistanceRequired(search, m);
  if (required <= 1) return 1;
  // A zero column puts a word of weight 1 into the dual code, whatever the
  // required distance above 1.
  if (hasZeroColumn(search, m)) return 0;
  if (required == 2) return 1;
  if (required == 3) return hasProportionalColumns(search, m) ? 0 : 1;
  dualCode(engine_, dual_, code_);
  if (dual_.dim <= 0) return 1;  // the whole space: no dual word at all
  dual_.d = required;
  return checkDistanceOf(dual_);
}

const unsigned char* ChildRestrictions::acceptableWeights(const Search& search) {
  const int d = search.state().d;
  if (acceptableFor_ == d) return acceptableWeight_;
  const RunParameters& p = search.parameters();
  for (int w = 0; w < kMaxPositions; ++w)
    acceptableWeight_[w] = testsOnlyDistance(p) ? w >= d : p.allowedWeight[w] == 1;
  acceptableWeight_[0] = 0;  // a combination of independent rows is never 0
  acceptableFor_ = d;
  return acceptableWeight_;
}

// Small codes: one walk through the words that involve the new row, read
// from the generator rows, or from the code record when the new row has
// not reached every column (the record shows those columns as zero).
CodeWalk ChildRestrictions::walkNewWords(Search& search, int m, ChildKind type) {
  const int length = search.state().currentLength;
  const auto rows = search.rows();
  const unsigned char* acceptable = acceptableWeights(search);
  bool complete = true;
  for (int c = 1; c <= length - m && type == ChildKind::enumerated; ++c)
    complete = complete && rows[m][c] >= 0;
  if (complete)
    return walker_.walkChild(rows, m, length, search.state().q, acceptable, search.state().d,
                             kKeyPrefixWeights);
  loadCode(search, m, type);
  return walker_.walkChild(code_, acceptable, search.state().d);
}

// The same words as the walk that counted only the lightest weights, so the
// walk cannot be refused now.
void ChildRestrictions::countEveryProfileWeight(Search& search, int m) {
  if (walker_.countedWeights() == kProfileWeights) return;
  const CodeWalk walk =
      walker_.walkChild(search.rows(), m, search.state().currentLength, search.state().q,
                        acceptableWeights(search), search.state().d);
  if (walk != CodeWalk::walked) failCheck("tarvo", 2301, "walk == walked");
}

// The code record must hold the current code.
int ChildRestrictions::passesDistanceAndWeights(Search& search) {
  const RunParameters& p = search.parameters();
  if (testsOnlyDistance(p)) return checkDistanceOf(code_);
  weightDistribution(engine_, code_);
  for (int w = 1; w <= search.state().currentLength; ++w)
    if (engine_.infoSets.weightSpectrum[w] > 0 && p.allowedWeight[w] != 1) return 0;
  return 1;
}

// The code record is filled only for the tests that read it: the distance
// of the dual code, and the distance or weights of a code too large to walk.
bool ChildRestrictions::passesCodeRestrictions(Search& search, int m, ChildKind type) {
  walkedProfile_ = false;
  if (search.parameters().selfOrthogonal == 1 && !isSelfOrthogonalStep(search, m)) return false;
  const bool dualNeedsCode = dualDistanceRequired(search, m) >= kDualDistanceByCode;
  if (dualNeedsCode) loadCode(search, m, type);
  if (!passesDualDistance(search, m)) return false;
  const CodeWalk walk = walkNewWords(search, m, type);
  if (walk != CodeWalk::notWalked) {
    walkedProfile_ = walk == CodeWalk::walked;
    return walkedProfile_;
  }
  if (!dualNeedsCode) loadCode(search, m, type);
  return passesDistanceAndWeights(search) == 1;
}

// The search for a form over GF(5) and GF(7) is the dearest test: it comes last.
bool ChildRestrictions::passes(Search& search, int m, ChildKind type) {
  if (!passesCodeRestrictions(search, m, type)) return false;
  return !searchesSquareForm(search) ||
         squareForms_.findForm(search.rows(), m, search.state().currentLength, search.state().q);
}

// The weight is allowed and at least d, and over GF(2), GF(3) and GF(4) a
// single row of an allowed weight is self-orthogonal: the dual distance is
// left to test, and over GF(5) and GF(7) the form.
bool ChildRestrictions::seedPasses(Search& search) {
  loadCode(search, 1, ChildKind::forced);
  if (!passesDualDistance(search, 1)) return false;
  return !searchesSquareForm(search) ||
         squareForms_.findForm(search.rows(), 1, search.state().currentLength, search.state().q);
}

void ChildRestrictions::walkParent(Search& search, int a) {
  loadCode(search, a, ChildKind::forced);
  const unsigned char* acceptable = acceptableWeights(search);
  walkedProfile_ = walker_.walk(code_, acceptable, search.state().d) == CodeWalk::walked;
  if (walkedProfile_) walker_.keepAsParent(code_, acceptable, search.state().d);
}

const std::int32_t (*ChildRestrictions::rowsToWrite(Search& search, int m))[kMaxPositions] {
  if (!searchesSquareForm(search)) return search.rows();
  return squareForms_.scaledRows(search.rows(), m, search.state().currentLength);
}

}  // namespace tessera
