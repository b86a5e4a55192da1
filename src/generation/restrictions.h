// The first stage of the candidate test: does a child meet the restrictions
// of the run (self-orthogonality, dual distance, minimum distance or allowed
// weights, and over GF(5) and GF(7) a self-orthogonal form)? Its walk through
// the codewords also leaves the light-word counts that the key test reads.
#pragma once

#include <cstdint>

#include "distance/distance_engine.h"
#include "generation/child_kind.h"
#include "generation/run_parameters.h"
#include "generation/square_forms.h"
#include "invariants/light_words.h"
#include "records/limits.h"
#include "records/matrix_records.h"

namespace tessera {

class Search;

// The least weight a nonzero word of a child may have under `p` (the
// minimum distance d, or the lightest allowed weight when the weights are
// listed).
int lightestAcceptableWeight(const RunParameters& p, int d);

class ChildRestrictions {
 public:
  // Tests over `field` with `engine`; both outlive it.
  ChildRestrictions(const Field& field, DistanceEngine& engine);
  ~ChildRestrictions();
  ChildRestrictions(const ChildRestrictions&) = delete;
  ChildRestrictions& operator=(const ChildRestrictions&) = delete;

  // The child in generator rows 1..m of the code under test.
  bool passes(Search& search, int m, ChildKind type);
  // A seed of dimension 1 (generator row 1), of an allowed weight and at
  // least d: the dual distance and, over GF(5) and GF(7), the form.
  bool seedPasses(Search& search);

  // A new parent: the counts of the last one no longer apply.
  void forgetParent() { walker_.forgetParent(); }
  // Walks the parent in rows 1..a; its children's walks start from its counts.
  void walkParent(Search& search, int a);

  // True when the last walk counted the light words of every column (the
  // codes small enough to walk); the counts are then in walker().profile().
  bool walkedProfile() const { return walkedProfile_; }
  const CodeWalker& walker() const { return walker_; }
  // After a child walk that counted only the lightest weights: the rest of
  // the child's counts.
  void countEveryProfileWeight(Search& search, int m);

  // An accepted code as the result files get it: over GF(5) and GF(7) a
  // self-orthogonal run writes the self-orthogonal member its test found.
  const std::int32_t (*rowsToWrite(Search& search, int m))[kMaxPositions];

 private:
  void loadCode(Search& search, int m, ChildKind type);
  int checkDistanceOf(const ByteMatrix& code);
  int passesDualDistance(Search& search, int m);
  CodeWalk walkNewWords(Search& search, int m, ChildKind type);
  int passesDistanceAndWeights(Search& search);
  const unsigned char* acceptableWeights(const Search& search);
  bool passesCodeRestrictions(Search& search, int m, ChildKind type);

  DistanceEngine& engine_;
  // The code under test and its dual, filled only for the tests that read
  // them (the dual distance, and codes too large to walk).
  ByteMatrix code_;
  ByteMatrix dual_;
  // Codes of small dimension: the distance check's walk counts the light
  // words of every column of the code, and the keys take them from it.
  CodeWalker walker_;
  bool walkedProfile_ = false;
  // acceptableWeight_[w] != 0: a codeword of weight w meets the restrictions
  // (made for minimum distance acceptableFor_).
  unsigned char acceptableWeight_[kMaxPositions + 1] = {};
  int acceptableFor_ = -1;
  // Self-orthogonality over GF(5) and GF(7): the form that makes the
  // candidate self-orthogonal, and the scaled rows written for it.
  SquareForms squareForms_;
};

}  // namespace tessera
