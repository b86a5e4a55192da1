#include "invariants/incidence_layout.h"

#include "invariants/incidence.h"

namespace tessera {

IncidenceLayout::IncidenceLayout(int q)
    : q_(q), width_(incidenceBlockWidth(q)), step_(incidenceRotationStep(q)) {}

BlockImage IncidenceLayout::imageOf(const int* image, int block) const {
  const int base = firstColumnOf(block);
  BlockImage found;
  found.target = blockOf(image[base]);
  for (int p = 0; p < width_; ++p)
    if (blockOf(image[base + p]) != found.target) return found;
  if (q_ == 4) return fourImage(image, base, found);
  if (q_ > 2) return rotatedImage(image, base, found);
  found.keepsBlock = true;
  return found;
}

// Over GF(4) the first columns of the three pairs are equal (any
// automorphism may exchange them), and the second column of pair t is the
// one where exponent t is 0: where these go tells the exponents' map, e to
// e + k (times the element of exponent k) or, for the field automorphism,
// e to 2e + k (x to its square, then times that element).
BlockImage IncidenceLayout::fourImage(const int* image, int base, BlockImage found) const {
  constexpr int kPairs = 3;
  int exponentImage[kPairs] = {};
  for (int e = 0; e < kPairs; ++e) {
    const int offset = (image[base + 2 * e + 1] - 1) % width_;
    if (offset % 2 != 1) return found;
    exponentImage[e] = (offset - 1) / 2;
  }
  const int k = exponentImage[0];
  const bool linear = exponentImage[1] == (1 + k) % kPairs;
  const bool conjugating = exponentImage[1] == (2 + k) % kPairs;
  if (!linear && !conjugating) return found;
  found.keepsBlock = true;
  found.rotation = k;
  found.conjugates = conjugating;
  return found;
}

// Over GF(3), GF(5) and GF(7) a block goes over rotated by k rotation steps,
// which multiplies the coordinate's values by the element of exponent k.
BlockImage IncidenceLayout::rotatedImage(const int* image, int base, BlockImage found) const {
  const int offset = (image[base] - 1) % width_;
  if (offset % step_ != 0) return found;
  const int targetBase = firstColumnOf(found.target);
  for (int p = 0; p < width_; ++p)
    if (image[base + p] != targetBase + (p + offset) % width_) return found;
  found.keepsBlock = true;
  found.rotation = offset / step_;
  return found;
}

}  // namespace tessera
