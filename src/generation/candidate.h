// The test and acceptance of one child built by the extension search: a
// short pipeline over the stages, in the order they run.
//
//   1. restrictions (restrictions.h): self-orthogonality, dual distance,
//      minimum distance or allowed weights, the GF(5)/GF(7) form;
//   2. key test (key_test.h): the new coordinate must have the least first key;
//   3. codeword set and incidence matrix (child_incidence.h);
//   4. parent test (parent_test.h): canonical labelling, the new coordinate
//      in the chosen orbit; the class maps of an accepted child are kept
//      (class_maps.h);
//   5. store (child_records.h): a new canonical form, the accepted code to
//      the observer, the split record.
#pragma once

#include <cstdint>
#include <vector>

#include "canonical/labeller.h"
#include "distance/distance_engine.h"
#include "generation/child_automorphisms.h"
#include "generation/child_incidence.h"
#include "generation/child_kind.h"
#include "generation/class_maps.h"
#include "generation/key_test.h"
#include "generation/parent_symmetry.h"
#include "generation/parent_test.h"
#include "generation/restrictions.h"

namespace tessera {

class RunObserver;
class Search;
struct SplitTables;

// A new row and its multiple by a nonzero scalar give equivalent children
// (the same code after the new coordinate is rescaled), and the split
// enumeration meets every multiple of a row, under the same parent, as the
// split of the correspondingly scaled sibling. True when the split in `t` is
// the greatest of its multiples (class after class of the parent, nonzero
// value after value); only that one goes on to the canonical form.
bool isGreatestMultiple(const SplitTables& t, const Field& field);

// A child as the search hands it to the candidate test. An enumerated child
// is handed over after every cell in brute generation (for its pre-check),
// otherwise once its last cell is filled.
struct ChildInHand {
  int dimension = 0;
  ChildKind kind = ChildKind::enumerated;
  int placedColumns = 0;  // positions of the new row written so far
  bool lastCell = false;  // the enumeration has filled the new row's last cell
};

// What the candidate test decided about a child.
enum class ChildDecision {
  partial,   // not yet a whole child: nothing tested
  stopped,   // the observer asked the search to stop
  pruned,    // brute generation: no valid code grows from this partial child
  skipped,   // decided by an equivalent child of the same parent met before
  rejected,  // failed a restriction or the parent test, or its form was known
  accepted,  // written to the results, to be extended
};

// What the candidate test did since the run began: complete children tested
// against the restrictions, children that reached the canonical labelling
// (and those whose parent test the refined root partition already failed),
// and children accepted. For measurements only.
struct CandidateCounts {
  std::uint64_t tested = 0;
  std::uint64_t valid = 0;  // met the restrictions: its codeword set was built
  std::uint64_t labelled = 0;
  std::uint64_t rejectedByKey = 0;     // new coordinate without the least first key
  std::uint64_t rejectedAtRoot = 0;    // parent test decided by the refined root
  std::uint64_t smallerMultiples = 0;  // passed over for a greater multiple of the new row
  std::uint64_t duplicates = 0;        // passed the parent test, but the form was known
  // Children decided by an equivalent child of the same parent met before.
  std::uint64_t skippedBySymmetry = 0;
  std::uint64_t parentsLabelled = 0;  // to find the parents' automorphisms
  std::uint64_t accepted = 0;
};

// The stages with the records they work in, all of which keep their memory
// from one candidate to the next, and the current parent's symmetry.
class CandidateTest {
 public:
  // Tests children over `field`, which outlives it.
  explicit CandidateTest(const Field& field);
  CandidateTest(const CandidateTest&) = delete;
  CandidateTest& operator=(const CandidateTest&) = delete;

  // Tests a child whose new row is generator row child.dimension, hands an
  // accepted code to the observer and appends the child's split record to
  // the record list of its dimension.
  ChildDecision evaluate(Search& search, const ChildInHand& child, RunObserver& observer);

  // Codes of dimension 1 are the seeds themselves and are never extended:
  // when the run asks for dimension 1, the seeds that meet the restrictions
  // are handed to the observer as codes of full dimension.
  void writeDimensionOneCodes(Search& search, RunObserver& observer);

  // Finds the automorphisms of the parent in rows 1..a (its split classes in
  // the search's parent table; `number` the number of its record), so that
  // equivalent children are tested once.
  void learnParentSymmetry(Search& search, int a, std::int64_t number);

  const CandidateCounts& counts() const { return counts_; }
  const LabellerCounts& labellerCounts() const { return parentTest_.counts(); }

 private:
  bool isCanonicalChild(Search& search, int m);
  void prepareChildAutomorphisms(Search& search, int m);
  void keepMapsOfAccepted(Search& search, int m);
  void labelParent(Search& search, int a);

  const Field& field_;
  // The information-set engine of the restrictions and the codeword set.
  DistanceEngine distanceEngine_{field_};
  ChildRestrictions restrictions_{field_, distanceEngine_};
  ChildIncidence incidence_{field_, distanceEngine_};
  FirstKeyTest keyTest_{field_, restrictions_, incidence_};
  ParentTest parentTest_{field_};
  KeptClassMaps keptMaps_;
  CandidateCounts counts_;
  // The current parent's automorphisms, and the scratch they are read into.
  ParentSymmetry symmetry_{field_};
  std::vector<int> runLengths_;
  std::vector<ColumnMap> columnMaps_;
  // The parent's generators that keep the child under test, for its labelling.
  std::vector<KeptChildMap> keptChildMaps_;
  ChildAutomorphisms childAutomorphisms_;
};

}  // namespace tessera
