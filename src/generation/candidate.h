// The test and acceptance of one child built by the extension search.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "canonical/labeller.h"
#include "distance/distance_engine.h"
#include "generation/child_columns.h"
#include "generation/parent_symmetry.h"
#include "generation/square_forms.h"
#include "invariants/column_invariants.h"
#include "invariants/incidence.h"
#include "invariants/light_words.h"
#include "records/limits.h"
#include "records/matrix_records.h"
#include "records/zeroed_table.h"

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

// How a child was made.
enum class ChildKind {
  enumerated,  // built by the split enumeration
  forced,      // every class held one column
};
inline constexpr ChildKind kEnumeratedChild = ChildKind::enumerated;
inline constexpr ChildKind kForcedChild = ChildKind::forced;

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

// The candidate test with the records it works in: the code and its dual,
// the distance engine, the column classes and invariants, the incidence
// matrix with its colours, and the canonical labeller. All of them keep
// their memory from one candidate to the next.
class CandidateTest {
 public:
  // Tests children over `field`, which outlives it.
  explicit CandidateTest(const Field& field);
  ~CandidateTest();
  CandidateTest(const CandidateTest&) = delete;
  CandidateTest& operator=(const CandidateTest&) = delete;

  // Tests a child (for kEnumeratedChild: acts only once the cell
  // (classIndex, valueIndex) is the last one), writes an accepted code to the
  // result files and appends the child's split record to the record list of
  // its dimension. In brute mode it may set search.pruned instead.
  int evaluate(Search& search, int q, int valueIndex, int classIndex, int lastClassIndex, int m,
               int placedColumns, ChildKind type, RunObserver& observer);

  // Codes of dimension 1 are the seeds themselves and are never extended:
  // when the run asks for dimension 1, the seeds that meet the restrictions
  // are handed to the observer as codes of full dimension.
  void writeDimensionOneCodes(Search& search, RunObserver& observer);

  // Finds the automorphisms of the parent in rows 1..a (its split classes in
  // the search's parent table; `number` the number of its record), so that
  // equivalent children are tested once.
  void learnParentSymmetry(Search& search, int a, std::int64_t number);

  const CandidateCounts& counts() const { return counts_; }
  const LabellerCounts& labellerCounts() const { return labeller_.counts(); }

 private:
  void loadCode(Search& search, int m, ChildKind type);
  int checkDistanceOf(const ByteMatrix& code);
  int passesDualDistance(Search& search, int m);
  CodeWalk walkNewWords(Search& search, int m, ChildKind type);
  void countEveryProfileWeight(Search& search, int m);
  int passesDistanceAndWeights(Search& search);
  const unsigned char* acceptableWeights(const Search& search);
  bool passesCodeRestrictions(Search& search, int m, ChildKind type);
  bool passesRestrictions(Search& search, int m, ChildKind type);
  const std::int32_t (*rowsToWrite(Search& search, int m))[kMaxPositions];
  bool isCanonicalChild(Search& search, int m, int q);
  bool readClassMap(const int* image, int rows, int q, bool semilinear, ColumnMap& map);
  void readClassMaps(int rows, int q, bool semilinear, std::vector<ColumnMap>& maps);
  void keepMapsOfAccepted(Search& search, int m);
  const std::vector<ColumnMap>* mapsKeptFor(Search& search, int a, std::int64_t number) const;
  std::uint64_t classKey(int c, int rows, int q) const;
  std::uint64_t keyOf(int multiplicity, int column) const;
  bool newColumnMayHaveLeastKey(Search& search, int m);
  void computeClassKeys(Search& search, int m);
  void colourByKeys(int q);
  bool newCoordinateHasLeastKey() const;
  void prepareInvariants();
  void buildCodewordSet(Search& search, int m, int q);
  int chosenColumn();
  int chosenRootCell() const;
  bool newCoordinateIn(int rootCell) const;
  int firstTestedColumn() const;
  bool passesParentTest();
  bool isNewCanonicalForm(Search& search);

  const Field& field_;
  ByteMatrix code_;
  ByteMatrix dual_;
  DistanceEngine distanceEngine_{field_};
  // Both are sized for the longest codes; most runs touch a few pages of them.
  ZeroedTable<ClassRepresentatives> classStorage_ = makeZeroed<ClassRepresentatives>();
  ZeroedTable<ColumnInvariants> invariantStorage_ = makeZeroed<ColumnInvariants>();
  ClassRepresentatives& childClasses_ = *classStorage_;
  ColumnInvariants& columnInvariants_ = *invariantStorage_;
  // The candidate's incidence matrix and the colours of its columns, as the
  // invariants leave them for the labeller.
  ByteMatrix incidenceMatrix_;
  IntMatrix columnColours_;
  int coloursInUse_ = 0;
  IncidenceTarget labellerInput_{columnInvariants_, incidenceMatrix_, columnColours_,
                                 coloursInUse_};
  CanonicalLabeller labeller_;
  CandidateCounts counts_;
  ParentSymmetry symmetry_{field_};
  // Self-orthogonality over GF(5) and GF(7): the form that makes the
  // candidate self-orthogonal, and the scaled rows written for it.
  SquareForms squareForms_{field_};
  std::vector<int> runLengths_;
  std::vector<ColumnMap> columnMaps_;
  // The class maps of the accepted children of the current parents, read
  // from the labelling that accepted them, for when they are extended: a
  // parent whose maps are kept is not labelled again. Per dimension, in the
  // order of the record numbers; the rows' fingerprint guards the match.
  struct KeptMaps {
    std::int64_t number = 0;
    std::uint64_t fingerprint = 0;
    std::vector<ColumnMap> maps;
  };
  std::vector<KeptMaps> keptMaps_[kMaxRows + 1];
  // The first key of the column colouring, per column class: the key, its
  // rank among the keys (1 = least), and the order that sorts the classes.
  // Codes of small dimension: the distance check's walk counts the light
  // words of every column of the code, and the keys take them from it.
  CodeWalker walker_{field_};
  bool walkedProfile_ = false;
  // The child walk counts first only the words of the lightest weights,
  // which decide most key tests; the other counts come when needed.
  static constexpr int kKeyPrefixWeights = 1;
  // acceptableWeight_[w] != 0: a codeword of weight w meets the restrictions
  // (made for minimum distance acceptableFor_).
  unsigned char acceptableWeight_[kMaxPositions + 1] = {};
  int acceptableFor_ = -1;
  std::uint64_t classKey_[kMaxPositions] = {};
  int classRank_[kMaxPositions] = {};
  int classOrder_[kMaxPositions] = {};
  std::vector<int> scalingImage_;  // the incidence columns under a global scaling
  // Scratch of the least-key test on columns: the projective key of every
  // column from the first nonzero one, and how many columns share it.
  ChildColumns childColumns_;
  std::uint64_t columnKey_[kMaxPositions] = {};
  int columnMultiplicity_[kMaxPositions] = {};
};
