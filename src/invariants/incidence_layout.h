// Reading the incidence matrix's columns back as coordinates: which block a
// binary column belongs to, and what a permutation of the columns that keeps
// the blocks does to a coordinate's values. The layout itself is written by
// incidence.cpp; this is its decoder, for those who read automorphisms.
#pragma once

namespace tessera {

// What a column permutation does to one coordinate block.
struct BlockImage {
  bool keepsBlock = false;  // the block goes onto one block as a whole, as a scaling would
  int target = 0;           // the block it goes to (1-based, as the classes)
  // The values of the coordinate are multiplied by the element of exponent
  // index 1 + rotation (multipleIndex's numbering); 0 over GF(2).
  int rotation = 0;
  // GF(4): the values are squared first (the field automorphism).
  bool conjugates = false;
};

class IncidenceLayout {
 public:
  // The layout of incidence matrices over GF(q).
  explicit IncidenceLayout(int q);

  int blockWidth() const { return width_; }
  // The block (coordinate class, from 1) of binary column `column`.
  int blockOf(int column) const { return (column - 1) / width_ + 1; }
  int firstColumnOf(int block) const { return (block - 1) * width_ + 1; }
  int lastColumnOf(int block) const { return block * width_; }

  // Where image[1..] (a permutation of the columns) takes block `block`:
  // keepsBlock false when the block is split over several blocks, or its
  // columns are moved in a way no scaling (or, over GF(4), scaling after
  // squaring) moves them.
  BlockImage imageOf(const int* image, int block) const;

 private:
  BlockImage fourImage(const int* image, int base, BlockImage found) const;
  BlockImage rotatedImage(const int* image, int base, BlockImage found) const;

  int q_;
  int width_;
  int step_;
};

}  // namespace tessera
