// The automorphisms of the parent being extended, and the orbits they cut
// the parent's new rows into.
//
// A child is the parent with one new row x (values on the redundancy
// positions, 0 on the parent's unit positions, 1 on the new one). An
// automorphism g of the parent maps the child of x onto the child of x',
// where x' is g(x) brought back to that form by subtracting the parent's rows
// that its unit positions call for. Children of one orbit are equivalent
// under maps that fix the new coordinate: all meet the restrictions or none
// does, and the parent test and the code store decide all alike (the first
// one met is accepted or not, every later one is not). So only the first row
// of an orbit needs the candidate test; the others only leave their records.
//
// Rows are kept in the form the split enumeration writes them: within a run
// of equal redundancy columns the values ascend. Binary parents of at most 64
// redundancy positions only; otherwise every row is its own orbit.
#pragma once

#include <cstdint>
#include <vector>

#include "records/limits.h"

// A permutation of a parent's distinct nonzero columns, each named by its
// bits over the parent's rows (bit j - 1 for row j): column from[i] goes to
// column to[i].
struct ColumnMap {
  std::vector<std::uint32_t> from, to;
};

enum class OrbitStatus : unsigned char {
  unknown,  // no row of the orbit tested yet
  invalid,  // fails the restrictions
  decided,  // one row has been through the whole test
};

class ParentSymmetry {
 public:
  // The parent: its rows 1..dimension over positions 1..length (the
  // redundancy positions first), the lengths of its runs of equal redundancy
  // columns in order, and maps of its columns that are meant to generate its
  // automorphism group up to the exchange of equal columns. Each map becomes
  // a permutation of the positions; one that is not an automorphism (checked
  // against the rows) is left out. The exchanges of equal columns are added.
  // With no permutation, nothing is tracked.
  void learn(const std::int32_t (*rows)[kMaxPositions], int dimension, int length,
             const std::vector<int>& runLengths, const std::vector<ColumnMap>& columnMaps);
  // Tracks nothing until the next learn.
  void forget();
  bool tracking() const { return !permutations_.empty(); }

  // The status of the orbit of the new row row[1..redundancy]; the orbit is
  // traced (up to a bound on its size) the first time one of its rows comes.
  // Only while tracking.
  OrbitStatus& statusOf(const std::int32_t* row);

  // Orbits traced and rows they hold, since the run began. For measurements.
  std::uint64_t orbitsTraced() const { return orbitsTraced_; }

 private:
  using Row = std::uint64_t;  // bit p - 1 for redundancy position p

  void groupPositionsByColumn();
  int firstWithBits(std::uint32_t bits) const;
  bool lift(const ColumnMap& map, std::vector<int>& permutation) const;
  void addUnitExchanges();
  bool isAutomorphism(const std::vector<int>& permutation) const;
  Row normalised(Row row) const;
  Row image(Row row, const std::vector<int>& permutation) const;
  int find(Row row) const;
  int insert(Row row, int orbit);
  void trace(Row start, int orbit);

  int dimension_ = 0;
  int redundancy_ = 0;
  int length_ = 0;
  // Column p of the parent as bits over its rows; the redundancy part of row j.
  std::vector<std::uint32_t> columnBits_;
  std::vector<Row> rowRedundancy_;
  std::vector<Row> runMask_;  // one mask of positions per run
  // Positions 1..length sorted by their column's bits, then by position.
  std::vector<int> byColumn_;
  std::vector<std::vector<int>> permutations_;
  // Open-addressing table from normalised rows to orbit numbers.
  std::vector<Row> slotRow_;
  std::vector<int> slotOrbit_;
  std::vector<int> usedSlots_;
  std::vector<OrbitStatus> status_;
  std::vector<Row> queue_;
  std::uint64_t orbitsTraced_ = 0;
};
