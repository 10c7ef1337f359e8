// Datums and ellipsoids; ECEF <-> latitude/longitude/height.
#pragma once
#include <cstdint>

constexpr int32_t kGeoDatumCount = 223;
constexpr int32_t kGeoEllipsoidCount = 23;
constexpr int32_t kGeoUserDatumIndex = 3;

struct GeoDatum {
  int16_t datum_index;  // 0-222; 0 = WGS-84 without shift; 3 = user datum
  uint8_t rotation_flag;
  double a;
  double a_squared;
  double e_squared;
  double e_fourth;
  double one_minus_e_squared;
  double dx, dy, dz;   // WGS-84 ECEF -> datum ECEF (m)
  double rotation[9];  // row-major
};

// Latitude (rad), longitude (rad), height above the ellipsoid (m).
struct GeoLLH {
  double lat;
  double lon;
  double height;
};

// User datum as the non-volatile store gives it.
struct GeoUserDatum {
  uint8_t valid;
  double a;
  double inv_flattening;
  double dx, dy, dz;
};

extern const GeoDatum kWgs84Datum;

// user may be null (no valid user datum).
void Geo_Set_Datum(GeoDatum* out, uint32_t datum_index, const GeoUserDatum* user);
void Geo_Set_Ellipsoid(GeoDatum* d, int32_t ellipsoid_index);
// False for a datum index whose shift from WGS-84 is not known: output on its ellipsoid, unshifted.
bool Geo_Datum_Shift_Known(int32_t datum_index);
// Ellipsoid used by a datum index (-1 for the user datum, -2 out of range).
int32_t Geo_Get_Datum_Ellipsoid(int32_t datum_index);

double Geo_Conv_ECEF_To_LLH(const double ecef[3], const GeoDatum* d, GeoLLH* out);
void Geo_Conv_LLH_To_ECEF(const GeoLLH* llh, const GeoDatum* d, double ecef[3]);
