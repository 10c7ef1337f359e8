/*
 * Puts the player's plug-in libraries on a simulated device, most of them in one filter folder,
 * and reports whether all went in.
 */
#include "media/kinolet/variant/device_plugins.h"

#include <string>

#include "ce/sim/catalogue.h"
#include "media/miniframe/miniframe.h"
#include "platform/plugins/ks_id3/ks_id3.h"
#include "platform/plugins/ks_preview/ks_preview.h"
#include "plugins/ks_pv.h"

namespace kinolet {

bool Kinolet_InstallPlugins(ce::sim::Device& device) {
  const std::u16string filters = u"\\ShellDisk\\VideoPlayer\\Filters\\";
  // The chain stops at the first failure, and what was installed before it stays on the device.
  return miniframe::InstallMiniframe(device) && miniframe::InstallThumbnailPlugins(device, filters) &&
         ks::InstallKsPreview(device, filters + u"ksPreview.dll") && ks::InstallKsId3(device, filters + u"ksID3.Dll") &&
         ce::sim::InstallModule(device, filters + u"ksPV.dll", kspv::KsPvModule());
}

}  // namespace kinolet
