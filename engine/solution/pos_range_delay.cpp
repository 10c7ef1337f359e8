#include "engine/solution/pos_range_delay.h"

#include "engine/base/engine_constants.h"
#include "engine/solution/iono_klobuchar.h"
#include "engine/solution/tropo_delay.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/vec_math.h"

float Pos_Range_Delay(const PosAtmosphere* atm, const double pos[3], const double los[3], double tow) {
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(pos, &kWgs84Datum, &llh);
  // A solve that starts far from the receiver (inside the earth) has no atmosphere to model.
  if (!(llh.height >= kLowestGroundHeightM)) return 0.0f;
  float rot[3][3];
  Geo_Calc_NED_Matrix(&llh, rot);
  double ned[3];
  Math_Mul_Mat3_Vec3(los, rot, ned);
  ElAzAngle az, el;
  Geo_Calc_El_Az_Trig(ned, &az, &el);
  Geo_Calc_El_Az_Deg(&az, &el);
  float delay = Tropo_Calc_Mapping(&el) * Tropo_Calc_Zenith_Delay(kTropoModel, static_cast<float>(llh.height));
  if (atm->iono != nullptr) delay += Iono_Calc_Klobuchar(tow, llh.lat, llh.lon, &az, &el, atm->iono);
  return delay;
}
