// ksGetThumbnail on damaged clips: the bytes become a file on the card under each container's
// name; the call must end with a bitmap or 0, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "ce/gdi.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "media/miniframe/miniframe.h"
#include "platform/tests/test_device.h"

namespace {

struct FuzzDevice {
  ce::test::TempDir dir;
  std::unique_ptr<ce::sim::Device> device;
  std::shared_ptr<ce::sim::Process> process;
  FuzzDevice() {
    ce::sim::DeviceOptions options = ce::test::Options(dir);
    options.guest_fibers = false;
    device = std::make_unique<ce::sim::Device>(options);
    miniframe::InstallMiniframe(*device);
    miniframe::InstallThumbnailPlugins(*device, u"\\ShellDisk\\VideoPlayer\\Filters\\");
    std::filesystem::create_directories(device->FileSystemRoot() / "SDMMC");
    process = device->NewProcess(u"Kinolet.exe");
    ce::sim::SetProgramPath(*process, u"\\ShellDisk\\VideoPlayer\\Kinolet.exe");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice fuzz;  // one device for the whole run
  if (size < 1) return 0;
  // The first byte picks the extension; the rest is the file.
  static constexpr const char* kNames[] = {"clip.mp4", "clip.3gp", "clip.asf", "clip.avi", "clip.rm", "clip.mpg"};
  const char* name = kNames[data[0] % 6];
  {
    std::ofstream file(fuzz.device->FileSystemRoot() / "SDMMC" / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const std::string narrow(name);
  const std::u16string path = u"\\SDMMC\\" + std::u16string(narrow.begin(), narrow.end());
  fuzz.process->Run([&] {
    const ce::HMODULE module = ce::LoadLibrary(miniframe::kMiniframePath.data());
    auto get = reinterpret_cast<miniframe::GetThumbnailProc>(ce::GetProcAddress(module, "ksGetThumbnail"));
    if (get == nullptr) return;
    const uint32_t bitmap = get(path.c_str(), 96, 72, 0x102030, -1);
    if (bitmap != 0) ce::DeleteObject(ce::HGDIOBJ(bitmap));
    ce::FreeLibrary(module);
  });
  return 0;
}
