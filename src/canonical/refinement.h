// Refinement of a column partition and a row partition against each other,
// and the two numbers that summarise a search node: the refinement hash and
// the node invariant. Both depend only on cell numbers, piece positions and
// sizes and counts of 1-entries, never on row or column numbers, so nodes
// that correspond under a relabelling of rows and columns get equal values.
#pragma once

#include "canonical/canonmem.h"

inline constexpr int kInitialRefinement = 0;
inline constexpr int kRefinementAfterIndividualisation = 1;

// Refines p (columns) and q (rows) in place until neither splits the other.
// The initial mode starts from every column cell; the mode after
// individualisation starts from the active column cell that individualise left.
// canonWorkspace.refinementHash holds the hash of this refinement afterwards.
void refinePartitions(OrderedPartition& p, OrderedPartition& q, int mode);

// One pass of the refinement: rows q against the active column cells of p,
// leaving the pieces to refine columns against in activeRowCells (all pieces
// of every split row cell but the first of its largest; every cell while
// firstPass is 1). Nothing changes when no row cell splits.
void rowPass(const OrderedPartition& p, OrderedPartition& q);

// Columns p against the active row cells of q, leaving activeColumnCells
// likewise, but keeping the last of the largest pieces inactive.
void columnPass(OrderedPartition& p, const OrderedPartition& q);

// Bit-packed copies of canonInput that speed up the counting of every
// refinement until forgetRefinementBits; the results are the same with or
// without them. Prepared outside the search attempts, so the attempts
// themselves allocate nothing.
void prepareRefinementBits();
void forgetRefinementBits();
// The hash of the last refinePartitions, always below 33.
std::uint64_t refinementHash();

// Invariant of the search node at level `level` (partitions colPart[level],
// rowPart[level], individualised columns path[1..level]), in 0..11110; 1 for
// level 0 and below.
int nodeInvariant(int level);
