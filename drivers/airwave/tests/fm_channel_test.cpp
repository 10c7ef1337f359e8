// Channel numbers, channel registers and the I2C write record.
#include <gtest/gtest.h>

#include "drivers/airwave/fm_channel.h"
#include "drivers/airwave/fm_chip_tables.h"

namespace {

// The channel and register fields count only when valid is true; refused rows carry zeros that are
// not compared.
struct FrequencyCase {
  double mhz;
  bool valid;
  uint32_t channel;
  uint8_t low;   // register 8
  uint8_t high;  // register 11
};

// The channel is (MHz - 76) * 20, so 107.9 gives 638 = 0x27E, split into 0x7E and 0x60 | 2. The
// ends 76.0 and 108.0 are included, and 75.99 and 108.01 are refused, not rounded into the band.
TEST(FmChannel, FrequenciesInTheBandGiveTheirChannelRegistersAndOthersAreRefused) {
  const FrequencyCase cases[] = {
      {92.1, true, 322, 0x42, 0x61}, {76.0, true, 0, 0x00, 0x60},    {108.0, true, 640, 0x80, 0x62},
      {88.2, true, 244, 0xF4, 0x60}, {107.9, true, 638, 0x7E, 0x62}, {87.5, true, 230, 0xE6, 0x60},
      {75.9, false, 0, 0, 0},        {75.99, false, 0, 0, 0},        {0.0, false, 0, 0, 0},
      {-1.0, false, 0, 0, 0},        {1e300, false, 0, 0, 0},        {108.1, false, 0, 0, 0},
      {108.01, false, 0, 0, 0},      {108.9, false, 0, 0, 0},        {3276.8, false, 0, 0, 0},
  };
  for (const FrequencyCase& c : cases) {
    SCOPED_TRACE(c.mhz);
    // No row expects this value, so a true result without a stored channel fails.
    uint32_t channel = 12345;
    ASSERT_EQ(Fm_Channel_Of(c.mhz, &channel), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(Fm_Channel_Low_Register(channel), c.low);
    EXPECT_EQ(Fm_Channel_High_Register(channel), c.high);
  }
}

// 108 with 10 tenths stays at 108.0, channel 640. Carried over, it would be 109.0 and refused.
TEST(FmChannel, TenthsAreTakenModuloTen) {
  struct Case {
    uint8_t mhz;
    uint8_t tenths;
    uint32_t channel;
  };
  for (const Case& c : {Case{88, 12, 244}, Case{88, 2, 244}, Case{92, 1, 322}, Case{76, 0, 0}, Case{107, 99, 638},
                        Case{108, 10, 640}}) {
    uint32_t channel = 0;
    ASSERT_TRUE(Fm_Channel_Of(Fm_Frequency_Of(c.mhz, c.tenths), &channel));
    EXPECT_EQ(channel, c.channel) << int{c.mhz} << "." << int{c.tenths};
  }
}

TEST(FmChipTables, RegionsAboveThreeUseRowZeroAndBandwidthIsSigned) {
  // Comparing addresses shows that it is the same row, not a copy with equal contents.
  EXPECT_EQ(&Fm_Region_Row(7), &Fm_Region_Row(0));
  EXPECT_EQ(&Fm_Region_Row(255), &Fm_Region_Row(0));
  EXPECT_EQ(Fm_Region_Row(2).bandwidth, -71);
  EXPECT_EQ(Fm_Region_Row(3).power, 0);
}

}  // namespace
