// The Earth's gravity field as fully normalised spherical harmonics to degree 12: Legendre
// functions, the potential's spherical derivatives and their Earth-fixed Cartesian form.
#pragma once

#include <cstdint>

struct OrbContext;

namespace orb::gravity {
inline constexpr double kRadius = 6378137.0;  // reference radius of the coefficients, m
inline constexpr int kTideDegree = 4;         // the degree that reuses the last evaluation
}  // namespace orb::gravity

// Fully normalised P_nm(cos theta) for n = m..n_max with, for k >= 1, the first and, for
// k = 2, the second derivatives with respect to theta (arrays indexed by degree). Status 2
// when sin theta is 0 and derivatives are asked for (they are then left zero).
void LegendreFunctions(OrbContext& ctx, int m, int n_max, double theta, int k, double* p, double* dp, double* d2p);

// Derivatives of the potential (degrees 1..n_max, no central term) at an Earth-fixed
// position: dv = (dV/dr, dV/dlambda, dV/dphi) and, with k = 2, d2v the symmetric 3x3 of the
// second derivatives in the order (r, lambda, phi). Coefficients are indexed n(n+1)/2 + m.
// n_max 4 reuses the geometry and Legendre values of the latest full evaluation.
void GravityFieldAcceleration(OrbContext& ctx, int n_max, const double* c, const double* s, const double pos[3], int k,
                              double dv[3], double d2v[9]);

// Mode 1: acceleration only; 2: gradient (3x3 row-major) only; 0: both.
void GravityToCartesian(const double pos[3], int mode, const double dv[3], const double d2v[9], double acc[3],
                        double grad[9]);
