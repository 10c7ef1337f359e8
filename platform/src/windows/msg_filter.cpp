// Message-filter hooks: per thread, the newest first; CallNextHookEx goes down the chain.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "ce/windows.h"
#include "platform/src/common/device_extension.h"

namespace ce {
namespace {

// Keeps a chain of message-filter hooks for each guest thread, stored per device under one mutex.
// SetWindowsHookEx puts a hook at the front of the calling thread's chain, CallMsgFilter starts
// with that newest hook, and a hook passes the message on by giving its own handle to
// CallNextHookEx. NextHook does the lookup for both and releases the mutex before the procedure
// runs, so a hook may add or remove hooks itself.
struct Hook {
  HHOOK id;
  HOOKPROC proc = nullptr;
};

struct MsgFilterHooks {
  explicit MsgFilterHooks(sim::DeviceState&) {}
  std::mutex mu;
  std::map<DWORD, std::vector<Hook>> threads;  // newest first
};

MsgFilterHooks& Hooks() { return sim::DeviceExtension<MsgFilterHooks>(*sim::Guest().device); }

// The hook after `after` in the calling thread's chain (the first for a null one).
HOOKPROC NextHook(HHOOK after, HHOOK* which) {
  MsgFilterHooks& h = Hooks();
  std::lock_guard lock(h.mu);
  const auto it = h.threads.find(GetCurrentThreadId());
  if (it == h.threads.end()) return nullptr;
  auto& chain = it->second;
  auto at = chain.begin();
  if (after) {
    // A hook that has been removed is not found and so has no successor: the chain ends there.
    at = std::find_if(chain.begin(), chain.end(), [&](const Hook& k) { return k.id == after; });
    if (at != chain.end()) ++at;
  }
  if (at == chain.end()) return nullptr;
  *which = at->id;
  return at->proc;
}

}  // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  sim::ThreadState& self = sim::Guest();
  // A thread can hook only itself, named by its id or by 0.
  if (idHook != WH_MSGFILTER || proc == nullptr || (threadId != 0 && threadId != self.id)) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return HHOOK{};
  }
  const HHOOK id{self.device->ids.Next()};
  MsgFilterHooks& h = Hooks();
  std::lock_guard lock(h.mu);
  auto& chain = h.threads[self.id];
  chain.insert(chain.begin(), Hook{id, proc});
  return id;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  MsgFilterHooks& h = Hooks();
  std::lock_guard lock(h.mu);
  // The search covers every thread's chain, so a hook can be removed from a thread other than its
  // owner.
  for (auto& [thread, chain] : h.threads) {
    const auto it = std::find_if(chain.begin(), chain.end(), [&](const Hook& k) { return k.id == hook; });
    if (it != chain.end()) {
      chain.erase(it);
      return TRUE;
    }
  }
  sim::Guest().last_error = ERROR_INVALID_PARAMETER;
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HHOOK next;
  const HOOKPROC proc = NextHook(hook, &next);
  return proc != nullptr ? proc(code, wParam, lParam) : 0;
}

BOOL CallMsgFilter(MSG* msg, int code) {
  if (msg == nullptr) return FALSE;
  HHOOK first;
  const HOOKPROC proc = NextHook(HHOOK{}, &first);
  return proc != nullptr && proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0 ? TRUE : FALSE;
}

}  // namespace ce
