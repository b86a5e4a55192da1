/*
 * Counts for self-dual codes in five families. familyName, familyHasWeight and lengthRefusal
 * describe the families; selfDualCodeCount gives the number of self-dual codes of a length as a
 * product of terms base^i + 1, and equivalentCodeCount gives n!(q-1)^n / |Aut|, the size of a
 * code's monomial equivalence class. For q = 5 and 7, selfDualCodesInClass scales that size by the
 * share of diagonal forms with nonzero-square entries under which the rows are orthogonal, counted
 * by squareFormCount from a reduced echelon system. All results are exact GMP integers or
 * rationals.
 */
#include "referee/mass_formula.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessera::referee {

namespace {

mpz_class power(unsigned long base, unsigned long exponent) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), base, exponent);
  return result;
}

// An empty range (to < from) gives 1. E.g. base 2 from 1 to 3 gives (2+1)(4+1)(8+1) = 135, the
// binary count for n = 8.
mpz_class productOfPowersPlusOne(unsigned long base, int from, int to) {
  mpz_class product = 1;
  for (int i = from; i <= to; ++i) product *= power(base, static_cast<unsigned long>(i)) + 1;
  return product;
}

}  // namespace

std::string familyName(SelfDualFamily family) {
  switch (family) {
    case SelfDualFamily::Binary:
      return "binary self-dual";
    case SelfDualFamily::DoublyEven:
      return "doubly-even self-dual";
    case SelfDualFamily::Ternary:
      return "ternary self-dual";
    case SelfDualFamily::Quinary:
      return "GF(5) self-dual";
    case SelfDualFamily::Septenary:
      return "GF(7) self-dual";
  }
  return "";
}

// Whether a codeword weight w can occur in the family; GF(5) excludes 1 and 3, and GF(7) allows
// only weights from 3 up.
bool familyHasWeight(SelfDualFamily family, int w) {
  switch (family) {
    case SelfDualFamily::Binary:
      return w % 2 == 0;
    case SelfDualFamily::DoublyEven:
      return w % 4 == 0;
    case SelfDualFamily::Ternary:
      return w % 3 == 0;
    case SelfDualFamily::Quinary:
      return w != 1 && w != 3;
    case SelfDualFamily::Septenary:
      return w >= 3;
  }
  return false;
}

// The divisor is 2 for binary and GF(5), 8 for doubly-even and 4 for ternary and GF(7); n <= 0 is
// always refused. E.g. doubly-even with n = 12 gives "... divisible by 8, not 12".
std::string lengthRefusal(SelfDualFamily family, int n) {
  const int divisor = family == SelfDualFamily::Binary || family == SelfDualFamily::Quinary ? 2
                      : family == SelfDualFamily::DoublyEven                                ? 8
                                                                                            : 4;
  if (n > 0 && n % divisor == 0) return "";
  return familyName(family) + " codes have lengths divisible by " + std::to_string(divisor) +
         ", not " + std::to_string(n);
}

// Expects a length that lengthRefusal accepts. E.g. doubly-even n = 8: (1+1)(2+1)(4+1) = 30;
// ternary n = 4: 2 * (3+1) = 8.
mpz_class selfDualCodeCount(SelfDualFamily family, int n) {
  const int half = n / 2;
  switch (family) {
    case SelfDualFamily::Binary:
      return productOfPowersPlusOne(2, 1, half - 1);
    case SelfDualFamily::DoublyEven:
      return productOfPowersPlusOne(2, 0, half - 2);
    case SelfDualFamily::Ternary:
      return 2 * productOfPowersPlusOne(3, 1, half - 1);
    case SelfDualFamily::Quinary:
      return 2 * productOfPowersPlusOne(5, 1, half - 1);
    case SelfDualFamily::Septenary:
      return 2 * productOfPowersPlusOne(7, 1, half - 1);
  }
  return 0;
}

// Example: n = 3, q = 2 and an automorphism group of order 6 give 3! * 1 / 6 = 1. canonicalize is
// needed because an mpq_class built from two integers is not reduced on its own.
mpq_class equivalentCodeCount(int n, int q, const mpz_class& automorphismOrder) {
  mpz_class monomialGroup;
  mpz_fac_ui(monomialGroup.get_mpz_t(), static_cast<unsigned long>(n));
  monomialGroup *= power(static_cast<unsigned long>(q - 1), static_cast<unsigned long>(n));
  mpq_class count(monomialGroup, automorphismOrder);
  count.canonicalize();
  return count;
}

