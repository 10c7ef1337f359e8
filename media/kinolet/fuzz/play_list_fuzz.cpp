// Fuzz target: any bytes as "ksiPlayFolder.lst", loaded into a user play list and saved again.
#include <cstddef>
#include <cstdint>

#include "media/kinolet/fuzz/fuzz_device.h"
#include "media/kinolet/library/play_list_file.h"
#include "media/kinolet/library/user_play_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolet::fuzz::FuzzDevice& device = kinolet::fuzz::FuzzDevice::Get();
  device.Write("ShellDisk/VideoPlayer/ksiPlayFolder.lst", data, size);
  device.Run([] {
    kinolet::CUserPlayList list(u"MyList");
    if (list.LoadFromFolder(nullptr)) list.SaveToFolder(u"\\ShellDisk");
  });
  return 0;
}
