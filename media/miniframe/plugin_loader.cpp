/*
 * Looks for a plug-in DLL in a fixed order of places and loads the first that opens. LoadPlugin
 * asks SearchPath for one candidate per step, built from the folder of this library or of the
 * running program. The library's folder is known only after SetLibraryModule has stored a handle;
 * until then that step is skipped.
 */
#include "media/miniframe/plugin_loader.h"

#include "ce/loader.h"
#include "ce/sim/process_local.h"

namespace miniframe {

namespace {

const ce::sim::ProcessLocal<ce::HMODULE> kLibraryModule;

std::u16string ModuleFolder(ce::HMODULE module) {
  char16_t buffer[260];
  const ce::DWORD n = ce::GetModuleFileName(module, buffer, 260);
  // A failed or cut-off name yields no folder, so a path built on it shrinks to what follows the
  // folder.
  if (n == 0 || n >= 260) return {};
  return FolderOf(std::u16string_view(buffer, n));
}

}  // namespace

void SetLibraryModule(ce::HMODULE module) { kLibraryModule.Get() = module; }
ce::HMODULE LibraryModule() { return kLibraryModule.Get(); }

// The backslash is kept so that a file name can be appended directly.
std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash + 1));
}

std::u16string SearchPath(PluginSearch search, std::u16string_view name, int step) {
  const std::u16string bare(name);
  auto programFolder = [] { return ModuleFolder(nullptr); };
  switch (search) {
    case PluginSearch::kReaderOrCodec:
      switch (step) {
        case 0: {
          const ce::HMODULE own = LibraryModule();
          return own ? ModuleFolder(own) + bare : std::u16string();
        }
        case 1:
          return programFolder() + bare;
        case 2:
          return programFolder() + u"Filters\\" + bare;
        case 3:
          return bare;
        default:
          return {};
      }
    case PluginSearch::kColorConverter:
      // Starting one step later drops the own folder; step 3 becomes 4, which has no path.
      return SearchPath(PluginSearch::kReaderOrCodec, name, step + 1);
    case PluginSearch::kPlatformDecoder:
      switch (step) {
        case 0:
          return programFolder() + bare;
        case 1:
          return programFolder() + u"Filters\\" + bare;
        case 2:
          return u"\\windows\\" + bare;
        case 3:
          return bare;
        default:
          return {};
      }
  }
  return {};
}

ce::HMODULE LoadPlugin(PluginSearch search, std::u16string_view name) {
  for (int step = 0; step < 4; ++step) {
    const std::u16string path = SearchPath(search, name, step);
    // An empty path means only that this step is skipped, as later steps may still have one.
    if (path.empty()) continue;
    if (const ce::HMODULE module = ce::LoadLibrary(path.c_str())) return module;
  }
  return nullptr;
}

}  // namespace miniframe
