/*
 * Keeps the latest status text under a lock and announces each new one through the notifier base,
 * using one shared instance per process.
 */
#include "media/kinolet/services/status_message.h"

#include "ce/sim/process_local.h"

namespace kinolet {

namespace {
const ce::sim::ProcessLocal<CStatusMessage> kStatus;
}  // namespace

CStatusMessage& TheStatusMessage() { return kStatus.Get(); }

void CStatusMessage::Post(const char16_t* text) {
  CSimpleLockGuard guard(textLock_);
  text_ = std::u16string(text != nullptr ? text : u"").substr(0, kMaxText);
  ++posts_;
  // The text pointer travels in the CNotifier* argument, so a receiver of this code must cast it
  // back to text. Holding textLock_ during the call keeps other threads from replacing the text
  // meanwhile.
  Notify(kNotifyStatusText, reinterpret_cast<CNotifier*>(const_cast<char16_t*>(text_.c_str())), 0);
}

std::u16string CStatusMessage::GetText() {
  CSimpleLockGuard guard(textLock_);
  return text_;
}

}  // namespace kinolet
