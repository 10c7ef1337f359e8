// Store file services on the device's file API.
#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "engine/store/nv_file.h"

namespace {

// Device paths of the store are 8-bit text; each byte widens to one character.
std::u16string Wide(const char* path) {
  std::u16string w;
  for (const char* p = path; *p != '\0'; ++p) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return w;
}

ce::HANDLE Handle_Of(intptr_t h) { return ce::HANDLE{static_cast<uint32_t>(h)}; }

int Device_Open(void*, const char* path, int mode, intptr_t* handle) {
  const ce::DWORD disposition = mode == kNvOpenExisting ? ce::OPEN_EXISTING
                                : mode == kNvOpenAlways ? ce::OPEN_ALWAYS
                                                        : ce::CREATE_ALWAYS;
  const ce::HANDLE h = ce::CreateFile(Wide(path).c_str(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, disposition,
                                      ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == ce::INVALID_HANDLE_VALUE || !h) return -1;
  *handle = static_cast<intptr_t>(h.value);
  return 0;
}

bool Seek(ce::HANDLE h, uint32_t offset) {
  if (offset > 0x7FFFFFFFu) return false;
  return ce::SetFilePointer(h, static_cast<ce::LONG>(offset), nullptr, ce::FILE_BEGIN) == offset;
}

int Device_Read(void*, intptr_t h, uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
  *count = 0;
  ce::DWORD n = 0;
  if (!Seek(Handle_Of(h), offset) || !ce::ReadFile(Handle_Of(h), buf, len, &n, nullptr)) return -1;
  *count = n;
  return 0;
}

int Device_Write(void*, intptr_t h, const uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
  *count = 0;
  ce::DWORD n = 0;
  if (!Seek(Handle_Of(h), offset) || !ce::WriteFile(Handle_Of(h), buf, len, &n, nullptr)) return -1;
  *count = n;
  return 0;
}

int Device_Close(void*, intptr_t h) {
  const bool flushed = ce::FlushFileBuffers(Handle_Of(h)) != 0;
  return (ce::CloseHandle(Handle_Of(h)) && flushed) ? 0 : -1;
}

// The device's move does not replace: the old file goes first. A cut between the
// two steps leaves the whole temporary file, which the next load takes.
int Device_Replace(void*, const char* from, const char* to) {
  const std::u16string f = Wide(from), t = Wide(to);
  if (!ce::DeleteFile(t.c_str()) && ce::GetLastError() != ce::ERROR_FILE_NOT_FOUND) return -1;
  return ce::MoveFile(f.c_str(), t.c_str()) ? 0 : -1;
}

int Device_Remove(void*, const char* path) { return ce::DeleteFile(Wide(path).c_str()) ? 0 : -1; }

constexpr NvFileOps kDeviceOps{nullptr,      Device_Open,    Device_Read,  Device_Write,
                               Device_Close, Device_Replace, Device_Remove};

}  // namespace

const NvFileOps* Nv_Device_File_Ops() { return &kDeviceOps; }
