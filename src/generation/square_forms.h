// Self-orthogonality over GF(5) and GF(7), where it is not a property of a
// class of codes.
//
// A monomial map that rescales a coordinate by a whose square is not 1
// changes the Euclidean inner product there by the factor a^2: of two
// equivalent codes one may be self-orthogonal and the other not (over GF(2),
// GF(3) and, with the Hermitian product, GF(4) every nonzero a has
// a^2 = 1, resp. a^3 = 1, and the question does not arise). So a class
// counts as self-orthogonal when it has a self-orthogonal member, that is
// when some diagonal form diag(s_1, ..., s_L) with every s_p a nonzero square
// makes the code orthogonal to itself: C diag(a), a_p^2 = s_p, is then a
// self-orthogonal member. The property is the same for every member of a
// class, and a shortened code keeps it, as canonical augmentation needs.
//
// The search for a form groups the columns by the point they span: a class
// of r proportional columns contributes t v v^T (v its normalised column)
// where t can be any sum of r nonzero squares, and the code has a form
// exactly when sum_c t_c v_c v_c^T = 0 has a solution with every t_c
// reachable. Classes of many columns reach every element and leave the
// linear algebra; only the others are searched.
#pragma once

#include <cstdint>

#include "field/field_tables.h"
#include "records/limits.h"
#include "records/zeroed_table.h"

namespace tessera {

class SquareForms {
 public:
  // `field` is the run's field, GF(5) or GF(7) when a form is searched.
  explicit SquareForms(const Field& field);

  // True when some form of nonzero squares makes rows 1..m (positions
  // 1..length) orthogonal to themselves, over the field given (q = its q). Keeps the scaling of a
  // self-orthogonal member.
  bool findForm(const std::int32_t (*rows)[kMaxPositions], int m, int length, int q);

  // Rows 1..m, positions 1..length, times the scaling of the last
  // successful findForm on them: a self-orthogonal code equivalent to the
  // rows. Valid until the next call.
  const std::int32_t (*scaledRows(const std::int32_t (*rows)[kMaxPositions], int m,
                                  int length))[kMaxPositions];

 private:
  const Field& field_;
  static constexpr int kEquations = kMaxRows * (kMaxRows + 1) / 2;
  static constexpr int kReachTerms = 8;  // enough for every element over GF(5) and GF(7)
  struct Workspace {
    // Per position: its class (-1: a zero column) and its first nonzero entry.
    int classOf[kMaxPositions];
    int lead[kMaxPositions];
    std::uint64_t projectiveKey[kMaxPositions];  // the class's normalised point in base q
    int classSize[kMaxPositions];
    std::int32_t point[kMaxPositions][kMaxRows];  // normalised: first nonzero entry 1
    // The equations sum_c t_c v_c[i] v_c[j] = 0, one per i <= j, in the
    // classes' order of elimination; reduced to echelon form.
    std::int32_t equation[kEquations][kMaxPositions];
    int order[kMaxPositions];       // classes in elimination order: unrestricted ones first
    int pivotRowOf[kMaxPositions];  // -1 for a free class
    int pivotOfRow[kEquations];
    // The search: the free restricted classes, the rows decided after each.
    int freeClass[kMaxPositions];
    int rowsDecidedAfter[kMaxPositions];
    int decidedRow[kEquations];
    int lastFreeOf[kEquations];  // the last free class a row reads, -1 for none
    int value[kMaxPositions];    // t_c of the solution
    int left[kMaxPositions];     // while scaling: members of the class not yet scaled
    int scale[kMaxPositions];    // per position, the member's scaling
    std::int32_t scaled[kMaxRows][kMaxPositions];
  };

  int add(int a, int b) const;
  int mul(int a, int b) const;
  int sub(int a, int b) const;
  void prepareField(int q);
  // Bit x is set when x is a sum of r nonzero squares (r = 0: only 0).
  std::uint32_t reach(int r) const { return reach_[r < kReachTerms ? r : kReachTerms]; }
  void groupColumns(const std::int32_t (*rows)[kMaxPositions], int m, int length, int q);
  bool restricted(int c) const;
  int eliminate(int m);
  bool orderDecisions(int rank);
  bool assign(int index, int q);
  int pivotValue(int row) const;
  bool pivotsHold(int index) const;
  void solvePivots(int rank);
  void chooseScaling(int length, int q);

  ZeroedTable<Workspace> work_ = makeZeroed<Workspace>();
  int classes_ = 0;
  int equations_ = 0;
  int freeCount_ = 0;
  std::uint32_t reach_[kReachTerms + 1] = {};
  int reachField_ = 0;
  int squareRoot_[8] = {};
  int nonSquare_ = 0;
};

}  // namespace tessera