namespace {

// The conditions sum_p s_p x_p y_p = 0, one per pair of rows i <= j, as
// rows of a linear system in s_1..s_n, in reduced echelon form.
struct FormSystem {
  // The equations with zero rows dropped; each keeps a 1 in its pivot column and 0 in every other
  // pivot column.
  Matrix equations;
  std::vector<int> pivotColumn;  // per equation
  std::vector<int> freeColumns;
};

FormSystem formSystem(const FiniteField& field, const Matrix& rows, int n) {
  FormSystem system;
  // One equation per pair of rows with i <= j, so k rows give k(k+1)/2 equations; entry p is the
  // product of the two rows at p.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i; j < rows.size(); ++j) {
      Row equation(static_cast<std::size_t>(n));
      for (int p = 0; p < n; ++p) equation[p] = field.mul(rows[i][p], rows[j][p]);
      system.equations.push_back(std::move(equation));
    }
  }
  Matrix& e = system.equations;
  std::size_t rank = 0;
  // Gauss-Jordan elimination column by column; a column with no nonzero entry at or below the
  // current rank has no pivot and becomes free.
  for (int column = 0; column < n; ++column) {
    std::size_t found = rank;
    while (found < e.size() && e[found][column] == 0) ++found;
    if (found == e.size()) {
      system.freeColumns.push_back(column);
      continue;
    }
    std::swap(e[found], e[rank]);
    const Element inverse = field.inv(e[rank][column]);
    for (Element& x : e[rank]) x = field.mul(x, inverse);
    // Clearing rows above the pivot as well as below gives the reduced form that squareFormCount
    // relies on.
    for (std::size_t other = 0; other < e.size(); ++other) {
      if (other == rank || e[other][column] == 0) continue;
      const Element factor = e[other][column];
      for (int p = 0; p < n; ++p)
        e[other][p] = field.sub(e[other][p], field.mul(factor, e[rank][p]));
    }
    system.pivotColumn.push_back(column);
    ++rank;
  }
  // Rows past the rank are all zero after elimination and are dropped.
  e.resize(rank);
  return system;
}

// The distinct squares of the nonzero elements, in the order first found: for GF(7), 1, 4 and then
// 9 mod 7 = 2; for odd q this gives (q-1)/2 elements.
std::vector<Element> nonzeroSquares(const FiniteField& field) {
  std::vector<Element> squares;
  for (int a = 1; a < field.order(); ++a) {
    const Element s = field.mul(static_cast<Element>(a), static_cast<Element>(a));
    if (std::find(squares.begin(), squares.end(), s) == squares.end()) squares.push_back(s);
  }
  return squares;
}

}  // namespace

// Every assignment of nonzero squares to the free columns fixes the pivot
// columns; it counts when they are nonzero squares as well.
mpz_class squareFormCount(const FiniteField& field, const Matrix& rows, int n) {
  // choice is a counter with one digit per free column, running through every assignment of
  // squares; with no free column the loop body runs once.
  const FormSystem system = formSystem(field, rows, n);
  const std::vector<Element> squares = nonzeroSquares(field);
  const auto isSquare = [&squares](Element x) {
    return std::find(squares.begin(), squares.end(), x) != squares.end();
  };
  std::vector<std::size_t> choice(system.freeColumns.size(), 0);
  std::vector<Element> form(static_cast<std::size_t>(n), 0);
  mpz_class count = 0;
  while (true) {
    for (std::size_t f = 0; f < choice.size(); ++f)
      form[system.freeColumns[f]] = squares[choice[f]];
    bool fits = true;
    for (std::size_t row = 0; row < system.equations.size() && fits; ++row) {
      Element sum = 0;
      for (int column : system.freeColumns)
        sum = field.add(sum, field.mul(system.equations[row][column], form[column]));
      // With the pivot coefficient 1 and other pivots 0, each equation reads s_pivot + sum = 0, so
      // the pivot value is -sum and must itself be a nonzero square.
      fits = isSquare(field.neg(sum));
    }
    if (fits) ++count;
    // The first digit advances, and each digit that wraps to 0 carries into the next; when all
    // wrap, f reaches the end and the loop stops.
    std::size_t f = 0;
    while (f < choice.size() && ++choice[f] == squares.size()) choice[f++] = 0;
    if (f == choice.size()) break;
  }
  return count;
}

mpq_class selfDualCodesInClass(const FiniteField& field, const Matrix& rows, int n,
                               const mpz_class& automorphismOrder) {
  const int q = field.order();
  mpq_class count = equivalentCodeCount(n, q, automorphismOrder);
  // For q up to 4 the class size is returned unscaled.
  if (q <= 4) return count;
  // The number of all diagonal forms with nonzero-square entries: e.g. q = 5, n = 4 gives 2^4 =
  // 16, and the class size is multiplied by (fitting forms) / 16.
  const mpz_class forms =
      power(static_cast<unsigned long>((q - 1) / 2), static_cast<unsigned long>(n));
  count *= mpq_class(squareFormCount(field, rows, n), forms);
  count.canonicalize();
  return count;
}

}  // namespace tessera::referee
