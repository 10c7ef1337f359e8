// Fuzz target: the three table readers. The first byte picks the reader (strings, images,
// layout) that reads the rest of the input as its file, into fresh table objects of a
// process that has the library loaded with the test fixture's tables (so that layout
// templates find images, texts and fonts).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>

#include "app_shell/lumguilib/image_table.h"
#include "app_shell/lumguilib/layout_table.h"
#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/string_table.h"
#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "ce/loader.h"
#include "platform/tests/test_device.h"

namespace {

constexpr char16_t kInputPath[] = u"\\ShellDisk\\Shell\\resources\\Fuzz.xml";

// One device and one program thread for the whole run: inputs are handed to the thread
// one at a time (a guest thread per input would cost far more than reading the input).
struct FuzzDevice {
  FuzzDevice() : device(ce::test::Options(dir, ce::sim::ClockMode::Real)) {
    lumgui_test::WriteFixture(device);
    process = lumgui_test::ShellProgram(device, u"Fuzz.exe");
    process->StartThread([this] {
      ce::LoadLibrary(u"LumGuiLib.dll");
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock<std::mutex> lock(mu);
          wake.wait(lock, [this] { return static_cast<bool>(work); });
          job = std::move(work);
          work = nullptr;
        }
        job();
        std::lock_guard<std::mutex> lock(mu);
        ++done;
        wake.notify_all();
      }
      return ce::DWORD{0};
    });
  }
  void Run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mu);
    const uint64_t target = done + 1;
    work = std::move(job);
    wake.notify_all();
    wake.wait(lock, [&] { return done == target; });
  }
  ce::test::TempDir dir;
  ce::sim::Device device;
  std::shared_ptr<ce::sim::Process> process;
  std::mutex mu;
  std::condition_variable wake;
  std::function<void()> work;
  uint64_t done = 0;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadStrings() {
  CStringTable table;
  table.Initialize(kInputPath);
  Check(table.Count() <= kMaxStringItems);
  for (int i = 0; i < table.Count(); ++i) Check(table.GetText(i, 29) != nullptr);
}

void ReadImages() {
  auto shared = std::make_unique<SharedImageTable>();
  CImageTable table(*shared, u"\\ShellDisk\\Shell\\");
  table.Attach();
  Check(table.IsLoader());
  table.Initialize(kInputPath);
  table.FinishLoad();
  Check(shared->loadState.load() == kImageReady);
  Check(shared->itemCount >= 0 && shared->itemCount <= kMaxImageItems);
  Check(shared->bitmapCount >= 0 && shared->bitmapCount <= kMaxImageBitmaps);
  for (int i = 0; i < shared->itemCount; ++i) {
    Check(shared->itemNames[i][kImageNameUnits - 1] == 0);
    (void)table.NameToIndex(shared->itemNames[i]);
  }
  table.Detach();
  Check(shared->refCount.load() == 0 && shared->bitmapCount == 0);
}

void ReadLayout() {
  CLayoutTable table;
  table.Initialize(kInputPath);
  Check(table.Count() <= kMaxLayoutItems);
  if (const auto* layout = dynamic_cast<const CLumCtl*>(table.GetItem(u"BTN_NEXT"))) {
    CLumCtl copy = *layout;
    (void)copy.GetText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice* fuzz = new FuzzDevice();  // one device for the whole run
  if (size == 0) return 0;
  lumgui_test::WriteText(lumgui_test::ShellFolder(fuzz->device) / "resources" / "Fuzz.xml",
                         std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const int reader = data[0] % 3;
  fuzz->Run([reader] {
    if (reader == 0) ReadStrings();
    if (reader == 1) ReadImages();
    if (reader == 2) ReadLayout();
  });
  return 0;
}
