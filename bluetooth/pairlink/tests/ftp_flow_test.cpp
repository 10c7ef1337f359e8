// File transfer against the simulated phone, whose folders come from a host folder: listings of
// the root and of sub-folders, fetched files byte-identical on the device, and the failures (a
// file changed since the listing, one too large, a block without its '>', the user's cancel).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"

namespace ftp_flow_test {
namespace {

namespace fs = std::filesystem;
using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

constexpr char kPhone[] = "00112233AABB";

// Bytes that would confuse a reader looking for frames: brackets, "<fe>", "</folder-listing>".
std::string Binary(size_t n, uint32_t seed) {
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1664525u + 1013904223u;
    s.push_back(static_cast<char>(x >> 24));
    if (s.size() % 97 == 0) s += "<fe></folder-listing>>";
  }
  s.resize(n);
  return s;
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The phone's folders on the host.
struct PhoneFolder {
  fs::path root = pairlink_test::FreshRoot("ftp_phone");
  std::string beach = Binary(5000, 1), song = Binary(3001, 2);

  PhoneFolder() {
    fs::create_directories(root / "Music");
    fs::create_directories(root / "Pictures");
    fs::create_directories(root / "Empty");
    for (int i = 1; i <= 30; ++i) WriteFile(root / ("track" + std::to_string(100 + i) + ".mp3"), "x");
    WriteFile(root / "readme.txt", "hello");
    WriteFile(root / "Music" / "song.mp3", song);
    WriteFile(root / "Music" / "tune.WMA", "");
    WriteFile(root / "Pictures" / "beach.jpg", beach);
    WriteFile(root / "Pictures" / "big.jpg", Binary(60000, 3));
    WriteFile(root / "Pictures" / "broken.jpg", Binary(2000, 4));
    for (const char* hostile : {"..\\evil.jpg", "c:boot.jpg", "tab\tname.jpg", "bell\x07.jpg"})
      WriteFile(root / "Pictures" / hostile, "bad");
    WriteFile(root / "Pictures" / "notes.txt", "n");
    std::ofstream(root / "Pictures" / "huge.jpg");
    fs::resize_file(root / "Pictures" / "huge.jpg", CFtpProfile::kMaxFileSize + 1);  // sparse
  }
  ~PhoneFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Scenario() const {
    return std::string("module name=\"Navigator\" address=0018E4000001\n") + "phone address=" + kPhone +
           " name=\"Anna\" accept=2,6\n" + "folder phone=" + kPhone + " path=\"" + root.string() +
           "\" unclosed=broken.jpg\n";
  }
};

std::u16string Names(const CFolderListing& l) {
  std::u16string out;
  for (int i = 0; i < l.GetItemNums(); ++i) out += l.GetItem(i)->name + u"|";
  return out;
}

size_t Count(EventWindow& w, intptr_t value) {
  const auto v = w.Values(BT_EVT_FILE_TRANSFER);
  return static_cast<size_t>(std::count(v.begin(), v.end(), value));
}

// Runs `act` and waits until event 11 brings `value` once more.
bool Expect(EventWindow& w, intptr_t value, const std::function<bool()>& act, ce::DWORD ms = 20000) {
  const size_t before = Count(w, value);
  if (!act()) return false;
  return w.WaitFor([&] { return Count(w, value) > before; }, ms);
}

size_t Logged(const BtDevice& dev, const std::string& prefix, bool commands) {
  size_t n = 0;
  for (const auto& e : dev.sim->Log())
    if (e.fromDevice == commands && e.text.rfind(prefix, 0) == 0) ++n;
  return n;
}

// Connected over hands-free, then moved to file transfer.
void ConnectFiles(CBT& bt, EventWindow& w) {
  ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
  ASSERT_TRUE(bt.ConnectPhoneAddress(kPhone));
  ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
  CFtpProfile& ftp = *bt.GetFtpProfile();
  ASSERT_TRUE(ftp.Connect());
  ASSERT_TRUE(w.WaitFor([&] { return ftp.GetConnectionStatus() == FTP_CONNECTED; }, 5000));
  EXPECT_EQ(std::string(ftp.GetPhoneData().address), kPhone);
}

TEST(FtpFlow, BrowsesAndFetchesMusicAndPhotos) {
  PhoneFolder phone;
  BtDevice dev("ftp_flow", phone.Scenario());
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ConnectFiles(bt, w);
    CFtpProfile& ftp = *bt.GetFtpProfile();
    EXPECT_GE(dev.CommandIndex("(R" + std::string(kPhone) + "6)"), dev.CommandIndex("(qq)"));

    // Root: no "[root]"/"[upper]"; folders first; the listing took more than one block.
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToRootDir(); }));
    EXPECT_GE(Logged(dev, "<fd", false), 2u);
    const CFolderListing& list = ftp.Listing();
    EXPECT_TRUE(list.IfDataReady());
    EXPECT_EQ(list.GetItemNums(), 33);
    EXPECT_EQ(list.GetItem(0)->name, u"Empty");
    EXPECT_EQ(list.GetItem(2)->name, u"Pictures");
    EXPECT_EQ(list.GetItem(3)->name, u"track101.mp3");
    EXPECT_EQ(list.GetItem(32)->name, u"track130.mp3");

    // Pictures: hostile names refused, the photo list only.
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToSubDir(u"Pictures"); }));
    EXPECT_EQ(ftp.GetDepth(), 1);
    EXPECT_EQ(ftp.GetCurrFolderName(), u"Pictures");
    EXPECT_EQ(Names(list), u"[root]|[upper]|beach.jpg|big.jpg|broken.jpg|huge.jpg|");
    EXPECT_EQ(list.GetItem(2)->size, 5000u);

    // A photo lands byte-identical in "\MyFlashDisk\Photo" (the folder is created).
    ASSERT_TRUE(Expect(w, FTP_EVT_FILE_STORED, [&] { return ftp.DownloadFile(2); }));
    EXPECT_EQ(dev.ReadHostFile("MyFlashDisk/Photo/beach.jpg"), phone.beach);
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));
    EXPECT_FALSE(ftp.IfDownloading());
    EXPECT_EQ(ftp.GetDownloadingFile()->name, u"beach.jpg");

    // Back up, into Music: the music list, then a song in "\MyFlashDisk\Music".
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToUpperDir(); }));
    EXPECT_EQ(ftp.GetDepth(), 0);
    const size_t ups = Logged(dev, "(L2)", true);
    EXPECT_FALSE(ftp.GoToUpperDir());  // at the root: nothing is sent
    EXPECT_EQ(Logged(dev, "(L2)", true), ups);
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToSubDir(u"Music"); }));
    EXPECT_EQ(Names(list), u"[root]|[upper]|song.mp3|tune.WMA|");
    ftp.Listing().ListMusicFile(false);
    EXPECT_EQ(list.GetItemNums(), 2);
    ftp.Listing().ListMusicFile(true);
    ASSERT_TRUE(Expect(w, FTP_EVT_FILE_STORED, [&] { return ftp.DownloadFile(2); }));
    EXPECT_EQ(dev.ReadHostFile("MyFlashDisk/Music/song.mp3"), phone.song);
    ASSERT_TRUE(Expect(w, FTP_EVT_FILE_STORED, [&] { return ftp.DownloadFile(3); }));  // empty file
    EXPECT_TRUE(dev.HostFileExists("MyFlashDisk/Music/tune.WMA"));
    EXPECT_EQ(dev.ReadHostFile("MyFlashDisk/Music/tune.WMA"), "");

    // Names that are not one plain component never reach the module; an unknown folder is refused.
    const size_t enters = Logged(dev, "(L3", true);
    for (const char16_t* bad : {u"..", u"a\\b", u"a/b", u"c:x", u"", u"x\u2900y"}) EXPECT_FALSE(ftp.GoToSubDir(bad));
    EXPECT_EQ(Logged(dev, "(L3", true), enters);
    EXPECT_FALSE(ftp.GoToSubDir(u"Nope"));
    EXPECT_EQ(ftp.GetDepth(), 1);

    // Back to hands-free: the file-transfer link closes (event 6).
    ASSERT_TRUE(Expect(w, FTP_EVT_LINK_CLOSED, [&] { return ftp.Disconnect(); }));
    EXPECT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
  });
}

