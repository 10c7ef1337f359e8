// Fuzz target: the three table files. The first byte picks the file that gets the rest of
// the input (strings, images, layout); the other two are the test fixture's. A process
// then loads the library, looks names up and unloads it again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "ce/loader.h"
#include "platform/tests/test_device.h"

namespace {

struct FuzzDevice {
  FuzzDevice() : device(ce::test::Options(dir)) { lumgui_test::WriteFixture(device); }
  ce::test::TempDir dir;
  ce::sim::Device device;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice* fuzz = new FuzzDevice();  // one device for the whole run
  if (size == 0) return 0;
  const auto resources = lumgui_test::ShellFolder(fuzz->device) / "resources";
  lumgui_test::WriteText(resources / "StringTable2.xml", lumgui_test::kStringTable);
  lumgui_test::WriteText(resources / "ImageTable.xml", lumgui_test::kImageTable);
  lumgui_test::WriteText(resources / "LayoutTable.xml", lumgui_test::kLayoutTable);
  const char* files[] = {"StringTable2.xml", "ImageTable.xml", "LayoutTable.xml"};
  lumgui_test::WriteText(resources / files[data[0] % 3], std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  auto process = lumgui_test::ShellProgram(fuzz->device, u"Fuzz.exe");
  process->Run([] {
    const ce::HMODULE module = ce::LoadLibrary(u"LumGuiLib.dll");
    Check(static_cast<bool>(module));
    LumGuiTables* tables = CurrentLumGuiTables();
    const SharedImageTable& shared = tables->images.Shared();
    Check(shared.loadState.load() == kImageReady);
    Check(shared.itemCount >= 0 && shared.itemCount <= kMaxImageItems);
    Check(shared.bitmapCount >= 0 && shared.bitmapCount <= kMaxImageBitmaps);
    Check(tables->layout.Count() <= kMaxLayoutItems && tables->strings.Count() <= kMaxStringItems);
    for (int i = 0; i < tables->strings.Count(); ++i) Check(LumGetText(i, 0) != nullptr);
    (void)LumImageNameToIndex(u"BG");
    (void)LumTextNameToIndex(u"KEYPAD_CONTENTS");
    if (const CLumCtl* layout = LumLayoutTemplate<CLumCtl>(u"BTN_NEXT")) {
      CLumCtl copy = *layout;
      (void)copy.GetText();
    }
    ce::FreeLibrary(module);
  });
  process->Terminate(0);
  return 0;
}
