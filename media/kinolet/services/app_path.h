// CAppPath: where the program and its skin live.
#pragma once

#include <string>

namespace kinolet {

class CAppPath {
 public:
  // The program's module path up to, not including, the last backslash.
  static std::u16string GetAppDir();
  // GetAppDir() + "\Skin".
  static std::u16string GetSkinDir();
  // The platform's documents folder, created when absent; empty when it cannot be had.
  static std::u16string GetDocumentsDir();
};

}  // namespace kinolet
