#include "generation/square_forms.h"

#include <algorithm>
#include <utility>

#include "field/field_tables.h"

namespace tessera {

namespace {

std::uint32_t bit(int x) { return std::uint32_t{1} << x; }

}  // namespace

SquareForms::SquareForms(const Field& field) : field_(field) {}

int SquareForms::add(int a, int b) const { return field_.add()[a][b]; }
int SquareForms::mul(int a, int b) const { return field_.mul()[a][b]; }
int SquareForms::sub(int a, int b) const { return field_.add()[a][field_.neg()[b]]; }

void SquareForms::prepareField(int q) {
  if (reachField_ == q) return;
  std::fill(std::begin(squareRoot_), std::end(squareRoot_), 0);
  std::uint32_t squares = 0;
  for (int y = q - 1; y >= 1; --y) {
    squares |= bit(mul(y, y));
    squareRoot_[mul(y, y)] = y;
  }
  nonSquare_ = 0;
  for (int x = q - 1; x >= 1; --x)
    if ((squares & bit(x)) == 0) nonSquare_ = x;
  reach_[0] = bit(0);
  for (int r = 1; r <= kReachTerms; ++r) {
    reach_[r] = 0;
    for (int x = 0; x < q; ++x) {
      if ((reach_[r - 1] & bit(x)) == 0) continue;
      for (int s = 1; s < q; ++s)
        if ((squares & bit(s)) != 0) reach_[r] |= bit(add(x, s));
    }
  }
  reachField_ = q;
}

// Proportional columns span one point; a class is found by the base-q
// number of its normalised column (at most 19 digits, below 2^64 for q = 7).
void SquareForms::groupColumns(const std::int32_t (*rows)[kMaxPositions], int m, int length,
                               int q) {
  Workspace& w = *work_;
  classes_ = 0;
  for (int p = 1; p <= length; ++p) {
    // A column the new row has not reached yet counts as absent.
    if (rows[m][p] < 0) {
      w.classOf[p] = -1;
      continue;
    }
    int first = 1;
    while (first <= m && rows[first][p] == 0) ++first;
    if (first > m) {
      w.classOf[p] = -1;
      continue;
    }
    const int inverse = field_.inv()[rows[first][p]];
    std::uint64_t key = 0;
    for (int r = m; r >= 1; --r)
      key = key * static_cast<std::uint64_t>(q) +
            static_cast<std::uint64_t>(mul(rows[r][p], inverse));
    int c = 0;
    while (c < classes_ && w.projectiveKey[c] != key) ++c;
    if (c == classes_) {
      w.projectiveKey[c] = key;
      w.classSize[c] = 0;
      for (int r = 1; r <= m; ++r) w.point[c][r] = mul(rows[r][p], inverse);
      ++classes_;
    }
    ++w.classSize[c];
    w.classOf[p] = c;
    w.lead[p] = rows[first][p];
  }
}

// A class whose size reaches every element imposes nothing on the others.
bool SquareForms::restricted(int c) const {
  return reach(work_->classSize[c]) != bit(reachField_) - 1;
}

// The equations in reduced echelon form, the unrestricted classes first:
// a row whose pivot is restricted then reads restricted classes only.
int SquareForms::eliminate(int m) {
  Workspace& w = *work_;
  int placed = 0;
  for (int c = 0; c < classes_; ++c)
    if (!restricted(c)) w.order[placed++] = c;
  for (int c = 0; c < classes_; ++c)
    if (restricted(c)) w.order[placed++] = c;
  equations_ = 0;
  for (int i = 1; i <= m; ++i) {
    for (int j = i; j <= m; ++j) {
      std::int32_t* row = w.equation[equations_++];
      for (int x = 0; x < classes_; ++x) {
        const int c = w.order[x];
        row[x] = mul(w.point[c][i], w.point[c][j]);
      }
    }
  }
  int rank = 0;
  for (int x = 0; x < classes_; ++x) {
    w.pivotRowOf[x] = -1;
    int found = rank;
    while (found < equations_ && w.equation[found][x] == 0) ++found;
    if (found == equations_) continue;
    if (found != rank)
      std::swap_ranges(w.equation[found], w.equation[found] + classes_, w.equation[rank]);
    std::int32_t* pivot = w.equation[rank];
    const int inverse = field_.inv()[pivot[x]];
    for (int y = x; y < classes_; ++y) pivot[y] = mul(pivot[y], inverse);
    for (int other = 0; other < equations_; ++other) {
      std::int32_t* row = w.equation[other];
      if (other == rank || row[x] == 0) continue;
      const int factor = row[x];
      for (int y = x; y < classes_; ++y) row[y] = sub(row[y], mul(factor, pivot[y]));
    }
    w.pivotRowOf[x] = rank;
    w.pivotOfRow[rank] = x;
    ++rank;
  }
  return rank;
}

// The free restricted classes are tried one after the other; a row is
// checked as soon as the last free class it reads has its value.
bool SquareForms::orderDecisions(int rank) {
  Workspace& w = *work_;
  freeCount_ = 0;
  for (int x = 0; x < classes_; ++x) {
    w.value[w.order[x]] = 0;
    if (w.pivotRowOf[x] < 0 && restricted(w.order[x])) w.freeClass[freeCount_++] = x;
  }
  int decided = 0;
  for (int k = -1; k < freeCount_; ++k) {
    for (int row = 0; row < rank; ++row) {
      if (!restricted(w.order[w.pivotOfRow[row]])) continue;
      if (k == -1) {
        int last = -1;
        for (int f = 0; f < freeCount_; ++f)
          if (w.equation[row][w.freeClass[f]] != 0) last = f;
        w.lastFreeOf[row] = last;
      }
      if (w.lastFreeOf[row] != k) continue;
      // A row that reads no free class asks its pivot to be 0.
      if (k == -1 && (reach(w.classSize[w.order[w.pivotOfRow[row]]]) & bit(0)) == 0) return false;
      if (k >= 0) w.decidedRow[decided++] = row;
    }
    if (k >= 0) w.rowsDecidedAfter[k] = decided;
  }
  return true;
}

int SquareForms::pivotValue(int row) const {
  const Workspace& w = *work_;
  int sum = 0;
  for (int f = 0; f < freeCount_; ++f) {
    const int x = w.freeClass[f];
    if (w.equation[row][x] != 0) sum = add(sum, mul(w.equation[row][x], w.value[w.order[x]]));
  }
  return field_.neg()[sum];
}

bool SquareForms::pivotsHold(int index) const {
  const Workspace& w = *work_;
  for (int i = index == 0 ? 0 : w.rowsDecidedAfter[index - 1]; i < w.rowsDecidedAfter[index]; ++i) {
    const int row = w.decidedRow[i];
    const int c = w.order[w.pivotOfRow[row]];
    if ((reach(w.classSize[c]) & bit(pivotValue(row))) == 0) return false;
  }
  return true;
}

// A solution times a nonzero square is one as well (sums of squares stay
// sums of squares): the first free class takes 0, 1 or one non-square.
bool SquareForms::assign(int index, int q) {
  if (index == freeCount_) return true;
  Workspace& w = *work_;
  const int c = w.order[w.freeClass[index]];
  const std::uint32_t values = reach(w.classSize[c]);
  for (int x = 0; x < q; ++x) {
    if ((values & bit(x)) == 0) continue;
    if (index == 0 && x != 0 && x != 1 && x != nonSquare_) continue;
    w.value[c] = x;
    if (pivotsHold(index) && assign(index + 1, q)) return true;
  }
  w.value[c] = 0;
  return false;
}

void SquareForms::solvePivots(int rank) {
  Workspace& w = *work_;
  for (int row = 0; row < rank; ++row) w.value[w.order[w.pivotOfRow[row]]] = pivotValue(row);
}

// Spreads t_c over the members of class c, one nonzero square u each (a
// member lead * v contributes lead^2 s_p v v^T, so s_p = u / lead^2), and
// takes a square root of every s_p as the member's scaling.
void SquareForms::chooseScaling(int length, int q) {
  Workspace& w = *work_;
  for (int c = 0; c < classes_; ++c) w.left[c] = w.classSize[c];
  for (int p = 1; p <= length; ++p) {
    const int c = w.classOf[p];
    if (c < 0) {
      w.scale[p] = 1;
      continue;
    }
    --w.left[c];
    int u = 1;
    while (u < q && (squareRoot_[u] == 0 || (reach(w.left[c]) & bit(sub(w.value[c], u))) == 0)) ++u;
    w.value[c] = sub(w.value[c], u);
    const int leadSquare = mul(w.lead[p], w.lead[p]);
    w.scale[p] = squareRoot_[mul(u, field_.inv()[leadSquare])];
  }
}

bool SquareForms::findForm(const std::int32_t (*rows)[kMaxPositions], int m, int length, int q) {
  prepareField(q);
  groupColumns(rows, m, length, q);
  const int rank = eliminate(m);
  if (!orderDecisions(rank) || !assign(0, q)) return false;
  solvePivots(rank);
  chooseScaling(length, q);
  return true;
}

const std::int32_t (*SquareForms::scaledRows(const std::int32_t (*rows)[kMaxPositions], int m,
                                             int length))[kMaxPositions] {
  Workspace& w = *work_;
  for (int r = 1; r <= m; ++r)
    for (int p = 1; p <= length; ++p)
      w.scaled[r][p] = w.classOf[p] < 0 ? rows[r][p] : mul(rows[r][p], w.scale[p]);
  return w.scaled;
}

}  // namespace tessera
