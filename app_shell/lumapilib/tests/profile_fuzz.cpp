// Fuzz target: any bytes as an INI file, read by key and as key lists; then a written key
// must read back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app_shell/lumapilib/profile/profile.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/sim/message_boxes.h"

namespace {

constexpr const char16_t* kPath = u"\\fuzz.ini";

// Built once and kept for the whole run, as starting a device for each input would be slow. The
// process id in the folder name keeps fuzzers running side by side apart.
struct FuzzDevice {
  FuzzDevice() {
    ce::sim::DeviceOptions opt;
    opt.root = std::filesystem::temp_directory_path() / ("profile_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(opt.root);
    opt.clock = ce::sim::ClockMode::Virtual;
    device = std::make_unique<ce::sim::Device>(opt);
    boxes = std::make_unique<ce::sim::MessageBoxScript>(*device, [](const ce::sim::MessageBoxRecord&) {});
    app = device->NewProcess(u"fuzz");
  }
  // Members are destroyed in reverse order, so the process and the box script go before the device
  // they were made from.
  std::unique_ptr<ce::sim::Device> device;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes;
  std::shared_ptr<ce::sim::Process> app;
};

// `size` must not exceed the 64 characters of the buffer. A result equal to `size` would leave no
// room for the terminator, hence the trap; size 0 is exempt because even 0 would meet that test.
void Query(const char16_t* section, const char16_t* key, ce::DWORD size) {
  ce::WCHAR buffer[64];
  const ce::DWORD n = ProfileQueryString(section, key, buffer, size, kPath);
  if (n >= size && size > 0) __builtin_trap();
  ProfileGetString(section, key, u"default", buffer, size, kPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice fuzz;
  fuzz.app->Run([&] {
    // CREATE_ALWAYS drops the key written at the end of the previous input, which the shared
    // device would otherwise still hold.
    ce::HANDLE f = ce::CreateFile(kPath, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    if (f == ce::INVALID_HANDLE_VALUE) return;
    ce::DWORD written = 0;
    ce::WriteFile(f, data, static_cast<ce::DWORD>(size), &written, nullptr);
    ce::CloseHandle(f);

    for (const char16_t* section : {u"Initial", u"Fz", u"Keys", u""}) {
      for (ce::DWORD s : {1u, 2u, 5u, 64u}) {
        Query(section, u"FmUSA", s);
        Query(section, u"key", s);
        Query(section, nullptr, s);
      }
    }
    // Must succeed whatever the input bytes were; 7 is the length of "written".
    if (ProfileWriteString(u"Fz", u"key", u"written", kPath) != 1) __builtin_trap();
    ce::WCHAR value[16] = {};
    if (ProfileQueryString(u"Fz", u"key", value, 16, kPath) != 7 || std::u16string(value) != u"written") {
      __builtin_trap();
    }
  });
  return 0;
}
