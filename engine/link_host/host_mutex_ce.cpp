/*
 * Keeps named kernel mutexes in the slots of a HostServices record, where an empty handle marks a
 * free slot. Creation fills a slot, lock and unlock use it and do nothing on a bad or empty one,
 * and close frees it for another creation.
 */
#include "ce/kernel.h"
#include "engine/link_host/host_services_ce.h"

namespace {
constexpr const char16_t* kMutexNames[kHostMutexSlots] = {u"NVQ_MUTEX_BIN_Q", u"NVQ_MUTEX_MSG_CNT",
                                                          u"NVQ_MUTEX_RESERVE_2"};
bool Valid(int slot) { return slot >= 0 && slot < kHostMutexSlots; }
}  // namespace

int Host_Create_Mutex(HostServices* host, int slot) {
  if (!Valid(slot) || host->mutex[slot] != ce::HANDLE{}) return -1;
  const ce::HANDLE h = ce::CreateMutex(nullptr, ce::FALSE, kMutexNames[slot]);
  if (h == ce::HANDLE{}) return -1;
  host->mutex[slot] = h;
  return 0;
}

bool Host_Has_Mutex(const HostServices* host, int slot) { return Valid(slot) && host->mutex[slot] != ce::HANDLE{}; }

void Host_Lock_Mutex(HostServices* host, int slot) {
  if (Valid(slot) && host->mutex[slot] != ce::HANDLE{}) ce::WaitForSingleObject(host->mutex[slot], ce::INFINITE);
}

void Host_Unlock_Mutex(HostServices* host, int slot) {
  if (Valid(slot) && host->mutex[slot] != ce::HANDLE{}) ce::ReleaseMutex(host->mutex[slot]);
}

int Host_Close_Mutex(HostServices* host, int slot) {
  if (!Valid(slot) || host->mutex[slot] == ce::HANDLE{}) return -1;
  const ce::HANDLE h = host->mutex[slot];
  // The wait gives a current holder up to 2048 ms to finish; the handle is closed whatever the
  // outcome.
  if (ce::WaitForSingleObject(h, 2048) == ce::WAIT_OBJECT_0) ce::ReleaseMutex(h);
  ce::CloseHandle(h);
  host->mutex[slot] = ce::HANDLE{};
  return 0;
}
