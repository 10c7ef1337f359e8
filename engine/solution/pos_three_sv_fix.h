// Closed-form position from three pseudoranges and the raised WGS-84 ellipsoid.
#pragma once
#include <cstdint>

// Result of the closed-form solve.
struct PosThreeSvResult {
    int accepted;        // number of accepted candidates
    double pos[3];       // ECEF of the kept candidate (smallest |bias|), m
    double bias_m;       // receiver clock bias of that candidate, m
};

// Solves rho_i = |S_i - r| + b with r on the ellipsoid raised by 150 m. sv: three ECEF
// satellite positions; rho: pseudoranges already corrected for the satellite clocks.
// Returns 0 on singular geometry or when no candidate is accepted, else 1 (1-4 accepted
// candidates); more than four accepted candidates also return 0.
int Pos_Solve_Three_SV_Core(const double sv[3][3], const double rho[3], PosThreeSvResult* out);

// Geometry tests of the three satellites' azimuths and elevations (degrees). Sets
// *close_az when two whole-degree azimuths differ by less than 13 degrees and *weak when the
// sky-plot triangle has an angle under about 25 or over 155 degrees. Returns 0 when the
// triangle is degenerate (an angle under about 8 or over 172 degrees): no fix then.
int Pos_Check_Three_SV_Geometry(const int32_t az_whole[3], const float az_deg[3], const float el_deg[3],
                                uint8_t* close_az, uint8_t* weak);
