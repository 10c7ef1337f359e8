/*
 * Turns log text into checked message entries and repacks their bits for a decoder. A file is read
 * whole and split into lines, and each line is parsed on its own, so a bad one costs only itself.
 * The two packing functions work from the bytes of a parsed entry, counting bits from the most
 * significant one.
 */
#include "tools/testsupport/sbas_log.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/sbas/sbas_crc.h"

namespace {
int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The whole string must be a decimal number within lo to hi. A number too long for a long comes
// back from strtol as the type's limit, which the callers' ranges reject.
bool Parse_Long(const std::string& s, long lo, long hi, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long x = std::strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || x < lo || x > hi) return false;
  *v = x;
  return true;
}

uint32_t Bit(const uint8_t* d, size_t i) { return (d[i >> 3] >> (7 - (i & 7))) & 1u; }
// Only ever sets bits, so the target must be zeroed beforehand.
void Set_Bit(uint8_t* d, size_t i, uint32_t b) {
  if (b) d[i >> 3] = static_cast<uint8_t>(d[i >> 3] | (0x80u >> (i & 7)));
}
}  // namespace

int SbasLog_Parse_Line(const std::string& line, SbasLogEntry* out) {
  size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || line[first] == '#') return 0;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return -1;
  std::istringstream head(line.substr(0, colon));
  std::string sw, stow, sprn, stype, extra;
  // Exactly four columns: a fifth word before the colon makes the line malformed.
  if (!(head >> sw >> stow >> sprn >> stype) || (head >> extra)) return -1;
  long week = 0, prn = 0, type = 0;
  if (!Parse_Long(sw, 0, 65535, &week) || !Parse_Long(sprn, 120, 138, &prn) || !Parse_Long(stype, 0, 63, &type)) {
    return -1;
  }
  char* end = nullptr;
  const double tow = std::strtod(stow.c_str(), &end);
  // Written as a negated range so that NaN, which strtod accepts, fails too.
  if (end == nullptr || *end != '\0' || !(tow >= 0.0 && tow < 604800.0)) return -1;

  std::istringstream tail(line.substr(colon + 1));
  std::string hex;
  if (!(tail >> hex) || (tail >> extra) || hex.size() != 2 * kSbasLogMsgBytes) return -1;
  // Filled locally and copied at the end, so a rejected line leaves *out untouched.
  SbasLogEntry e{};
  for (int i = 0; i < kSbasLogMsgBytes; ++i) {
    const int hi = Hex_Value(hex[2 * i]);
    const int lo = Hex_Value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return -1;
    e.msg[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  const uint8_t pre = e.msg[0];
  if (pre != 0x53 && pre != 0x9A && pre != 0xC6) return -1;
  // The type is the top six bits of the second byte: 0x0C >> 2 is type 3.
  if ((e.msg[1] >> 2) != type) return -1;
  e.week = static_cast<uint16_t>(week);
  e.tow = tow;
  e.prn = static_cast<uint8_t>(prn);
  e.type = static_cast<uint8_t>(type);
  *out = e;
  return 1;
}

// Messages are added to what *out already holds, while *malformed is overwritten with this call's
// count.
void SbasLog_Parse_Text(const std::string& text, std::vector<SbasLogEntry>* out, int* malformed) {
  std::istringstream in(text);
  int bad = 0;
  std::string line;
  while (std::getline(in, line)) {
    SbasLogEntry e;
    const int r = SbasLog_Parse_Line(line, &e);
    if (r == 1)
      out->push_back(e);
    else if (r < 0)
      ++bad;
  }
  if (malformed) *malformed = bad;
}

bool SbasLog_Read_File(const std::string& path, std::vector<SbasLogEntry>* out, int* malformed, std::string* err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (err) *err = "cannot open SBAS log " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  SbasLog_Parse_Text(ss.str(), out, malformed);
  return true;
}

void SbasLog_Extract_Data(const SbasLogEntry& e, uint8_t out[27]) {
  std::memset(out, 0, 27);
  // Bit 14 follows the 8-bit preamble and 6-bit type; the last bit copied is 14 + 211 = 225.
  for (size_t i = 0; i < 212; ++i) Set_Bit(out, i, Bit(e.msg, 14 + i));
}

void SbasLog_Build_Frame(const SbasLogEntry& e, uint8_t out[32]) {
  std::memset(out, 0, 32);
  for (size_t i = 0; i < 226; ++i) Set_Bit(out, i, Bit(e.msg, i));
  // The CRC covers the 226 message bits already in out, so they must be copied first; it then
  // fills bits 226 to 249, most significant bit first.
  const uint32_t crc = Sbas_Calc_Crc24q(out, 226);
  for (size_t i = 0; i < 24; ++i) Set_Bit(out, 226 + i, (crc >> (23 - i)) & 1u);
}
