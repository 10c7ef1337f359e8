// CNotifier / CListener: the player's two-way observer links. Whichever side goes first
// detaches itself from the other.
#pragma once

#include <cstdint>

#include "media/kinolet/services/simple_list.h"
#include "media/kinolet/services/simple_lock.h"

namespace kinolet {

class CNotifier;

// Notification codes.
enum NotifyCode : int32_t {
  kNotifyDestroyed = 0,
  kNotifyEditFocusLost = 1004,
  kNotifyItemChanged = 1100,
  kNotifyListName = 1200,
  kNotifyItemInserted = 1201,
  kNotifyItemRemoved = 1202,
  kNotifyAllItemsRemoved = 1203,
  kNotifyItemMovedUp = 1204,
  kNotifyItemMovedDown = 1205,
  kNotifySorted = 1206,
  kNotifyChildInserted = 1301,
  kNotifyChildRemoved = 1302,
  kNotifyAllChildrenRemoved = 1303,
  kNotifyPassOn1400 = 1400,
  kNotifyPassOn1401 = 1401,
  kNotifyQueueFilled = 1700,
  kNotifyQueueNext = 1701,
  kNotifyQueuePrev = 1702,
  kNotifyQueueCurrent = 1703,
  kNotifyStatusText = 1800,
  kNotifyPowerOn = 2001,
  kNotifyPowerOff = 2002,
};

class CListener {
 public:
  CListener() = default;
  virtual ~CListener();
  CListener(const CListener&) = delete;
  CListener& operator=(const CListener&) = delete;

  // Default: code 0 forgets the sender and answers 1; every other code answers 0.
  virtual int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value);

  bool Follows(const CNotifier* notifier) const { return followed_.Find(notifier) != nullptr; }
  int32_t FollowedCount() const { return followed_.GetCount(); }

 private:
  friend class CNotifier;
  CSimpleList followed_;
};

class CNotifier {
 public:
  CNotifier() = default;
  virtual ~CNotifier();
  CNotifier(const CNotifier&) = delete;
  CNotifier& operator=(const CNotifier&) = delete;

  // No duplicate check: a listener added twice is called twice.
  void AddListener(CListener* listener);
  // Removes the first occurrence from both sides.
  void RemoveListener(CListener* listener);
  // Calls every listener in order while enabled; always true. A listener may remove itself.
  bool Notify(int32_t code, CNotifier* sender, intptr_t value);
  void EnableNotify() { enabled_ = true; }
  void DisableNotify() { enabled_ = false; }
  bool IsNotifyEnabled() const { return enabled_; }
  int32_t ListenerCount() const { return listeners_.GetCount(); }
  bool HasListener(const CListener* listener) const { return listeners_.Find(listener) != nullptr; }

 protected:
  CSimpleLock Lock;

 private:
  CSimpleList listeners_;
  bool enabled_ = true;
};

}  // namespace kinolet
