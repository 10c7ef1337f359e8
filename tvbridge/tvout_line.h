// The TV-out line protocol: lines end with LF, CR is ignored on input; the device sends
// "$boot\n" and touch lines "$td"/"$tu" with x and y scaled to 0..255, the unit answers
// "$boot&ok\n" and asks to close with "$suspend\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvbridge {

inline constexpr std::string_view kBootLine = "$boot\n";
inline constexpr std::string_view kBootAckLine = "$boot&ok\n";
inline constexpr std::string_view kSuspendLine = "$suspend\n";
inline constexpr std::string_view kTouchDown = "$td";
inline constexpr std::string_view kTouchUp = "$tu";

inline constexpr size_t kLineBufferBytes = 512;
inline constexpr size_t kLineLimitBytes = 510;  // bytes before the LF; one more drops the line

// Collects received bytes into lines.
class TvLineReader {
 public:
  // Takes one byte; true when it completed a line, which Line() then holds (LF included).
  bool Push(uint8_t byte);
  std::string_view Line() const { return {buffer_, length_}; }
  uint32_t DroppedLines() const { return dropped_; }

 private:
  char buffer_[kLineBufferBytes] = {};
  size_t length_ = 0;
  bool complete_ = false;
  uint32_t dropped_ = 0;
};

enum class TvLineKind { Ignored, BootAck, Suspend };
// Exact match, LF included: an empty line, one without a leading '$' or any other is ignored.
TvLineKind ClassifyLine(std::string_view line);

// Screen point to the 0..255 scale: integer part of (v * (255 / size) + 0.5), in single
// precision; points outside the screen are held to the scale's ends.
int ScaleCoordinate(int value, int screenSize);
// "$td254254\n": the prefix, x and y as three digits each, LF.
std::string TouchLine(std::string_view prefix, int x, int y, int screenWidth, int screenHeight);

}  // namespace tvbridge
