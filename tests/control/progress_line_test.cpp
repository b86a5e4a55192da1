/*
 * Tests how progressLine renders the accepted-code counts, rate and time estimate of a
 * ProgressFigures, and how duration and wallTimeLine format seconds.
 */
#include "control/progress_line.h"

#include <gtest/gtest.h>

namespace tessera {

namespace {

// Element 0 is not printed: {0, 0, 30, 120, 50} shows as dimensions 1..4 with "0 30 120 50". Its
// 200 codes in 10 s give 20 codes/s.
ProgressFigures figures(double wall, double share) {
  ProgressFigures f;
  f.acceptedPerDimension = {0, 0, 30, 120, 50};
  f.wallSeconds = wall;
  f.shareWalked = share;
  return f;
}

TEST(ProgressLine, NamesTheDimensionsAndShowsWallTimeAndRate) {
  EXPECT_EQ(progressLine(figures(10, 0)),
            "codes by dimension 1..4: 0 30 120 50 | 10 s, 20 codes/s");
}

// Only a walked share gives a basis for the time left: a quarter walked in
// 10 s leaves about 30 s.
TEST(ProgressLine, EstimatesTheTimeLeftOnlyFromAWalkedShare) {
  EXPECT_EQ(progressLine(figures(10, 0.25)),
            "codes by dimension 1..4: 0 30 120 50 | 10 s, 20 codes/s, 25% walked, about 30 s left");
  // While the split dimension is being chosen, the label and that phrase come first, and the
  // walked share and time left are left out.
  ProgressFigures choosing = figures(10, 0.25);
  choosing.choosingSplit = true;
  choosing.label = "part 3 of 8: ";
  EXPECT_EQ(progressLine(choosing),
            "part 3 of 8: choosing the split dimension: codes by dimension 1..4: 0 30 120 50 | "
            "10 s, 20 codes/s");
}

TEST(ProgressLine, AtTheStartNoRate) {
  ProgressFigures f = figures(0, 0);
  // With wall time 0 no rate is shown, and a two-entry list names dimension 1 only.
  f.acceptedPerDimension = {0, 0};
  EXPECT_EQ(progressLine(f), "codes by dimension 1..1: 0 | 0 s");
}

TEST(ProgressLine, DurationsReadAsSecondsMinutesOrHours) {
  // Seconds are rounded (59.6 gives 60 s) and shown alone up to 119 s. From 120 s the text shows
  // minutes with two-digit seconds, and at 7200 s hours with minutes, where 90061 s gives 25 h 01
  // min. Negative time shows as 0 s.
  const std::pair<double, const char*> cases[] = {
      {0.4, "0 s"},          {59.6, "60 s"},       {119, "119 s"},         {120, "2 min 00 s"},
      {3725, "62 min 05 s"}, {7200, "2 h 00 min"}, {90061, "25 h 01 min"}, {-3, "0 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(duration(seconds), text) << seconds;
}

// Wall time keeps two decimals, so 12.714 shows as 12.71 s.
TEST(ProgressLine, WallTimeHasItsOwnLine) { EXPECT_EQ(wallTimeLine(12.714), "wall time 12.71 s"); }

}  // namespace

}  // namespace tessera
