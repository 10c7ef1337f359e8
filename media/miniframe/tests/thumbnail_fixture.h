// A device with Miniframe, its plug-ins and clips made with the ffmpeg command on the card,
// and a player process in \ShellDisk\VideoPlayer that calls ksGetThumbnail.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "ce/sim/device.h"
#include "platform/tests/test_device.h"

namespace miniframe::test {

// A thumbnail read back: RGB565 pixels, top row first, width pixels per row.
struct Thumbnail {
  int32_t width = 0;
  int32_t height = 0;
  int32_t headerSize = 0;
  std::vector<uint16_t> pixels;
  uint16_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

class ThumbnailDevice {
 public:
  ThumbnailDevice();
  ~ThumbnailDevice();
  ce::sim::Device& Device() { return *device_; }
  // Runs `ffmpeg -y -loglevel error ARGS CARD/name`; false when ffmpeg failed.
  bool MakeClip(const std::string& name, const std::string& args);
  std::filesystem::path CardFile(const std::string& name) const;
  // ksGetThumbnail on \SDMMC\name; the bitmap's value (0: none) and its pixels.
  uint32_t Get(const std::string& name, int32_t width, int32_t height, uint32_t fill, int32_t frame,
               Thumbnail* out = nullptr);
  bool RemovePlugin(const std::string& name);

 private:
  ce::test::TempDir dir_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> process_;
};

bool HaveFfmpeg();
// ffmpeg's own decode of frame `index` of a host file as planar YUV 4:2:0 (width x height);
// fullRange keeps a JPEG picture's full-range values.
bool FfmpegDecodeYuv(const std::filesystem::path& file, int index, int width, int height, std::vector<uint8_t>& yuv,
                     bool fullRange = false);
// ffmpeg's decode of frame `index` converted to RGB565 (little-endian), top row first.
bool FfmpegDecodeRgb565(const std::filesystem::path& file, int index, int width, int height,
                        std::vector<uint16_t>& rgb);

}  // namespace miniframe::test
