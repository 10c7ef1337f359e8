/*
 * Both functions look up a window outside the application by its class and do nothing further when
 * it is absent; the task bar's earlier state lives in the CTaskBar object, so hide and show must
 * go through the same object.
 */
#include "media/kinolet/screens/outside_calls.h"

#include "ce/windows.h"

namespace kinolet {
namespace {

constexpr ce::UINT kGetBlock = 1131;    // WM_USER + 107
constexpr ce::UINT kGetAddress = 1127;  // WM_USER + 103
constexpr ce::UINT kCleanUp = 1129;     // WM_USER + 105
constexpr ce::WPARAM kBlockSlots = 32;

}  // namespace

void CTaskBar::Hide(bool hide) {
  const ce::HWND bar = ce::FindWindow(u"HHTaskBar", nullptr);
  if (!bar) return;
  if (hide) {
    // Read before SW_HIDE: afterwards the bar would count as hidden and the later show would be
    // skipped.
    wasVisible_ = ce::IsWindowVisible(bar) != ce::FALSE;
    ce::ShowWindow(bar, ce::SW_HIDE);
  } else if (wasVisible_) {
    ce::ShowWindow(bar, ce::SW_SHOW);
  }
}

int32_t CleanUpMemoryManager() {
  const ce::HWND manager = ce::FindWindow(u"ksMemoryManagerClass", nullptr);
  if (!manager) return -1;
  int32_t blocks = 0;
  for (ce::WPARAM i = 0; i < kBlockSlots; ++i) {
    const ce::LRESULT handle = ce::SendMessage(manager, kGetBlock, i, 0);
    // An empty slot does not end the scan, so gaps between blocks are allowed.
    if (handle == 0) continue;
    ++blocks;
    // The answer is an address in the manager's own process: asked for, never released here.
    ce::SendMessage(manager, kGetAddress, static_cast<ce::WPARAM>(handle), 0);
  }
  ce::SendMessage(manager, kCleanUp, 0, 0);
  return blocks;
}

}  // namespace kinolet
