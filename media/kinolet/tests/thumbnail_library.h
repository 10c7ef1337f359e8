// Installs the thumbnail library and its reader, decoder and colour-converter plug-ins on a
// device, for tests of the screens that show thumbnails. Kept out of line: the library's build
// settings must not reach the player's sources.
#pragma once

namespace ce::sim {
class Device;
}

namespace kinolet::test {

bool InstallThumbnailLibrary(ce::sim::Device& device);

}  // namespace kinolet::test
