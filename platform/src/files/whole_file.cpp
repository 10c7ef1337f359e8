/*
 * Opens a device file, checks its size against the limit and reads it into one buffer. Failures go
 * through one helper that puts the path and reason in *error, if given, and the handle is closed
 * before any later result is returned.
 */
#include "platform/src/files/whole_file.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/src/text/utf.h"

namespace ce::files {

std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path, size_t maxBytes, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (error != nullptr) *error = text::ToUtf8(path) + ": " + why;
    return std::nullopt;
  };
  // The view need not end in a null character, which CreateFile needs.
  const std::u16string name(path);
  const HANDLE file = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("cannot open (error " + std::to_string(GetLastError()) + ")");
  DWORD high = 0;
  // INVALID_FILE_SIZE can also be the low half of a real size, so only a last error set after this
  // reset marks failure.
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    CloseHandle(file);
    return fail("cannot read its size");
  }
  // Tested before the buffer is allocated, so the limit also bounds the memory used.
  if (size > maxBytes) {
    CloseHandle(file);
    return fail("larger than " + std::to_string(maxBytes) + " bytes");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t done = 0;
  // A read may return less than asked, so it repeats; zero bytes means the file ended early.
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  if (done != bytes.size()) return fail("short read");
  return bytes;
}

}  // namespace ce::files
