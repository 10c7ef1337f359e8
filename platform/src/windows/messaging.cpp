// Sent and posted messages between the threads of the device's guest processes.
#include <algorithm>
#include <cstring>

#include "platform/src/text/utf.h"
#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {
namespace {

// Carries messages between guest threads. A send goes into the receiver's inbox and the sender
// waits for its result, a notification goes in without a wait, and a post goes through the window
// system's Post. The receiver runs inbox entries in ServeOneSent, called from its message loop or
// from its own wait in SendCore. A send to a window of the calling thread is a direct call. The
// session lock guards the inboxes and is released whenever a window procedure runs, so window
// pointers must not be kept across such a call.
void Fail(ThreadState& self, DWORD error, bool* ok) {
  self.last_error = error;
  if (ok != nullptr) *ok = false;
}

// Under the lock: takes back a send its receiver has not begun.
void Withdraw(WindowSystem& ws, DWORD receiver, const std::shared_ptr<SentMessage>& m) {
  // A message already taken is left to the receiver. One still waiting must come out of the inbox,
  // or it would run after its sender had reported failure.
  if (m->taken || m->done) return;
  if (ThreadWindows* tw = ws.FindThread(receiver)) {
    auto& q = tw->inbox.sent;
    q.erase(std::remove(q.begin(), q.end(), m), q.end());
  }
}

}  // namespace

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

bool ServeOneSent(ThreadState& self, WindowSystem& ws, WindowSystem::Session& s, ThreadWindows& tw) {
  if (tw.inbox.sent.empty()) return false;
  // The shared pointer keeps the message alive if the sender times out while the procedure is
  // still running.
  std::shared_ptr<SentMessage> m = tw.inbox.sent.front();
  tw.inbox.sent.pop_front();
  m->taken = true;
  Window* w = ws.Find(m->hwnd);
  // The window may have gone since the send. A null procedure still completes the message, marked
  // as failed, so the sender does not wait on.
  const WNDPROC proc = (w != nullptr && w->thread_id == self.id && !w->destroying) ? w->proc : nullptr;
  LPARAM lParam = m->lParam;
  // Pointer parameters are switched to the message's own copies, because the sender's memory may
  // be gone after a time-out.
  if (m->msg == WM_COPYDATA) lParam = reinterpret_cast<LPARAM>(&m->copy);
  if ((m->msg == WM_SETTEXT || m->msg == WM_GETTEXT) && m->lParam != 0)
    lParam = reinterpret_cast<LPARAM>(m->text.data());
  // A count, not a flag: a procedure may itself send and serve another message while it waits.
  ++tw.serving;
  s.Unlock();
  LRESULT result = 0;
  const auto finish = [&](bool failed) {
    // The result is stored under the lock and before the signal, so the woken sender finds it
    // complete.
    s.Relock();
    --tw.serving;
    m->result = result;
    m->failed = failed;
    m->done = true;
    ws.device.scheduler.Signal(*m);
  };
  // An exception, such as the receiving thread being ended, must still release the sender before
  // it goes on.
  try {
    if (proc != nullptr) {
      result = CallProc(proc, m->hwnd, m->msg, m->wParam, lParam);
    }
  } catch (...) {
    finish(true);
    throw;
  }
  finish(proc == nullptr);
  return true;
}

LRESULT SendCore(ThreadState& self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool* ok) {
  if (ok != nullptr) *ok = true;
  WindowSystem& ws = Windows(self);
  auto s = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || w->thread_id == 0) {
    Fail(self, ERROR_INVALID_WINDOW_HANDLE, ok);
    return 0;
  }
  // The thread would wait for itself if this went through the inbox. The time limit has no effect
  // on a direct call.
  if (w->thread_id == self.id) {
    const WNDPROC proc = w->proc;
    s.Unlock();
    return CallProc(proc, hwnd, msg, wParam, lParam);
  }
  const DWORD receiver = w->thread_id;
  ThreadWindows* target = ws.FindThread(receiver);
  if (target == nullptr || target->ended || w->destroying) {
    Fail(self, ERROR_INVALID_WINDOW_HANDLE, ok);
    return 0;
  }
  if (self.unwinding) {  // an ending thread may not wait any more
    Fail(self, ERROR_ACCESS_DENIED, ok);
    return 0;
  }
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  if (msg == WM_COPYDATA && lParam != 0) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const BYTE*>(cds->lpData);
    if (bytes != nullptr) m->payload.assign(bytes, bytes + cds->cbData);
    // The copy points into payload, so payload must not change size after this.
    m->copy = COPYDATASTRUCT{cds->dwData, static_cast<DWORD>(m->payload.size()),
                             m->payload.empty() ? nullptr : m->payload.data()};
  }
  if (msg == WM_SETTEXT && lParam != 0) m->text = reinterpret_cast<LPCWSTR>(lParam);
  // For WM_GETTEXT wParam is the buffer size in characters; the receiver fills this zeroed buffer,
  // of at most 0x100000 characters, instead of the sender's.
  if (msg == WM_GETTEXT && lParam != 0) m->text.assign(std::min<WPARAM>(wParam, 0x100000), u'\0');
  target->inbox.sent.push_back(m);
  ws.device.scheduler.Signal(target->inbox);

  ThreadWindows& mine = ws.ThreadOf(self);
  DeviceClock& clock = ws.device.clock;
  // One deadline covers the whole send. With a limit of 200 ms from 1000, serving other messages
  // until 1150 leaves 50 ms to wait.
  const int64_t deadline = timeoutMs == INFINITE ? -1 : clock.NowMs() + timeoutMs;
  try {
    while (!m->done) {
      // Answering sends while waiting keeps two threads that send to each other from blocking
      // forever. The lock was released meanwhile, so done is tested again first.
      if (ServeOneSent(self, ws, s, mine)) continue;
      DWORD wait_ms = INFINITE;
      if (deadline >= 0) {
        const int64_t left = deadline - clock.NowMs();
        wait_ms = left > 0 ? static_cast<DWORD>(left) : 0;
      }
      Waitable* objs[] = {m.get(), &mine.inbox};
      const DWORD r = ws.device.scheduler.Wait(s.Lock(), self, objs, 2, wait_ms);
      // A reply that arrives along with the time-out still counts.
      if (r == WAIT_TIMEOUT && !m->done) {
        Withdraw(ws, receiver, m);
        Fail(self, ERROR_TIMEOUT, ok);
        return 0;
      }
      if (r == WAIT_FAILED) {
        Withdraw(ws, receiver, m);
        Fail(self, ERROR_ACCESS_DENIED, ok);
        return 0;
      }
    }
  } catch (const ThreadUnwind&) {
    // The unwind can arrive with the lock held or released, and Withdraw needs it held.
    if (!s.Lock().owns_lock()) s.Relock();
    Withdraw(ws, receiver, m);
    throw;
  }
  if (m->failed) {
    Fail(self, ERROR_INVALID_WINDOW_HANDLE, ok);
    return 0;
  }
  // The whole buffer is copied back, not just the text up to its terminator, so the caller's
  // buffer must really have the size it gave.
  if (msg == WM_GETTEXT && lParam != 0 && !m->text.empty()) {
    std::copy(m->text.begin(), m->text.end(), reinterpret_cast<LPWSTR>(lParam));
  }
  return m->result;
}

