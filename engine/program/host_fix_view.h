// What the host reads of the engine's last fix: the values behind the NMEA sentences,
// the clock setting and the test reports, gathered in one record on the engine thread.
#pragma once

#include <cstdint>

#include "engine/base/nav_records.h"
#include "engine/timegeo/geo_datum.h"

inline constexpr int kHostFixChannels = 16;

// How GPS time becomes UTC at any stamp: the satellites' UTC page once it has come, else the
// leap seconds the engine knows were in force at that time.
struct HostUtcRule {
  bool page_known;
  UtcParams page;
};

struct HostFixView {
  // Time of the fix (receiver clock bias removed).
  bool time_valid;
  int32_t week;
  double tow;
  uint32_t tick;  // the baseband's millisecond tick of the fix's epoch
  // The receiver time's class (0-11, 5 and up: known to a second or better; a time kept by the
  // device's clock over days off is known only to seconds).
  uint8_t time_class;
  double utc_offset;  // GPS-UTC, s
  // GPS second (week * 604800 + whole seconds) that is a leap second inserted into UTC, shown as
  // 23:59:60; 0 none.
  int64_t leap_second;
  // The rule behind utc_offset and leap_second, for the stamps of sets without an epoch.
  HostUtcRule utc;

  // Grading inputs.
  int32_t pos_grade;  // 0-5
  bool differential;
  uint8_t start_check_state;
  uint8_t start_check_result;
  uint16_t three_sv_count;
  bool low_acc_flag;  // fixed-geometry byte of the solution state
  uint16_t opmode;    // "opmode" of the configuration
  uint32_t ttff;      // 0 before the first fix
  uint8_t store_start_check;
  float h_acc;  // m ("HACC")
  float v_acc;  // m

  // Position and motion.
  double lat, lon;          // rad, WGS-84
  double height;            // m above the WGS-84 ellipsoid
  double geoid_sep;         // m
  double ecef[3];           // m
  uint32_t datum;           // 0 WGS-84
  GeoUserDatum user_datum;  // the stored user datum (datum 3); valid 0 when none
  double clock_bias, clock_drift;
  float speed, vertical_speed, course;  // speed and course NaN when the fix does not know them
  float vel_ned[3];                     // m/s north, east, down
  float pdop, hdop, vdop, fourth_dop;
  uint32_t accuracy[6];
  float diff_age;
  uint16_t diff_station;
  uint8_t dgps_mode;

  // Channels of the fix.
  uint8_t chan_sv[kHostFixChannels];
  uint8_t chan_used[kHostFixChannels];
  int32_t chan_state[kHostFixChannels];
  uint8_t chan_level[kHostFixChannels];  // smoothed level, dB-Hz
  int16_t chan_lock[kHostFixChannels];
  int32_t chan_value[kHostFixChannels];

  // Satellites in view (SV, elevation in degrees or -99, azimuth).
  uint8_t view_count;
  uint8_t view_sv[kHostFixChannels];
  int8_t view_elev[kHostFixChannels];
  uint16_t view_azim[kHostFixChannels];

  // Periodic-mode settings echoed by the test report.
  uint32_t fix_interval_ms, on_time_ms, cycle_time_ms;
  float h_limit, v_limit;
};

// Fills view from the engine's records (a zeroed view with pos_grade 0 when there is no fix).
void Host_Get_Fix_View(HostFixView* view);
// The time an epoch stands for: the engine moves its epochs onto the fix interval's grid but
// lets them drift a few milliseconds either side of it before it moves them again, so an
// epoch's time within 10 ms of a grid point is that point, and any other is taken to the nearest
// millisecond. The week follows a time carried past its end.
void Host_Epoch_Stamp(uint32_t interval_ms, int16_t* week, double* tow);
// The stamp of an epoch's sentence set: once the time is known every set stands on the fix
// interval's grid (whole seconds at 1 Hz), also while the engine has yet to move its epochs
// onto it (the epoch of the first fix, the epochs of a time taken from the navigation message
// before a fix, or after a reset). An epoch off the grid is given the grid point after it, its
// position carried on to it at the fix's velocity, and GPS-UTC taken at the new stamp. Its course
// goes out only when the stamp is at most a quarter of a second after the epoch.
void Host_Stamp_On_Grid(uint32_t interval_ms, HostFixView* view);

// GPS-UTC at a stamp (week, tow), and the stamp's whole GPS second when it is a leap second
// inserted into UTC (else 0).
void Host_Stamp_Utc(const HostUtcRule& rule, int32_t week, double tow, double* utc_offset, int64_t* leap_second);

// Channel of the fix tracking sv with a state above 3 and a non-zero level, else -1.
int Host_Fix_Find_Tracking(const HostFixView* view, int sv);
// Channel of the fix tracking sv, else -1.
int Host_Fix_Find_Channel(const HostFixView* view, int sv);
