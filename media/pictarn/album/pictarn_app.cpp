// The program: single instance by the event "Photo", the process's imaging factory, then the
// album browser run modally.
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "media/pictarn/album/album_browser_dlg.h"
#include "media/pictarn/album/pictarn.h"
#include "media/pictarn/picture/picture_process.h"
#include "mfc/cwinapp.h"

namespace pictarn {

namespace {

// The size here is only initial: the browser stretches itself to the screen in OnInitDialog.
constexpr ce::DialogTemplate kBrowser = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 320, 170, u"Photo", u"System", 8, {}};
constexpr ce::DialogTemplate kViewer = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 320, 170, u"Photo", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddAlbumBrowser, &kBrowser}, {kIddPhotoViewer, &kViewer}};

// The id becomes the file name, so 130 gives \Windows\Pictarn\130.bmp. It must be written as a
// number, because # would turn a constant's name into text as it stands.
#define PICTARN_BMP(id, w, h, keyed) \
  { id, u"\\Windows\\Pictarn\\" #id ".bmp", w, h, keyed }
constexpr PictarnBitmapFile kFiles[] = {
    // 480x272
    PICTARN_BMP(130, 480, 272, false),
    PICTARN_BMP(160, 60, 34, true),
    PICTARN_BMP(159, 60, 34, true),
    PICTARN_BMP(321, 85, 76, false),
    PICTARN_BMP(331, 107, 95, true),
    PICTARN_BMP(161, 85, 76, true),
    PICTARN_BMP(250, 480, 272, false),
    PICTARN_BMP(173, 60, 34, true),
    PICTARN_BMP(174, 60, 34, true),
    PICTARN_BMP(149, 60, 34, true),
    PICTARN_BMP(150, 60, 34, true),
    PICTARN_BMP(151, 60, 34, true),
    PICTARN_BMP(156, 60, 34, true),
    PICTARN_BMP(155, 60, 34, true),
    PICTARN_BMP(169, 94, 34, true),
    PICTARN_BMP(168, 94, 34, true),
    PICTARN_BMP(188, 94, 34, true),
    PICTARN_BMP(189, 94, 34, true),
    PICTARN_BMP(154, 60, 34, true),
    PICTARN_BMP(153, 60, 34, true),
    PICTARN_BMP(152, 60, 34, true),
    // 320x240
    PICTARN_BMP(190, 320, 240, false),
    PICTARN_BMP(220, 54, 32, true),
    PICTARN_BMP(219, 54, 32, true),
    PICTARN_BMP(320, 74, 66, false),
    PICTARN_BMP(330, 103, 93, true),
    PICTARN_BMP(221, 74, 66, true),
    PICTARN_BMP(251, 320, 240, false),
    PICTARN_BMP(233, 54, 32, true),
    PICTARN_BMP(234, 54, 32, true),
    PICTARN_BMP(209, 54, 32, true),
    PICTARN_BMP(210, 54, 32, true),
    PICTARN_BMP(211, 54, 32, true),
    PICTARN_BMP(216, 54, 32, true),
    PICTARN_BMP(215, 54, 32, true),
    PICTARN_BMP(229, 76, 32, true),
    PICTARN_BMP(228, 76, 32, true),
    PICTARN_BMP(248, 76, 32, true),
    PICTARN_BMP(249, 76, 32, true),
    PICTARN_BMP(214, 54, 32, true),
    PICTARN_BMP(213, 54, 32, true),
    PICTARN_BMP(212, 54, 32, true),
};
#undef PICTARN_BMP

// The model variant's ids show the same pictures as their plain twins.
constexpr std::pair<ce::UINT, ce::UINT> kVariantIds[] = {
    {2130, 130}, {2160, 160}, {2159, 159}, {3321, 321}, {3331, 331}, {2161, 161}, {3250, 250},
    {2173, 173}, {2174, 174}, {2149, 149}, {2150, 150}, {2151, 151}, {2156, 156}, {2155, 155},
    {2169, 169}, {2168, 168}, {2188, 188}, {2189, 189}, {2154, 154}, {2153, 153}, {2152, 152},
};

// One entry for each file plus one for each variant id; the table's constructor fills exactly this
// many.
constexpr size_t kBitmapCount = std::size(kFiles) + std::size(kVariantIds);

// Built at compile time: first the plain ids, then each variant id with its twin's path, so 2130
// also leads to 130.bmp. Every twin must occur exactly once in kFiles: a missing one would leave
// an empty entry at the end, a double one would overrun the array and stop the build.
struct BitmapTable {
  std::array<ce::BitmapResource, kBitmapCount> entries{};
  constexpr BitmapTable() {
    size_t n = 0;
    for (const PictarnBitmapFile& f : kFiles) entries[n++] = ce::BitmapResource{f.id, f.devicePath};
    for (const auto& [variant, plain] : kVariantIds) {
      for (const PictarnBitmapFile& f : kFiles) {
        if (f.id == plain) entries[n++] = ce::BitmapResource{variant, f.devicePath};
      }
    }
  }
};
constexpr BitmapTable kBitmaps;
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Pictarn\\128.png"}};
// Refers to the tables above, so they need static lifetime.
constexpr ce::ResourceTable kResources = {{}, kDialogs, kBitmaps.entries, kIcons};

// Does the program's entire work in InitInstance, since the browser is modal and brings its own
// message loop.
class CPictarnApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    // The named event exists as long as another instance holds it; a successful open means this
    // one must leave.
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, kPhotoTitle)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    // Kept open until the end, as later instances look for it.
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, kPhotoTitle);
    StartPictureServices();
    // The thumbnail worker runs at idle priority, still below this thread.
    ce::SetThreadPriority(ce::GetCurrentThread(), ce::THREAD_PRIORITY_BELOW_NORMAL);
    {
      // The block makes the browser's destructor, which ends its threads, run before the picture
      // services stop. `strings` is declared first and so outlives the browser that points to it.
      XmlResource strings;
      CAlbumBrowserDlg browser(&strings);
      m_pMainWnd = &browser;
      browser.DoModal();
      // The browser is about to be destroyed, so the application must not keep its address.
      m_pMainWnd = nullptr;
    }
    StopPictureServices();
    ce::CloseHandle(instance_);
    instance_ = ce::HANDLE{};
    // FALSE tells MFC not to enter the application's own message loop; the work is already done.
    return ce::FALSE;
  }

 private:
  ce::HANDLE instance_{};
};

// The application object lives on the stack, so each run starts with fresh state.
int PictarnMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CPictarnApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace

// The span views a static table and stays valid for the whole run.
std::span<const PictarnBitmapFile> PictarnBitmapFiles() { return kFiles; }

}  // namespace pictarn

// Resources are registered under the same module name that the program is installed with; the
// result is that of the installation alone.
bool Pictarn_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Pictarn.exe", pictarn::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Pictarn.exe", &pictarn::PictarnMain});
}
