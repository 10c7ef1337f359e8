// Closed-form position from three pseudoranges and the raised WGS-84 ellipsoid.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_fix_memory.h"
#include "engine/solution/pos_state.h"

// Result of the closed-form solve.
struct PosThreeSvResult {
  int accepted;   // number of accepted candidates
  double pos[3];  // ECEF of the kept candidate (smallest |bias|), m
  double bias_m;  // receiver clock bias of that candidate, m
};

// Solves rho_i = |S_i - r| + b with r on the WGS-84 ellipsoid raised by height_m. sv: three
// ECEF satellite positions; rho: pseudoranges already corrected for the satellite clocks.
// Returns 0 on singular geometry or when no candidate is accepted, else 1 (1-4 accepted
// candidates); more than four accepted candidates also return 0.
int Pos_Solve_Three_SV_Core(const double sv[3][3], const double rho[3], double height_m, PosThreeSvResult* out);

// Geometry tests of the three satellites' azimuths and elevations (degrees). Sets
// *close_az when two whole-degree azimuths differ by less than 13 degrees and *weak when the
// sky-plot triangle has an angle under about 25 or over 155 degrees. Returns 0 when the
// triangle is degenerate (an angle under about 8 or over 172 degrees): no fix then.
int Pos_Check_Three_SV_Geometry(const int32_t az_whole[3], const float az_deg[3], const float el_deg[3],
                                uint8_t* close_az, uint8_t* weak);

// Diagnostic code of a duplicated satellite (slot 5 of the diagnostic codes).
constexpr int32_t POS_DIAG_DUPLICATE_SV = 23;

// Closed-form first fix from exactly three ephemeris satellites (the three strongest of more when
// w->lsq_weak_geometry says their own solve could not resolve the clock), once per epoch while
// the driver allows it. three_sv_count, geometry_byte: the fields of the fix record; eph_states,
// drop_req: per SV 1-32 (index sv - 1) of the navigation-data store; start_flag: the engine's
// start flag; height_m: the height the position is taken at (Pos_Start_Height);
// diag_code5: diagnostic slot 5 (may be null). On success writes the position, clock bias,
// latitude/longitude/height and rotation of w->sol and sets the start byte.
void Pos_Solve_Three_SV_Fix(const SvStateTable* svs, const ChanMeasSet* cms, uint16_t* three_sv_count,
                            uint8_t* geometry_byte, const uint8_t* eph_states, PosState* st, PosEpochWork* w,
                            uint8_t* drop_req, SvFlagRec* flags, PosFirstFixMemory* mem, uint8_t start_flag,
                            double height_m, int32_t* diag_code5);

// Oldest stored fix (s) whose height a start takes.
constexpr int64_t POS_START_STORED_HEIGHT_AGE = 30 * 86400;

// The height (m above the ellipsoid) a start takes while its own is unknown, for three
// satellites to be solved at and as its height aid: the stored last fix's when the store holds
// one no older than POS_START_STORED_HEIGHT_AGE at now_gps_seconds (a receiver 4887 m up
// started at the terrain's guess of kStartHeightM was 5 km off), else kStartHeightM.
double Pos_Start_Height(bool stored_valid, uint32_t stored_stamp, double stored_height, int64_t now_gps_seconds);
// Pos_Start_Height of the engine's store at GPS week and time of week.
double Pos_Stored_Start_Height(const PosEngineEnv* env, int32_t week, double tow);

// Horizontal accuracy (m) within which a filter's last three-dimensional fix stands against the
// three-satellite start: the limit by which the host gives a fix at all.
constexpr float POS_THREE_SV_KEEP_HACC = 100.0f;

// 1 when the fix record of the last epoch holds a three-dimensional fix of the filter from four
// ranges or more with a horizontal accuracy within POS_THREE_SV_KEEP_HACC. The three-satellite
// start is for a receiver without a position: over such a fix, whose second epoch (the one that
// makes it the first fix) a lost epoch delayed, its solution with the height held at 150 m would
// replace a good position while the filter keeps the small spread of that position.
int Pos_Has_Filter_Position(const NavFix* last);
