// The source level's entry rules: which levels a frequency allows and where a
// level that is no longer allowed moves.
#include <gtest/gtest.h>

#include "power/rfsource.h"

namespace {

TEST(RfSource, LevelRulesFollowTheFrequency) {
  struct Case {
    int level;
    double mhz;
    bool allowed;
    int nearest;
  };
  const Case cases[] = {
      {7, 3500, false, 5},  {7, 2500, true, 7},   {8, 3500, false, 5},  {3, 3500, true, 3},
      {-25, 4000, true, -25}, {-25, 25, true, -25}, {10, 3000, true, 10}, {10, 3000.01, false, 5},
      {-10, 3500, false, 0},  {-13, 2500, false, -25}, {-20, 2500, false, -25}, {11, 2500, false, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rfsourceLevelAllowed(c.level, c.mhz), c.allowed) << c.level << " dBm at " << c.mhz;
    EXPECT_EQ(rfsourceNearestLevel(c.level, c.mhz), c.nearest) << c.level << " dBm at " << c.mhz;
  }
  EXPECT_EQ(dacRowForLevel(-25), 5);
}

}  // namespace
