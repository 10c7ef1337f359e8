// Start-of-run restore entries on the engine's records (restore_stage.cpp): the records
// come from the caller, the non-volatile image, host clock and configuration through the
// current context.
#pragma once
#include <cstdint>

struct AcqSearchPlan;
struct DspChanRaw;
struct DspCtlState;
struct DspTiming;
struct EngineSettings;
struct NavDataStore;
struct NavFix;
struct RxTime;

// Tick, host-clock time and class, extended ephemerides; sends the screening word.
void Time_Restore_From_Host(DspTiming* timing, NavDataStore* nav, RxTime* rx, DspChanRaw* raw);
void Time_Restore_Clk_Drift(RxTime* rx, EngineSettings* settings);
// Takes the drift and its uncertainty that Time_Restore_Clk_Drift left in the settings.
void Pos_Restore_Position(RxTime* rx, EngineSettings* settings, NavFix* fix);
void Acq_Reset_Chan_Plan(NavFix* fix, NavDataStore* nav, AcqSearchPlan* plan);
// Sends channel-control level 2 when the engine runs with SBAS.
void Ctl_Restore_State(RxTime* rx, DspCtlState* ctl, EngineSettings* settings);

// Per-SV ephemeris state (0 none, 1 broadcast, 2 extended), extended-ephemeris age (hours)
// and almanac state of the navigation-data store.
void Nav_Get_SV_States(const NavDataStore* nav, uint8_t eph_state[32], uint8_t eph_age[32], uint8_t alm_state[32]);