// With a null self no last error is set and even the window's own thread gets the message through
// its inbox. For another thread's window, true means queued, not handled.
bool SendNotify(ThreadState* self, WindowSystem& ws, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || w->thread_id == 0) {
    if (self != nullptr) self->last_error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  if (self != nullptr && w->thread_id == self->id) {
    const WNDPROC proc = w->proc;
    s.Unlock();
    CallProc(proc, hwnd, msg, wParam, lParam);
    return true;
  }
  ThreadWindows* target = ws.FindThread(w->thread_id);
  if (target == nullptr || target->ended) {
    if (self != nullptr) self->last_error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  m->wants_reply = false;
  target->inbox.sent.push_back(std::move(m));
  ws.device.scheduler.Signal(target->inbox);
  return true;
}

// Top-level windows, top first (hidden and disabled ones included).
std::vector<HWND> TopLevelWindows(WindowSystem& ws) {
  // Handles are returned rather than pointers because windows may vanish between the sends of a
  // broadcast; each send looks its handle up again.
  auto s = ws.Lock();
  std::vector<HWND> out;
  for (const Window* w : ws.Desktop().children) out.push_back(w->hwnd);
  return out;
}

}  // namespace sim

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  sim::ThreadState& self = sim::Guest();
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : sim::TopLevelWindows(sim::Windows(self)))
      sim::SendCore(self, h, msg, wParam, lParam, INFINITE, nullptr);
    return 0;
  }
  return sim::SendCore(self, hwnd, msg, wParam, lParam, INFINITE, nullptr);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout, DWORD_PTR* result) {
  sim::ThreadState& self = sim::Guest();
  if (hwnd == HWND_BROADCAST) {
    // The limit applies to each window in turn: three windows of busy other threads at 500 ms can
    // take about 1500 ms. Failures are not reported.
    for (HWND h : sim::TopLevelWindows(sim::Windows(self)))
      sim::SendCore(self, h, msg, wParam, lParam, timeout, nullptr);
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  bool ok = true;
  const LRESULT r = sim::SendCore(self, hwnd, msg, wParam, lParam, timeout, &ok);
  if (result != nullptr) *result = static_cast<DWORD_PTR>(r);
  return ok ? TRUE : FALSE;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  sim::ThreadState& self = sim::Guest();
  if (msg == WM_COPYDATA) {  // its data would not outlive the call
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : sim::TopLevelWindows(ws)) sim::SendNotify(&self, ws, h, msg, wParam, lParam);
    return TRUE;
  }
  return sim::SendNotify(&self, ws, hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  sim::ThreadState& self = sim::Guest();
  // Without a window the message goes to the calling thread itself.
  if (!hwnd) return PostThreadMessage(self.id, msg, wParam, lParam);
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  if (hwnd == HWND_BROADCAST) {
    std::vector<sim::Window*> targets(ws.Desktop().children.begin(), ws.Desktop().children.end());
    for (sim::Window* w : targets) ws.Post(*w, msg, wParam, lParam, POINT{0, 0});
    return TRUE;
  }
  sim::Window* w = ws.Find(hwnd);
  if (w == nullptr || w->thread_id == 0 || !ws.Post(*w, msg, wParam, lParam, POINT{0, 0})) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return FALSE;
  }
  return TRUE;
}

UINT RegisterWindowMessage(LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  if (name == nullptr || name[0] == 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  std::u16string key(name);
  // Names that differ only in the case of A to Z share one number.
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  const auto it = ws.registered_messages.find(key);
  if (it != ws.registered_messages.end()) return it->second;
  // Known names are looked up first, so they still resolve when the numbers up to 0xFFFF have run
  // out.
  if (ws.next_registered_message > 0xFFFF) {
    self.last_error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  const UINT value = ws.next_registered_message++;
  ws.registered_messages.emplace(std::move(key), value);
  return value;
}

BOOL InSendMessage() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  // Direct calls within one thread do not count, since only ServeOneSent raises serving.
  const sim::ThreadWindows* tw = ws.FindThread(self.id);
  return tw != nullptr && tw->serving > 0 ? TRUE : FALSE;
}

}  // namespace ce
