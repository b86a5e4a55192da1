// Refinement of a column partition and a row partition of a 0/1 matrix
// against each other, until every row of a row cell has the same number of
// 1-entries in every column cell and every column of a column cell the same
// number in every row cell.
//
// The work goes by splitter: a cell of one partition splits the cells of the
// other by how many 1-entries their elements have in it. Only the cells
// holding an element with a 1-entry in the splitter can split, so a splitter
// costs the 1-entries of its elements, not a walk over the other partition.
// A cell that splits queues its pieces as new splitters, all but its first
// largest one (the other partition is already even against the whole cell),
// or all of them when the cell itself still waited in the queue.
//
// The hash of a refinement folds in, in the order of the work, each
// splitter's name and length and each touched cell's name, counts and piece
// lengths. All of these are positions, lengths and counts, never row or
// column numbers, so two inputs that differ by a renumbering of rows and
// columns get equal partitions (up to that renumbering) and equal hashes.
#pragma once

#include <cstdint>
#include <vector>

#include "canonical/partition.h"
#include "records/matrix_records.h"

namespace tessera {

class Refiner {
 public:
  // Reads the 1-entries of `matrix` (rows 1..rows, columns 1..n), by row and
  // by column.
  void load(const ByteMatrix& matrix);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Refines from every cell of both partitions (the root of a search).
  std::uint32_t refineAll(Partition& columns, Partition& rows);
  // Refines after `columns` had the cell starting at `singleton` split off
  // an equitable partition pair: that cell is the only splitter needed.
  std::uint32_t refineFromColumnCell(Partition& columns, Partition& rows, int singleton);

  // A summary of where column `column` has its 1-entries: the multiset of
  // the row cells that hold them. Equal for columns that correspond under a
  // renumbering that maps one row partition onto the other.
  std::uint32_t columnProfile(const Partition& rows, int column) const;

  // The columns with a 1-entry in row `row`: [rowBegin(row), rowEnd(row)).
  const int* rowBegin(int row) const { return rowEntries_.data() + rowStart_[row]; }
  const int* rowEnd(int row) const { return rowEntries_.data() + rowStart_[row + 1]; }

  // Splitters processed since the counts were last cleared.
  std::uint64_t splitterCount() const { return splitters_; }
  void clearCounts() { splitters_ = 0; }

 private:
  // One side of the matrix: the partition being split, its per-element
  // counts and the flags of its cells.
  struct Side {
    std::vector<int> count;     // [element]: 1-entries in the current splitter
    std::vector<int> touched;   // elements with a nonzero count
    std::vector<int> cellMark;  // [cell]: 1 while the cell is touched
    std::vector<int> cells;     // touched cells
    std::vector<int> queued;    // [cell]: 1 while the cell waits as a splitter
    int touchedCount = 0;
    int cellCount = 0;
  };

  void prepare(int columnCount, int rowCount);
  void queue(int name) { queue_[queueTail_++ % queueCapacity_] = name; }
  void run(Partition& columns, Partition& rows);
  void split(Partition& target, Side& side, int sign, const std::vector<int>& entryStart,
             const std::vector<int>& entries, const Partition& splitter, int cell);
  void splitCell(Partition& target, Side& side, int sign, int cell);
  void sortCellByCount(Partition& target, const Side& side, int cell, int low, int high);
  void mix(std::uint32_t value);

  int rows_ = 0;
  int columns_ = 0;
  // 1-entries by row (columns of row r: rowEntries_[rowStart_[r] .. rowStart_[r+1]))
  // and by column.
  std::vector<int> rowStart_, rowEntries_, columnStart_, columnEntries_;
  Side rowSide_, columnSide_;
  // Splitters: a column cell by its name, a row cell by minus its name.
  std::vector<int> queue_;
  int queueCapacity_ = 0;
  long long queueHead_ = 0;
  long long queueTail_ = 0;
  // Scratch of one cell's sort.
  std::vector<int> histogram_, sorted_;
  std::vector<unsigned long long> keys_;
  std::uint32_t hash_ = 0;
  std::uint64_t splitters_ = 0;
};

}  // namespace tessera
