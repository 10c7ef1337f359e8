/*
 * Atomic operations on LONG values with sequentially consistent ordering, where increment and
 * decrement return the new value and the exchanging calls return the old one.
 */
#include "ce/kernel.h"

namespace ce {

LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  // A failed compare stores the current value in expected; a successful one leaves comparand
  // there. Both are the old value.
  return expected;
}

LONG InterlockedTestExchange(LONG volatile* target, LONG oldValue, LONG newValue) {
  return InterlockedCompareExchange(target, newValue, oldValue);
}

}  // namespace ce
