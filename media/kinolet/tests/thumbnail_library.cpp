/*
 * Installs miniframe, then its plug-ins in the player's Filters folder; a failed first step skips
 * the second.
 */
#include "media/kinolet/tests/thumbnail_library.h"

#include "media/miniframe/miniframe.h"

namespace kinolet::test {

bool InstallThumbnailLibrary(ce::sim::Device& device) {
  return miniframe::InstallMiniframe(device) &&
         miniframe::InstallThumbnailPlugins(device, u"\\ShellDisk\\VideoPlayer\\Filters\\");
}

}  // namespace kinolet::test
