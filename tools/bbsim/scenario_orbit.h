// Satellite orbit and clock from broadcast elements, as the simulator's own model, and a
// built-in constellation for runs without a navigation file.
#pragma once
#include <vector>

#include "tools/testsupport/rinex_nav.h"

namespace bbsim {

constexpr double kSimLightSpeed = 299792458.0;
constexpr double kSimEarthRate = 7.2921151467e-5;
constexpr double kSimL1Hz = 1575.42e6;

struct SimSvPos {
  double pos[3];  // ECEF at the time, m
  double clock;   // s, SV clock offset on L1 C/A (relativity and TGD included)
};

// Position and clock of the SV at GPS time (week, sow) from one ephemeris record.
void Sim_Sv_Position(const RinexNavEph& e, int week, double sow, SimSvPos* out);
// The record of prn nearest in toe to (week, sow), healthy, within 4 h; null when none.
const RinexNavEph* Sim_Select_Eph(const std::vector<RinexNavEph>& all, int prn, int week, double sow);
// Geodetic latitude, longitude (rad) and height (m) of an ECEF point, WGS-84.
void Sim_Ecef_To_Llh(const double p[3], double* lat, double* lon, double* h);
// Elevation (rad) of a satellite at ECEF sv seen from the receiver at ECEF rx.
double Sim_Elevation(const double rx[3], const double sv[3]);
// C/N0 (dB-Hz) of a clear-sky signal at an elevation (rad): 34 at the horizon, 48 at the zenith.
double Sim_Level_At_Elevation(double elevation);
// 24 satellites in six planes, elements referred to (week, toe), small harmonic terms, the clock
// terms and group delays of a real sky (the clocks as they run at that toc); Klobuchar
// coefficients of a typical day.
void Sim_Synthetic_Constellation(int week, double toe, RinexNavFile* out);
// Interval between two data sets of the built-in constellation, s: as the broadcast system
// uploads them, a new set (new toe and IODE) every two hours.
constexpr double kSimSetInterval = 7200.0;
// Data set `issue` (0 = the record itself) of the built-in satellite of record `first`: the same
// orbit and clock, its elements referred to a toe and toc `issue` intervals later (the week
// carried), a new IODE.
RinexNavEph Sim_Synthetic_Issue(const RinexNavEph& first, int issue);
// The built-in sky's satellites move on one set of orbits whenever a run starts: the data set in
// force at (week, toe) is the reference set's issue of that toe, and the header (ionosphere, the
// leap seconds then in force) is of the date. The reference set is the default start's.
constexpr int kSimSkyRefWeek = 2000;
constexpr double kSimSkyRefToe = 345600.0;
void Sim_Synthetic_Sky(int week, double toe, RinexNavFile* out);

}  // namespace bbsim
