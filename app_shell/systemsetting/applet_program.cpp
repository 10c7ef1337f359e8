/*
 * Decides whether a settings applet may start, using a named event whose mere existence marks a
 * running applet.
 */
#include "app_shell/systemsetting/applet_program.h"

#include "app_shell/shellcommon/shell_messages.h"

namespace applets {

bool ClaimSettingsInstance(InstanceRule rule, ce::HANDLE* event) {
  *event = ce::HANDLE{};
  if (rule == InstanceRule::Always) return true;
  const ce::HANDLE h = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleSettings);
  if (!h) return true;
  // CreateEvent also succeeds for an existing name, so only the last error, read before any other
  // call, tells a first start from a later one.
  if (ce::GetLastError() != ce::ERROR_ALREADY_EXISTS) {
    *event = h;
    return true;
  }
  // Kept open, this handle would hold the name alive after the first applet ends.
  ce::CloseHandle(h);
  if (rule == InstanceRule::EndAtOnce) return false;
  if (const ce::HWND running = ce::FindWindow(nullptr, shell::kTitleSettings)) {
    ce::SetForegroundWindow(running);
    return false;
  }
  return true;  // an applet is starting or just closed: go on without the event
}

}  // namespace applets
