// The mount never hands out a byte that a whole decode would have caught:
// small LZ and High Compress images damaged at random in a few hundred
// seeded ways (bits, runs of random bytes, chunk headers, the chunk table,
// cuts, the layout code), every unit of their mounted files read in random
// order against the undamaged image and against a whole decode of the
// damaged one (mount_damage.h). fuzz/run.sh mount_damage runs the same
// check on as many recipes as time allows.
#include "mount_damage.h"

#include <gtest/gtest.h>

#include <random>

#include "test_files.h"

namespace {

TEST(MountDamage, SeededDamageNeverGivesWrongBytes) {
  constexpr int kCases = 200;
  TempDir dir;
  MountDamageCheck check(dir.path());
  ASSERT_TRUE(check.ready()) << "the images were not made as planned";
  std::mt19937 random(35);
  int decodesFailed = 0, readsFailed = 0;
  for (int i = 0; i < kCases; i++) {
    uint8_t recipe[16];
    for (uint8_t& b : recipe) b = uint8_t(random());
    MountDamageCheck::Result r = check.Run(recipe, sizeof recipe);
    EXPECT_TRUE(r.broken.empty()) << "case " << i << ", " << r.damage << ": " << r.broken;
    decodesFailed += r.decodeFailed;
    readsFailed += r.unitsFailed > 0;
    // A whole decode that succeeds has nothing the mount may refuse.
    if (!r.decodeFailed) {
      EXPECT_EQ(r.unitsFailed, 0) << "case " << i << ", " << r.damage;
    }
  }
  // The damage is of the kinds that show: most cases fail a whole decode
  // and leave units the mount refuses.
  EXPECT_GT(decodesFailed, kCases / 3);
  EXPECT_GT(readsFailed, kCases / 3);
}

}  // namespace
