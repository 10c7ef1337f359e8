#include "engine/orbit_binding/orb_device_files.h"

#include <cstring>
#include <string>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace {

struct DeviceFile {
  ce::HANDLE handle;
};

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  ce::DWORD got = 0;
  if (!ce::ReadFile(static_cast<DeviceFile*>(cookie)->handle, buffer, static_cast<ce::DWORD>(size), &got, nullptr)) {
    return -1;
  }
  return static_cast<ssize_t>(got);
}

ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
  ce::DWORD put = 0;
  if (!ce::WriteFile(static_cast<DeviceFile*>(cookie)->handle, buffer, static_cast<ce::DWORD>(size), &put, nullptr)) {
    return 0;
  }
  return static_cast<ssize_t>(put);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  const ce::DWORD method = whence == SEEK_SET ? ce::FILE_BEGIN : whence == SEEK_CUR ? ce::FILE_CURRENT : ce::FILE_END;
  if (*offset < -0x7FFFFFFF || *offset > 0x7FFFFFFF) {
    return -1;
  }
  const ce::DWORD at =
      ce::SetFilePointer(static_cast<DeviceFile*>(cookie)->handle, static_cast<ce::LONG>(*offset), nullptr, method);
  if (at == ce::INVALID_SET_FILE_POINTER) {
    return -1;
  }
  *offset = at;
  return 0;
}

int CookieClose(void* cookie) {
  DeviceFile* file = static_cast<DeviceFile*>(cookie);
  ce::CloseHandle(file->handle);
  delete file;
  return 0;
}

}  // namespace

std::FILE* Orb_Open_Device_File(void*, const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    return nullptr;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  ce::DWORD access = 0;
  ce::DWORD disposition = 0;
  switch (mode[0]) {
    case 'r':
      access = ce::GENERIC_READ | (plus ? ce::GENERIC_WRITE : 0);
      disposition = ce::OPEN_EXISTING;
      break;
    case 'w':
      access = ce::GENERIC_WRITE | (plus ? ce::GENERIC_READ : 0);
      disposition = ce::CREATE_ALWAYS;
      break;
    case 'a':
      access = ce::GENERIC_WRITE | (plus ? ce::GENERIC_READ : 0);
      disposition = ce::OPEN_ALWAYS;
      break;
    default:
      return nullptr;
  }
  // The module's paths are 8-bit text in the device's code page.
  const int units = ce::MultiByteToWideChar(ce::CP_ACP, 0, path, -1, nullptr, 0);
  if (units <= 0) {
    return nullptr;
  }
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (ce::MultiByteToWideChar(ce::CP_ACP, 0, path, -1, wide.data(), units) != units) {
    return nullptr;
  }
  const ce::HANDLE handle = ce::CreateFile(wide.c_str(), access, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr,
                                           disposition, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == ce::INVALID_HANDLE_VALUE || !handle) {
    return nullptr;
  }
  if (mode[0] == 'a') {
    ce::SetFilePointer(handle, 0, nullptr, ce::FILE_END);
  }
  auto* cookie = new DeviceFile{handle};
  const cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
  std::FILE* stream = fopencookie(cookie, mode, io);
  if (stream == nullptr) {
    CookieClose(cookie);
    return nullptr;
  }
  // Each write goes to the device's file as the module makes it: a buffer of the host's C library
  // would be flushed by the host process's exit, long after the device that owned the file had
  // stopped (its power cut in the middle of a save). A stream that only reads has nothing to lose
  // and reads in blocks: the C library reads an unbuffered stream a byte at a time, a device file
  // call each (the orbit model file alone is a third of a megabyte).
  const bool read_only = mode[0] == 'r' && !plus;
  if (!read_only) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}
