// Aiding pseudo-measurement records of an epoch.
#pragma once
#include <cstdint>

struct KfAidMeas {
  uint8_t enabled;   // 1 when the aid is to be applied
  int32_t validity;  // >= 1 for any update; preparers set 1 or 2
  int32_t cls;       // source class for the re-weighting (1 or 2; 0 none)
  uint8_t rejected;  // 1 when the update rejected the aid
  uint32_t tick;     // ms
  double value;      // in the state's unit (horizontal aid: latitude, rad)
  float variance;
  float saved_variance;  // before re-weighting
  float innovation;      // filter value minus aided value
  float gate;            // 100 for the prepared hold aids; 1e20 disables the gate
  float statistic;
};

// Horizontal-position aid: the common record plus its own fields.
struct KfHorizAid {
  KfAidMeas base;   // value: latitude (rad); variance unused
  double lon;       // rad
  float along_var;  // m^2
  float cross_var;  // m^2
  float angle;      // rad, clockwise from north
  float north_off;  // m
  float east_off;   // m
  float gate;
};

// The aids of one epoch, by role.
struct PosAidSet {
  KfAidMeas time_tag;     // state 2
  KfAidMeas clk_bias;     // state 0
  KfAidMeas clk_drift;    // state 1
  KfHorizAid horiz;       // states 3-5
  KfAidMeas height;       // states 3-5 along up
  KfAidMeas hold_height;  // states 3-5 along up
  KfAidMeas vert_vel;     // states 6-8 along up
};
