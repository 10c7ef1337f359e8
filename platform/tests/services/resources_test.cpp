/*
 * Checks how string, dialog and bitmap resources are found by module, and how the current resource
 * module changes. A program and a library register tables on one device, both with a title under
 * the same number, so the text that comes back tells which table was searched. The library export
 * switches to its own module through a scope, and the caller's module returns when that scope
 * ends. AfxSetResourceHandle() makes such a switch without a scope, so it has to be undone by
 * hand.
 */
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/afx.h"
#include "mfc/module_state.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

constexpr UINT kIdsTitle = 100;
constexpr UINT kIddConfirm = 200;
constexpr UINT kIdbBack = 300;

constexpr StringResource kProgramStrings[] = {{kIdsTitle, u"Startdeck"}};
constexpr DialogItemTemplate kConfirmItems[] = {{0, 0, 10, 40, 50, 14, 1, u"BUTTON", u"OK"}};
constexpr DialogTemplate kConfirm = {0, 0, 0, 0, 120, 60, u"Confirm", u"System", 8, kConfirmItems};
constexpr DialogResource kLibraryDialogs[] = {{kIddConfirm, &kConfirm}};
constexpr StringResource kLibraryStrings[] = {{kIdsTitle, u"Library title"}};
constexpr BitmapResource kLibraryBitmaps[] = {{kIdbBack, u"\\Windows\\back.bmp"}};
constexpr ResourceTable kProgramTable = {kProgramStrings, {}, {}};
constexpr ResourceTable kLibraryTable = {kLibraryStrings, kLibraryDialogs, kLibraryBitmaps};

std::u16string CurrentTitle() {
  char16_t buf[64];
  return LoadString(mfc::AfxGetResourceHandle(), kIdsTitle, buf, 64) > 0 ? buf : u"<none>";
}

// A library export that reaches its own resources, whoever calls it.
std::u16string LibraryTitle() {
  mfc::ModuleStateScope scope(GetModuleHandle(u"LumRes.dll"));
  std::u16string out = CurrentTitle();
  EXPECT_NE(FindDialogTemplate(mfc::AfxGetResourceHandle(), kIddConfirm), nullptr);
  {
    // AfxGetInstanceHandle() still yields the program while the library's scope is open, so this
    // scope goes back to the program's table. The end of the block restores the library.
    mfc::ModuleStateScope inner(mfc::AfxGetInstanceHandle());
    EXPECT_EQ(CurrentTitle(), u"Startdeck") << "scopes nest";
  }
  EXPECT_EQ(CurrentTitle(), u"Library title");
  return out;
}

TEST(ResourcesTest, LibraryExportsUseTheirOwnTablesAndTheCallersStayCurrent) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::RegisterResources(device, u"Startdeck.exe", kProgramTable);
  // Registered in capitals yet found as LumRes.dll: module names are matched without regard to
  // case.
  sim::RegisterResources(device, u"LUMRES.DLL", kLibraryTable);
  sim::ModuleSpec spec;
  spec.fileName = "LumRes.dll";
  spec.exports = {CE_EXPORT(LibraryTitle)};
  ASSERT_TRUE(sim::InstallModule(device, u"\\Windows\\LumRes.dll", spec));
  auto process = device.NewProcess(u"startdeck");
  sim::SetProgramPath(*process, u"\\ShellDisk\\Shell\\Startdeck.exe");
  process->Run([] {
    EXPECT_EQ(CurrentTitle(), u"Startdeck");
    const HMODULE library = LoadLibrary(u"LumRes.dll");
    ASSERT_TRUE(library);
    // GetProcAddress() knows nothing of the function's signature, so the type in this cast must
    // match LibraryTitle() exactly.
    auto* title = reinterpret_cast<std::u16string (*)()>(GetProcAddress(library, "LibraryTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title(), u"Library title");
    EXPECT_EQ(CurrentTitle(), u"Startdeck") << "the caller's resources are current again";
    EXPECT_EQ(mfc::AfxGetResourceHandle(), mfc::AfxGetInstanceHandle());

    EXPECT_EQ(FindDialogTemplate(nullptr, kIddConfirm), nullptr) << "the program has no such dialog";
    const DialogTemplate* confirm = FindDialogTemplate(library, kIddConfirm);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->items[0].text, u"OK");
    EXPECT_EQ(FindBitmapResource(library, kIdbBack), u"\\Windows\\back.bmp");
    EXPECT_TRUE(FindBitmapResource(library, 1).empty());

    mfc::AfxSetResourceHandle(library);
    EXPECT_EQ(CurrentTitle(), u"Library title");
    mfc::CString loaded;
    EXPECT_TRUE(loaded.LoadString(kIdsTitle));
    EXPECT_EQ(loaded, u"Library title");
    EXPECT_FALSE(loaded.LoadString(999));
    EXPECT_TRUE(loaded.IsEmpty());
    // Clears the handle before FreeLibrary() below; otherwise the freed library would stay the
    // current resource module.
    mfc::AfxSetResourceHandle(nullptr);

    char16_t small[5];
    // Five units leave room for four characters and the terminator, so "Startdeck" is cut to
    // "Star" and 4 is returned.
    EXPECT_EQ(LoadString(nullptr, kIdsTitle, small, 5), 4);
    EXPECT_EQ(std::u16string(small), u"Star");
    EXPECT_EQ(LoadString(nullptr, 999, small, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(small[0], u'\0');
    EXPECT_EQ(LoadString(nullptr, kIdsTitle, small, 0), 0);
    FreeLibrary(library);
  });
}

}  // namespace
}  // namespace ce
