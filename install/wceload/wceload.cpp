/*
 * Registers a simulated program that installs one package cabinet. Its command line is reduced to
 * a package path, the cabinet is read whole into memory, and its manifest decides which member
 * goes to which device path. Everything is parsed before the first file is written, so an
 * unreadable package leaves the device's files as they were. After that a failed file is only
 * counted: the copy goes on, the exit hook receives the count, and the program returns 1 instead
 * of 0.
 */
#include "install/wceload/wceload.h"

#include <optional>
#include <vector>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "install/cabinet/cabinet.h"
#include "install/setup/setup.h"

namespace wceload {
namespace {

// 64 MiB, or 67,108,864 bytes; a package of exactly this size is still accepted.
constexpr size_t kMaxPackageBytes = 64u << 20;
constexpr const char16_t* kHookFolder = u"\\Windows\\Wceload";
constexpr const char16_t* kHookPath = u"\\Windows\\Wceload\\Setup.dll";

// Gives nullopt when the file cannot be opened or read or is over the limit. An empty file is no
// failure here: it gives an empty vector.
std::optional<std::vector<uint8_t>> ReadAll(const std::u16string& path) {
  const ce::HANDLE f =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[8192];
  // Failures leave the loop through this flag instead of returning, so the handle is closed on
  // every path.
  bool ok = true;
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, chunk, sizeof chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    if (bytes.size() + got > kMaxPackageBytes) {
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ce::CloseHandle(f);
  if (!ok) return std::nullopt;
  return bytes;
}

// Converts from the system's ANSI code page: the first call asks for the length, the second fills
// the buffer. The length is passed explicitly, so no terminator is counted. A failed conversion
// gives an empty string.
std::u16string Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = ce::MultiByteToWideChar(ce::CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) ce::MultiByteToWideChar(ce::CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// CreateDirectory makes one level at a time, so the folders are created from the outside in:
// "\ShellDisk\Shell\Warden.exe" gives "\ShellDisk", then "\ShellDisk\Shell". The search starts at
// 1 to pass over the leading backslash. Results are ignored because an existing folder also
// reports failure; a folder that is really missing shows up when the file is created.
void MakeFolders(const std::u16string& filePath) {
  for (size_t at = filePath.find(u'\\', 1); at != std::u16string::npos; at = filePath.find(u'\\', at + 1)) {
    ce::CreateDirectory(filePath.substr(0, at).c_str(), nullptr);
  }
}

bool WriteAll(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  MakeFolders(path);
  // CREATE_ALWAYS can be refused for an existing read-only or hidden file, so its attributes are
  // cleared first. For a new file this call fails, which does not matter.
  ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL);
  const ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return false;
  ce::DWORD written = 0;
  // An empty member needs no write, as creating the file is enough. A short write counts as a
  // failure.
  const bool ok =
      bytes.empty() || (ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size());
  ce::CloseHandle(f);
  return ok;
}

struct Hooks {
  ce::HMODULE module{};
  InstallInitHook init = nullptr;
  InstallExitHook exit = nullptr;
};

// Writes the library to disk first, since LoadLibrary takes a path. Any failure leaves null
// members, and the installation then goes on without hooks. Each export is looked up separately,
// so a library may offer just one of the two.
Hooks LoadHooks(const std::vector<uint8_t>& bytes) {
  Hooks h;
  ce::CreateDirectory(kHookFolder, nullptr);
  if (!WriteAll(kHookPath, bytes)) return h;
  h.module = ce::LoadLibrary(kHookPath);
  if (!h.module) {
    ce::NKDbgPrintfW(u"Wceload: Setup.dll cannot be loaded\n");
    return h;
  }
  h.init = reinterpret_cast<InstallInitHook>(ce::GetProcAddress(h.module, u"Install_Init"));
  h.exit = reinterpret_cast<InstallExitHook>(ce::GetProcAddress(h.module, u"Install_Exit"));
  return h;
}

int InstallPackage(const std::u16string& package) {
  ce::NKDbgPrintfW(u"Wceload: package %s\n", package.c_str());
  if (package.empty() || package.front() != u'\\') {
    ce::NKDbgPrintfW(u"Wceload: no package path\n");
    return 1;
  }
  const auto bytes = ReadAll(package);
  if (!bytes) {
    ce::NKDbgPrintfW(u"Wceload: cannot read %s\n", package.c_str());
    return 1;
  }
  std::string error;
  const auto members = cabinet::ReadCabinet(*bytes, &error);
  if (!members) {
    ce::NKDbgPrintfW(u"Wceload: %S\n", error.c_str());
    return 1;
  }
  // Both point into members, which stays unchanged until the function returns. If a name occurs
  // twice, the last member wins, as in the search for each placement below.
  const cabinet::Member* manifest = nullptr;
  const cabinet::Member* setup = nullptr;
  for (const cabinet::Member& m : *members) {
    if (m.name == cabinet::kManifestName) manifest = &m;
    if (m.name == cabinet::kSetupName) setup = &m;
  }
  if (manifest == nullptr) {
    ce::NKDbgPrintfW(u"Wceload: the package has no manifest\n");
    return 1;
  }
  const auto placements = cabinet::ParseManifest(
      std::string_view(reinterpret_cast<const char*>(manifest->bytes.data()), manifest->bytes.size()), &error);
  if (!placements) {
    ce::NKDbgPrintfW(u"Wceload: %S\n", error.c_str());
    return 1;
  }
  Hooks hooks;
  if (setup != nullptr) hooks = LoadHooks(setup->bytes);
  // Runs before the first file is placed. Its result is not looked at, so the hook cannot stop the
  // installation.
  if (hooks.init) hooks.init(ce::HWND{}, ce::TRUE, ce::FALSE, u"\\");
  ce::WORD failedFiles = 0;
  for (const cabinet::Placement& p : *placements) {
    const cabinet::Member* m = nullptr;
    for (const cabinet::Member& candidate : *members) {
      if (candidate.name == p.member) m = &candidate;
    }
    const std::u16string target = Widen(p.devicePath);
    // A manifest entry without a matching member counts as a failed file, just like a failed
    // write. The null test comes first because the write reads m.
    if (m == nullptr || !WriteAll(target, m->bytes)) {
      ++failedFiles;
      ce::NKDbgPrintfW(u"Wceload: failed %s\n", target.c_str());
      continue;
    }
    ce::NKDbgPrintfW(u"Wceload: installed %s\n", target.c_str());
  }
  // The exit hook runs even when files failed, and must run before FreeLibrary, because its
  // address lies inside the module. The file is deleted last, since a loaded library's file cannot
  // be removed.
  if (hooks.exit) hooks.exit(ce::HWND{}, u"\\", 0, failedFiles, 0, 0, 0);
  if (hooks.module) ce::FreeLibrary(hooks.module);
  ce::DeleteFile(kHookPath);
  ce::NKDbgPrintfW(u"Wceload: done, %d file(s) failed\n", static_cast<int>(failedFiles));
  return failedFiles == 0 ? 0 : 1;
}

}  // namespace

// Drops leading options up to the next space each, then trailing spaces, then one pair of quotes:
// /a /b "\SDMMC\My Pack.cab" gives \SDMMC\My Pack.cab. Spaces inside an unquoted path are kept
// too, because all the remaining text is taken as the path.
std::u16string PackageArgument(std::u16string_view commandLine) {
  size_t i = 0;
  for (;;) {
    while (i < commandLine.size() && commandLine[i] == u' ') ++i;
    if (i < commandLine.size() && commandLine[i] == u'/') {
      while (i < commandLine.size() && commandLine[i] != u' ') ++i;
      continue;
    }
    break;
  }
  std::u16string_view rest = commandLine.substr(i);
  while (!rest.empty() && rest.back() == u' ') rest.remove_suffix(1);
  // The size test keeps a lone quote, which is both first and last character, from being taken for
  // a pair.
  if (rest.size() >= 2 && rest.front() == u'"' && rest.back() == u'"') rest = rest.substr(1, rest.size() - 2);
  return std::u16string(rest);
}

}  // namespace wceload

bool Wceload_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return ce::sim::InstallProgram(
      device, programPath, {"Wceload.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
                              // A null command line is read as empty, which InstallPackage refuses
                              // with 1. Its return value becomes the program's exit code.
                              return wceload::InstallPackage(wceload::PackageArgument(commandLine ? commandLine : u""));
                            }});
}
