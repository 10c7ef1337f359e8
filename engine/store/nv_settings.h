// The two settings records of the non-volatile image: the fix-interval record
// (28 bytes) and NvSettings (60 bytes). The engine keeps a copy of each.
#pragma once

#include <cstdint>

#include "engine/store/nv_image.h"

struct NvFixRate {
  uint32_t fix_interval;  // ms, 200..10000
  uint32_t on_time;       // ms, 0 = periodic mode off, else >= 200
  uint32_t cycle_time;    // ms, <= 86400
  float h_limit;          // m
  float v_limit;          // m
  uint16_t limit1;        // sent with COMD 10, <= 3000
  uint16_t limit2;        // sent with COMD 10, <= 3000
  int16_t mode;           // <= 1
};
inline constexpr uint32_t kNvFixRateBytes = 28;

struct NvSettings {
  int32_t dgps_mode;
  uint8_t sbas_on;
  uint8_t byte9;
  int32_t setting1;
  int32_t setting2;
  uint32_t baud_rate;
  uint8_t option_byte;
  int32_t flag_a;
  int32_t flag_b;
  uint8_t sbas_prn;
  int32_t sbas_test_flag;
  int32_t rx_mode;
  uint8_t output_rates[7];
  int32_t datum;
  uint8_t byte6;
  uint8_t byte7;
};
inline constexpr uint32_t kNvSettingsBytes = 60;

void Nv_Encode_Fix_Rate(const NvFixRate* in, uint8_t out[kNvFixRateBytes]);
void Nv_Decode_Fix_Rate(const uint8_t in[kNvFixRateBytes], NvFixRate* out);
void Nv_Encode_Settings(const NvSettings* in, uint8_t out[kNvSettingsBytes]);
void Nv_Decode_Settings(const uint8_t in[kNvSettingsBytes], NvSettings* out);

// Copy out (zeroed when the record is invalid; result 0) / copy in and seal.
int Nv_Load_Fix_Rate(const NvImage* nv, NvFixRate* out);
void Nv_Store_Fix_Rate(NvImage* nv, const NvFixRate* in);
int Nv_Load_Settings(const NvImage* nv, NvSettings* out);
void Nv_Store_Settings(NvImage* nv, const NvSettings* in);

int Nv_Fix_Rate_Fields_OK(const NvFixRate* r);
int Nv_Settings_Fields_OK(const NvSettings* s);

// Interval the "fix_interval" key stands for: 1000 / k ms for k = 1000 / key in 1..5, else 1000.
uint32_t Nv_Default_Fix_Interval(uint32_t key_fix_interval);

// Engine-init checks: repair the record from the configuration where needed.
// Both leave the engine's copy in *out.
void Nv_Check_Fix_Rate(NvImage* nv, uint32_t key_fix_interval, NvFixRate* out);

struct NvSettingsDefaults {
  int32_t dgps_mode;       // "dgps_mode"
  uint8_t sbas_prn;        // "sbas_prn"
  int32_t sbas_test_mode;  // "sbas_test_mode"
  int32_t datum;           // "datum"
};
void Nv_Check_Settings(NvImage* nv, const NvSettingsDefaults* defaults, NvSettings* out);
