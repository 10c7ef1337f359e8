// The software input panel: shown and hidden by SipShowIM, its area read by SipGetInfo.
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace ce {

inline constexpr DWORD SIPF_OFF = 0x00000000u;
inline constexpr DWORD SIPF_ON = 0x00000001u;

// The panel's state and area. rcVisibleDesktop is the screen above the panel while it shows.
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};

// Shows the keyboard docked over the bottom of the screen, or hides it. FALSE for flags other
// than SIPF_ON and SIPF_OFF. Its keys type into the focus window; it never takes the focus. Its
// window (class "SipWndClass", top-most) is made by the first thread that shows it and answers
// taps through that thread's message loop; a program may move it once shown.
BOOL SipShowIM(DWORD flags);
// FALSE unless cbSize is sizeof(SIPINFO).
BOOL SipGetInfo(SIPINFO* info);

}  // namespace ce

namespace ce::sim {

class Device;

// Whether the panel is shown, and how many calls changed it (for tests and tools).
bool SipPanelShown(Device& device);
int SipPanelChanges(Device& device);

}  // namespace ce::sim
