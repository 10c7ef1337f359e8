// Miniframe: the thumbnail library "\ShellDisk\VideoPlayer\Miniframe.Dll" and its export
// ksGetThumbnail.
#pragma once

#include <cstdint>
#include <string_view>

#include "ce/sim/catalogue.h"

namespace miniframe {

// path: the video file; width x height: the box (0 x 0: the picture's own size); fill:
// border colour 0x00RRGGBB; frame < 0: the first bright picture, else the (frame + 1)-th
// that decodes. A new 16-bit top-down bitmap that the caller frees, or 0.
uint32_t ksGetThumbnail(const char16_t* path, int32_t width, int32_t height, uint32_t fill, int32_t frame);
using GetThumbnailProc = uint32_t (*)(const char16_t* path, int32_t width, int32_t height, uint32_t fill,
                                      int32_t frame);

inline constexpr std::u16string_view kMiniframePath = u"\\ShellDisk\\VideoPlayer\\Miniframe.Dll";

ce::sim::ModuleSpec MiniframeModule();

// Installs Miniframe at kMiniframePath.
bool InstallMiniframe(ce::sim::Device& device);
// Installs the reader, decoder and colour-converter plug-ins into `folder` (with a trailing
// backslash) and the platform WMV decoder into \Windows.
bool InstallThumbnailPlugins(ce::sim::Device& device, std::u16string_view folder);

}  // namespace miniframe
