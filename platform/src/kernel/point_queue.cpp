/*
 * Passes byte messages, first in, first out, through a PointQueue shared by reader and writer
 * handles. Creating or opening a queue adds a handle to its list; each message added or removed
 * then signals those handles, so that blocked readers and writers test the queue again. The list
 * and the messages change under the scheduler lock. PostToQueue adds messages without a handle and
 * never waits for room.
 */
#include "platform/src/kernel/point_queue.h"

#include <cstring>

#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "platform/src/kernel/objects.h"

namespace ce::sim {

void SignalQueueHandles(Scheduler& scheduler, PointQueue& queue) {
  for (auto& weak : queue.handles) {
    // A handle already destroyed leaves an expired weak_ptr; lock() yields null for it and the
    // loop moves on.
    if (auto h = weak.lock()) scheduler.Signal(*h);
  }
}

bool PostToQueue(DeviceState& device, PointQueue& queue, const void* data, DWORD size) {
  auto lock = device.scheduler.Lock();
  if (size == 0 || size > queue.maxMessageBytes) return false;
  // A maxMessages of 0 means no limit; with 2, a third unread message is refused.
  if (queue.maxMessages != 0 && queue.messages.size() >= queue.maxMessages) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  queue.messages.emplace_back(bytes, bytes + size);
  SignalQueueHandles(device.scheduler, queue);
  return true;
}

namespace {

// Named queues: the namespace holds one handle object of the queue.
class NamedQueue final : public KernelObject {
 public:
  explicit NamedQueue(std::shared_ptr<PointQueue> q) : queue(std::move(q)) {}
  std::shared_ptr<PointQueue> queue;
};

HANDLE NewQueueHandle(ThreadState& self, const std::shared_ptr<PointQueue>& queue, bool reader,
                      std::shared_ptr<KernelObject> name) {
  auto handle = std::make_shared<PointQueueHandle>(queue, reader);
  handle->name = std::move(name);
  {
    // SignalQueueHandles walks this list under the same lock, so the push needs it too; the scope
    // ends before the handle table is used.
    auto lock = self.device->scheduler.Lock();
    queue->handles.push_back(handle);
  }
  return self.device->handles.Add(handle, self.process->id);
}

bool ValidOptions(const MSGQUEUEOPTIONS* o) {
  return o != nullptr && o->dwSize >= sizeof(MSGQUEUEOPTIONS) && o->cbMaxMessage > 0;
}

}  // namespace

}  // namespace ce::sim

namespace ce {

using sim::PointQueue;
using sim::PointQueueHandle;

HANDLE CreateMsgQueue(LPCWSTR name, const MSGQUEUEOPTIONS* options) {
  sim::ThreadState& self = sim::Guest();
  if (!sim::ValidOptions(options)) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  auto make = [&] {
    auto q = std::make_shared<PointQueue>();
    q->maxMessages = options->dwMaxMessages;
    q->maxMessageBytes = options->cbMaxMessage;
    return std::make_shared<sim::NamedQueue>(q);
  };
  bool existed = false;
  // The limits in options reach the queue only through make, so opening an existing queue keeps
  // the limits it was created with.
  auto named = sim::CreateNamed<sim::NamedQueue>(self, name, make, &existed);
  if (!named) return nullptr;
  const HANDLE h = sim::NewQueueHandle(self, named->queue, options->bReadAccess != FALSE, named);
  self.last_error = existed ? ERROR_ALREADY_EXISTS : 0;
  return h;
}

HANDLE OpenMsgQueue(HANDLE, HANDLE queue, const MSGQUEUEOPTIONS* options) {
  sim::ThreadState& self = sim::Guest();
  auto source = std::dynamic_pointer_cast<PointQueueHandle>(sim::FindObject(self, queue));
  if (!source || options == nullptr || options->dwSize < sizeof(MSGQUEUEOPTIONS)) {
    self.last_error = source ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    return nullptr;
  }
  // The new handle shares the source's queue and its limits; only the direction comes from
  // options.
  return sim::NewQueueHandle(self, source->Queue(), options->bReadAccess != FALSE, source->name);
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags) {
  sim::ThreadState& self = sim::Guest();
  if (bytesRead) *bytesRead = 0;
  if (flags) *flags = 0;
  auto handle = std::dynamic_pointer_cast<PointQueueHandle>(sim::FindObject(self, queue));
  if (!handle || !handle->Reader()) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (buffer == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  auto& scheduler = self.device->scheduler;
  auto lock = scheduler.Lock();
  sim::Waitable* objs[] = {handle.get()};
  // Wait gives up the lock while blocked and holds it again on return; a timeout of 0 fails at
  // once on an empty queue.
  if (handle->Queue()->messages.empty() && scheduler.Wait(lock, self, objs, 1, timeout) != WAIT_OBJECT_0) {
    self.last_error = ERROR_TIMEOUT;
    return FALSE;
  }
  auto& messages = handle->Queue()->messages;
  // Taking a reader handle removes no message, so one message can wake two readers; the second
  // finds the queue empty here.
  if (messages.empty()) {
    self.last_error = ERROR_TIMEOUT;
    return FALSE;
  }
  // The message stays at the front, so the caller can try again with a larger buffer.
  if (messages.front().size() > bufferSize) {
    self.last_error = ERROR_INSUFFICIENT_BUFFER;
    return FALSE;
  }
  std::memcpy(buffer, messages.front().data(), messages.front().size());
  if (bytesRead) *bytesRead = static_cast<DWORD>(messages.front().size());
  messages.pop_front();
  // Must follow the pop: a writer's handle can be taken only once the queue is below maxMessages.
  sim::SignalQueueHandles(scheduler, *handle->Queue());
  return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, LPCVOID data, DWORD size, DWORD timeout, DWORD) {
  sim::ThreadState& self = sim::Guest();
  auto handle = std::dynamic_pointer_cast<PointQueueHandle>(sim::FindObject(self, queue));
  if (!handle || handle->Reader()) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  PointQueue& q = *handle->Queue();
  if (data == nullptr || size == 0 || size > q.maxMessageBytes) {
    self.last_error = ERROR_INSUFFICIENT_BUFFER;
    return FALSE;
  }
  auto& scheduler = self.device->scheduler;
  auto lock = scheduler.Lock();
  sim::Waitable* objs[] = {handle.get()};
  const bool full = q.maxMessages != 0 && q.messages.size() >= q.maxMessages;
  // The second test matters after a wake: with a limit of 4, one read can wake two writers, and
  // the first fills the queue again.
  if (full && (scheduler.Wait(lock, self, objs, 1, timeout) != WAIT_OBJECT_0 ||
               (q.maxMessages != 0 && q.messages.size() >= q.maxMessages))) {
    self.last_error = ERROR_TIMEOUT;
    return FALSE;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  q.messages.emplace_back(bytes, bytes + size);
  sim::SignalQueueHandles(scheduler, q);
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE queue) { return CloseHandle(queue); }

}  // namespace ce
