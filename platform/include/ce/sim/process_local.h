// Per-process and shared state of the system's code.
//   ProcessLocal<T>: one T per guest process (a library's globals on the device).
//   SharedSection<T>: one T per device, shared by all its guest processes (a shared data section).
// Both are declared as statics of the system's code and reached from guest threads only.
// The T is built on first use in each process (or device), from the initial value when one
// is given, else value-initialised.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace ce::sim {

using SlotFactory = std::function<std::shared_ptr<void>()>;
// Storage of the calling guest thread's process / device, keyed by the declaring object.
void* ProcessSlot(const void* key, const SlotFactory& make);
void* DeviceSlot(const void* key, const SlotFactory& make);
// The calling guest thread's process storage; on a host thread (code driven directly by a test,
// outside any device) the host thread's own storage.
void* ProcessOrHostThreadSlot(const void* key, const SlotFactory& make);

template <class T>
class ProcessLocal {
 public:
  ProcessLocal() : make_([] { return std::shared_ptr<void>(std::make_shared<T>()); }) {}
  explicit ProcessLocal(T initial)
      : make_([v = std::move(initial)] { return std::shared_ptr<void>(std::make_shared<T>(v)); }) {}
  ProcessLocal(const ProcessLocal&) = delete;
  ProcessLocal& operator=(const ProcessLocal&) = delete;

  T& Get() const { return *static_cast<T*>(ProcessSlot(this, make_)); }
  T& operator*() const { return Get(); }
  T* operator->() const { return &Get(); }

 private:
  SlotFactory make_;
};

// One T per guest process, as ProcessLocal; a host thread that calls the code directly (a test
// without a device) gets one T of its own.
template <class T>
class ProcessOrHostThreadLocal {
 public:
  ProcessOrHostThreadLocal() : make_([] { return std::shared_ptr<void>(std::make_shared<T>()); }) {}
  ProcessOrHostThreadLocal(const ProcessOrHostThreadLocal&) = delete;
  ProcessOrHostThreadLocal& operator=(const ProcessOrHostThreadLocal&) = delete;

  T& Get() const { return *static_cast<T*>(ProcessOrHostThreadSlot(this, make_)); }
  T* operator->() const { return &Get(); }

 private:
  SlotFactory make_;
};

template <class T>
class SharedSection {
 public:
  SharedSection() : make_([] { return std::shared_ptr<void>(std::make_shared<T>()); }) {}
  explicit SharedSection(T initial)
      : make_([v = std::move(initial)] { return std::shared_ptr<void>(std::make_shared<T>(v)); }) {}
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  T& Get() const { return *static_cast<T*>(DeviceSlot(this, make_)); }
  T& operator*() const { return Get(); }
  T* operator->() const { return &Get(); }

 private:
  SlotFactory make_;
};

}  // namespace ce::sim
