// Signal delays of the simulated sky: broadcast (Klobuchar) ionosphere and a troposphere model.
#pragma once
#include <cstdint>

namespace bbsim {

// Broadcast coefficients as the navigation message carries them (raw counts).
struct SimIonoCounts {
  int8_t alpha[4];
  int8_t beta[4];
};

// Counts from RINEX header values (alpha in s, s/sc, ...; beta in s, s/sc, ...).
SimIonoCounts Sim_Iono_From_Header(const double alpha[4], const double beta[4]);
// L1 ionospheric group delay in metres; lat, lon, az, el in radians, tow in s.
double Sim_Iono_Delay(const SimIonoCounts& k, double lat, double lon, double az, double el, double tow);
// Tropospheric delay in metres at height h (m) and elevation el (rad).
double Sim_Tropo_Delay(double el, double h);

}  // namespace bbsim
