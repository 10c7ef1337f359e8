// The player's time texts: duration " / 0:mm:ss" or " / hh:mm:ss" and the position before it,
// the device build's "h:mm:ss", and whether the duration part fits its text control.
#pragma once

#include <cstdint>
#include <string>

namespace kinolet {

// d in milliseconds.
std::u16string FormatDurationText(int64_t durationMs);
// Position ms followed by the duration text; the short form while the duration is below one hour.
std::u16string FormatPositionText(int64_t positionMs, int64_t durationMs, const std::u16string& durationText);
std::u16string FormatClockText(int64_t positionMs);
// The duration part is shown when twice the width of " / 00:00:00" is less than the control's.
bool DurationTextFits(int32_t textWidth, int32_t controlWidth);

}  // namespace kinolet
