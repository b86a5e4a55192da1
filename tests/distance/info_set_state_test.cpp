/*
 * Checks that ensureInfoSetState sizes its slots from dimension, length and plan, keeps the same
 * storage and contents when a new request fits, and grows it when more slots are needed.
 */
#include "distance/info_set_state.h"

#include <gtest/gtest.h>

namespace tessera {

namespace {

TEST(InfoSetStateRecord, SlotCountFollowsTheModeAndStorageOnlyGrows) {
  InfoSetState s = ensureInfoSetState(InfoSetState{}, 4, 30, MatrixPlan::several);
  EXPECT_EQ(s.matricesWanted, 30 / 4 + 4);
  EXPECT_EQ(s.rowsCap, 11);
  s.pivots[11][4] = 5;
  s.weightSpectrum[30] = 9;
  int** const slots = s.pivots;
  // The single plan wants 3 slots, fewer than the 11 held, so pivots keeps its pointer and the
  // spectrum keeps its count.
  s = ensureInfoSetState(s, 4, 30, MatrixPlan::single);
  EXPECT_EQ(s.matricesWanted, 3);
  EXPECT_EQ(s.pivots, slots);
  EXPECT_EQ(s.weightSpectrum[30], 9u);
  s = ensureInfoSetState(s, 2, 30, MatrixPlan::several);  // 19 slots: more than allocated
  EXPECT_EQ(s.rowsCap, 19);
  EXPECT_EQ(s.dimCap, 2);
  s = releaseInfoSetState(s);
  EXPECT_EQ(s.mem, kNoStorage);
}

}  // namespace

}  // namespace tessera
