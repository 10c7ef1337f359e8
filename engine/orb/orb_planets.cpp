#include <cmath>

#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_linalg.h"

namespace {

// Mean elements of the planets (1 Mercury .. 9 Pluto; 3 the Earth-Moon barycentre) on the
// mean ecliptic and equinox of J2000 (Standish, "Keplerian elements for approximate
// positions of the major planets", JPL), angles in radians, rates per Julian century.
// Rows: GM (m^3/s^2), a (AU), e, i, node, longitude of perihelion, mean longitude, then
// the rates of a, e, i, node, perihelion and mean longitude.
constexpr double kPlanets[13][9] = {
    {22032080151404.473, 324858760879117.1, 403503302670564.5, 42828285964159.28, 1.2671199163607373e+17,
     3.7934096898670856e+16, 5803158773886046.0, 6871307756031894.0, 44237479333333.336},
    {0.38709893, 0.72333199, 1.00000011, 1.52366231, 5.20336301, 9.53707032, 19.19126393, 30.06896348, 39.48168677},
    {0.20563069, 0.00677323, 0.01671022, 0.09341233, 0.04839266, 0.0541506, 0.04716771, 0.00858587, 0.24880766},
    {0.12225804517418, 0.059248866650377, 8.7266462599716e-07, 0.032299237670332, 0.022781782726282, 0.043362007134098,
     0.013436591779404, 0.030877841527508, 0.29917997705374},
    {0.84354677448737, 1.3383305132011, -0.19653524388177, 0.86530876133171, 1.7550359006293, 1.9847018570371,
     1.2955558093603, 2.2989771867913, 1.9251587278748},
    {1.3518700794064, 2.2956835759599, 1.7967674211762, 5.8650190791675, 0.25750325984537, 1.6132416870058,
     2.9838888911698, 0.78489812656675, 3.9107027062759},
    {4.4026076989214, 3.1761454603903, 1.753433688376, 6.203830771145, 0.60046970810729, 0.87169282666965,
     5.4669328641995, 5.3211603470791, 4.170094412372},
    {6.6e-07, 9.2e-07, -5e-08, -7.221e-05, 0.00060737, -0.0030153, 0.00152025, -0.00125196, -0.00076912},
    {2.527e-05, -4.938e-05, -3.804e-05, 0.00011902, -0.0001288, -0.00036762, -0.0001915, 2.514e-05, 6.465e-05},
    {-0.00011397969642885, -1.3865671279733e-05, -0.00022757154191282, -0.0001234820445786, -2.0119767766046e-05,
     2.9622115915793e-05, -1.0132605935189e-05, -1.7647217992387e-05, 5.3668874498826e-05},
    {-0.0021637234587919, -0.0048330591056129, -0.088373049826849, -0.0049460206933114, 0.0059010066823609,
     -0.0077136280732933, 0.0081516572341757, -0.00073328069267817, -0.00018098094715819},
    {0.00278074583074, -0.00052747728504718, 0.0058094253779993, 0.0075668749720214, 0.0040720955517433,
     -0.0094484853497756, 0.0063634704527713, -0.0040939121673933, -0.00064116609326736},
    {2608.7903122231, 1021.3285528101, 628.30757698309, 334.06137010816, 52.966274512736, 21.336906814475,
     7.4784827235728, 3.8128133650579, 2.5343533369128},
};

// Gaussian gravitational constant squared, AU^3/day^2.
constexpr double kGaussGm = 0.000295912208285591;
// Centuries from J2000 (TT) of MJD 0 on the GPS scale: (51544.5 - 51.184 s) / 36525.
constexpr double kCenturyOffset = 1.4112114827540752;
constexpr double kFold = 6.2831853071796;
constexpr double kObliquityJ2000 = 0.40909282630871;
constexpr double kAuPlanets = 149597870660.0;

}  // namespace

double PlanetPosition(int planet, double mjd, const double sun[3], double out[4]) {
  if (planet < 1 || planet > 9) {
    return 0.0;
  }
  const int c = planet - 1;
  const double t = mjd / 36525.0 - kCenturyOffset;
  double el[6];
  for (int k = 0; k < 6; ++k) {
    el[k] = kPlanets[1 + k][c] + kPlanets[7 + k][c] * t;
  }
  const double a = el[0];
  const double ecc = el[1];
  const double inc = el[2];
  const double node = el[3];
  const double perihelion = el[4];
  const double m = std::fmod(el[5] - perihelion, kFold);
  const double n = std::sqrt(kGaussGm / (a * a * a));
  double position[3];
  double velocity[3];
  Orb_Kepler_State(kGaussGm, a, ecc, inc, node, perihelion - node, m / n, position, velocity);
  double rot[9];
  AxisRotation(1, -kObliquityJ2000, rot);
  MatVec3(position, rot, position);
  double r2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    out[k] = position[k] * kAuPlanets + sun[k];
    r2 += out[k] * out[k];
  }
  out[3] = std::sqrt(r2);
  return kPlanets[0][c];
}
