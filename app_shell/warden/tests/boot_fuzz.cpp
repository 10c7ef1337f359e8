// Fuzz target: any bytes as "ZUVovud.ini" through Warden's boot configuration, and as
// "AUTORUN.INF" through the header check (once as given, once with its header CRC made
// right so that the path rules are reached).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app_shell/shellcommon/crc16.h"
#include "app_shell/warden/autorun_header.h"
#include "app_shell/warden/lumapi_binding.h"
#include "app_shell/warden/warden_dialog.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/message_boxes.h"

namespace {

struct FuzzDevice {
  FuzzDevice() {
    ce::sim::DeviceOptions opt;
    opt.root = std::filesystem::temp_directory_path() / ("boot_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(opt.root);
    opt.clock = ce::sim::ClockMode::Virtual;
    // The device lives until the fuzzer exits: host threads, so no guest is left parked on a fiber stack.
    opt.guest_fibers = false;
    device = std::make_unique<ce::sim::Device>(opt);
    boxes = std::make_unique<ce::sim::MessageBoxScript>(*device, [](const ce::sim::MessageBoxRecord&) {});
    warden = device->NewProcess(u"Warden.exe");
    ce::sim::SetProgramPath(*warden, u"\\ShellDisk\\Shell\\Warden.exe");
    warden->Run([&] {
      ce::CreateDirectory(u"\\ShellDisk", nullptr);
      ce::CreateDirectory(u"\\ShellDisk\\Shell", nullptr);
      dialog = std::make_unique<warden::CWardenDlg>(lumApi);
    });
  }
  ~FuzzDevice() {
    warden->Run([&] { dialog.reset(); });
    warden->Terminate(0);
    boxes.reset();
    const auto root = device->Root();
    device.reset();
    std::filesystem::remove_all(root);
  }
  std::unique_ptr<ce::sim::Device> device;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes;
  std::shared_ptr<ce::sim::Process> warden;
  warden::LumApiBinding lumApi;  // not loaded: the boot entry points report their box
  std::unique_ptr<warden::CWardenDlg> dialog;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice fuzz;
  fuzz.warden->Run([&] {
    ce::HANDLE f = ce::CreateFile(u"\\ShellDisk\\Shell\\ZUVovud.ini", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                  0, nullptr);
    if (f == ce::INVALID_HANDLE_VALUE) return;
    ce::DWORD written = 0;
    ce::WriteFile(f, data, static_cast<ce::DWORD>(size), &written, nullptr);
    ce::CloseHandle(f);
    fuzz.dialog->ApplyBootConfiguration();
  });
  warden::ParseAutorunHeader(data, size);
  uint8_t header[warden::kAutorunHeaderBytes] = {};
  std::memcpy(header, data, std::min(size, sizeof header));
  const uint16_t crc = Crc16(header, 298);
  header[298] = static_cast<uint8_t>(crc);
  header[299] = static_cast<uint8_t>(crc >> 8);
  const auto parsed = warden::ParseAutorunHeader(header, sizeof header);
  if (parsed && (parsed->programPath.rfind(u"\\", 0) != 0 || parsed->programPath.find(u"..") != std::u16string::npos)) {
    __builtin_trap();  // a path that leaves the card
  }
  return 0;
}
