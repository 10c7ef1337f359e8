// Fuzz target: any bytes as a skin BMP, cut into frames, with a region made from frame 0.
#include <cstddef>
#include <cstdint>

#include "ce/gdi.h"
#include "media/kinolet/fuzz/fuzz_device.h"
#include "media/kinolet/skin/skin_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolet::fuzz::FuzzDevice& device = kinolet::fuzz::FuzzDevice::Get();
  device.Write("ShellDisk/VideoPlayer/Skin/fuzz.bmp", data, size);
  const int32_t count = size > 0 ? 1 + data[0] % 5 : 1;
  device.Run([count] {
    kinolet::CSkinImage image;
    if (image.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\fuzz.bmp", -1, count)) {
      const ce::HRGN region = image.CreateRegion(0xFF00FF);
      if (region) ce::DeleteObject(region);
    }
  });
  return 0;
}
