#include "media/kinolet/services/notifier.h"

#include <vector>

namespace kinolet {

CListener::~CListener() {
  while (!followed_.IsEmpty()) {
    auto* notifier = static_cast<CNotifier*>(followed_.GetHead());
    notifier->RemoveListener(this);
    // RemoveListener takes the notifier out of followed_; guard against a notifier that did not.
    if (!followed_.IsEmpty() && followed_.GetHead() == notifier) followed_.RemoveHead();
  }
}

int32_t CListener::OnNotify(int32_t code, CNotifier* sender, intptr_t /*value*/) {
  if (code != kNotifyDestroyed) return 0;
  followed_.Remove(sender);
  return 1;
}

CNotifier::~CNotifier() {
  enabled_ = true;
  Notify(kNotifyDestroyed, this, 0);
  // Listeners that did not forget this notifier (overrides that skipped the default) are detached here.
  while (!listeners_.IsEmpty()) {
    auto* listener = static_cast<CListener*>(listeners_.RemoveHead());
    listener->followed_.Remove(this);
  }
}

void CNotifier::AddListener(CListener* listener) {
  if (listener == nullptr) return;
  CSimpleLockGuard guard(Lock);
  listeners_.AddTail(listener);
  listener->followed_.AddTail(this);
}

void CNotifier::RemoveListener(CListener* listener) {
  CSimpleLockGuard guard(Lock);
  if (listeners_.Remove(listener)) listener->followed_.Remove(this);
}

bool CNotifier::Notify(int32_t code, CNotifier* sender, intptr_t value) {
  CSimpleLockGuard guard(Lock);
  if (!enabled_) return true;
  // A snapshot, so that a listener may remove itself or another one during its call;
  // one removed before its turn is not called.
  std::vector<CListener*> snapshot;
  snapshot.reserve(static_cast<size_t>(listeners_.GetCount()));
  for (CSimpleList::POSITION pos = listeners_.GetHeadPosition(); pos != nullptr;) {
    snapshot.push_back(static_cast<CListener*>(CSimpleList::GetNext(pos)));
  }
  for (size_t i = 0; i < snapshot.size(); ++i) {
    if (i > 0 && listeners_.Find(snapshot[i]) == nullptr) continue;
    snapshot[i]->OnNotify(code, sender, value);
  }
  return true;
}

}  // namespace kinolet
