/*
 * Turns configuration text into the engine and host settings of a KorConfig. Bytes pass through a
 * line reader that joins CR LF into one line end and cuts the text into pieces; each piece is
 * split into a key and a value, and the value is stored in the field that the key names. Text
 * changes only the fields it names, so the defaults have to be set before it is applied, and a
 * later line overrides an earlier one. A reader is started once, fed any number of times and then
 * finished, which applies a last line that has no line end.
 */
#include "engine/config/kor_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Separators around a key; a value's separators are the same without ':'.
constexpr const char* kKeySeparators = " :#\t\r\n";
// Without ':' here a path keeps its drive letter: "NV_FILE: C:\nv.dat" gives the value
// "C:\nv.dat".
constexpr const char* kValueSeparators = " #\t\r\n";

// A key or value as copied out of a line: at most kCfgTokenMax characters.
struct CfgToken {
  // Not NUL-terminated, so every use has to go by len.
  char text[kCfgTokenMax];
  size_t len;
};

// strchr also finds the terminator of the set, so without the first test a NUL would count as a
// separator.
bool Cfg_Is_Separator(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Finds the next token of [*pos, end) and moves *pos past the character that ended it.
// Returns false when only separators are left.
bool Cfg_Next_Token(const char* line, size_t end, size_t* pos, const char* separators, CfgToken* out) {
  size_t i = *pos;
  while (i < end && Cfg_Is_Separator(line[i], separators)) ++i;
  if (i >= end) {
    *pos = end;
    return false;
  }
  size_t start = i;
  while (i < end && !Cfg_Is_Separator(line[i], separators)) ++i;
  size_t len = i - start;
  // Only the copy is shortened. The scan has already passed the whole token, so the tail of an
  // overlong key is not taken for its value.
  if (len > kCfgTokenMax) len = kCfgTokenMax;
  std::memcpy(out->text, line + start, len);
  out->len = len;
  *pos = (i < end) ? i + 1 : end;  // the separator that ended the token is cut off
  return true;
}

// The match is exact and case-sensitive; comparing lengths first keeps "Lat" from matching a
// longer key that begins with it.
bool Cfg_Key_Is(const CfgToken& key, const char* name) {
  size_t n = std::strlen(name);
  return key.len == n && std::memcmp(key.text, name, n) == 0;
}

// Copies text into a UTF-16 buffer of `chars` characters (terminator included), one
// character per byte. Returns false, leaving the buffer untouched, when it does not fit.
bool Cfg_Copy_Wide(char16_t* dest, size_t chars, const char* text, size_t len) {
  if (len + 1 > chars) return false;
  // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, not 0xFFE9
  // where char is signed.
  for (size_t i = 0; i < len; ++i) dest[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  dest[len] = u'\0';
  return true;
}

// Number 5 gives "COM5:". The longest result, "COM-2147483648:", has 15 characters and fits the
// local buffer; a name too long for the host field leaves the old one in place.
void Cfg_Set_Port_Name(HostConfig* host, int32_t number) {
  char name[24];
  int n = std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(number));
  if (n > 0) Cfg_Copy_Wide(host->dsp_port_name, kCfgPortNameChars, name, static_cast<size_t>(n));
}

int32_t Cfg_Int(const CfgToken& v) { return Cfg_Parse_Int(v.text, v.len); }

// An unknown key falls through the chain and is ignored. A known numeric key always writes its
// field, so a value without digits stores 0 over the default. Narrow fields wrap: an elev_mask of
// 300 is stored as 44.
void Cfg_Store(KorConfig* cfg, const CfgToken& key, const CfgToken& value) {
  EngineConfig& e = cfg->engine;
  HostConfig& h = cfg->host;
  // Field widths keep the low bits of the integer read.
  if (Cfg_Key_Is(key, "baudrate")) {
    e.link_bit_rate = static_cast<uint32_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "TCXO_HZ")) {
    e.tcxo_hz = static_cast<uint32_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "DSP_COM")) {
    Cfg_Set_Port_Name(&h, Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "NMEA_COM")) {
    h.nmea_com = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "Thread_ORB_priority")) {
    h.thread_orb_priority = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "Thread_DSP_priority")) {
    h.thread_dsp_priority = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "Thread_KOR_priority")) {
    h.thread_kor_priority = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "Thread_CMD_priority")) {
    h.thread_cmd_priority = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "Thread_BOOT_priority")) {
    h.thread_boot_priority = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "DSP_interface")) {
    e.interface_kind = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "pps_mode")) {
    e.pps_mode = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "pps_duty")) {
    e.pps_duty = static_cast<uint16_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "tcxo_ppb")) {
    e.tcxo_ppb = static_cast<uint16_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "fix_interval")) {
    e.fix_interval_ms = static_cast<uint32_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "internal_LNA")) {
    e.internal_lna = static_cast<uint16_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "Lat")) {
    e.start_lat = Cfg_Parse_Double(value.text, value.len);
  } else if (Cfg_Key_Is(key, "Lon")) {
    e.start_lon = Cfg_Parse_Double(value.text, value.len);
  } else if (Cfg_Key_Is(key, "datum")) {
    e.datum_index = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "dgps_mode")) {
    e.dgps_mode = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "opmode")) {
    e.opmode_flags = static_cast<uint16_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "elev_mask")) {
    e.elev_mask_deg = static_cast<uint8_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "sbas_prn")) {
    e.sbas_prn = static_cast<uint8_t>(Cfg_Int(value));
  } else if (Cfg_Key_Is(key, "sbas_test_mode")) {
    e.sbas_test_mode = Cfg_Int(value);
  } else if (Cfg_Key_Is(key, "ORB_PATH")) {
    std::memcpy(h.orb_path, value.text, value.len);  // value.len <= kCfgOrbPathChars
    h.orb_path[value.len] = '\0';
  } else if (Cfg_Key_Is(key, "DBG_FILE")) {
    // A file name that does not fit is dropped whole, and the previous name stays in force.
    Cfg_Copy_Wide(h.dbg_file, kCfgFileNameChars, value.text, value.len);
  } else if (Cfg_Key_Is(key, "NV_FILE")) {
    Cfg_Copy_Wide(h.nv_file, kCfgFileNameChars, value.text, value.len);
  }
}

}  // namespace

