// Files of the ROM image, marked from the host side.
#include "ce/sim/device.h"
#include "ce/sim/storage.h"
#include "platform/sim/device_state.h"
#include "platform/src/files/file_system.h"

namespace ce::sim {

bool PlaceInRom(Device& device, std::u16string_view devicePath) {
  FileSystem& fs = *device.State().files;
  ResolvedPath path;
  if (fs.Resolve(devicePath, &path) != 0 || !path.exists || !S_ISREG(path.st.st_mode)) return false;
  fs.MarkInRom(path);
  return true;
}

}  // namespace ce::sim
