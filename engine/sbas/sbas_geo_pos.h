// Position of an SBAS GEO (its navigation message, the stored record, or the
// nominal table), and the search values for the selected GEO.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_geo_sel.h"
#include "engine/sbas/sbas_inputs.h"
#include "engine/sbas/sbas_store.h"

// A GEO record of the non-volatile store as the caller found it.
struct SbasNvGeo {
  uint32_t stamp;  // GPS seconds when stored
  double pos[3];
  float vel[3];
};

// Where GEO positions come from at this moment.
struct SbasGeoEnv {
  const SbasStore* store;
  uint32_t now_tick;     // ms
  double tow;            // receiver time of week (s)
  uint32_t gps_seconds;  // whole GPS seconds now
  // Looks up the stored record of a PRN; returns 1 when one exists. May be null.
  int (*get_nv_geo)(void* ctx, uint8_t prn, SbasNvGeo* out);
  void* nv_ctx;
};

struct SbasGeoPos {
  uint8_t prn;
  double pos[3];
  double vel[3];
  double af0, af1;
  double acc[3];
};

// The GEO message of the store propagated to now: 1, or 0 with a zeroed output.
int Sbas_Get_Geo_Pos(const SbasStore& s, uint8_t prn, uint32_t now_tick, double tow, SbasGeoPos* out);

// Source code 0-4 with position, velocity and clock terms (all 0 with code 0).
int Sbas_Get_Geo_Source(const SbasGeoEnv& env, uint8_t prn, double pos[3], double vel[3], double* af0, double* af1);
// Nominal ECEF position of a PRN (single precision); 0 when there is none.
int Sbas_Get_Geo_Nominal(uint8_t prn, float out[3]);
float Sbas_Class_Variance(uint8_t cls);

void Sbas_Ecef_To_Enu(const double d[3], double lat, double lon, double* e, double* n, double* u);
void Sbas_Calc_Az_El(double e, double n, double u, double* elev, double* azim);
// Elevation and azimuth (degrees) of a GEO position seen from the fix.
void Sbas_Geo_El_Az_Deg(const double geo[3], const SbasFixView& fix, float* elev, float* azim);

struct SbasGeoPrediction {
  int16_t doppler;
  uint16_t window;
  int32_t code_phase;
  int16_t dwell;
  double code_unc;  // U, m
};
void Sbas_Predict_Geo_Doppler(const double pos[3], const double vel[3], double af0, double af1, float class_var,
                              int elev_deg, const SbasFixView& fix, SbasGeoPrediction* out);
// Code search dwell for a code uncertainty of u metres.
int16_t Sbas_Geo_Dwell(double u);
void Sbas_Update_Geo_Geometry(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoEnv& env);
