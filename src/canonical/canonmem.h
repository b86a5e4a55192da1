// Working memory of the canonical search and the ordered partitions it works on.
//
// The search runs once per candidate code and must not allocate while it
// runs, so every array it touches lives in one workspace that is allocated on
// first use and only ever regrown (released and allocated again, contents
// lost) by ensureCanonWorkspace. All arrays are 1-based: an array for
// capacity m holds entries 0..m and entry 0 carries nothing.
#pragma once

#include <cstdint>

// Which index array computeCellIndex fills for a partition.
inline constexpr int kColumnPartition = 1;
inline constexpr int kRowPartition = 2;

// searchStatus of one search attempt.
inline constexpr int kSearchComplete = 0;
inline constexpr int kStoreFull = 1;    // the automorphism store had no free slot
inline constexpr int kOutOfLevels = 3;  // a path needed level levelCapacity - 1 or deeper

// Columns or rows listed cell after cell. Cells are numbered 1..cellCount in
// the order of their positions; cellStart[1] = 1 and every cell starts where
// the previous one ends. Discrete when every cell holds one element.
struct OrderedPartition {
  int* elements = nullptr;
  int* cellStart = nullptr;
  int* cellSize = nullptr;
  int targetCell = 0;  // cell chosen for branching (column partitions of the search)
  int elementCount = 0;
  int cellCount = 0;
  int kind = 0;  // kColumnPartition or kRowPartition, fixed when the arrays are obtained
};

// The columns of a node's target cell still eligible for branching.
struct CandidateList {
  int* items = nullptr;
  int count = 0;
};

// One stored automorphism: the image of every column and of every row.
struct AutomorphismSlot {
  int* columnImage = nullptr;
  int* rowImage = nullptr;
};

struct CanonWorkspace {
  // Capacities. After every ensureCanonWorkspace: C < columnCapacity,
  // R < rowCapacity.
  int allocated = 0;
  int levelCapacity = 0;
  int autoCapacity = 0;
  int columnCapacity = 0;
  int rowCapacity = 0;

  // Per level 0..levelCapacity.
  OrderedPartition* colPart = nullptr;
  OrderedPartition* rowPart = nullptr;
  CandidateList* cand = nullptr;
  int* path = nullptr;
  int* firstPath = nullptr;
  int* bestPath = nullptr;
  int* tried = nullptr;
  int* invCur = nullptr;
  int* hashCur = nullptr;
  int* invFirst = nullptr;
  int* hashFirst = nullptr;
  int* invBest = nullptr;
  int* hashBest = nullptr;
  int* cmpBest = nullptr;
  int* eqFirst = nullptr;
  int* eqBest = nullptr;

  // Automorphisms found: slots 0..autoCapacity, filled from slot 1.
  AutomorphismSlot* automorphismStore = nullptr;
  int automorphismCount = 0;

  // Single column partitions. bestColPart.elements[i] is the input column
  // that goes to position i of the canonical order; orbitPartition holds the
  // column orbits of the automorphisms found.
  OrderedPartition firstColPart, bestColPart, orbitPartition;
  OrderedPartition mergeBuild, columnWork, columnBuild;
  // Single row partitions. bestRowPart.elements[j] is the input row that goes
  // to position j of the canonical order.
  OrderedPartition firstRowPart, bestRowPart, rowWork, rowBuild;

  // Per column.
  int* colours = nullptr;
  int* activeColumnCells = nullptr;
  int activeColumnCount = 0;
  int* columnLargest = nullptr;  // flags: the piece of a split cell that stays inactive
  int* colMap = nullptr;
  int* orbitIndex = nullptr;
  int* orbitRepresentative = nullptr;
  int* columnCellIndex = nullptr;
  int* columnPresent = nullptr;  // also the per-colour fill counters of colourPartition
  int* stabSeen = nullptr;
  int* stabMinimum = nullptr;
  int* stabQueue = nullptr;
  int* mergeVisited = nullptr;

  // Per row.
  int* rowMap = nullptr;
  int* activeRowCells = nullptr;
  int activeRowCount = 0;
  int* rowLargest = nullptr;
  int* rowCellIndex = nullptr;
  int* rowPresent = nullptr;

  // Refinement scratch (counting sort of one cell), columnCapacity + rowCapacity entries.
  int* elementCounts = nullptr;
  int* countHistogram = nullptr;
  int* countStart = nullptr;

  // Scalars of the search and the refinement.
  int coloured = 0;  // the colour flag of the running computation
  int pathLength = 0;
  int curDepth = 0;
  int firstDepth = 0;
  int bestDepth = 0;
  int firstPathLevel = 0;
  int searchStatus = 0;
  int firstPass = 0;
  std::uint64_t refinementHash = 0;
  std::uint64_t rootHash = 0;  // refinementHash of the root's initial refinement
};

extern CanonWorkspace canonWorkspace;

// Makes the workspace fit canonInput and the two requests; halts if memory
// cannot be obtained. Level and slot capacities grow by 3 at a time, column
// and row capacities jump to the matrix size plus 3.
void ensureCanonWorkspace(int levels, int autos);

// Releases every array; returns 0 when there was nothing to release or an
// array was missing. Capacities are kept, so the next allocation grows from them.
int releaseCanonWorkspace();

void unitPartition(OrderedPartition& p, int m);
// p, a unit partition of the columns, becomes one cell per colour value
// 1..greatest colour, columns in increasing number inside each cell.
void colourPartition(OrderedPartition& p, const int* colours);
void discretePartition(OrderedPartition& p, int m);
// Copies everything but targetCell.
void copyPartition(OrderedPartition& to, const OrderedPartition& from);
bool isDiscrete(const OrderedPartition& p);

// First cell of greatest size; halts ("ERROR1") when no cell has any element.
void chooseTargetCell(OrderedPartition& p);
void loadCandidates(CandidateList& list, const OrderedPartition& p);

// to := from with the first element of the target cell split off into a cell
// of its own, which becomes the only active column cell; returns that element.
int individualiseFirst(const OrderedPartition& from, OrderedPartition& to);
// Same with column `key` of the target cell split off (swapped to the front).
void individualise(const OrderedPartition& from, OrderedPartition& to, int key);

// Fills columnCellIndex (column partition) or rowCellIndex (row partition)
// with the cell number of every element; halts ("ERROR col" / "ERROR row")
// when an element is missing.
void computeCellIndex(const OrderedPartition& p);
