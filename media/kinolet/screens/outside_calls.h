// The application's calls to outside windows at start and exit: the platform task bar
// "HHTaskBar" and the media maker's memory manager "ksMemoryManagerClass".
#pragma once

#include <cstdint>

namespace kinolet {

class CTaskBar {
 public:
  // hide: remembers whether the task bar was visible and hides it; otherwise shows it again when
  // it was visible. Nothing without the window.
  void Hide(bool hide);
  bool WasVisible() const { return wasVisible_; }

 private:
  bool wasVisible_ = false;
};

// The exit sequence with the memory manager: message 1131 for blocks 0..31, 1127 for the address
// of each block answered, then 1129. The addresses belong to the manager's process and are not
// freed here. Returns the number of blocks the manager named (-1 without the window).
int32_t CleanUpMemoryManager();

}  // namespace kinolet
