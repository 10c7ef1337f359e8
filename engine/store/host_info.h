// Host information records: the settings and fix parameters that the command thread
// reads and posts back to the engine thread (messages 1005 and 1006).
#pragma once

#include <cstdint>

struct HostSettings {
  int32_t dgps_mode;       // 0 none, 1 DGPS, 2 SBAS; 3 passes the command check only
  uint8_t settings_byte;   // option byte of EngineSettings, kept in NvSettings
  uint32_t test_mode_off;  // 1 when the SBAS test flag is off
  uint8_t sbas_prn;        // 0 (automatic) or 120-138
  uint32_t flag_a_off;     // 1 when EngineSettings flag A is 0
  uint32_t flag_b_on;      // 1 when EngineSettings flag B is 1
};
static_assert(sizeof(HostSettings) == 24, "HostSettings is the 24-byte payload of message 1005");

struct HostFixParams {
  uint32_t fix_interval_ms;
  int32_t datum_index;
  int8_t elevation_mask_deg;
};

// Host_Get_Info types.
inline constexpr int kHostInfoSettings = 5;   // out: HostSettings
inline constexpr int kHostInfoFixParams = 6;  // out: HostFixParams
inline constexpr int kHostInfoInputRoom = 7;  // out: two uint16_t (threshold, free space)
inline constexpr int kHostInfoVersion = 8;    // out: char[64] version sentence

// Fills out by type; 0, or -1 for an unknown type. Types 0, 1003 and 1004 do nothing.
// Reads the engine's records: engine thread only (other threads read the published copy,
// Host_Read_Settings_Copy).
int Host_Get_Info(int type, void* out);
