// Two-body routines: Keplerian state, perigee time and argument of latitude, analytic
// element partials, orbital-frame components and variational polynomials.
#pragma once

#include <cstdint>

struct OrbContext;

// Two-body position and velocity in the frame of the elements, Δt after perigee.
void Orb_Kepler_State(double gm, double a, double e, double i, double node, double perigee, double dt,
                      double position[3], double velocity[3]);
// Mode 1: u at t from tau; mode 2: tau from u at t (Earth's GM).
void Orb_Perigee_Time_Convert(int mode, double a, double e, double perigee, double t, double* tau, double* u);
// Partials of the state at t with respect to a, e, i, node, perigee and u at t_e:
// columns 0-5 of two 3 x 15 blocks (row = axis). Sets status 36 for a call index above 1
// and 37 for a satellite outside 0-32, and completes the computation in both cases.
void Orb_Element_Partials(OrbContext& ctx, int call_index, int sv, double t, double t_e, double a, double e, double i,
                          double node, double perigee, double tau, double position_partials[45],
                          double velocity_partials[45]);
// (d.r/|r|, d.v/|v|, d.h/|h|), h = r x v.
void Orb_To_Orbital_Frame(const double d[3], const double r[3], const double v[3], double out[3]);
// m column values of a degree-N polynomial table at t in [0, T] and, with order 1, their
// time derivatives at out[m..2m-1].
void Orb_Eval_Partials(int order, int degree, int columns, double interval, double t, const double* coefficients,
                       double* out);
