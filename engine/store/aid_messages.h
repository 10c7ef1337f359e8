// Assistance input messages (engine message 303): payload = 16-bit kind,
// two bytes, then the kind's record, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/engine_context.h"

enum AidKind : uint16_t {
  kAidMode = 290,
  kAidEnable = 292,
  kAidPosSummary = 485,
  kAidTimeSummary = 486,
  kAidSummary487 = 487,
  kAidSummary488 = 488,
  kAidEph = 710,
  kAidAlm = 711,
  kAidTime = 712,
  kAidPos = 713,
  kAidClk = 714,
  kAidIono = 715,
  kAidUtc = 716,
  kAidBadSv = 717,
  kAidAcq = 718,
  kAidDgps = 720,
};

// Text lines of the assistance input (the trace sink discards them; the last
// ones are kept for diagnostics).
struct AidInputState {
  char last_echo[260];
  char last_report[260];
  uint32_t reports;
};

// Bytes of a kind's record for a given payload; -1 for an unknown kind or a
// record that the payload does not hold.
int Aid_Record_Size(uint16_t kind, const uint8_t* record, size_t available);

// Dispatcher: 3 accepted, 2 refused by a range check, -1 malformed (unknown
// kind or too short for its kind; nothing is read beyond the payload), 0 for a
// summary request answered by a host notice (no result event follows).
int Host_Handle_Aiding(EngineContext* ctx, const uint8_t* payload, size_t length);
// Result byte of the aiding event for a dispatcher result: 3 accepted, 2 otherwise; -1 when
// the handling stopped (a summary request answered by a notice: no event).
int Host_Aiding_Event_Result(int result);

// Extended ephemeris from the ephemeris-extension exchange (counts as doubles).
struct AidExtEph {
  double sv, week, ura, iode, toe16, af1, af0, m0, e, sqrt_a, omega0, i0, omega, fit_class, time;
};
int Aid_Take_Ext_Eph(EngineContext* ctx, const AidExtEph* rec);

// Report text closing: "*hh\r\n" after at most 250 characters.
int Dbg_Close_Report(char* text, size_t cap);
// Echo closing: cut at 249, blank, "&hh\r\n".
int Dbg_Close_Echo(char* text, size_t cap);
