/*
 * Assembles received bytes into lines, sorts complete lines into the kinds the bridge reacts to,
 * and builds outgoing touch lines.
 */
#include "tvbridge/tvout_line.h"

#include <cstdio>

namespace tvbridge {

bool TvLineReader::Push(uint8_t byte) {
  if (complete_) {
    // The finished line stays readable through Line() until the next byte arrives, even a CR.
    length_ = 0;
    complete_ = false;
  }
  if (byte == '\r') return false;
  if (byte == '\n') {
    buffer_[length_++] = '\n';
    complete_ = true;
    return true;
  }
  if (length_ >= kLineLimitBytes) {
    length_ = 0;
    ++dropped_;
    return false;
  }
  buffer_[length_++] = static_cast<char>(byte);
  return false;
}

TvLineKind ClassifyLine(std::string_view line) {
  if (line.empty() || line.front() != '$') return TvLineKind::Ignored;
  if (line == kBootAckLine) return TvLineKind::BootAck;
  if (line == kSuspendLine) return TvLineKind::Suspend;
  return TvLineKind::Ignored;
}

int ScaleCoordinate(int value, int screenSize) {
  if (screenSize <= 0) return 0;
  const float factor = 255.0f / static_cast<float>(screenSize);
  // On an 800 pixel width, 200 gives 63.75 + 0.5, cut to 64.
  const int scaled = static_cast<int>(static_cast<float>(value) * factor + 0.5f);
  return scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled);
}

std::string TouchLine(std::string_view prefix, int x, int y, int screenWidth, int screenHeight) {
  // Both values are held to 0..255, so six digits and the terminator fit.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d%03d", ScaleCoordinate(x, screenWidth), ScaleCoordinate(y, screenHeight));
  std::string line(prefix);
  line += digits;
  line += '\n';
  return line;
}

}  // namespace tvbridge
