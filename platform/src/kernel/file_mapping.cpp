// Page-file-backed file mappings, named and shared between the guest processes of a device.
#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {
namespace {

// View offsets must be multiples of this.
constexpr uint64_t kAllocationGranularity = 0x10000;
constexpr uint64_t kMaxMappingSize = 256u << 20;

}  // namespace

// Accepts only INVALID_HANDLE_VALUE as the file, meaning memory not backed by a file. The size is
// checked as one 64-bit value before anything is allocated.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                         LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  if (file != INVALID_HANDLE_VALUE) {
    self.last_error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if ((protect != PAGE_READWRITE && protect != PAGE_READONLY) || size == 0 || size > kMaxMappingSize) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  bool existed = false;
  auto mapping = sim::CreateNamed<sim::MappingObject>(
      self, name, [&] { return std::make_shared<sim::MappingObject>(static_cast<size_t>(size)); }, &existed);
  if (!mapping) return nullptr;
  const HANDLE h = self.device->handles.Add(mapping, self.process->id);
  // Written on success as well: with a valid handle in both cases, this is how the caller tells a
  // new mapping from one that already had the name.
  self.last_error = existed ? ERROR_ALREADY_EXISTS : 0;
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, DWORD bytes) {
  sim::ThreadState& self = sim::Guest();
  auto m = std::dynamic_pointer_cast<sim::MappingObject>(sim::FindObject(self, mapping));
  if (!m) {
    self.last_error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // offset >= Size() is tested before the subtraction, which would otherwise wrap around. With a
  // size of 0x18000 and offset 0x10000, 0x8000 bytes pass and 0x8001 fail. A count of 0 passes
  // too.
  if (offset % kAllocationGranularity != 0 || offset >= m->Size() || bytes > m->Size() - offset) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  void* view = m->Data() + offset;
  std::lock_guard lock(self.process->views_mu);
  // The entry shares ownership of the mapping, so the view outlives the closing of its handle. The
  // address is computed above because m is moved from here.
  self.process->views.emplace(view, std::move(m));
  return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  sim::ThreadState& self = sim::Guest();
  // Declared outside the locked block so that, if this is the last reference, the mapping is
  // destroyed after views_mu is released.
  std::shared_ptr<sim::MappingObject> released;
  {
    std::lock_guard lock(self.process->views_mu);
    // Only the exact address MapViewOfFile returned matches, not one inside the view.
    const auto it = self.process->views.find(baseAddress);
    if (it == self.process->views.end()) {
      self.last_error = ERROR_INVALID_ADDRESS;
      return FALSE;
    }
    released = std::move(it->second);
    self.process->views.erase(it);
  }
  return TRUE;
}

}  // namespace ce
