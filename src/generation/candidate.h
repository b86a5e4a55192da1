// The test and acceptance of one child built by the extension search.
#pragma once

#include <cstdint>
#include <cstdio>

#include "canonical/labeller.h"

class RunObserver;

// Kinds of child.
inline constexpr int kEnumeratedChild = 1;  // built by the split enumeration
inline constexpr int kForcedChild = 3;      // every class held one column

// Tests a child (for kEnumeratedChild: acts only once the cell
// (classIndex, valueIndex) is the last one), writes an accepted code to the
// result files and appends the child's split record to `out`. In brute mode
// it may set pruneFlag instead.
int evaluateCandidate(int lastValueIndex, int q, int valueIndex, int classIndex,
                      int lastClassIndex, std::FILE* out, int m, int placedColumns, int type,
                      RunObserver& observer);

// Codes of dimension 1 are the seeds themselves and are never extended: when
// the run asks for dimension 1, the seeds that meet the restrictions are
// handed to the observer as codes of full dimension.
void writeDimensionOneCodes(RunObserver& observer);

// What the candidate test did since the counts were last cleared: complete
// children tested against the restrictions, children that reached the
// canonical labelling, and children accepted. For measurements only.
struct CandidateCounts {
  std::uint64_t tested = 0;
  std::uint64_t labelled = 0;
  std::uint64_t accepted = 0;
};
const CandidateCounts& candidateCounts();
const LabellerCounts& labellerCounts();
void clearCandidateCounts();
