// Assistance commands of the applications' port, "$PNVQ710" to "$PNVQ717", turned into the
// payload of engine message 303 (16-bit kind = the command number, two bytes, the kind's
// record, little-endian). Fields, in order:
//   710 (hex)  SV, the 24 data words of subframes 1-3 (words 3-10 each)
//   711 (hex)  SV, almanac week, the 8 data words 3-10 of the almanac page
//   712        GPS week, time of week (s), uncertainty (ms)
//   713        latitude, longitude (deg), altitude (m), semi-major, semi-minor (m), bearing (deg),
//              vertical uncertainty (m), confidence (%)
//   714        clock drift (ppb), RMS, age (s)
//   715        alpha0-alpha3, beta0-beta3 (raw Klobuchar counts)
//   716        A1, A0 (raw counts), tot (x 4096 s), WNt, delta tLS, WNLSF, DN, delta tLSF
//   717        count, then count SV numbers
// Only the record's shape is checked here (field count, whole numbers, widths); the value
// ranges are the engine's assistance handlers' to refuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sentences/host_sentence.h"

inline constexpr size_t kHostAidPayloadMax = 4 + 100;  // the ephemeris record is the longest

bool Host_Is_Aid_Command(int command);

// Fields the parser stored for the sentence (what "," and the closing "*" ended).
int Host_Count_Fields(const char* text, size_t length);

// Payload bytes written to out, or -1 when the command is none of these, its field count is
// wrong or a field does not fit its record field.
int Host_Aid_Payload(const HostCommand& command, int fields, uint8_t* out, size_t cap);
