// Start-of-run restore: the navigation-data store, receiver time, clock drift
// and position from the non-volatile store and the host clock.
#pragma once
#include <cstdint>

#include "engine/timegeo/geo_datum.h"

struct NavDataStore;
struct NvImage;
struct EphSlotStore;
struct RxTime;
struct EngineSettings;
struct SvAzElTable;
struct NavFix;
struct AcqSearchPlan;

// Uncertainty in seconds of each time class 0-11.
extern const double kTimeClassUncertainty[12];

// The host's UTC clock when it could be read.
struct HostClockReading {
  uint8_t available;
  int64_t utc_seconds;  // Unix seconds
  double millis;
};

// What the time restore produced besides RxTime.
struct TimeRestoreOut {
  uint32_t chan_raw_time;    // tick for the raw channel record
  uint16_t screening_word;   // with bit 0x0002 set; to be sent as group 8 {16, word}
  int64_t host_gps_seconds;  // host clock in GPS seconds, 0 when unavailable
  int32_t ext_eph_count;     // extended ephemerides restored
};

struct ClockDriftRestore {
  double drift;       // s/s
  float uncertainty;  // s/s
};

struct PositionRestore {
  GeoLLH llh;  // rad, rad, m above the ellipsoid
  double ecef[3];
  uint8_t known;
  double variance;    // m^2, per axis
  double drift_term;  // uncertainty x 99930816
};

void Nav_Restore_Store(NavDataStore* nav, const NvImage* nv);
// Every elevation unknown (-99), every azimuth unknown (-400), count 0.
void Sv_Reset_Az_El(SvAzElTable* t);
// Class from a clock-set record of class c written `elapsed` seconds ago (0 when unusable).
int32_t Time_Class_After(int32_t c, int64_t elapsed);
void Time_Restore_From_Host(const NvImage* nv, EphSlotStore* slots, NavDataStore* nav, RxTime* rx, uint32_t dsp_tick,
                            const HostClockReading* clock, uint16_t screening_word, TimeRestoreOut* out);
// R: TCXO search half-width in ppb (4000 when "tcxo_ppb" is 2500, else 2000).
ClockDriftRestore Time_Restore_Clk_Drift(const NvImage* nv, RxTime* rx, EngineSettings* settings, int32_t tcxo_ppb);
// cfg_lat/cfg_lon: configured start position in degrees.
void Pos_Restore_Position(const NvImage* nv, RxTime* rx, const ClockDriftRestore* drift, double cfg_lat_deg,
                          double cfg_lon_deg, PositionRestore* out);
// Start search window of the baseband from the two horizontal deviations of the fix
// record and the clock drift: range and frequency offset in Hz.
void Acq_Calc_Start_Window(double sigma_1, double sigma_2, double drift, uint32_t* range_hz, int32_t* freq_offset_hz);
// The restored position into the fix record: position, its deviations and the reference
// velocity deviation; the fix itself (grades, mode, new-fix byte) cleared.
void Pos_Put_Restored_Fix(const PositionRestore* pos, const ClockDriftRestore* drift, NavFix* fix);
// Channel plan of the first epoch: the search window from the fix record, no channel
// entries, every usable SV a candidate and the others excluded.
void Acq_Reset_Start_Plan(const NavFix* fix, const NavDataStore* nav, AcqSearchPlan* plan);
