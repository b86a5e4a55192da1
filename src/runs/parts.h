// One classification split into parts that run in separate processes or on
// separate machines and share no file.
//
// Canonical augmentation accepts a code only as the child of its canonical
// parent, so the subtrees below two different codes of one dimension never
// hold the same class. Every part therefore searches the dimensions down to
// the split dimension in full (all find the same codes there, in the same
// order) and extends only the codes of the split dimension whose position
// among them is congruent to the part modulo the number of parts: round
// robin, so that large and small subtrees spread over the parts.
#pragma once

#include <string>

#include "engine/classification.h"

// The sizes of the subtrees below the codes of one dimension are heavy
// tailed (one in a hundred may hold a tenth of the run). Dealt out round
// robin, they even out over the parts once each part gets about
// kCodesPerPart of them and there are some hundreds in all; few parts can
// afford the deeper split, since the search above it, which every part
// repeats, stays small against each part's share.
inline constexpr int kCodesPerPart = 20;
inline constexpr int kMinCodesAtSplit = 200;
inline constexpr int kMaxParts = 100000;

// The number of codes the automatic split dimension needs: the first
// dimension with that many is taken, else k - 1.
std::int64_t codesWantedAtSplit(int parts);

// Why the part fields of a request cannot be run, or an empty string.
std::string partRefusal(const ClassificationRequest& request);

// A whole run, or one part of a split run when request.parts is set: what
// the command line asks for.
ClassificationResult classifyRequest(const ClassificationRequest& request,
                                     ClassificationReporter& reporter);

// Runs part request.part of request.parts (at least 1) into
// request.directory/part-I-of-P/, and writes its completion record once its
// result files are complete. A part whose completion record is there already
// and matches the request is not run again (alreadyComplete). A directory
// holding parts of another run is refused.
ClassificationResult classifyPart(const ClassificationRequest& request,
                                  ClassificationReporter& reporter);
