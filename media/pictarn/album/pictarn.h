// Pictarn, the photo album program ("Photo"): one instance, the imaging factory, the browser.
#pragma once

#include <span>
#include <string_view>

#include "ce/types.h"

namespace ce::sim {
class Device;
}

namespace pictarn {

// A bitmap resource of the program and the placeholder picture that stands for it.
struct PictarnBitmapFile {
  ce::UINT id;
  std::u16string_view devicePath;
  int width;
  int height;
  bool keyed;  // transparent parts in 0xFE00FE
};
std::span<const PictarnBitmapFile> PictarnBitmapFiles();

}  // namespace pictarn

bool Pictarn_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Pictarn.exe");
