// Which module's resources the framework uses. A program uses its own; a library export
// opens a ModuleStateScope with its own module so that its dialogs, strings and bitmaps come
// from its own table, and the caller's choice is back when the scope ends.
#pragma once

#include "ce/types.h"

namespace mfc {

ce::HINSTANCE AfxGetInstanceHandle();  // the program's module
// The calling thread's innermost scope, else the process's choice, else the program.
ce::HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(ce::HINSTANCE module);

class ModuleStateScope {
 public:
  explicit ModuleStateScope(ce::HINSTANCE module);
  ~ModuleStateScope();
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;
};

}  // namespace mfc
