// A test scene for the SBAS stage built from the real u-blox log of
// 2008-05-26: the receiver near 35.873 N 138.390 E, the nine GPS SVs it
// tracked with their IODEs from the navigation file, and fixed directions for
// them (the SV directions only place the pierce points; no orbit is computed).
#pragma once
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/sbas/sbas_stage.h"

struct SbasSceneSv {
  int sv;
  int el, az;  // degrees
};

inline constexpr SbasSceneSv kSceneSvs[9] = {{5, 30, 40},   {9, 60, 300},  {12, 45, 180}, {14, 25, 90}, {15, 70, 20},
                                             {18, 35, 250}, {22, 15, 140}, {26, 50, 330}, {30, 20, 210}};
inline constexpr double kSceneEcef[3] = {-3869304.795, 3436558.591, 3717358.328};
inline constexpr double kSceneLatDeg = 35.8729, kSceneLonDeg = 138.3898, kSceneHeight = 990.0;

// IODE by SV of the navigation records with toc 06:00 (first) and 08:00 (second).
struct SceneIodes {
  std::map<int, int> at06, at08;
};

inline bool Scene_Read_Iodes(const std::string& path, SceneIodes* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {}
  std::string l1, l2;
  while (std::getline(in, l1) && std::getline(in, l2)) {
    for (int i = 0; i < 6; ++i) std::getline(in, line);
    std::istringstream a(l1);
    int prn, yy, mo, dd, hh;
    if (!(a >> prn >> yy >> mo >> dd >> hh)) return false;
    std::string iode = l2.substr(0, 22);
    for (char& c : iode)
      if (c == 'D') c = 'E';
    (hh == 6 ? out->at06 : out->at08)[prn] = static_cast<int>(std::lround(std::stod(iode)));
  }
  return !out->at06.empty();
}

// Fills the per-epoch input: fix at the receiver, SVs on channels 0-8.
inline void Scene_Fill_Input(const SceneIodes& iodes, double tow, uint32_t tick, SbasEpochInput* in) {
  *in = SbasEpochInput{};
  constexpr double d2r = 0.017453292519943295;
  const double lat = kSceneLatDeg * d2r, lon = kSceneLonDeg * d2r;
  in->meas_time = tick;
  in->fix.valid = 1;
  in->fix.fix_mode = 3;
  in->fix.pos_grade = 4;
  in->fix.vel_grade = 4;
  for (int i = 0; i < 3; ++i) in->fix.ecef[i] = kSceneEcef[i];
  in->fix.lat = lat;
  in->fix.lon = lon;
  in->fix.height = kSceneHeight;
  in->fix.tow = tow;
  in->fix.tick = tick;
  for (int v = 0; v < kSbasNumSv; ++v) in->sv.el_deg[v] = -99;
  const bool new_eph = tow >= 108000.0;
  for (int i = 0; i < 9; ++i) {
    const auto& s = kSceneSvs[i];
    in->chan_sv[i] = static_cast<uint8_t>(s.sv);
    in->direct_sv[i] = static_cast<uint8_t>(s.sv);
    in->fix.chan_sv[i] = static_cast<uint8_t>(s.sv);
    const auto& m = new_eph ? iodes.at08 : iodes.at06;
    auto it = m.find(s.sv);
    in->sv.iode[s.sv - 1] = static_cast<uint8_t>(it == m.end() ? 0 : it->second);
    in->sv.source[s.sv - 1] = 1;
    in->sv.eph_state[s.sv - 1] = 1;
    in->sv.el_deg[s.sv - 1] = static_cast<int8_t>(s.el);
    in->sv.az_deg[s.sv - 1] = static_cast<int16_t>(s.az);
    // An SV 20000 km away along its direction (east, north, up -> ECEF).
    const double e = s.el * d2r, a = s.az * d2r;
    const double enu[3] = {std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e)};
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    const double dx = -so * enu[0] - sl * co * enu[1] + cl * co * enu[2];
    const double dy = co * enu[0] - sl * so * enu[1] + cl * so * enu[2];
    const double dz = cl * enu[1] + sl * enu[2];
    in->sv.pos[s.sv - 1][0] = kSceneEcef[0] + 2.0e7 * dx;
    in->sv.pos[s.sv - 1][1] = kSceneEcef[1] + 2.0e7 * dy;
    in->sv.pos[s.sv - 1][2] = kSceneEcef[2] + 2.0e7 * dz;
  }
  in->n_direct = 9;
  in->env.test_flag = 1;
}
