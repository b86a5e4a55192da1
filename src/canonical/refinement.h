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
//
// The root can also be refined through the orbits of automorphisms the
// caller knows (refineAllThroughOrbits). Every step of the refinement maps
// a partition those automorphisms keep cell by cell onto another such
// partition, so from a start they keep, every cell of every step is a union
// of orbits, and each member of an orbit has as many 1-entries in a cell as
// any other. The same steps then run on the orbits, each standing for its
// members, with positions and lengths counted in members: the same cells,
// the same queue and the same hash, at the cost of the orbits' 1-entries.
#pragma once

#include <cstdint>
#include <vector>

#include "canonical/partition.h"
#include "records/matrix_records.h"

namespace tessera {

// Orbits of a group of automorphisms of a matrix that keep its column
// colours: column c lies in orbit columnOrbit[c] (in 1..columnOrbits), row r
// in rowOrbit[r] (in 1..rowOrbits), every number used.
struct KnownOrbits {
  const int* columnOrbit = nullptr;
  int columnOrbits = 0;
  const int* rowOrbit = nullptr;
  int rowOrbits = 0;
  // Nonzero: orbits with the same stamp are the same orbits (newStamp gives
  // one no other orbits have), so a refiner need not read them again.
  std::uint64_t stamp = 0;
  static std::uint64_t newStamp();
};

class Refiner {
 public:
  // Reads the 1-entries of `matrix` (rows 1..rows, columns 1..n), by row and
  // by column.
  void load(const ByteMatrix& matrix);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Refines from every cell of both partitions (the root of a search).
  std::uint32_t refineAll(Partition& columns, Partition& rows);
  // The same for `matrix` (which load need not have read), through `orbits`:
  // `columns` must be kept cell by cell by the automorphisms and `rows` be one
  // cell. Returns false, with the partitions untouched, when the orbits
  // cannot be those of such automorphisms (an orbit over two column cells, a
  // count of 1-entries that does not share out among an orbit's members);
  // else sets `hash` to what refineAll would return.
  bool refineAllThroughOrbits(const ByteMatrix& matrix, const KnownOrbits& orbits,
                              Partition& columns, Partition& rows, std::uint32_t& hash);
  // Refines after `columns` had the cell starting at `singleton` split off
  // an equitable partition pair: that cell is the only splitter needed.
  std::uint32_t refineFromColumnCell(Partition& columns, Partition& rows, int singleton);

  // For the next refineAll or refineAllThroughOrbits only: the refinement
  // may stop as soon as the column cell at position `position` holds none of
  // the columns firstColumn..lastColumn (cells only split, so it never will
  // again). stoppedEarly() says afterwards whether it did; the partitions and
  // the hash are then unfinished.
  void watchColumnCell(int position, int firstColumn, int lastColumn);
  bool stoppedEarly() const { return stoppedEarly_; }

  // A summary of where column `column` has its 1-entries: the multiset of
  // the row cells that hold them. Equal for columns that correspond under a
  // renumbering that maps one row partition onto the other.
  std::uint32_t columnProfile(const Partition& rows, int column) const;

  // The columns with a 1-entry in row `row`: [rowBegin(row), rowEnd(row)).
  const int* rowBegin(int row) const { return byRow_.entry.data() + byRow_.start[row]; }
  const int* rowEnd(int row) const { return byRow_.entry.data() + byRow_.start[row + 1]; }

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

  // The 1-entries of the matrix by row or by column: those of element x are
  // entry[start[x] .. start[x + 1]). Between orbits, multiplicity[k] is how
  // many 1-entries each member of entry[k] has in the members of x.
  struct Lists {
    std::vector<int> start, entry, multiplicity;
  };
  // A partition of orbits measured in members: the matrix's partition
  // position and length of every cell (by its name), the members of every
  // orbit, and all members.
  struct MemberSizes {
    std::vector<int> position, length, weight;
    int total = 0;
  };

  void prepare(int columnCount, int rowCount);
  template <bool kWithMultiplicities>
  void listByColumn(const Lists& byRow, int rows, int columns, Lists& byColumn);
  void queue(int name) { queue_[queueTail_++ % queueCapacity_] = name; }
  template <bool kOrbits>
  std::uint32_t refineFromEveryCell(Partition& columns, Partition& rows);
  template <bool kOrbits>
  void run(Partition& columns, Partition& rows);
  template <bool kOrbits>
  void split(Partition& target, Side& side, MemberSizes& targetSizes, int sign, const Lists& lists,
             const Partition& splitter, const MemberSizes& splitterSizes, int cell);
  template <bool kOrbits>
  void splitCell(Partition& target, Side& side, MemberSizes& sizes, int sign, int cell);
  void sortCellByCount(Partition& target, const Side& side, int cell, int low, int high);
  void mix(std::uint32_t value);

  template <bool kOrbits>
  void startWatch(const Partition& columns);
  template <bool kOrbits>
  void followWatchedCell(const Partition& columns, int cell, int end);
  void dropQueue();

  bool loadOrbitLists(const ByteMatrix& matrix, const KnownOrbits& orbits);
  bool startOrbitColumns(const KnownOrbits& orbits, const Partition& columns);
  void startOrbitRows(const KnownOrbits& orbits);
  void expandOrbits(const Partition& orbitCells, const MemberSizes& sizes,
                    const std::vector<int>& memberStart, const std::vector<int>& members,
                    Partition& cells) const;

  int rows_ = 0;
  int columns_ = 0;
  Lists byRow_, byColumn_;
  Side rowSide_, columnSide_;
  // The root refined through orbits: their lists, partitions and sizes, and
  // the members of every orbit (those of orbit o: members[memberStart[o] ..
  // memberStart[o + 1])).
  Lists orbitsByRow_, orbitsByColumn_;
  Partition orbitColumns_, orbitRows_;
  MemberSizes columnSizes_, rowSizes_;
  std::vector<int> columnMemberStart_, columnMembers_, rowMemberStart_, rowMembers_;
  // The orbits whose members are listed (stamp 0: none), and the matrix
  // they were listed for.
  struct ListedShape {
    std::uint64_t stamp = 0;
    int columnOrbits = 0, rowOrbits = 0, columns = 0, rows = 0;
    bool operator==(const ListedShape&) const = default;
  };
  ListedShape listed_;
  // Splitters: a column cell by its name, a row cell by minus its name.
  std::vector<int> queue_;
  int queueCapacity_ = 0;
  long long queueHead_ = 0;
  long long queueTail_ = 0;
  // Scratch of one cell's sort.
  std::vector<int> histogram_, sorted_;
  std::vector<unsigned long long> keys_;
  // The watched column cell: the position it holds, the columns it must
  // keep one of (or, through orbits, their orbits), and its name while
  // watched (0 otherwise).
  int watchedPosition_ = 0;
  int watchedFirst_ = 0;
  int watchedLast_ = 0;
  std::vector<int> watchedItems_;
  int watchedCell_ = 0;
  bool stoppedEarly_ = false;
  const int* columnOrbitOf_ = nullptr;
  std::uint32_t hash_ = 0;
  std::uint64_t splitters_ = 0;
};

}  // namespace tessera
