/*
 * Starts a program from the storage card once two checksums agree. StartCardAutorun reads the
 * header, lets ParseAutorunHeader validate it and clean its path, then compares the start of the
 * named program with the CRC in the header before launching it. The first step that fails ends the
 * run with nothing returned.
 */
#include "app_shell/warden/autorun_check.h"

#include "app_shell/shellcommon/crc16.h"
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/warden/autorun_header.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace warden {
namespace {

// Reads up to `size` bytes from the start of the file; the count read, or -1 when it cannot be opened.
int64_t ReadStart(const char16_t* path, uint8_t* buffer, size_t size) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return -1;
  size_t total = 0;
  // A read may deliver less than was asked, so it repeats until the buffer is full; a read of 0
  // bytes is the end of the file.
  while (total < size) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, buffer + total, static_cast<ce::DWORD>(size - total), &got, nullptr) || got == 0) break;
    total += got;
  }
  ce::CloseHandle(f);
  return static_cast<int64_t>(total);
}

}  // namespace

std::optional<AutorunStart> StartCardAutorun() {
  uint8_t header[kAutorunHeaderBytes] = {};
  const int64_t got = ReadStart(u"\\SDMMC\\AUTORUN.INF", header, sizeof header);
  // The comparison is signed so that -1, a file that did not open, counts as too short.
  if (got < static_cast<int64_t>(sizeof header)) return std::nullopt;
  const auto parsed = ParseAutorunHeader(header, sizeof header);
  if (!parsed) return std::nullopt;
  uint8_t start[kAutorunProgramCrcBytes] = {};
  // A program shorter than 512 bytes is refused, not padded with zeros.
  if (ReadStart(parsed->programPath.c_str(), start, sizeof start) < static_cast<int64_t>(sizeof start)) {
    return std::nullopt;
  }
  if (Crc16(start, sizeof start) != parsed->programCrc) return std::nullopt;
  if (parsed->mode != 1 && parsed->mode != 2) return std::nullopt;
  const ce::HANDLE process =
      shell::LaunchProgram(parsed->programPath.c_str(), false, ce::SW_SHOW, shell::LaunchFallback::None);
  if (!process) return std::nullopt;
  return AutorunStart{process, parsed->mode, parsed->programPath};
}

}  // namespace warden
