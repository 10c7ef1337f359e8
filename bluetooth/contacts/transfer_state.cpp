/*
 * Records a progress step, then sends it to the box as a position when it is 0 or above, otherwise
 * as a text.
 */
#include "bluetooth/contacts/transfer_state.h"

#include "ce/windows.h"

namespace contacts {

void TransferState::Step(ce::HWND target, int position, const std::u16string& text) {
  {
    // Released before the send, which blocks until the box has handled the message; readers of the
    // steps need not wait for that.
    std::lock_guard lock(stepsLock);
    steps.push_back(ProgressStep{position, text});
  }
  if (position >= 0) {
    ce::SendMessage(target, WM_AP_PROGRESS_POS, static_cast<ce::WPARAM>(position), 0);
  } else {
    ce::SendMessage(target, WM_AP_PROGRESS_TEXT, 0, reinterpret_cast<ce::LPARAM>(text.c_str()));
  }
}

}  // namespace contacts
