// Fuzz target: any bytes as a media file opened and played briefly by the player engine
// through the real plug-ins. Open fails, or play ends, stops or reports an error: never a
// crash or a hang.
#include <cstddef>
#include <cstdint>

#include "ce/kernel.h"
#include "ce/sim/media.h"
#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/fuzz/fuzz_device.h"
#include "platform/plugins/ks_flt_eq/ks_flt_eq.h"
#include "platform/plugins/ks_flt_fr/ks_flt_fr.h"
#include "platform/plugins/ks_flt_vr/ks_flt_vr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolet::fuzz::FuzzDevice& device = kinolet::fuzz::FuzzDevice::Get();
  static const bool installed = [&] {
    ce::sim::Device& d = device.Device();
    return ce::sim::InstallQuartz(d) && ks::InstallKsFltFr(d, u"\\ShellDisk\\VideoPlayer\\Filters\\ksFltFR.dll") &&
           ks::InstallKsFltVr(d, u"\\ShellDisk\\VideoPlayer\\Filters\\ksFltVR.dll") &&
           ks::InstallKsFltEq(d, u"\\ShellDisk\\VideoPlayer\\Filters\\ksFltEQ.dll");
  }();
  if (!installed) return 0;
  device.Write("SDMMC/fuzz.mp4", data, size);
  device.Run([] {
    kinolet::CPlayerEngine engine;
    if (engine.OpenPath(u"\\SDMMC\\fuzz.mp4") && engine.Run()) {
      for (int i = 0; i < 6; ++i) {
        ce::Sleep(100);
        engine.HandleGraphEvents();
      }
    }
    engine.Close(0, 0);
  });
  return 0;
}
