// Fuzz target: the module's stream through the file-transfer packet handler of a running CBT,
// each input closed by "<fe>" so that whatever listing blocks it wrote are read back into the
// listing cache. Nothing answers on "COM2:", so only the fuzzer speaks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "ce/files.h"
#include "ce/sim/device.h"
#include "ce/sim/serial_ports.h"

namespace {

// One device and one CBT for the whole run.
struct Harness {
  std::filesystem::path root;
  std::unique_ptr<ce::sim::Device> device;
  std::shared_ptr<ce::sim::Process> process;
  std::unique_ptr<CBT> bt;

  Harness() {
    root = std::filesystem::temp_directory_path() / ("pairlink_ftp_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    ce::sim::DeviceOptions o;
    o.root = root;
    o.clock = ce::sim::ClockMode::Virtual;
    // The device lives until the fuzzer exits: host threads, so no guest is left parked on a fiber stack.
    o.guest_fibers = false;
    device = std::make_unique<ce::sim::Device>(o);
    ce::sim::ConfigureSerialPort(*device, "COM2", ce::sim::SerialBackend::Peer(std::make_shared<ce::sim::QuietPeer>()));
    process = device->NewProcess(u"Phonedeck");
    process->Run([this] {
      ce::CreateDirectory(u"\\ShellDisk", nullptr);
      ce::CreateDirectory(u"\\MyFlashDisk", nullptr);
      bt = std::make_unique<CBT>(false);
    });
  }
  ~Harness() {
    process->Run([this] { bt.reset(); });
    process.reset();
    device.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;  // fuzz driver only: one device for the whole run
  const std::string bytes = std::string(reinterpret_cast<const char*>(data), size) + "<fe>";
  harness.process->Run([&] {
    pairlink::MemoryByteSource source(bytes);
    harness.bt->ProcessStream(source);
    CFtpProfile& ftp = *harness.bt->GetFtpProfile();
    const CFolderListing& listing = ftp.Listing();
    for (int i = 0; i <= listing.GetItemNums(); ++i) (void)listing.GetItem(i);
  });
  return 0;
}
