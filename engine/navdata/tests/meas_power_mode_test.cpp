// Receiver power mode decisions as a table: continuous while navigation data is still
// due, duty-cycled levels by the number of tracked channels otherwise.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/chan_meas_set.h"
#include "engine/navdata/meas_power_mode.h"
#include "engine/navdata/nav_data_store.h"

namespace meas_power_mode_test {
namespace {

// Runs each row of a table through Meas_Decide_Power_Mode. A row starts from a store in which
// every SV has fresh data, then takes away or ages one item and sets up the tracked channels. The
// decision either names a new level with its period or leaves the level alone, and flag29 tells
// apart data still due, data complete and no statement. Channels must be filled before the
// ephemeris changes, because those act on the SV of channel 0.
constexpr int64_t kNow = 1590LL * 604800 + 352800;

// In the wanted results, level -1 means no change, and the period is then not compared. A flag of
// -1 means that the decision says nothing about the data.
struct Case {
  const char* name;
  uint8_t mode_flags;
  uint8_t op_hi;
  // The level in force. If the decision comes to the same level, the result is -1, as in the row
  // "level 2 kept".
  int32_t rx_mode;
  uint8_t frame_clock;
  uint8_t page_counter;
  uint8_t meas_counter;
  // The two status values weigh differently: six channels of this kind allow level 2, while two of
  // them with three of the other kind reach just level 3.
  int strong_na;       // channels of grade 12, status 0x1000
  int strong_nb;       // channels of grade 12, status 0x6800
  int missing_eph_sv;  // SV without ephemeris on channel 0 (elevation 30), 0 none
  int old_eph_elev;    // elevation of channel 0's SV with an 10801 s old ephemeris, -100 none
  int no_alm_sv;       // SV without almanac, 0 none
  uint8_t iono_valid;
  int8_t want_level;
  uint32_t want_period;
  int8_t want_flag;
};

// Rows with frame_clock 5 turn on ephemerides and channel counts. From 10 on the almanac page
// being sent matters too: page 2 needs the almanac of SV 25, page 18 the ionosphere, and an
// unknown page counts as due. Missing data gives level 0 with period 200, too few channels level 0
// with period 0.
const Case kCases[] = {
    {"mode flags off", 0x00, 0, 2, 5, 0, 0, 6, 0, 7, -100, 0, 1, -1, 0, -1},
    {"strong SV lacks ephemeris", 0x01, 0, 2, 5, 3, 5, 6, 0, 7, -100, 0, 1, 0, 200, 0},
    {"lacks ephemeris, already continuous", 0x01, 0, 0, 5, 3, 5, 6, 0, 7, -100, 0, 1, -1, 0, 0},
    {"old ephemeris above 4 degrees", 0x01, 0, 2, 5, 3, 5, 6, 0, 0, 10, 0, 1, 0, 200, 0},
    {"old ephemeris at 3 degrees", 0x01, 0, 2, 5, 3, 5, 6, 0, 0, 3, 0, 1, -1, 0, 1},
    {"data complete, level 0 stays", 0x01, 0, 0, 5, 0, 0, 6, 0, 0, -100, 0, 1, -1, 0, -1},
    {"page cycle known: level 5 becomes 2", 0x01, 0, 0, 5, 3, 5, 6, 0, 0, -100, 0, 1, 2, 200, 1},
    {"level 2 kept", 0x01, 0, 2, 5, 3, 5, 6, 0, 0, -100, 0, 1, -1, 0, 1},
    {"too few channels", 0x01, 0, 2, 5, 3, 5, 2, 2, 0, -100, 0, 1, 0, 0, 0},
    {"weak channels give level 3", 0x01, 0, 2, 5, 3, 5, 2, 3, 0, -100, 0, 1, 3, 400, 1},
    {"bit 7 counts five", 0x80, 0, 3, 5, 3, 5, 0, 0, 0, -100, 0, 1, 2, 200, 1},
    {"operating flag gives level 4", 0x01, 0x01, 2, 5, 3, 5, 6, 0, 0, -100, 0, 1, 4, 1000, 1},
    {"page counter unknown in almanac part", 0x01, 0, 2, 10, 0, 5, 6, 0, 0, -100, 0, 1, 0, 200, 0},
    {"page 2 (SV 25) without almanac", 0x01, 0, 2, 10, 2, 5, 6, 0, 0, -100, 25, 1, 0, 200, 0},
    {"page 2 with almanac", 0x01, 0, 2, 10, 2, 5, 6, 0, 0, -100, 0, 1, -1, 0, 1},
    {"page 18 without ionosphere", 0x01, 0, 2, 10, 18, 5, 6, 0, 0, -100, 0, 0, 0, 200, 0},
    {"late cycle, SV 7 without almanac", 0x01, 0, 2, 20, 7, 5, 6, 0, 0, -100, 7, 1, 0, 200, 0},
    {"late cycle, page 25", 0x01, 0, 2, 20, 25, 5, 6, 0, 0, -100, 0, 1, 0, 200, 0},
};

TEST(MeasPowerMode, Table) {
  for (const Case& c : kCases) {
    NavDataStore nav{};
    ChanMeasSet meas{};
    int8_t elev[32];
    std::memset(elev, 45, sizeof elev);
    for (int i = 0; i < 32; ++i) {
      nav.eph_state[i] = kEphStateBroadcast;
      // 100 s is far below the 10801 s of the old ephemeris case, so just the SV changed by the
      // row can count as old.
      nav.eph[i].gps_seconds = static_cast<int32_t>(kNow - 100);
      nav.alm_state[i] = 1;
      nav.alm[i].gps_seconds = static_cast<int32_t>(kNow - 1000);
    }
    nav.iono_valid = c.iono_valid;
    nav.utc_valid = 1;
    nav.iono.gps_seconds = nav.utc.gps_seconds = static_cast<int32_t>(kNow - 1000);
    nav.frame_clock = c.frame_clock;
    nav.page_counter = c.page_counter;
    nav.meas_counter = c.meas_counter;
    if (c.no_alm_sv != 0) nav.alm_state[c.no_alm_sv - 1] = 0;
    int ch = 0;
    for (int k = 0; k < c.strong_na; ++k, ++ch) {
      meas.sv[ch] = static_cast<uint8_t>(ch + 1);
      meas.grade[ch] = 12;
      meas.level[ch] = 40;
      meas.status_bits[ch] = 0x1000;
    }
    for (int k = 0; k < c.strong_nb; ++k, ++ch) {
      meas.sv[ch] = static_cast<uint8_t>(ch + 1);
      meas.grade[ch] = 12;
      meas.level[ch] = 40;
      meas.status_bits[ch] = 0x6800;
    }
    if (c.missing_eph_sv != 0) {
      // Swaps the SV on channel 0 and leaves the number of channels as it was. SV 7 is not on the
      // other channels, which hold SVs 2 to 6.
      meas.sv[0] = static_cast<uint8_t>(c.missing_eph_sv);
      meas.grade[0] = 12;
      meas.level[0] = 40;
      nav.eph_state[c.missing_eph_sv - 1] = 0;
      elev[c.missing_eph_sv - 1] = 30;
    }
    // An elevation of 0 or below is a legal value, so -100 marks the unused column.
    if (c.old_eph_elev > -100) {
      nav.eph[meas.sv[0] - 1].gps_seconds = static_cast<int32_t>(kNow - 10801);
      elev[meas.sv[0] - 1] = static_cast<int8_t>(c.old_eph_elev);
    }
    const MeasPowerIn in{c.mode_flags, c.op_hi, c.rx_mode, kNow, &nav, &meas, elev};
    MeasPowerOut out;
    Meas_Decide_Power_Mode(&in, &out);
    EXPECT_EQ(out.set_level, c.want_level) << c.name;
    if (c.want_level >= 0) {
      EXPECT_EQ(out.period, c.want_period) << c.name;
    }
    EXPECT_EQ(out.flag29, c.want_flag) << c.name;
  }
}

}  // namespace
}  // namespace meas_power_mode_test
