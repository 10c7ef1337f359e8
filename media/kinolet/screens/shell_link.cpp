/*
 * Talks to the window titled "MainShell" through registered window messages kept in a block of
 * numbers. The two Register...Messages functions fill the block and have to run first, because the
 * senders give up when a slot they need is still 0. Registration packs the screen's title and an
 * application number into a fixed byte layout for WM_COPYDATA, while the queries carry just a
 * number in wParam. Answers come back as ordinary messages, which ReadShellAnswer matches against
 * the same block. The folder probe at the end shares nothing with the rest.
 */
#include "media/kinolet/screens/shell_link.h"

#include <cstdio>

#include "ce/files.h"
#include "ce/kernel.h"

namespace kinolet {
namespace {

void PutText(MainShellRegisterData& out, size_t offset, const std::u16string& text) {
  // At most 259 units are copied, so the last unit of the field keeps the zero that the caller's
  // cleared array put there and a longer title still ends in a terminator.
  const size_t n = text.size() < kTitleUnits - 1 ? text.size() : kTitleUnits - 1;
  for (size_t i = 0; i < n; ++i) {
    out[offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    out[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

bool SendRegistration(const PlayerMessageBlock& block, ce::HWND screen, PlayerMessage which) {
  if (block[which] == 0) return false;
  // The shell is looked up for each send, so a shell that was restarted meanwhile is still
  // reached.
  const ce::HWND shell = ce::FindWindow(nullptr, kMainShellTitle);
  if (!shell) return false;
  char16_t title[kTitleUnits] = {};
  ce::GetWindowText(screen, title, static_cast<int>(kTitleUnits));
  MainShellRegisterData data = EncodeRegisterData(title);
  ce::COPYDATASTRUCT cds{block[which], static_cast<ce::DWORD>(data.size()), data.data()};
  // SendMessage returns after the receiver has handled the message, so the local data array may
  // back the structure. The result is dropped: true means sent, not accepted.
  ce::SendMessage(shell, ce::WM_COPYDATA, 0, reinterpret_cast<ce::LPARAM>(&cds));
  return true;
}

bool SendQuery(ce::UINT number) {
  if (number == 0) return false;
  const ce::HWND shell = ce::FindWindow(nullptr, kMainShellTitle);
  if (!shell) return false;
  ce::SendMessage(shell, number, kShellAppNumber, 0);
  return true;
}

}  // namespace

MainShellRegisterData EncodeRegisterData(const std::u16string& windowText, uint32_t appNumber) {
  MainShellRegisterData out{};
  PutText(out, 0, windowText);
  // Both text fields take 2 * 260 * 2 = 1040 bytes, so the number sits at 1040 to 1043; 102 is
  // stored as 66 00 00 00 in hexadecimal.
  const size_t at = 2 * kTitleUnits * 2;
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(appNumber >> (8 * i));
  return out;
}

bool DecodeRegisterData(const void* data, size_t size, std::u16string& windowText, uint32_t& appNumber) {
  // A rejected payload leaves both output arguments as they were.
  if (data == nullptr || size != kRegisterDataBytes) return false;
  const auto* b = static_cast<const uint8_t*>(data);
  windowText.clear();
  for (size_t i = 0; i < kTitleUnits - 1; ++i) {
    const char16_t c = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (c == 0) break;
    windowText.push_back(c);
  }
  const size_t at = 2 * kTitleUnits * 2;
  // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int could
  // reach the sign bit.
  appNumber = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  return true;
}

void RegisterPlayerMessages(PlayerMessageBlock& block, const PlayerMessageNames& names) {
  // The order must follow the first ten PlayerMessage values, because the position in this list is
  // the slot in the block.
  const std::u16string list[] = {names.notiOpen,
                                 names.notiClose,
                                 u"WM_KS_NOTI_SHOW",
                                 u"WM_KS_NOTI_HIDE",
                                 names.close,
                                 u"hEvent_Main_PausePLAYER",
                                 u"hEvent_Main_ResumePLAYER",
                                 u"WM_KS_SHOWWINDOW",
                                 u"WM_KS_HIDEWINDOW",
                                 u"WM_MEDIA_MSG"};
  for (size_t i = 0; i < 10; ++i) block[i] = ce::RegisterWindowMessage(list[i].c_str());
}

void RegisterShellMessages(PlayerMessageBlock& block) {
  const char16_t* list[] = {u"WM_REGISTERWND_TO_MAINSHELL",     u"WM_UNREGISTERWND_FROM_MAINSHELL",
                            u"WM_QUERYBTSTATUS_FROM_MAINSHELL", u"WM_GETBTSTATUS_FROM_MAINSHELL",
                            u"WM_QUERYFMSTATUS_FROM_MAINSHELL", u"WM_GETFMSTATUS_FROM_MAINSHELL"};
  for (size_t i = 0; i < 6; ++i) block[kMsgRegisterToShell + i] = ce::RegisterWindowMessage(list[i]);
}

bool RegisterWithShell(const PlayerMessageBlock& block, ce::HWND screen) {
  return SendRegistration(block, screen, kMsgRegisterToShell);
}

bool UnregisterFromShell(const PlayerMessageBlock& block, ce::HWND screen) {
  return SendRegistration(block, screen, kMsgUnregisterFromShell);
}

bool QueryShellBluetooth(const PlayerMessageBlock& block) { return SendQuery(block[kMsgQueryBtStatus]); }
bool QueryShellFm(const PlayerMessageBlock& block) { return SendQuery(block[kMsgQueryFmStatus]); }

void BroadcastMessage(ce::UINT number) { ce::PostMessage(ce::HWND_BROADCAST, number, 0, 0); }

bool ReadShellAnswer(const PlayerMessageBlock& block, ce::UINT msg, ce::WPARAM wParam, PlayerMessage& which,
                     int32_t& state) {
  // Unregistered slots hold 0, so without this test message 0 would match one of them.
  if (msg == 0) return false;
  if (msg == block[kMsgGetBtStatus]) {
    which = kMsgGetBtStatus;
  } else if (msg == block[kMsgGetFmStatus]) {
    which = kMsgGetFmStatus;
  } else {
    return false;
  }
  if (wParam > 1) return false;
  state = static_cast<int32_t>(wParam);
  return true;
}

bool IsWritableFolder(const std::u16string& path) {
  std::u16string folder = path;
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // A name no other file has: the probe never replaces or deletes something it did not make.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "\\TestDirDataFile%08lX%02d.dat", static_cast<unsigned long>(ce::GetTickCount()),
                  attempt);
    // Trailing backslashes are gone by now, so "\" became empty and the probe for the root is
    // again one backslash and the name.
    const std::u16string probe = folder + std::u16string(name, name + std::char_traits<char>::length(name));
    const ce::HANDLE file =
        ce::CreateFile(probe.c_str(), ce::GENERIC_WRITE, ce::FILE_SHARE_READ, nullptr, ce::CREATE_NEW, 0, ce::HANDLE{});
    if (file != ce::INVALID_HANDLE_VALUE) {
      ce::CloseHandle(file);
      ce::DeleteFile(probe.c_str());
      return true;
    }
    // Just a name clash is worth another attempt; a different error, such as a missing folder,
    // would come back for each name.
    if (ce::GetLastError() != ce::ERROR_FILE_EXISTS && ce::GetLastError() != ce::ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

}  // namespace kinolet
