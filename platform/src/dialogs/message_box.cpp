// The message box: a dialog made from the text and the type's buttons. A device with a
// message-box script answers it from there.
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/message_boxes.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce {

namespace {

// One scripted reply. It is queued by Expect and taken by the next box to open on the device,
// whatever that box's text or type.
struct Expectation {
  int answer;
  DWORD afterMs;
};

// One per device, reached through DeviceExtension. The mutex guards every other field, since a box
// and the script object may use them from different threads.
struct BoxScript {
  explicit BoxScript(sim::DeviceState&) {}
  std::mutex mu;
  bool installed = false;
  std::deque<Expectation> expected;
  std::vector<sim::MessageBoxRecord> shown;
  std::function<void(const sim::MessageBoxRecord&)> onUnexpected;
};

struct ButtonSet {
  std::vector<std::pair<int, const char16_t*>> buttons;
  int cancel;  // the answer of Escape, of closing, and of an unexpected box in a test
};

// Only the type bits pick the set, so icon and default-button flags don't matter here, and an
// unknown type gets a lone OK. Sets without a Cancel button name the answer to use instead: Abort
// for Abort/Retry/Ignore, No for Yes/No.
ButtonSet ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {{{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}}, IDABORT};
    case MB_YESNOCANCEL:
      return {{{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
    case MB_YESNO:
      return {{{IDYES, u"Yes"}, {IDNO, u"No"}}, IDNO};
    case MB_RETRYCANCEL:
      return {{{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}}, IDCANCEL};
    default:
      return {{{IDOK, u"OK"}}, IDOK};
  }
}

constexpr UINT_PTR kAnswerTimer = 0x4D42;

// Lives on the stack of MessageBox, which stays blocked while the dialog runs. BoxProc reads it
// only in WM_INITDIALOG and keeps the answer it needs in the window's user data.
struct BoxParams {
  std::optional<Expectation> scripted;
  int cancel = IDCANCEL;
};

LRESULT BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* params = reinterpret_cast<const BoxParams*>(lParam);
      SetWindowLong(box, GWL_USERDATA, params->cancel);
      if (params->scripted) {
        SetWindowLong(box, GWL_USERDATA, params->scripted->answer);
        // The scripted answer goes through a timer, so the dialog really opens and runs its
        // message loop before it closes. A delay of 0 is raised to 1 ms.
        SetTimer(box, kAnswerTimer, std::max<DWORD>(params->scripted->afterMs, 1), nullptr);
      }
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kAnswerTimer) {
        // A timer repeats until it is killed, so it is stopped before the dialog ends.
        KillTimer(box, kAnswerTimer);
        EndDialog(box, static_cast<INT_PTR>(GetWindowLong(box, GWL_USERDATA)));
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Escape and closing give the cancel answer; a box without Cancel answers with its own.
      if (id == IDCANCEL && GetDlgItem(box, IDCANCEL) == nullptr) {
        // An unscripted Yes/No box gets here on Escape and returns IDNO, the value stored by
        // WM_INITDIALOG.
        const int fallback = static_cast<int>(GetWindowLong(box, GWL_USERDATA));
        EndDialog(box, fallback);
        return TRUE;
      }
      if (GetDlgItem(box, id)) EndDialog(box, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Runs in three steps: take the script's next reply under the lock, run the dialog without the
// lock, then record the outcome under the lock again. Holding the lock while the dialog is up
// would block Expect, Shown and Pending for as long as the box is open.
int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  sim::ThreadState& self = sim::Guest();
  auto& script = sim::DeviceExtension<BoxScript>(*self.device);
  const ButtonSet set = ButtonsOf(type);
  sim::MessageBoxRecord record;
  record.text = text != nullptr ? text : u"";
  record.caption = caption != nullptr ? caption : u"Error";
  record.type = type;
  BoxParams params;
  params.cancel = set.cancel;
  std::function<void(const sim::MessageBoxRecord&)> unexpected;
  {
    std::lock_guard<std::mutex> lock(script.mu);
    if (script.installed) {
      if (script.expected.empty()) {
        record.answer = set.cancel;
        script.shown.push_back(record);
        // The handler is copied here and called after the lock is released, so it may itself call
        // Shown or Expect, which take the same mutex. No dialog opens when it runs; the box
        // returns the cancel answer.
        unexpected = script.onUnexpected;
      } else {
        params.scripted = script.expected.front();
        // Taken off before the box opens, so Pending already leaves it out while the box is still
        // up.
        script.expected.pop_front();
        record.expected = true;
      }
    }
  }
  if (unexpected) {
    unexpected(record);
    return record.answer;
  }

  // Layout in dialog units: the text above, the buttons in one row below, centred.
  constexpr SHORT kButtonW = 40, kButtonH = 14, kGap = 6, kMargin = 7;
  // Three buttons take 3 * 40 + 2 * 6 = 132 units. With both margins that is 146, so the minimum
  // width of 160 applies, and the row starts at x = (160 - 132) / 2 = 14.
  const SHORT buttonsW = static_cast<SHORT>(set.buttons.size() * kButtonW + (set.buttons.size() - 1) * kGap);
  const SHORT width = static_cast<SHORT>(std::max<int>(buttonsW + 2 * kMargin, 160));
  const SHORT textH = 32;
  std::vector<DialogItemTemplate> items;
  items.push_back({SS_CENTER | WS_VISIBLE, 0, kMargin, kMargin, static_cast<SHORT>(width - 2 * kMargin), textH, 0xFFFF,
                   u"STATIC", record.text});
  SHORT x = static_cast<SHORT>((width - buttonsW) / 2);
  // The size test keeps OK as the default of a one-button box even when the second button is asked
  // for.
  const int defaultIndex = (type & MB_DEFBUTTON2) != 0 && set.buttons.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < set.buttons.size(); ++i) {
    const DWORD kind = static_cast<int>(i) == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    items.push_back({kind | WS_VISIBLE | WS_TABSTOP, 0, x, static_cast<SHORT>(kMargin + textH + kGap), kButtonW,
                     kButtonH, static_cast<WORD>(set.buttons[i].first), u"BUTTON", set.buttons[i].second});
    x = static_cast<SHORT>(x + kButtonW + kGap);
  }
  DialogTemplate tmpl;
  tmpl.style = WS_POPUP | WS_BORDER | DS_CENTER | DS_MODALFRAME;
  tmpl.exStyle = WS_EX_TOPMOST;
  tmpl.cx = width;
  tmpl.cy = static_cast<SHORT>(kMargin + textH + kGap + kButtonH + kMargin);
  tmpl.title = record.caption;
  tmpl.items = items;
  const INT_PTR answer = DialogBoxIndirectParam(nullptr, &tmpl, owner, BoxProc, reinterpret_cast<LPARAM>(&params));
  // The dialog call gives -1 when the box could not be made; the caller then gets 0, which is no
  // button's id.
  record.answer = static_cast<int>(answer == -1 ? 0 : answer);
  {
    std::lock_guard<std::mutex> lock(script.mu);
    // Asked again because the script may have been removed while the box was open. Records are
    // added as boxes close, so an open scripted box is not yet in Shown.
    if (script.installed) script.shown.push_back(record);
  }
  return record.answer;
}

}  // namespace ce

namespace ce::sim {

MessageBoxScript::MessageBoxScript(Device& device, std::function<void(const MessageBoxRecord&)> onUnexpected)
    : device_(device) {
  auto& script = DeviceExtension<BoxScript>(device_);
  std::lock_guard<std::mutex> lock(script.mu);
  script.installed = true;
  script.onUnexpected = std::move(onUnexpected);
}

// Boxes opened after this run as ordinary dialogs. Replies not yet used are dropped, so they can't
// answer the boxes of a later script.
MessageBoxScript::~MessageBoxScript() {
  auto& script = DeviceExtension<BoxScript>(device_);
  std::lock_guard<std::mutex> lock(script.mu);
  script.installed = false;
  script.expected.clear();
  script.onUnexpected = nullptr;
}

// Replies are used first in, first out. The answer is not checked against the box's buttons; it is
// handed to EndDialog as it is.
void MessageBoxScript::Expect(int answer, DWORD afterMs) {
  auto& script = DeviceExtension<BoxScript>(device_);
  std::lock_guard<std::mutex> lock(script.mu);
  script.expected.push_back({answer, afterMs});
}

// Returns a copy made under the lock, so the caller's list doesn't change as further boxes close.
std::vector<MessageBoxRecord> MessageBoxScript::Shown() const {
  auto& script = DeviceExtension<BoxScript>(device_);
  std::lock_guard<std::mutex> lock(script.mu);
  return script.shown;
}

size_t MessageBoxScript::Pending() const {
  auto& script = DeviceExtension<BoxScript>(device_);
  std::lock_guard<std::mutex> lock(script.mu);
  return script.expected.size();
}

}  // namespace ce::sim
