// Reader of RINEX 2.10/2.11 and 3.0x observation files: header, epochs with their flags and
// satellite lists, and the observations with their loss-of-lock and signal-strength digits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One observation; present is false for a blank (missing) field.
struct RinexObsValue {
  double value = 0.0;
  bool present = false;
  uint8_t lli = 0;       // loss-of-lock indicator, 0-7 (bit 0: lock lost since the last epoch)
  uint8_t strength = 0;  // signal strength 1-9, 0 unknown
};

struct RinexObsSat {
  char system = 'G';                  // G, R, S, E, C, J, I
  int prn = 0;                        // as written (S29 is 29: SBAS PRN 129)
  std::vector<RinexObsValue> values;  // in the order of the system's observation types
};

struct RinexObsEpoch {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  int week = 0;      // GPS week of the time tag
  double sow = 0.0;  // seconds of week of the time tag (receiver time)
  int flag = 0;      // 0 ok, 1 power failure before, 6 cycle-slip records
  bool has_clock = false;
  double clock_offset = 0.0;  // s, when the receiver wrote it
  std::vector<RinexObsSat> sats;
};

struct RinexObsTypes {
  char system = 'G';
  std::vector<std::string> codes;  // "C1", "L1" ... (RINEX 2) or "C1C", "L1C" ... (RINEX 3)
};

struct RinexObsHeader {
  double version = 0.0;
  char file_system = 'G';  // from the version line; 'M' mixed
  std::string marker;
  bool has_position = false;
  double position[3] = {0, 0, 0};  // APPROX POSITION XYZ, m
  double interval = 0.0;           // s, 0 when absent
  bool has_first = false;
  int first_week = 0;
  double first_sow = 0.0;            // TIME OF FIRST OBS
  std::vector<RinexObsTypes> types;  // RINEX 2: one entry used for every system
};

struct RinexObsFile {
  RinexObsHeader header;
  std::vector<RinexObsEpoch> epochs;  // flags 0, 1 and 6; event records (2-5) are not kept
  int event_records = 0;              // event epochs (flags 2-5) passed over
  int skipped_lines = 0;              // malformed lines passed over
};

// The observations the replay uses, by their RINEX 2 name.
enum RinexObsKind { kObsC1 = 0, kObsP1, kObsL1, kObsD1, kObsS1 };

// Reads a file; false with a message when it cannot be read or has no valid header.
bool Rinex_Read_Obs(const std::string& path, RinexObsFile* out, std::string* error);
bool Rinex_Parse_Obs(const std::string& text, RinexObsFile* out, std::string* error);
// Column of an observation kind for a system (-1 when the file does not carry it). RINEX 3
// names are matched by band and kind with the C/A (C), then P (P, W) attribute.
int Rinex_Obs_Column(const RinexObsHeader& h, char system, RinexObsKind kind);
// The value of a kind for one satellite, or null when the file lacks it or it is blank.
const RinexObsValue* Rinex_Obs_Get(const RinexObsHeader& h, const RinexObsSat& sat, RinexObsKind kind);
