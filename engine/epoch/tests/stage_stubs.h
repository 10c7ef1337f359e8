// Test stand-ins of the stage entries: they record their calls and return set values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StageStubs {
  std::vector<std::string> calls;
  int readiness = 2;
  std::vector<uint8_t> direct;
  std::vector<uint8_t> candidate;
  int16_t predicted[33] = {};
  uint16_t tolerance[33] = {};
  bool timing_valid[33] = {};
  double start_lat = 0.0, start_lon = 0.0;
  uint8_t eph_state[32] = {};
  uint8_t eph_age[32] = {};
  uint8_t alm_state[32] = {};
  uint8_t change_kind[32] = {};
};

StageStubs& Stubs();
void Reset_Stubs();
