// The player's registered window messages and its protocol with the outside window
// "MainShell": registration by WM_COPYDATA, Bluetooth and FM state queries and answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ce/windows.h"

namespace kinolet {

// The block of sixteen registered numbers every screen keeps (0 = not registered).
enum PlayerMessage : size_t {
  kMsgNotiOpen,
  kMsgNotiClose,
  kMsgNotiShow,
  kMsgNotiHide,
  kMsgClose,
  kMsgPause,
  kMsgResume,
  kMsgShowWindow,
  kMsgHideWindow,
  kMsgMedia,
  kMsgRegisterToShell,
  kMsgUnregisterFromShell,
  kMsgQueryBtStatus,
  kMsgGetBtStatus,
  kMsgQueryFmStatus,
  kMsgGetFmStatus,
  kPlayerMessageCount
};
using PlayerMessageBlock = std::array<ce::UINT, kPlayerMessageCount>;

// Names of the first ten; the settings file may replace the open, close and close-request names.
struct PlayerMessageNames {
  std::u16string notiOpen = u"WM_KS_NOTI_OPEN";
  std::u16string notiClose = u"WM_KS_NOTI_CLOSE";
  std::u16string close = u"WM_KS_CLOSE";
};

inline constexpr const char16_t* kPlayerWindowTitle = u"ksMediaPlayerWindow";
inline constexpr const char16_t* kMainShellTitle = u"MainShell";
inline constexpr uint32_t kShellAppNumber = 102;  // also wParam of the state queries

// The WM_COPYDATA payload of (un)registration: WCHAR[260] window text, WCHAR[260] empty,
// DWORD 102; little-endian.
inline constexpr size_t kTitleUnits = 260;
inline constexpr size_t kRegisterDataBytes = 2 * kTitleUnits * 2 + 4;
static_assert(kRegisterDataBytes == 0x414);
using MainShellRegisterData = std::array<uint8_t, kRegisterDataBytes>;
MainShellRegisterData EncodeRegisterData(const std::u16string& windowText, uint32_t appNumber = kShellAppNumber);
// False unless the payload has the size; the texts are read up to their terminator (or 259 units).
bool DecodeRegisterData(const void* data, size_t size, std::u16string& windowText, uint32_t& appNumber);

void RegisterPlayerMessages(PlayerMessageBlock& block, const PlayerMessageNames& names = {});
void RegisterShellMessages(PlayerMessageBlock& block);
// Sent to the window titled "MainShell" at the time of sending; false when there is none.
bool RegisterWithShell(const PlayerMessageBlock& block, ce::HWND screen);
bool UnregisterFromShell(const PlayerMessageBlock& block, ce::HWND screen);
bool QueryShellBluetooth(const PlayerMessageBlock& block);
bool QueryShellFm(const PlayerMessageBlock& block);
// Posts a registered number to every top-level window (wParam 0, lParam 0).
void BroadcastMessage(ce::UINT number);

// A shell answer: which indicator (kMsgGetBtStatus / kMsgGetFmStatus) and its state; false for
// other messages and for states other than 0 and 1.
bool ReadShellAnswer(const PlayerMessageBlock& block, ce::UINT msg, ce::WPARAM wParam, PlayerMessage& which,
                     int32_t& state);

// Whether a file can be made in the folder: a uniquely named probe is created exclusively and
// deleted again; nothing else in the folder is touched.
bool IsWritableFolder(const std::u16string& path);

}  // namespace kinolet
