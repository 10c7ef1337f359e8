#include "platform/src/kernel/fiber.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CE_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CE_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CE_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CE_FIBER_TSAN 1
#endif
#endif

#ifdef CE_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef CE_FIBER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ce::sim {
namespace {

struct RuntimeExceptionState {
  void* caught;
  unsigned int uncaught;
};

RuntimeExceptionState* ThreadExceptionState() {
  return reinterpret_cast<RuntimeExceptionState*>(abi::__cxa_get_globals());
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

Fiber::Fiber() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      stack_bottom_ = addr;
      stack_size_ = size;
    }
    pthread_attr_destroy(&attr);
  }
#ifdef CE_FIBER_TSAN
  tsan_fiber_ = __tsan_get_current_fiber();
#endif
}

Fiber::Fiber(std::function<void()> entry, size_t stack_bytes) : entry_(std::move(entry)) {
  const size_t page = PageSize();
  const size_t usable = (stack_bytes + page - 1) / page * page;
  mapped_bytes_ = usable + page;
  stack_ = mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                -1, 0);
  if (stack_ == MAP_FAILED) {
    stack_ = nullptr;
    throw std::bad_alloc();
  }
  mprotect(stack_, page, PROT_NONE);  // overflow faults instead of corrupting
  stack_bottom_ = static_cast<char*>(stack_) + page;
  stack_size_ = usable;
  getcontext(&context_);
  context_.uc_stack.ss_sp = const_cast<void*>(stack_bottom_);
  context_.uc_stack.ss_size = stack_size_;
  context_.uc_link = nullptr;
  const auto self = reinterpret_cast<uintptr_t>(this);
  makecontext(&context_, reinterpret_cast<void (*)()>(&Fiber::Trampoline), 2, static_cast<uint32_t>(self >> 32),
              static_cast<uint32_t>(self & 0xFFFFFFFFu));
#ifdef CE_FIBER_TSAN
  tsan_fiber_ = __tsan_create_fiber(0);
  own_tsan_fiber_ = true;
#endif
}

Fiber::~Fiber() {
#ifdef CE_FIBER_TSAN
  if (own_tsan_fiber_) __tsan_destroy_fiber(tsan_fiber_);
#endif
  if (stack_ != nullptr) munmap(stack_, mapped_bytes_);
}

void Fiber::SwitchTo(Fiber& to) {
  RuntimeExceptionState* rt = ThreadExceptionState();
  exceptions_ = {rt->caught, rt->uncaught};
  rt->caught = to.exceptions_.caught;
  rt->uncaught = to.exceptions_.uncaught;
#ifdef CE_FIBER_ASAN
  __sanitizer_start_switch_fiber(&asan_fake_stack_, to.stack_bottom_, to.stack_size_);
#endif
#ifdef CE_FIBER_TSAN
  __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#endif
  swapcontext(&context_, &to.context_);
#ifdef CE_FIBER_ASAN
  __sanitizer_finish_switch_fiber(asan_fake_stack_, nullptr, nullptr);
#endif
}

void Fiber::Trampoline(uint32_t high, uint32_t low) {
  auto* self = reinterpret_cast<Fiber*>((static_cast<uintptr_t>(high) << 32) | low);
#ifdef CE_FIBER_ASAN
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
  self->entry_();
  std::abort();  // the entry ends with ExitTo
}

void Fiber::ExitTo(Fiber& to) {
  RuntimeExceptionState* rt = ThreadExceptionState();
  rt->caught = to.exceptions_.caught;
  rt->uncaught = to.exceptions_.uncaught;
#ifdef CE_FIBER_ASAN
  __sanitizer_start_switch_fiber(nullptr, to.stack_bottom_, to.stack_size_);
#endif
#ifdef CE_FIBER_TSAN
  __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#endif
  setcontext(&to.context_);
  std::abort();  // setcontext returns only on failure
}

}  // namespace ce::sim
