// Where the thumbnail library finds the media maker's plug-ins: its own folder, the program's
// folder, the program's "Filters" folder, then the bare name.
#pragma once

#include <string>
#include <string_view>

#include "ce/types.h"

namespace miniframe {

enum class PluginSearch {
  kReaderOrCodec,    // own folder, program folder, program\Filters, bare name
  kColorConverter,   // the same without the own folder
  kPlatformDecoder,  // program folder, program\Filters, \windows\, bare name
};

// The library's module handle, stored by its entry point (per process).
void SetLibraryModule(ce::HMODULE module);
ce::HMODULE LibraryModule();

// The folder of a module path: cut after its last backslash ("" without one).
std::u16string FolderOf(std::u16string_view path);
// The path tried at one step (0..3) of a search; empty when the step has none.
std::u16string SearchPath(PluginSearch search, std::u16string_view name, int step);
// Loads the first that succeeds; null when none does.
ce::HMODULE LoadPlugin(PluginSearch search, std::u16string_view name);

}  // namespace miniframe
