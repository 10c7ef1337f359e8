// Reader of the engine's installation settings file "kor.cfg".
//
// The file is plain text, one "key value" setting per line. What it gives lands in
// EngineConfig (copied into the engine by InitEngine) and in the host values below.
// A missing file is no error: every value keeps its default.
#pragma once

#include <cstddef>
#include <cstdint>

// Installation settings handed to the engine.
struct EngineConfig {
  int32_t interface_kind;    // "DSP_interface"
  int32_t pps_mode;          // "pps_mode"
  uint16_t pps_duty;         // "pps_duty"
  uint32_t boot_bit_rate;    // fixed 38400, never from the file
  uint32_t link_bit_rate;    // "baudrate"
  uint32_t tcxo_hz;          // "TCXO_HZ"
  uint16_t tcxo_ppb;         // "tcxo_ppb"
  uint16_t internal_lna;     // "internal_LNA"
  uint32_t fix_interval_ms;  // "fix_interval"
  double start_lat;          // "Lat", degrees here (radians once in the engine)
  double start_lon;          // "Lon", degrees here (radians once in the engine)
  int32_t datum_index;       // "datum"
  int32_t dgps_mode;         // "dgps_mode"
  uint16_t opmode_flags;     // "opmode"
  uint8_t elev_mask_deg;     // "elev_mask"
  uint8_t sbas_prn;          // "sbas_prn"
  int32_t sbas_test_mode;    // "sbas_test_mode"
};

inline constexpr size_t kCfgTokenMax = 50;       // characters kept of a key or a value
inline constexpr size_t kCfgLineMax = 99;        // characters taken per line read
inline constexpr size_t kCfgPathMax = 260;       // directory + "kor.cfg"
inline constexpr size_t kCfgPortNameChars = 10;  // baseband port name, terminator included
inline constexpr size_t kCfgFileNameChars = 50;  // "DBG_FILE" / "NV_FILE", terminator included
inline constexpr size_t kCfgOrbPathChars = 50;   // "ORB_PATH", terminator not included

// Host values that stay outside EngineConfig.
struct HostConfig {
  char16_t dsp_port_name[kCfgPortNameChars];  // "DSP_COM": "COM%d:"; default "COM1"
  int32_t nmea_com;                           // "NMEA_COM": applications' port number
  int32_t thread_orb_priority;                // "Thread_ORB_priority"
  int32_t thread_dsp_priority;                // "Thread_DSP_priority"
  int32_t thread_kor_priority;                // "Thread_KOR_priority"
  int32_t thread_cmd_priority;                // "Thread_CMD_priority"
  int32_t thread_boot_priority;               // "Thread_BOOT_priority"
  char orb_path[kCfgOrbPathChars + 1];        // "ORB_PATH": extension files' directory
  char16_t dbg_file[kCfgFileNameChars];       // "DBG_FILE": kept, never opened
  char16_t nv_file[kCfgFileNameChars];        // "NV_FILE": non-volatile store file
};

// Everything the file can set.
struct KorConfig {
  EngineConfig engine;
  HostConfig host;
};

// Fills every value with its default.
void Cfg_Set_Defaults(KorConfig* cfg);

// Applies one line as read (at most kCfgLineMax characters, newline included or not).
void Cfg_Apply_Line(KorConfig* cfg, const char* line, size_t len);

// Cuts a file's bytes into lines as a text-mode reader with a 100-byte buffer takes them:
// CR LF reads as LF, and a line longer than kCfgLineMax characters is taken in pieces, each
// piece a line of its own. Feed the bytes in any number of chunks, then finish.
struct CfgLineReader {
  char piece[kCfgLineMax];
  size_t len;
  bool cr_pending;  // a CR ended the last chunk: dropped if an LF follows
};
void Cfg_Reader_Start(CfgLineReader* reader);
void Cfg_Reader_Feed(KorConfig* cfg, CfgLineReader* reader, const char* bytes, size_t len);
void Cfg_Reader_Finish(KorConfig* cfg, CfgLineReader* reader);

// Applies a whole file's bytes (start, one feed, finish).
void Cfg_Apply_Text(KorConfig* cfg, const char* text, size_t len);

// Reads "kor.cfg" from the program's directory (device path with its closing "\") into cfg,
// which holds the defaults or earlier values. A missing or unreadable file, or a path longer
// than kCfgPathMax characters, leaves cfg as it is. Returns true when the file was read.
bool Cfg_Read_File(KorConfig* cfg, const char* module_dir);

// Decimal integer as the reader takes it: optional sign, then digits; anything else
// ends the number; no digits give 0. Wraps modulo 2^32 like the C run-time.
int32_t Cfg_Parse_Int(const char* text, size_t len);

// Decimal floating-point number (sign, digits, fraction, exponent); 0.0 when none.
double Cfg_Parse_Double(const char* text, size_t len);