TEST(FtpFlow, FailedAndCancelledTransfers) {
  PhoneFolder phone;
  BtDevice dev("ftp_fail", phone.Scenario());
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ConnectFiles(bt, w);
    CFtpProfile& ftp = *bt.GetFtpProfile();
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToRootDir(); }));
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToSubDir(u"Pictures"); }));
    ASSERT_EQ(Names(ftp.Listing()), u"[root]|[upper]|beach.jpg|big.jpg|broken.jpg|huge.jpg|");

    // Too large: event 4 at once, nothing requested.
    const size_t fetches = Logged(dev, "(L4", true);
    ASSERT_TRUE(Expect(w, FTP_EVT_TRANSFER_ERROR, [&] { return !ftp.DownloadFile(5); }));
    EXPECT_EQ(Logged(dev, "(L4", true), fetches);
    EXPECT_FALSE(ftp.DownloadFile(99));

    // The photo changed on the phone since the listing: the size differs, nothing is stored.
    WriteFile(phone.root / "Pictures" / "beach.jpg", phone.beach + "longer");
    ASSERT_TRUE(Expect(w, FTP_EVT_TRANSFER_ERROR, [&] { return ftp.DownloadFile(2); }));
    EXPECT_FALSE(dev.HostFileExists("MyFlashDisk/Photo/beach.jpg"));
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));

    // A block without its closing '>': "(L6)", cancelled (5), error (4).
    ASSERT_TRUE(Expect(w, FTP_EVT_TRANSFER_ERROR, [&] { return ftp.DownloadFile(4); }));
    EXPECT_GE(Count(w, FTP_EVT_CANCELLED), 1u);
    EXPECT_EQ(Logged(dev, "(L6)", true), 1u);
    EXPECT_FALSE(dev.HostFileExists("MyFlashDisk/Photo/broken.jpg"));

    // The user cancels a running transfer: "(L6)", event 5; the link still answers afterwards.
    ASSERT_TRUE(ftp.DownloadFile(3));
    ASSERT_TRUE(w.WaitFor([&] { return ftp.GetDownloadedSize() >= 8000; }, 20000));
    const size_t cancelled = Count(w, FTP_EVT_CANCELLED);
    EXPECT_TRUE(ftp.CancelDownloading());
    EXPECT_EQ(Count(w, FTP_EVT_CANCELLED), cancelled + 1);
    EXPECT_EQ(Logged(dev, "(L6)", true), 2u);
    EXPECT_FALSE(ftp.IfDownloading());
    EXPECT_FALSE(ftp.IfCanceling());
    ce::Sleep(10000);  // the rest of the file would have come by now
    EXPECT_FALSE(dev.HostFileExists("MyFlashDisk/Photo/big.jpg"));
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));
    EXPECT_EQ(Count(w, FTP_EVT_FILE_STORED), 0u);
    ASSERT_TRUE(Expect(w, FTP_EVT_LISTING_READY, [&] { return ftp.GoToRootDir(); }));
    EXPECT_EQ(ftp.Listing().GetItemNums(), 33);
  });
}

}  // namespace
}  // namespace ftp_flow_test
