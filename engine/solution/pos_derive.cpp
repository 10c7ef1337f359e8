/*
 * Refreshes the values that follow from the ECEF position and velocity, in an order where geodetic
 * coordinates give the rotation, the rotation the local velocity, and that the speeds and heading.
 */
#include "engine/solution/pos_derive.h"

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/geoid.h"

void Pos_Derive_LLH_Vel(PosSolution* sol) {
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(sol->pos, &kWgs84Datum, &llh);
  sol->lat = llh.lat;
  sol->lon = llh.lon;
  sol->hgt = llh.height;
  sol->geoid_sep = Geo_Get_Geoid_Sep(&llh);
  Geo_Calc_NED_Matrix(&llh, sol->rot);
  // The north row's third element is the cosine of latitude.
  sol->cos_lat = sol->rot[0][2];
  Geo_Rot_Vec_To_NED(sol->rot, sol->vel, sol->vel_ned);
  Geo_Calc_Speeds(sol->vel_ned, &sol->speed, &sol->speed_3d);
  sol->heading = Geo_Calc_Heading(sol->vel_ned);
}
