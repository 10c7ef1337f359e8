// SBAS ionospheric grid: pierce points, IGP cells, IGP entry and band slot
// bookkeeping, and each channel's slant delay and variance.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_inputs.h"
#include "engine/sbas/sbas_store.h"

constexpr int kSbasIonoSlots = 16;

struct SbasIgpCell {
  uint8_t band[4];
  uint8_t igp[4];
  float lat[4];  // degrees
  float lon[4];  // degrees
  uint8_t registered[4];
};

struct SbasIonoWork {
  uint8_t sv_slot[kSbasNumSv];      // 255 = none
  uint8_t slot_sv[kSbasIonoSlots];  // 0 = free
  uint8_t slot_age[kSbasIonoSlots];
  uint8_t pierce_valid[kSbasIonoSlots];
  float pierce_lat[kSbasIonoSlots];  // degrees
  float pierce_lon[kSbasIonoSlots];  // degrees
  uint8_t cell_valid[kSbasIonoSlots];
  SbasIgpCell cell[kSbasIonoSlots];
};

void Sbas_Init_Iono_Work(SbasIonoWork* w);

// Receiver position copied into the epoch work by the grid step (rad, rad, m).
struct SbasRxLlh {
  double lat, lon, height;
};

void Sbas_Find_Iono_Grid_Cells(SbasIonoWork* w, SbasRxLlh* rx, const SbasFixView& fix, const uint8_t chan_sv[16],
                               const SbasSvView& sv, SbasStore* s);
void Sbas_Calc_Iono_Delay(const SbasIonoWork& w, const SbasSvView& sv, SbasStore* s);

// Pierce point (rad) of a ray at elevation e and azimuth a (rad) from (lat, lon).
int Sbas_Calc_Pierce_Point(double e, double a, double lat_u, double lon_u, double* lat_pp, double* lon_pp);
// Cell around a pierce point (degrees): 5 or 10, negated when a corner is not an IGP.
int Sbas_Find_Igp_Cell(double lat, double lon, float corner_lat[4], float corner_lon[4], uint8_t band[4],
                       uint8_t igp[4]);
int Sbas_Igp_Band_Index(double lat, double lon, uint8_t* band, uint8_t* igp);
void Sbas_Alloc_Igp_Entries(SbasIonoWork* w, SbasStore* s);
int Sbas_Interp_4pt(const float lat[4], const float lon[4], const float delay[4], const float sigma[4], double lat_pp,
                    double lon_pp, double* out_delay, double* out_sigma);
// Three usable corners (the unusable one is `skip`, 0-3); 0 when the pierce
// point lies outside their triangle.
int Sbas_Interp_3pt(const float lat[4], const float lon[4], const float delay[4], const float sigma[4], int skip,
                    double lat_pp, double lon_pp, double* out_delay, double* out_sigma);

double Sbas_Wrap_Lon_Diff(double a, double b);
double Math_Wrap_Angle(double x, double m);
double Math_Round_Nearest(double x);
// Slant factor 1 / sqrt(1 - (Re/(Re+hI) cos E)^2).
double Sbas_Obliquity(double elev_rad);
