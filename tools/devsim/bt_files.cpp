/*
 * Fetches one file from the phone by turning the library's posted file-transfer events into
 * blocking waits. A small window made for the run receives the events, and after a request is sent
 * its queue is read in device time until an outcome arrives. The path is walked folder by folder,
 * because the listing read after a move is that of the folder just entered, and the download is
 * started by index in the last one. A failed step clears one flag that skips the steps after it,
 * while the disconnect at the end still runs once Connect was accepted.
 */
#include "tools/devsim/bt_files.h"

#include <functional>
#include <string>
#include <vector>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "tools/devsim/utf_text.h"

namespace devsim {
namespace {

// A window that keeps the library's file-transfer events.
class EventSink {
 public:
  EventSink() {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = ce::DefWindowProc;
    wc.lpszClassName = u"DevsimFtpEvents";
    ce::RegisterClass(&wc);
    hwnd_ = ce::CreateWindow(u"DevsimFtpEvents", u"", 0, 0, 0, 1, 1, ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
  }
  ~EventSink() { ce::DestroyWindow(hwnd_); }
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  ce::HWND Window() const { return hwnd_; }

  // The first event 11 whose value is one of `values`, within `ms` of device time; -1 on time-out.
  int Wait(const std::vector<int>& values, ce::DWORD ms) {
    // The time-out counts the sleeps alone. With `ms` = 30000 the queue is emptied 601 times, at
    // 0, 50, ... 30000, before -1 is returned.
    for (ce::DWORD waited = 0; waited <= ms; waited += 50) {
      ce::MSG msg{};
      while (ce::PeekMessage(&msg, hwnd_, 0, 0, ce::PM_REMOVE)) {
        // Whatever does not match is already removed from the queue and is lost to later waits,
        // including file-transfer events with a value not asked for. Events behind the matching
        // one stay queued for the next call.
        if (msg.message != WM_AP_BT_EVENT || msg.wParam != BT_EVT_FILE_TRANSFER) continue;
        for (int v : values)
          if (msg.lParam == v) return v;
      }
      ce::Sleep(50);
    }
    return -1;
  }

 private:
  ce::HWND hwnd_{};
};

// A name from the phone as UTF-8, control characters shown as '?'.
std::string Narrow(const std::u16string& text) {
  std::u16string shown = text;
  for (char16_t& c : shown)
    if (c < 0x20) c = u'?';
  return Utf8(shown);
}

std::u16string Widen(const std::string& text) { return Utf16(text); }

void PrintListing(CFtpProfile& ftp, std::ostream& out) {
  const CFolderListing& l = ftp.Listing();
  out << "folder \"" << Narrow(ftp.GetCurrFolderName()) << "\": " << l.GetItemNums() << " item(s)\n";
  for (int i = 0; i < l.GetItemNums(); ++i) {
    const CFtpItem* item = l.GetItem(i);
    out << "  " << Narrow(item->name);
    if (item->type == CFtpItem::kFile) out << " (" << item->size << " bytes)";
    out << "\n";
  }
}

}  // namespace

bool RunFileTransfer(CBT& bt, const std::string& path, std::ostream& out) {
  EventSink events;
  bt.SetMsgTarget(events.Window());  // refused when the caller already set one; the events then go there
  CFtpProfile& ftp = *bt.GetFtpProfile();
  if (!ftp.Connect()) {
    out << "file transfer: refused\n";
    return false;
  }
  // Waits up to 5 s (50 polls of 100 ms). The outcome is just printed; the root listing below
  // decides whether the run goes on.
  for (int i = 0; i < 50 && ftp.GetConnectionStatus() != FTP_CONNECTED; ++i) ce::Sleep(100);
  out << "file transfer: " << (ftp.GetConnectionStatus() == FTP_CONNECTED ? "connected" : "not connected") << "\n";
  // A refused request returns without waiting. The error, closed and aborted events are in the
  // list so that a failure ends the wait at once instead of after 30 s; a time-out (-1) counts as
  // refused too.
  auto list = [&](const std::function<bool()>& send, const std::string& what) {
    if (!send() || events.Wait({FTP_EVT_LISTING_READY, FTP_EVT_TRANSFER_ERROR, FTP_EVT_LINK_CLOSED, FTP_EVT_ABORTED},
                               30000) != FTP_EVT_LISTING_READY) {
      out << what << ": refused\n";
      return false;
    }
    PrintListing(ftp, out);
    return true;
  };
  bool ok = list([&] { return ftp.GoToRootDir(); }, "root folder");
  std::vector<std::string> parts;
  // Empty parts are dropped: "/A//b.jpg" gives "A" and "b.jpg". An empty path gives no parts, so
  // the root is listed and nothing is fetched.
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  for (size_t i = 0; ok && i + 1 < parts.size(); ++i)
    ok = list([&] { return ftp.GoToSubDir(Widen(parts[i])); }, "folder " + parts[i]);
  if (ok && !parts.empty()) {
    const std::u16string name = Widen(parts.back());
    // The name must match exactly; of several equal names the last one listed is taken.
    int index = -1;
    for (int i = 0; i < ftp.Listing().GetItemNums(); ++i)
      if (ftp.Listing().GetItem(i)->name == name) index = i;
    const ce::DWORD start = ce::GetTickCount();
    int result = -1;
    if (index >= 0 && ftp.DownloadFile(index))
      result = events.Wait({FTP_EVT_FILE_STORED, FTP_EVT_FILE_NOT_STORED, FTP_EVT_TRANSFER_ERROR, FTP_EVT_CANCELLED,
                            FTP_EVT_LINK_CLOSED, FTP_EVT_ABORTED},
                           600000);
    // Used for the printed line alone: DownloadFile is given no folder.
    const char* folder = CFolderListing::IsMusicFile(name) ? "\\MyFlashDisk\\Music\\" : "\\MyFlashDisk\\Photo\\";
    if (result == FTP_EVT_FILE_STORED) {
      out << "fetched " << parts.back() << " -> " << folder << parts.back() << " in " << ce::GetTickCount() - start
          << " ms\n";
    } else {
      // "event -1" stands for a refused download as well as for a time-out.
      out << "fetch " << parts.back() << ": failed (" << (index < 0 ? "not listed" : "event " + std::to_string(result))
          << ")\n";
      ok = false;
    }
  }
  ftp.Disconnect();
  out << "file transfer: back to hands-free\n";
  return ok;
}

}  // namespace devsim
