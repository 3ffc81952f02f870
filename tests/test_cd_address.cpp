// Block addresses as MSF and BCD.
#include <gtest/gtest.h>

#include "cd_address.h"

namespace {

struct MsfCase {
  uint32_t block, minute, second, frame;
};

TEST(CdAddress, MsfFromBlock) {
  const MsfCase cases[] = {
      {0, 0, 2, 0},        // the lead-in makes block 0 00:02:00
      {16, 0, 2, 16},      //
      {1000, 0, 15, 25},   // 1150 frames
      {4350, 1, 0, 0},     // 4500 frames = one minute
      {333000, 74, 2, 0},  //
      {1151850, 0, 0, 0},  // 1152000 frames: minute 256 keeps only its low 8 bits
  };
  for (const MsfCase& c : cases) {
    uint32_t msf = MsfFromBlock(c.block);
    EXPECT_EQ(MsfMinute(msf), c.minute) << c.block;
    EXPECT_EQ(MsfSecond(msf), c.second) << c.block;
    EXPECT_EQ(MsfFrame(msf), c.frame) << c.block;
    EXPECT_EQ(msf >> 24, 0u);
  }
}

TEST(CdAddress, ToBcd) {
  EXPECT_EQ(ToBcd(0), 0x00);
  EXPECT_EQ(ToBcd(12), 0x12);
  EXPECT_EQ(ToBcd(59), 0x59);
  EXPECT_EQ(ToBcd(99), 0x99);
  EXPECT_EQ(ToBcd(100), -1);
  EXPECT_EQ(uint8_t(ToBcd(100)), 0xFF);
}

}  // namespace
