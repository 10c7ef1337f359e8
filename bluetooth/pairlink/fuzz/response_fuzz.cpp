// Fuzz target: the module's byte stream through the response reader and every handler of a
// running CBT (nothing answers on "COM2:", so only the fuzzer speaks), and the
// phone-book entry parser on its own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/phonebook_entry.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/sim/device.h"
#include "ce/sim/serial_ports.h"

namespace {

struct CountingSink : pairlink::PhonebookSink {
  bool AddContact(const std::u16string&, const std::u16string&) override { return ++added % 7 != 0; }
  void DeleteAll() override {}
  bool SaveDatabase() override { return true; }
  void DiscardDownload() override {}
  int added = 0;
};

// One device and one CBT for the whole run.
struct Harness {
  std::filesystem::path root;
  std::unique_ptr<ce::sim::Device> device;
  std::shared_ptr<ce::sim::Process> process;
  std::unique_ptr<CBT> bt;
  CountingSink sink;

  Harness() {
    root = std::filesystem::temp_directory_path() / ("pairlink_fuzz_" + std::to_string(::getpid()));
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
      bt = std::make_unique<CBT>(false);
      bt->SetPhonebookSink(&sink);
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)pairlink::ParsePhonebookEntry(bytes);
  harness.process->Run([&] {
    pairlink::MemoryByteSource source(bytes);
    harness.bt->ProcessStream(source);
  });
  return 0;
}
