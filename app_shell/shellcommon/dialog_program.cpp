/*
 * Guards a program name with a named event, and registers a dialog program together with its
 * resources.
 */
#include "app_shell/shellcommon/dialog_program.h"

#include <string>
#include <utility>

#include "ce/kernel.h"

namespace shell {

// The probe runs before Release, so a refused call leaves an event this guard already holds
// untouched. The guard's own event counts too: acquiring the same name twice gives false.
bool SingleInstance::Acquire(const char16_t* name) {
  if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, name)) {
    ce::CloseHandle(other);
    return false;
  }
  Release();
  event_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, name);
  return true;
}

void SingleInstance::Release() {
  if (event_) ce::CloseHandle(event_);
  // Clearing the handle makes a later Release, the destructor's included, do nothing.
  event_ = {};
}

bool InstallDialogProgram(ce::sim::Device& device, std::u16string_view programPath, std::string_view fileName,
                          const ce::ResourceTable& resources, ce::sim::ProgramMain main) {
  // Widens char by char, which is right for ASCII names only.
  const std::u16string moduleName(fileName.begin(), fileName.end());
  ce::sim::RegisterResources(device, moduleName, resources);
  return ce::sim::InstallProgram(device, programPath, {std::string(fileName), std::move(main)});
}

}  // namespace shell