// Cfg_Store copies ORB_PATH with no length check of its own, so raising kCfgTokenMax above the
// path size has to stop the build.
static_assert(kCfgOrbPathChars >= kCfgTokenMax, "ORB_PATH holds a whole value token");

void Cfg_Set_Defaults(KorConfig* cfg) {
  EngineConfig& e = cfg->engine;
  // Resetting the whole struct first gives fields not listed below a fixed start, whatever cfg
  // held before.
  e = EngineConfig{};
  e.interface_kind = 1;
  e.pps_mode = 0;
  e.pps_duty = 100;
  // No key in Cfg_Store sets this rate, so configuration text cannot change it.
  e.boot_bit_rate = 38400;
  e.link_bit_rate = 115200;
  e.tcxo_hz = 16368000;
  e.tcxo_ppb = 500;
  e.internal_lna = 0;
  e.fix_interval_ms = 1000;
  e.start_lat = 90.0;
  e.start_lon = 0.0;
  e.datum_index = 0;
  e.dgps_mode = 2;
  e.opmode_flags = 4;
  e.elev_mask_deg = 5;
  e.sbas_prn = 0;
  e.sbas_test_mode = 0;

  HostConfig& h = cfg->host;
  h = HostConfig{};
  // The lengths passed to Cfg_Copy_Wide leave out the terminator, which it adds itself; they must
  // follow any change of the literal.
  Cfg_Copy_Wide(h.dsp_port_name, kCfgPortNameChars, "COM1", 4);
  h.nmea_com = 9;
  h.thread_orb_priority = 4;
  h.thread_dsp_priority = 2;
  h.thread_kor_priority = 2;
  h.thread_cmd_priority = 2;
  h.thread_boot_priority = 3;
  // Two bytes: the backslash and its NUL.
  std::memcpy(h.orb_path, "\\", 2);
  Cfg_Copy_Wide(h.dbg_file, kCfgFileNameChars, "\\gpsdebug.log", 13);
  Cfg_Copy_Wide(h.nv_file, kCfgFileNameChars, "\\nvqgps.dat", 11);
}

