#include "media/kinolet/screens/time_text.h"

#include <cstdio>

namespace kinolet {
namespace {

struct Parts {
  int64_t h, m, r;
};

// s = ms / 1000, h = ms / 3600000, m = (s - h * 3600) / 60, r = s - (ms / 60000) * 60.
Parts Split(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t s = ms / 1000;
  const int64_t h = ms / 3600000;
  return {h, (s - h * 3600) / 60, s - (ms / 60000) * 60};
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

bool LongForm(int64_t durationMs) { return durationMs / 1000 >= 3600; }

}  // namespace

std::u16string FormatDurationText(int64_t durationMs) {
  const Parts p = Split(durationMs);
  char buffer[80];
  if (!LongForm(durationMs)) {
    std::snprintf(buffer, sizeof buffer, " / 0:%02lld:%02lld", static_cast<long long>(p.m),
                  static_cast<long long>(p.r));
  } else {
    std::snprintf(buffer, sizeof buffer, " / %02lld:%02lld:%02lld", static_cast<long long>(p.h),
                  static_cast<long long>(p.m), static_cast<long long>(p.r));
  }
  return Wide(buffer);
}

std::u16string FormatPositionText(int64_t positionMs, int64_t durationMs, const std::u16string& durationText) {
  const Parts p = Split(positionMs);
  char buffer[80];
  if (!LongForm(durationMs)) {
    std::snprintf(buffer, sizeof buffer, "0:%02lld:%02lld", static_cast<long long>(p.m), static_cast<long long>(p.r));
  } else {
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(p.h),
                  static_cast<long long>(p.m), static_cast<long long>(p.r));
  }
  return Wide(buffer) + durationText;
}

std::u16string FormatClockText(int64_t positionMs) {
  const Parts p = Split(positionMs);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%01lld:%02lld:%02lld", static_cast<long long>(p.h), static_cast<long long>(p.m),
                static_cast<long long>(p.r));
  return Wide(buffer);
}

bool DurationTextFits(int32_t textWidth, int32_t controlWidth) { return 2 * textWidth < controlWidth; }

}  // namespace kinolet
