/*
 * Splits milliseconds into hours, minutes and seconds and formats them for the duration, position
 * and clock texts. The duration alone picks the short or the long form, so a position keeps one
 * width for the whole clip.
 */
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {
namespace {

struct Parts {
  int64_t h, m, r;
};

// s = ms / 1000, h = ms / 3600000, m = (s - h * 3600) / 60, r = s - (ms / 60000) * 60.
Parts Split(int64_t ms) {
  // Negative times count as 0. For 3723004 ms, s = 3723 and h = 1, m = 123 / 60 = 2, and r = 3723
  // - 62 * 60 = 3, shown as 1:02:03 by the clock.
  if (ms < 0) ms = 0;
  const int64_t s = ms / 1000;
  const int64_t h = ms / 3600000;
  return {h, (s - h * 3600) / 60, s - (ms / 60000) * 60};
}

// 3599999 ms is cut to 3599 seconds and stays short; 3600000 ms is the first long one.
bool LongForm(int64_t durationMs) { return durationMs / 1000 >= 3600; }

}  // namespace

std::u16string FormatDurationText(int64_t durationMs) {
  const Parts p = Split(durationMs);
  CSimpleStr text;
  if (!LongForm(durationMs)) {
    text.Format(u" / 0:%02lld:%02lld", p.m, p.r);
  } else {
    text.Format(u" / %02lld:%02lld:%02lld", p.h, p.m, p.r);
  }
  return text.str();
}

std::u16string FormatPositionText(int64_t positionMs, int64_t durationMs, const std::u16string& durationText) {
  const Parts p = Split(positionMs);
  CSimpleStr text;
  if (!LongForm(durationMs)) {
    text.Format(u"0:%02lld:%02lld", p.m, p.r);
  } else {
    text.Format(u"%02lld:%02lld:%02lld", p.h, p.m, p.r);
  }
  return text.str() + durationText;
}

std::u16string FormatClockText(int64_t positionMs) {
  const Parts p = Split(positionMs);
  return CSimpleStr().Format(u"%01lld:%02lld:%02lld", p.h, p.m, p.r).str();
}

bool DurationTextFits(int32_t textWidth, int32_t controlWidth) { return 2 * textWidth < controlWidth; }

}  // namespace kinolet
