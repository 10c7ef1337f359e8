/*
 * Converts a time-zone record between raw bytes and the platform structure, field by field at
 * fixed offsets. Decode and encode share those offsets and must change together, or a record would
 * not survive a round trip. Neither checks its pointer or a length, so the caller must supply all
 * 172 bytes.
 */
#include "app_shell/lumapilib/time_zone_record.h"

#include "app_shell/lumapilib/lum_registry.h"

namespace {

// Layout: Bias 0, StandardName 4 (64), StandardDate 68 (16), StandardBias 84,
// DaylightName 88 (64), DaylightDate 152 (16), DaylightBias 168.
constexpr size_t kStandardName = 4;
constexpr size_t kStandardDate = 68;
constexpr size_t kStandardBias = 84;
constexpr size_t kDaylightName = 88;
constexpr size_t kDaylightDate = 152;
constexpr size_t kDaylightBias = 168;
constexpr size_t kNameChars = 32;

// Works a byte at a time, so the address need not be even: bytes 34 12 (hex) give 0x1234.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

ce::SYSTEMTIME LoadDate(const uint8_t* p) {
  return {Load16(p),     Load16(p + 2),  Load16(p + 4),  Load16(p + 6),
          Load16(p + 8), Load16(p + 10), Load16(p + 12), Load16(p + 14)};
}
void StoreDate(uint8_t* p, const ce::SYSTEMTIME& t) {
  // The day of the week comes before the day of the month; LoadDate relies on the same member
  // order.
  const uint16_t words[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  for (int i = 0; i < 8; ++i) Store16(p + 2 * i, words[i]);
}

}  // namespace

ce::TIME_ZONE_INFORMATION Time_Zone_Decode(const uint8_t* b) {
  ce::TIME_ZONE_INFORMATION z{};
  // The cast keeps the sign: 0xFFFFFFC4 becomes -60.
  z.Bias = static_cast<ce::LONG>(Lum_Load_Le32(b));
  // Names are copied as all 32 units, with or without a terminator; the last standard unit sits at
  // bytes 66 and 67, just before StandardDate.
  for (size_t i = 0; i < kNameChars; ++i) {
    z.StandardName[i] = Load16(b + kStandardName + 2 * i);
    z.DaylightName[i] = Load16(b + kDaylightName + 2 * i);
  }
  z.StandardDate = LoadDate(b + kStandardDate);
  z.StandardBias = static_cast<ce::LONG>(Lum_Load_Le32(b + kStandardBias));
  z.DaylightDate = LoadDate(b + kDaylightDate);
  z.DaylightBias = static_cast<ce::LONG>(Lum_Load_Le32(b + kDaylightBias));
  return z;
}

void Time_Zone_Encode(const ce::TIME_ZONE_INFORMATION& z, uint8_t* b) {
  Lum_Store_Le32(b, static_cast<uint32_t>(z.Bias));
  for (size_t i = 0; i < kNameChars; ++i) {
    Store16(b + kStandardName + 2 * i, z.StandardName[i]);
    Store16(b + kDaylightName + 2 * i, z.DaylightName[i]);
  }
  StoreDate(b + kStandardDate, z.StandardDate);
  Lum_Store_Le32(b + kStandardBias, static_cast<uint32_t>(z.StandardBias));
  StoreDate(b + kDaylightDate, z.DaylightDate);
  Lum_Store_Le32(b + kDaylightBias, static_cast<uint32_t>(z.DaylightBias));
}
