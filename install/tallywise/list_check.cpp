/*
 * Finds the CRC list for a package value and checks the files it names. ListPathFor takes the path
 * from the card's configuration file; CheckList reads that list whole, has ParseCrcList split it
 * and goes through the lines in order, stopping at the first failure. The outcome comes back in
 * CheckResult, while the CheckEvents callbacks, each of which may be left empty, are called in
 * between on the caller's own thread.
 */
#include "install/tallywise/list_check.h"

#include <vector>

#include "app_shell/lumapilib/profile/profile.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "install/common/install_common.h"
#include "install/tallywise/crc_list.h"

namespace tallywise {
namespace {

constexpr size_t kMaxPathUnits = 260;
constexpr size_t kMaxListBytes = 16u << 20;

bool ReadAll(const std::u16string& path, std::string& out) {
  const ce::HANDLE f =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, chunk, sizeof chunk, &got, nullptr) || got == 0 || out.size() + got > kMaxListBytes) break;
    out.append(chunk, got);
  }
  ce::CloseHandle(f);
  return true;
}

std::u16string Widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills the buffer; with the length given, no
  // terminator is counted.
  const int n = ce::MultiByteToWideChar(ce::CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) ce::MultiByteToWideChar(ce::CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  if (wide.size() > kMaxPathUnits) wide.resize(kMaxPathUnits);
  return wide;
}

}  // namespace

std::u16string ListPathFor(uint32_t package, const CheckEvents& events) {
  if (ce::GetFileAttributes(install::kCardIniPath) == ce::INVALID_FILE_ATTRIBUTES) {
    if (events.noConfiguration) events.noConfiguration();
    return {};
  }
  const char16_t* section = install::SectionName(package);
  if (section == nullptr) return {};
  char16_t buffer[260] = {};
  // A missing key gives the empty default, which CheckList then takes as nothing to check.
  ProfileGetString(section, u"CRCLISTPath", u"", buffer, 260, install::kCardIniPath);
  return buffer;
}

CheckResult CheckList(const std::u16string& listPath, const CheckEvents& events) {
  CheckResult result;
  std::string text;
  if (listPath.empty() || !ReadAll(listPath, text)) return result;
  const std::vector<ListLine> lines = ParseCrcList(text);
  size_t k = 0;
  for (const ListLine& line : lines) {
    if (line.kind == ListLineKind::Skipped) continue;
    ++k;
    const std::u16string path = Widen(line.path);
    // Skipped lines count in the total but not in k: three entries and one blank line show 25, 50
    // and 75, so the last value can stay below 100.
    if (events.progress) events.progress(path, Percent(k, lines.size()));
    if (line.kind == ListLineKind::NoSpace) {
      result.ok = false;
      // A line without a space has no path, so this is empty here; callers must judge by ok, not
      // by failedPath.
      result.failedPath = path;
      return result;
    }
    // Counted before the file is read, so a file that then fails is included.
    ++result.checked;
    const std::optional<uint16_t> crc = install::FileCrc16(path, kFileChunkBytes);
    if (!crc) {
      // The error code is fetched before the callback's body runs, whose own platform calls could
      // replace it.
      if (events.fileError) events.fileError(path, ce::GetLastError());
      result.ok = false;
      result.failedPath = path;
      return result;
    }
    if (!CrcMatches(line.crcText, *crc)) {
      result.ok = false;
      result.failedPath = path;
      return result;
    }
  }
  return result;
}

}  // namespace tallywise
