// The photo screen on a device with the photo plug-in: the strip over the folder's photos, the
// picture in the view, the damaged-photo status text, taps held off while the plug-in decodes,
// and a decode that never ends leaving the commands answering.
#include <gtest/gtest.h>

#include <filesystem>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/screens/photo_viewer_dialog.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/status_message.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "plugins/ks_pv.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::photo_viewer_test {
namespace {

using test::PlayerDevice;

// Runs the photo screen on a simulated device, with messages in place of a user's taps. The
// fixture registers this dialog template, installs the plug-in and writes the skin, the language
// text and the photos; each test then fills a CMediaList, creates the screen over it and checks
// the selection, the texts or the captured pixels. The template has just the close button and the
// title, while the skin text below describes the view, the strip and the other controls.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};
const ce::DialogResource kDialogs[] = {{CDialogPhotoViewer::kTemplateId, &kTemplate}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

using test::Bmp;

// The pixel checks of the first test depend on these positions. The strip starts at x 10 and y
// 200, and its width of 400 gives the five expected slots a step of 80 each.
constexpr const char* kSkin =
    "[ImageBG]\r\nImageFile=bg.bmp\r\nX=0\r\nY=0\r\n"
    "[WndPhotoView]\r\nX=10\r\nY=10\r\nWidth=320\r\nHeight=180\r\nKeyColor=0xFF00FF\r\n"
    "[WndPhotoPanel]\r\nX=10\r\nY=200\r\nWidth=400\r\n"
    "[WndPhotoItem]\r\nX=5\r\nWidth=72\r\nHeight=54\r\nImageFile=thumb.bmp\r\n"
    "[ButtonNext]\r\nImageFile=btn.bmp\r\nX=340\r\nY=10\r\nWidth=40\r\nHeight=30\r\n"
    "[ButtonPrev]\r\nImageFile=btn.bmp\r\nX=390\r\nY=10\r\nWidth=40\r\nHeight=30\r\n"
    "[ButtonRotate90]\r\nImageFile=btn.bmp\r\nX=340\r\nY=50\r\nWidth=40\r\nHeight=30\r\n"
    "[StaticFile]\r\nX=340\r\nY=100\r\nWidth=130\r\nHeight=20\r\n"
    "[StaticSize]\r\nX=340\r\nY=130\r\nWidth=130\r\nHeight=20\r\n";

using kinolet::test::Pump;

class PhotoViewerTest : public ::testing::Test {
 protected:
  // Failures are reported with EXPECT because gtest's ASSERT macros return from the function,
  // which a constructor does not allow.
  PhotoViewerTest() {
    ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources);
    EXPECT_TRUE(ce::sim::InstallModule(dev_.device(), u"\\Windows\\ksPV.dll", kspv::KsPvModule()));
    dev_.Write("ShellDisk/VideoPlayer/Skin/SkinPV.txt", kSkin);
    dev_.Write("ShellDisk/VideoPlayer/Skin/bg.bmp", Bmp(480, 272, test::Rgb(20, 30, 60)));
    dev_.Write("ShellDisk/VideoPlayer/Skin/thumb.bmp", Bmp(72, 54, test::Rgb(0, 160, 0)));
    dev_.Write("ShellDisk/VideoPlayer/Skin/btn.bmp", Bmp(160, 30, test::Rgb(200, 200, 200)));
    // The text file is UTF-16 with the low byte first: the mark FF FE, then each character
    // followed by a zero byte. This simple widening is right only for ASCII text.
    std::string english = "\xFF\xFE";
    for (char c : std::string("2088\tThe photo cannot be shown\r\n")) english += std::string{c, '\0'};
    dev_.Write("ShellDisk/VideoPlayer/Skin/English.txt", english);
    std::string error;
    const std::vector<uint8_t> png =
        ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, ce::sim::QuartersPicture(64, 48), &error);
    EXPECT_FALSE(png.empty()) << error;
    // All twelve files hold the same 64 by 48 picture, so the expected size text is the same for
    // each; only the file name tells them apart.
    for (int i = 0; i < 12; ++i) {
      dev_.Write("SDMMC/Photo/p" + std::to_string(i) + ".png", std::string(png.begin(), png.end()));
    }
    // Starts like a JPEG but has no picture after it. The size less one leaves out the literal's
    // closing zero.
    static constexpr char kDamaged[] = "\xFF\xD8\xFF\xE0 not a picture";
    dev_.Write("SDMMC/Photo/damaged.jpg", std::string(kDamaged, sizeof kDamaged - 1));
  }

