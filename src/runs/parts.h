// One classification split over tasks that run in separate processes or on
// separate machines and share only the run's directory.
//
// Canonical augmentation accepts a code only as the child of its canonical
// parent, so the subtrees below two different codes of one dimension never
// hold the same class. The first task to arrive searches the top of the run
// (every dimension down to the split dimension) once, under the lock of
// DIR/top/, and leaves there its result files and the table of units: one
// unit per code of the split dimension (unit_table.h). The other tasks wait
// for it, then every task takes the units still to do, one at a time, each
// under the lock of its own directory DIR/units/U/, and records each at once
// when it is complete. A task killed midway loses only the unit it was in;
// fast tasks take more units; none waits for a share fixed in advance.
#pragma once

#include <string>

#include "engine/classification.h"

namespace tessera {

// The sizes of the subtrees below the codes of one dimension are heavy
// tailed (one in a hundred may hold a tenth of the run). Taken from a queue,
// they even out over the tasks once there are some tens of codes per task
// and some hundreds in all; the top, searched once, stays small against the
// units below a split that deep.
inline constexpr int kCodesPerPart = 20;
inline constexpr int kMinCodesAtSplit = 200;
inline constexpr int kMaxParts = 100000;
// A unit costs a millisecond or two whatever it holds (its files written
// and synced, its parent labelled), and most codes of the split dimension
// have subtrees of about that size. So a unit takes consecutive codes of one
// block, as many as leave about this many units per task, and at least
// kMinUnits in all: enough for the queue to even the tasks out (the same
// heavy tail as above), few enough that the units' own cost stays small
// against the run. A block (the children of one parent) is never shared, so
// there are at least as many units as blocks.
inline constexpr int kUnitsPerTask = 8;
inline constexpr int kMinUnits = 200;

// The number of codes the automatic split dimension needs: the first
// dimension with that many is taken, else k - 1.
std::int64_t codesWantedAtSplit(int parts);

// The codes a unit takes at most when the split dimension has `codes` codes
// and the run has `parts` tasks.
int codesPerUnit(std::int64_t codes, int parts);

// Why the part fields of a request cannot be run, or an empty string.
std::string partRefusal(const ClassificationRequest& request);

// A whole run, or one task of a split run when request.parts is set: what
// the command line asks for.
ClassificationResult classifyRequest(const ClassificationRequest& request,
                                     ClassificationReporter& reporter);

// Runs task request.part of request.parts (at least 1) in
// request.directory: the top of the run when no task has searched it, then
// every unit not yet complete, starting at the task's own share of the
// table and wrapping round. A task that finds the whole run complete
// answers alreadyComplete. A directory holding another run is refused.
ClassificationResult classifyPart(const ClassificationRequest& request,
                                  ClassificationReporter& reporter);

}  // namespace tessera
