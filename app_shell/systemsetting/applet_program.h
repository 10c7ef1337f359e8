// The start of a settings applet: its single-instance rule on the event "WynSettings" (the
// name is also the pages' title), the modal page, the program entry and its install.
#pragma once

#include <string_view>

#include "app_shell/shellcommon/dialog_program.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace applets {

enum class InstanceRule {
  BringForward,  // a running applet's page comes to the front and this start ends
  EndAtOnce,     // this start ends when any guarded applet runs; nothing comes forward
  Always,        // no event: every start opens a page
};

// What a start does with the event: false when the program is to end at once. `event` is the
// handle to keep while the page runs (closed by the caller), or null.
bool ClaimSettingsInstance(InstanceRule rule, ce::HANDLE* event);

template <class Page, InstanceRule Rule>
class AppletApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    ce::HANDLE event{};
    if (ClaimSettingsInstance(Rule, &event)) {
      Page page;
      shell::RunModalDialog(*this, page);
    }
    // The event of the first start stays open until the program ends (closed here, at its end).
    if (event) ce::CloseHandle(event);
    return ce::FALSE;
  }
};

}  // namespace applets