void Cfg_Apply_Line(KorConfig* cfg, const char* line, size_t len) {
  // The line is text: it ends at its first NUL.
  const void* nul = std::memchr(line, '\0', len);
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char*>(nul) - line);
  // The length test comes first because line[0] does not exist in an empty line. A '#' further on
  // is only a separator, so " #baudrate 4800" still sets the rate.
  if (len == 0 || line[0] == '#') return;  // comments start in the first column

  size_t pos = 0;
  CfgToken key;
  CfgToken value;
  // A line without a key or without a value sets nothing.
  if (!Cfg_Next_Token(line, len, &pos, kKeySeparators, &key)) return;
  // Whatever follows the value is ignored, as in "baudrate 4800 # slow".
  if (!Cfg_Next_Token(line, len, &pos, kValueSeparators, &value)) return;
  Cfg_Store(cfg, key, value);
}

void Cfg_Reader_Start(CfgLineReader* reader) {
  reader->len = 0;
  reader->cr_pending = false;
}

namespace {

// Between calls len stays below kCfgLineMax, so there is room for one more character. A piece that
// fills up is applied as if it were a line, and the characters after it begin a new piece with a
// key of its own.
void Cfg_Reader_Put(KorConfig* cfg, CfgLineReader* r, char c) {
  r->piece[r->len++] = c;
  if (c == '\n' || r->len == kCfgLineMax) {
    Cfg_Apply_Line(cfg, r->piece, r->len);
    r->len = 0;
  }
}

}  // namespace

// The state lives in the reader, so the input may be split anywhere, even between a CR and its LF.
void Cfg_Reader_Feed(KorConfig* cfg, CfgLineReader* r, const char* bytes, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    char c = bytes[i];
    // A CR is held until the next character is known. Before LF it is dropped, so "a\r\n" becomes
    // "a\n"; otherwise it is put back first, and "a\rb" stays one line.
    if (r->cr_pending) {
      r->cr_pending = false;
      if (c != '\n') Cfg_Reader_Put(cfg, r, '\r');
    }
    if (c == '\r') {
      r->cr_pending = true;
      continue;
    }
    Cfg_Reader_Put(cfg, r, c);
  }
}

void Cfg_Reader_Finish(KorConfig* cfg, CfgLineReader* r) {
  // A CR at the very end has no successor to decide its fate, so it is stored as text. That may
  // fill the piece and apply it, hence the length test afterwards.
  if (r->cr_pending) {
    r->cr_pending = false;
    Cfg_Reader_Put(cfg, r, '\r');
  }
  if (r->len > 0) Cfg_Apply_Line(cfg, r->piece, r->len);
  r->len = 0;
}

void Cfg_Apply_Text(KorConfig* cfg, const char* text, size_t len) {
  CfgLineReader reader;
  Cfg_Reader_Start(&reader);
  Cfg_Reader_Feed(cfg, &reader, text, len);
  Cfg_Reader_Finish(cfg, &reader);
}

// Reads an optional sign and the digits after it, and stops at the first other character: "12ab"
// gives 12, "abc" or empty text gives 0.
int32_t Cfg_Parse_Int(const char* text, size_t len) {
  size_t i = 0;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;  // unsigned: overflow wraps instead of being undefined
  for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  // Negating while unsigned lets "-2147483648" come out right, though its magnitude does not fit
  // an int32_t.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Since strtod sees only the prefix accepted here, its other forms are shut out: "inf" gives 0.0,
// and "0x10" stops after the first 0.
double Cfg_Parse_Double(const char* text, size_t len) {
  // Take the longest decimal prefix, then convert that alone.
  size_t i = 0;
  if (i < len && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  if (i < len && text[i] == '.') {
    ++i;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  // The exponent counts only if it has a digit: "5e+" is read as 5, "1e3x" as 1000.
  if (i < len && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < len && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = 0;
    for (; j < len && text[j] >= '0' && text[j] <= '9'; ++j) ++exp_digits;
    if (exp_digits > 0) end = j;
  }
  char buf[kCfgTokenMax + 1];
  // Text from a token is never longer than this; the cap keeps longer input from other callers
  // inside buf.
  if (end > kCfgTokenMax) end = kCfgTokenMax;
  std::memcpy(buf, text, end);
  buf[end] = '\0';
  return std::strtod(buf, nullptr);
}
