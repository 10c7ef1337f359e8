// A processor context with its own stack: how guest threads run under virtual time, where one
// of them runs at a time anyway, so that passing control from one to another is a user-space
// switch instead of a kernel hand-off between host threads.
#pragma once

#if !defined(__x86_64__)
#include <ucontext.h>
#endif

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ce::sim {

class Fiber {
 public:
  // The calling host thread's own context: the one that starts fibers and that they return to.
  Fiber();
  // A fiber that runs `entry` on a stack of its own when first switched to. Entry must not
  // return or throw: it ends with ExitTo.
  Fiber(std::function<void()> entry, size_t stack_bytes);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Saves the running context in *this and resumes `to`; returns when a switch comes back here.
  void SwitchTo(Fiber& to);
  // The fiber's last switch, from its own stack: it never runs again and may then be destroyed.
  [[noreturn]] void ExitTo(Fiber& to);
  // A fiber switched out for good whose stack is kept as it is (a device whose power went):
  // the leak check of the sanitizer builds scans the stack's used part for what it holds.
  void KeepForLeakCheck();

 private:
  static void Start(Fiber* self);

#if defined(__x86_64__)
  void* sp_ = nullptr;  // saved stack pointer while switched out
#else
  static void Trampoline(uint32_t high, uint32_t low);
  ucontext_t context_{};
#endif
  void* stack_ = nullptr;  // mapped region, a guard page at its low end
  size_t mapped_bytes_ = 0;
  const void* stack_bottom_ = nullptr;  // usable stack, for the sanitizers
  size_t stack_size_ = 0;
  std::function<void()> entry_;
  // Used in the sanitizer builds only.
  [[maybe_unused]] void* asan_fake_stack_ = nullptr;
  [[maybe_unused]] void* tsan_fiber_ = nullptr;
  [[maybe_unused]] bool own_tsan_fiber_ = false;
  // The C++ runtime's per-thread exception state (caught exceptions, uncaught count), kept per
  // fiber so that a fiber switched out inside a handler finds its own state again.
  struct ExceptionState {
    void* caught = nullptr;
    unsigned int uncaught = 0;
  };
  ExceptionState exceptions_;
};

}  // namespace ce::sim
