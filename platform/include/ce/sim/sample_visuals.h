// Sample pictures and colour-bar clips made with FFmpeg's libraries for tests and "devsim
// samples": photos in JPEG, BMP, GIF, PNG and TIFF with four coloured quarters (so that a
// turn shows), a damaged JPEG, and video clips of colour bars after a few dark frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ce::sim {

// 0x00RRGGBB words, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const {
    return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Red top left, green top right, blue bottom left, white bottom right.
inline constexpr uint32_t kQuarterColours[4] = {0xE02020, 0x20C020, 0x2040E0, 0xF0F0F0};
RgbPicture QuartersPicture(int width, int height);
// Seven vertical bars: white, yellow, cyan, green, magenta, red, blue.
inline constexpr uint32_t kBarColours[7] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
RgbPicture ColourBarsPicture(int width, int height);

enum class PhotoFormat { Jpeg, Bmp, Gif, Png, Tiff };
// The file's bytes; empty with a reason when the encoder is missing.
std::vector<uint8_t> EncodePhoto(PhotoFormat format, const RgbPicture& picture, std::string* error);

struct ClipSpec {
  int width = 320;
  int height = 240;
  int framesPerSecond = 10;
  int frames = 30;
  int darkFrames = 3;  // black frames before the bars
};
// The container follows the extension: ".mp4" (H.264), ".avi" (MPEG-4 part 2), ".wmv" (WMV 8).
bool WriteColourBarClip(const std::filesystem::path& file, const ClipSpec& clip, std::string* error);

// Into `dir` (made when missing): "Video\..." colour-bar clips and "Photos\..." photos of each
// format, one of them 2048x1536, and "Photos\Damaged.jpg". The names written, relative to dir.
std::vector<std::filesystem::path> WriteSampleVisuals(const std::filesystem::path& dir, std::string* error);

}  // namespace ce::sim