  // The name is what follows the last backslash, so "\SDMMC\Photo\p7.png" gives "p7.png". Without
  // a backslash, rfind returns npos, adding one wraps to 0 and the whole path becomes the name.
  // The index -1 appends, which keeps p7 at index 7.
  static void AddPhoto(CMediaList& list, const std::u16string& path) {
    auto* item = new CMediaItem(&list);
    item->SetPath(path);
    item->SetName(path.substr(path.rfind(u'\\') + 1));
    item->SetMediaType(kMediaPhoto);
    list.InsertItem(item, -1);
  }

  // Declared before boxes_, which is built from this device and has to be destroyed first.
  PlayerDevice dev_;
  // A message box that reaches this handler fails the test; a test that wants one announces it
  // with Expect beforehand.
  ce::sim::MessageBoxScript boxes_{dev_.device(), [](const ce::sim::MessageBoxRecord& box) {
                                     ADD_FAILURE() << "message box: " << test::Narrow(box.text);
                                   }};
};

TEST_F(PhotoViewerTest, StripPictureAndDamagedPhoto) {
  ce::sim::Image shot;
  dev_.Run([&] {
    // The texts are loaded before anything can ask for number 2088.
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    // Declared before the screen, so the list and its items are still there when the screen is
    // destroyed.
    CMediaList folder(u"Photo");
    for (int i = 0; i < 12; ++i) AddPhoto(folder, u"\\SDMMC\\Photo\\p" + test::Wide(std::to_string(i)) + u".png");
    AddPhoto(folder, u"\\SDMMC\\Photo\\damaged.jpg");
    CDialogPhotoViewer screen;
    ASSERT_TRUE(screen.Create(CDialogPhotoViewer::kTemplateId, nullptr));
    ASSERT_EQ(screen.StripCount(), 5);
    ASSERT_TRUE(screen.Plugin() != nullptr && screen.Plugin()->IsReady());
    ASSERT_TRUE(screen.SetPhotoList(&folder, folder.GetItem(7), true));
    // The strip shows pages of five: item 7 brings up items 5 to 9, which puts it in slot 2.
    // Later, item 11 brings up the page from 10, with the damaged photo, item 12, in slot 2.
    EXPECT_EQ(screen.StripWindow(0)->GetMediaItem(), folder.GetItem(5));
    EXPECT_TRUE(screen.StripWindow(2)->IsSelected());
    // Thumbnails as the thumbnail maker makes them, through the same plug-in.
    for (int i = 5; i < 8; ++i) {
      CMediaItem* item = folder.GetItem(i);
      item->SetThumbnail(screen.Plugin()->GetThumbNail(item->GetPath().c_str(), 72, 54));
    }
    // The picture opens later, not within this call, so messages must be pumped before the texts
    // are read.
    screen.OpenCurrentSoon();
    Pump(300);
    EXPECT_EQ(screen.SizeText(), u"64 X 48");
    EXPECT_EQ(screen.FileText(), u"p7.png");
    screen.Invalidate(ce::TRUE);
    Pump(100);
    // Taken while the window exists; the pixels are examined after the run.
    shot = ce::sim::CaptureScreen(dev_.device());

    // A tap on the damaged photo's thumbnail: status text 2088 in a message box over the screen,
    // and the screen goes on to the next photo.
    ASSERT_TRUE(screen.SetPhotoList(&folder, folder.GetItem(11), true));
    screen.OpenCurrentSoon();
    Pump(300);
    // The status object is shared, so the checks compare with the count at this point, not with a
    // fixed number.
    const int32_t posts = TheStatusMessage().PostCount();
    ASSERT_EQ(screen.StripWindow(2)->GetMediaItem(), folder.GetItem(12));
    // Has to come before the tap, because the box appears while the tap is being handled or its
    // messages are pumped.
    boxes_.Expect(ce::IDOK, 500);
    // Press and release together make the tap. The point is relative to the thumbnail's own window
    // and lies inside its 72 by 54 area.
    ce::SendMessage(screen.StripWindow(2)->m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(30, 20));
    ce::SendMessage(screen.StripWindow(2)->m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(30, 20));
    Pump(1000);
    EXPECT_EQ(TheStatusMessage().PostCount(), posts + 1);
    const std::vector<ce::sim::MessageBoxRecord> shown = boxes_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"The photo cannot be shown");
    EXPECT_EQ(shown[0].caption, kPlayerWindowTitle);
    EXPECT_TRUE(shown[0].expected);
    screen.SendMessage(ce::WM_COMMAND, 1035, 0);  // next wraps to p0
    Pump(300);
    EXPECT_EQ(screen.Selection().CurrentIndex(), 0);
    EXPECT_EQ(screen.FileText(), u"p0.png");
    EXPECT_EQ(screen.SizeText(), u"64 X 48");
    // Still one post: opening the good photo p0 adds no second status message.
    EXPECT_EQ(TheStatusMessage().PostCount(), posts + 1);
    screen.DestroyWindow();
  });
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "photo_viewer.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  // The view shows the photo's quarters, not the background.
  int differing = 0;
  for (int y = 20; y < 180; y += 10) {
    for (int x = 20; x < 320; x += 10) differing += (shot.At(x, y) & 0xFFFFFFu) != 0x3C1E14u;
  }
  EXPECT_GT(differing, 100);
  // Slot 2 (p7) carries the yellow outline; slot 4 (p9, no thumbnail yet) the default picture.
  EXPECT_EQ(shot.At(171, 201) & 0xFFFFFFu, 0xFFFF00u);
  // The middle of slot 4: x is 10 + 320 + 36 = 366 and y is 200 + 27 = 227, half of 72 and of 54
  // into the picture. 0x00A000 is the green of thumb.bmp, where 160 is A0.
  EXPECT_EQ(shot.At(10 + 4 * 80 + 36, 227) & 0xFFFFFFu, 0x00A000u);
}

