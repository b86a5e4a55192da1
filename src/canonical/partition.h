// Ordered partitions of the columns or of the rows of a 0/1 matrix, as the
// canonical search and its refinement use them.
//
// Elements (column or row numbers 1..size) are listed cell after cell. A cell
// is named by the position of its first element, so that splitting a cell
// renames no other cell and a cell's name depends only on the sizes of the
// cells before it, never on which elements they hold. Positions are 1-based.
#pragma once

#include <vector>

namespace tessera {

struct Partition {
  std::vector<int> element;     // [position]: the element there
  std::vector<int> cellOf;      // [element]: the first position of its cell
  std::vector<int> cellLength;  // [first position of a cell]: its length
  int size = 0;
  int cellCount = 0;

  // Makes room for `elements` elements; contents are lost when it grows.
  void reserve(int elements);

  // One cell holding 1..n in increasing order.
  void makeUnit(int n);
  // One cell per colour value that occurs (colours[1..n] in 1..n), in
  // increasing colour order, elements in increasing number inside each cell.
  // `fill` is scratch for n + 1 entries.
  void makeColoured(int n, const int* colours, std::vector<int>& fill);
  // Every element its own cell, element i at position i.
  void makeDiscrete(int n);

  // Copies everything from `from`, which must hold as many elements.
  void copyFrom(const Partition& from);

  bool isDiscrete() const { return cellCount == size; }
  // Splits `key`, an element of the cell starting at `cell` (of two or more
  // elements), off into a cell of its own at that position; the rest of the
  // cell follows it as one cell.
  void individualise(int cell, int key);

  // The first cell of greatest length; halts with "ERROR1" when there is none.
  int firstLargestCell() const;
  // The first cell of least length above one; the same halt when there is none.
  int firstSmallestCell() const;
};

}  // namespace tessera
