/*
 * Finds, loads and unloads modules for guest processes. A name becomes a list of candidate paths,
 * and a path loads only if the catalogue has a spec for its file name and the file exists on the
 * device. Each process has its own list of loaded modules with reference counts, guarded by the
 * loader mutex. That mutex is not recursive, so it is released before a module's entry point runs,
 * as the entry point may call the loader again.
 */
#include "ce/loader.h"

#include <algorithm>

#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/loader/loader_state.h"
#include "platform/src/text/utf.h"

namespace ce::sim {

Catalogue& CatalogueOf(Device& device) { return DeviceExtension<LoaderState>(device).catalogue; }

// The result is a view into the caller's string and lives no longer than it does. A path that ends
// in a slash gives an empty name.
std::u16string_view FileNameOf(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string CallerProgramFolder() {
  ThreadState& self = Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::lock_guard<std::mutex> lock(loader.mu);
  auto it = loader.processes.find(self.process->id);
  if (it == loader.processes.end() || it->second.programPath.empty()) return u"\\Windows\\";
  std::u16string_view path = it->second.programPath;
  // Cuts the file name off the end and keeps the backslash: \Apps\demo.exe has 14 characters, less
  // 8 for demo.exe leaves \Apps\.
  return std::u16string(path.substr(0, path.size() - FileNameOf(path).size()));
}

// With the program in \Apps\, net.dll gives \Apps\net.dll and then \Windows\net.dll, while
// sub\net.dll gives only \Apps\sub\net.dll. An absolute path is tried alone.
std::vector<std::u16string> CandidatePaths(std::u16string_view name, std::u16string_view programFolder) {
  std::u16string n(name);
  std::replace(n.begin(), n.end(), u'/', u'\\');
  if (n.empty() || n.back() == u'\\') return {};
  // Any ".." component is refused: a module name never climbs out of its folder.
  size_t start = 0;
  // Whole components are compared, so a..b.dll is allowed. At the last component end becomes
  // n.size(), which moves start past the limit and ends the loop.
  while (start <= n.size()) {
    size_t end = n.find(u'\\', start);
    if (end == std::u16string::npos) end = n.size();
    if (n.substr(start, end - start) == u"..") return {};
    start = end + 1;
  }
  if (n.front() == u'\\') return {n};
  if (n.rfind(u".\\", 0) == 0) return {std::u16string(programFolder) + n.substr(2)};
  if (n.find(u'\\') != std::u16string::npos) return {std::u16string(programFolder) + n};
  std::vector<std::u16string> paths{std::u16string(programFolder) + n};
  std::u16string windows = u"\\Windows\\" + n;
  // A program that itself lives in \Windows would otherwise get the same path twice.
  if (!text::EqualNoCase(paths.front(), windows)) paths.push_back(windows);
  return paths;
}

bool DeviceFileExists(std::u16string_view path) {
  std::u16string p(path);
  DWORD attributes = ce::GetFileAttributes(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Calling it again changes the path but keeps the handle from the first call.
HMODULE RegisterProgram(std::u16string_view programPath) {
  ThreadState& self = Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::lock_guard<std::mutex> lock(loader.mu);
  ProcessModules& pm = loader.processes[self.process->id];
  pm.programPath = std::u16string(programPath);
  if (!pm.programModule) pm.programModule = HMODULE{self.device->ids.Next()};
  return pm.programModule;
}

void DetachAllModules() {
  ThreadState& self = Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::vector<LoadedModule> modules;
  {
    std::lock_guard<std::mutex> lock(loader.mu);
    auto it = loader.processes.find(self.process->id);
    if (it == loader.processes.end()) return;
    // The list is taken out under the lock and walked without it, so that detach code can call the
    // loader. Such calls no longer find these modules.
    modules.swap(it->second.modules);
  }
  // Modules detach in the reverse of their load order, so a later module can still use an earlier
  // one.
  for (auto m = modules.rbegin(); m != modules.rend(); ++m) {
    if (m->spec->entry) m->spec->entry(m->handle, DLL_PROCESS_DETACH, nullptr);
  }
}

}  // namespace ce::sim

namespace ce {
namespace {

using sim::DeviceExtension;
using sim::LoaderState;

constexpr DWORD kErrorDllInitFailed = 1114;

// The pointer is good only while the loader mutex is held and the list is unchanged.
sim::LoadedModule* FindLoaded(sim::ProcessModules& pm, HMODULE module) {
  for (auto& m : pm.modules) {
    if (m.handle == module) return &m;
  }
  return nullptr;
}

}  // namespace

HMODULE LoadLibrary(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  sim::ThreadState& self = sim::Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  const DWORD pid = self.process->id;
  for (const std::u16string& path : sim::CandidatePaths(fileName, sim::CallerProgramFolder())) {
    std::string baseName = text::ToUtf8(sim::FileNameOf(path));
    HMODULE handle;
    const sim::ModuleSpec* spec = nullptr;
    {
      std::lock_guard<std::mutex> lock(loader.mu);
      // The catalogue knows only file names; the folder counts in the file check further down.
      spec = loader.catalogue.FindModule(baseName);
      if (spec == nullptr) continue;
      // A module already loaded in this process under the same name is the same module.
      for (auto& m : loader.processes[pid].modules) {
        // This comes before the file check, so a loaded module can be loaded again even when its
        // file is gone. The folder is not compared.
        if (text::EqualNoCase(sim::FileNameOf(m.path), sim::FileNameOf(path))) {
          ++m.references;
          return m.handle;
        }
      }
    }
    if (!sim::DeviceFileExists(path)) continue;
    handle = HMODULE{self.device->ids.Next()};
    {
      std::lock_guard<std::mutex> lock(loader.mu);
      // The module is listed before its entry point runs, so attach code can already look itself
      // up by handle or name.
      loader.processes[pid].modules.push_back({handle, path, spec, 1});
    }
    if (spec->entry && !spec->entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
      std::lock_guard<std::mutex> lock(loader.mu);
      auto& mods = loader.processes[pid].modules;
      // Searched again by handle, because the entry point ran without the lock and may have loaded
      // or freed other modules.
      mods.erase(
          std::remove_if(mods.begin(), mods.end(), [&](const sim::LoadedModule& m) { return m.handle == handle; }),
          mods.end());
      SetLastError(kErrorDllInitFailed);
      // A module that refuses to attach ends the search; the remaining candidates are not tried.
      return nullptr;
    }
    return handle;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibrary(fileName); }

BOOL FreeLibrary(HMODULE module) {
  sim::ThreadState& self = sim::Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  const sim::ModuleSpec* spec = nullptr;
  {
    std::lock_guard<std::mutex> lock(loader.mu);
    auto& pm = loader.processes[self.process->id];
    sim::LoadedModule* m = FindLoaded(pm, module);
    if (m == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Only the release that brings the count to zero goes on to unload.
    if (--m->references > 0) return TRUE;
    // The spec is saved first because erasing the entry invalidates m. It belongs to the catalogue
    // and outlives the entry.
    spec = m->spec;
    pm.modules.erase(pm.modules.begin() + (m - pm.modules.data()));
  }
  if (spec->entry) spec->entry(module, DLL_PROCESS_DETACH, nullptr);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  sim::ThreadState& self = sim::Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::lock_guard<std::mutex> lock(loader.mu);
  sim::LoadedModule* m = FindLoaded(loader.processes[self.process->id], module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const auto& e : m->spec->exports) {
    if (e.name == procName) return e.proc;
  }
  // Functions left out of the module's spec end up here, which is how a program can tell that a
  // device lacks them.
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) {
  if (procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return GetProcAddress(module, text::ToUtf8(procName).c_str());
}

// Adds no reference, so the handle lasts only as long as the load that made it. Null asks for the
// program's own module.
HMODULE GetModuleHandle(LPCWSTR fileName) {
  sim::ThreadState& self = sim::Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::lock_guard<std::mutex> lock(loader.mu);
  auto& pm = loader.processes[self.process->id];
  if (fileName == nullptr) return pm.programModule;
  for (auto& m : pm.modules) {
    if (text::EqualNoCase(sim::FileNameOf(m.path), sim::FileNameOf(fileName))) return m.handle;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
  sim::ThreadState& self = sim::Guest();
  auto& loader = DeviceExtension<LoaderState>(*self.device);
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(loader.mu);
    auto& pm = loader.processes[self.process->id];
    // No handle means the program itself.
    if (!module || module == pm.programModule) {
      path = pm.programPath;
    } else if (sim::LoadedModule* m = FindLoaded(pm, module)) {
      path = m->path;
    }
  }
  // Covers both an unknown handle and a process that was not started from a program file.
  if (path.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // One place is kept for the closing zero. With a path of 14 characters and a size of 10, 9 are
  // copied, 9 is returned and the error tells of the cut.
  DWORD n = std::min<DWORD>(static_cast<DWORD>(path.size()), size - 1);
  std::copy_n(path.begin(), n, buffer);
  buffer[n] = 0;
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

}  // namespace ce