// The test sends the decode messages itself, so it decides when the screen is busy. Command 1054
// turns the photo by 90 degrees, and the angle therefore shows whether a command was carried out
// after its wait.
TEST_F(PhotoViewerTest, TapsWaitForTheDecodeAndASilentPlugInIsLeftAfterFiveSeconds) {
  dev_.Run([&] {
    CMediaList folder(u"Photo");
    for (int i = 0; i < 6; ++i) AddPhoto(folder, u"\\SDMMC\\Photo\\p" + test::Wide(std::to_string(i)) + u".png");
    CDialogPhotoViewer screen;
    ASSERT_TRUE(screen.Create(CDialogPhotoViewer::kTemplateId, nullptr));
    ASSERT_TRUE(screen.SetPhotoList(&folder, folder.GetItem(0), true));
    screen.SendMessage(CDialogPhotoViewer::kDecodeStart, 0, 0);
    // The clicked thumbnail's window object travels in the message as a pointer. While a decode is
    // running the click is dropped and not kept for later, so the index is still 0 after the
    // decode ends.
    screen.SendMessage(CWndPhotoItem::kItemClick, reinterpret_cast<ce::WPARAM>(screen.StripWindow(3)), 0);
    EXPECT_EQ(screen.Selection().CurrentIndex(), 0) << "held off while decoding";
    // A decode done already queued is taken at once by the next command.
    screen.PostMessage(CDialogPhotoViewer::kDecodeDone, 0, 0);
    ce::DWORD start = ce::GetTickCount();
    screen.SendMessage(ce::WM_COMMAND, 1054, 0);
    // The difference of two unsigned tick counts stays right even if the counter wraps between
    // them.
    EXPECT_LT(ce::GetTickCount() - start, 1000u);
    EXPECT_FALSE(screen.Selection().IsBusy());
    EXPECT_EQ(screen.Selection().Angle(), 90);
    screen.SendMessage(CWndPhotoItem::kItemClick, reinterpret_cast<ce::WPARAM>(screen.StripWindow(3)), 0);
    EXPECT_EQ(screen.Selection().CurrentIndex(), 3);
    // A plug-in that never answers: the command goes on after five seconds.
    screen.SendMessage(CDialogPhotoViewer::kDecodeStart, 0, 0);
    start = ce::GetTickCount();
    screen.SendMessage(ce::WM_COMMAND, 1054, 0);
    const ce::DWORD waited = ce::GetTickCount() - start;
    // The lower bound shows that the command waited its full time, and the upper one allows a
    // second of delay. The angle going from 90 to 180 shows that it then ran, and the busy state
    // is cleared.
    EXPECT_GE(waited, CDialogPhotoViewer::kIdleWaitMs);
    EXPECT_LT(waited, CDialogPhotoViewer::kIdleWaitMs + 1000);
    EXPECT_FALSE(screen.Selection().IsBusy());
    EXPECT_EQ(screen.Selection().Angle(), 180);
    // A slide change to a listed path makes it current; another case selects nothing.
    const std::u16string path = u"\\SDMMC\\Photo\\p5.png";
    // The message carries only a pointer to the path. SendMessage returns after the message is
    // handled, so the local string lives long enough.
    screen.SendMessage(CDialogPhotoViewer::kSlideChanged, reinterpret_cast<ce::WPARAM>(path.c_str()), 0);
    EXPECT_EQ(screen.Selection().CurrentIndex(), 5);
    const std::u16string upper = u"\\SDMMC\\PHOTO\\p1.png";
    screen.SendMessage(CDialogPhotoViewer::kSlideChanged, reinterpret_cast<ce::WPARAM>(upper.c_str()), 0);
    // The path differs from that of p1 only in the case of "PHOTO", so a comparison that ignored
    // case would have moved the selection to 1.
    EXPECT_EQ(screen.Selection().CurrentIndex(), 5);
    screen.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::photo_viewer_test
