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
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif
#ifdef CE_FIBER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__)
// Saves the callee-saved registers, the SSE and x87 control words and the stack pointer in
// *save_sp, then resumes the context whose stack pointer is load_sp (System V x86-64). No
// system call: the signal mask is the host thread's and stays as it is.
extern "C" void ce_fiber_switch(void** save_sp, void* load_sp);
// First code of a new fiber: calls r13(r12) on an aligned stack; the call never returns.
extern "C" void ce_fiber_start();
asm(R"(
  .text
  .globl ce_fiber_switch
  .type ce_fiber_switch,@function
ce_fiber_switch:
  .cfi_startproc
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size ce_fiber_switch,.-ce_fiber_switch

  .globl ce_fiber_start
  .type ce_fiber_start,@function
ce_fiber_start:
  .cfi_startproc
  .cfi_undefined rip
  movq %r12, %rdi
  andq $-16, %rsp
  callq *%r13
  ud2
  .cfi_endproc
  .size ce_fiber_start,.-ce_fiber_start
)");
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
#ifdef CE_FIBER_ASAN
  // The addresses may have been an ended fiber's stack, whose last frames never returned.
  __asan_unpoison_memory_region(stack_bottom_, stack_size_);
#endif
#if defined(__x86_64__)
  // The frame ce_fiber_switch pops: control words, r15, r14, r13 (entry), r12 (this), rbx,
  // rbp, then the return into ce_fiber_start; above it a null return address ends backtraces.
  auto* top = reinterpret_cast<uint64_t*>(static_cast<char*>(stack_) + mapped_bytes_);
  uint64_t* frame = top - 2 - 8;
  constexpr uint64_t kDefaultMxcsr = 0x1F80;
  constexpr uint64_t kDefaultFpuControl = 0x037F;
  frame[0] = kDefaultMxcsr | (kDefaultFpuControl << 32);
  frame[1] = 0;                                            // r15
  frame[2] = 0;                                            // r14
  frame[3] = reinterpret_cast<uint64_t>(&Fiber::Start);    // r13
  frame[4] = reinterpret_cast<uint64_t>(this);             // r12
  frame[5] = 0;                                            // rbx
  frame[6] = 0;                                            // rbp
  frame[7] = reinterpret_cast<uint64_t>(&ce_fiber_start);  // return address
  frame[8] = 0;
  frame[9] = 0;
  sp_ = frame;
#else
  getcontext(&context_);
  context_.uc_stack.ss_sp = const_cast<void*>(stack_bottom_);
  context_.uc_stack.ss_size = stack_size_;
  context_.uc_link = nullptr;
  const auto self = reinterpret_cast<uintptr_t>(this);
  makecontext(&context_, reinterpret_cast<void (*)()>(&Fiber::Trampoline), 2, static_cast<uint32_t>(self >> 32),
              static_cast<uint32_t>(self & 0xFFFFFFFFu));
#endif
#ifdef CE_FIBER_TSAN
  tsan_fiber_ = __tsan_create_fiber(0);
  own_tsan_fiber_ = true;
#endif
}

Fiber::~Fiber() {
#ifdef CE_FIBER_TSAN
  if (own_tsan_fiber_) __tsan_destroy_fiber(tsan_fiber_);
#endif
  if (stack_ == nullptr) return;
#ifdef CE_FIBER_ASAN
  __asan_unpoison_memory_region(stack_bottom_, stack_size_);
#endif
  munmap(stack_, mapped_bytes_);
}

void Fiber::KeepForLeakCheck() {
#ifdef CE_FIBER_ASAN
  if (stack_ == nullptr) return;
  const auto* top = static_cast<const char*>(stack_bottom_) + stack_size_;
  const auto* from = static_cast<const char*>(stack_bottom_);
#if defined(__x86_64__)
  if (sp_ != nullptr) from = static_cast<const char*>(sp_);
#endif
  __lsan_register_root_region(from, static_cast<size_t>(top - from));
#endif
}

void Fiber::SwitchTo(Fiber& to) {
  RuntimeExceptionState* rt = ThreadExceptionState();
  exceptions_ = {rt->caught, rt->uncaught};
  rt->caught = to.exceptions_.caught;
  rt->uncaught = to.exceptions_.uncaught;
#ifdef CE_FIBER_ASAN
  __sanitizer_start_switch_fiber(&asan_fake_stack_, to.stack_bottom_, to.stack_size_);
#endif
  // Nothing between the sanitizers' switch and the real one: ThreadSanitizer keeps a call
  // stack per fiber, so no instrumented call may begin on one fiber and end on another.
#ifdef CE_FIBER_TSAN
  __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#endif
#if defined(__x86_64__)
  ce_fiber_switch(&sp_, to.sp_);
#else
  swapcontext(&context_, &to.context_);
#endif
#ifdef CE_FIBER_ASAN
  __sanitizer_finish_switch_fiber(asan_fake_stack_, nullptr, nullptr);
#endif
}

void Fiber::Start(Fiber* self) {
#ifdef CE_FIBER_ASAN
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
  self->entry_();
  std::abort();  // the entry ends with ExitTo
}

#if !defined(__x86_64__)
void Fiber::Trampoline(uint32_t high, uint32_t low) {
  Start(reinterpret_cast<Fiber*>((static_cast<uintptr_t>(high) << 32) | low));
}
#endif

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
#if defined(__x86_64__)
  void* discarded = nullptr;
  ce_fiber_switch(&discarded, to.sp_);
#else
  setcontext(&to.context_);
#endif
  std::abort();  // never resumed
}

}  // namespace ce::sim
