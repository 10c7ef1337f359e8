// A device with a test program (its own resources, the built-in test font), the windows it
// shows, and golden screenshots.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>

#include "ce/dialogs.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "platform/src/text/utf.h"
#include "platform/tests/test_device.h"
#include "platform/tests/golden.h"

namespace ce::test {

class DialogDevice : public ::testing::Test {
 protected:
  DialogDevice() : device_(Options(dir_)) {
    sim::DrawingOptions options;
    options.test_font_only = true;
    sim::SetDrawingOptions(device_, options);
    program_ = device_.NewProcess(u"dlgtest");
    sim::SetProgramPath(*program_, u"\\ShellDisk\\Shell\\Dlgtest.exe");
  }

  // Runs body on a new thread of the program; the future holds its result.
  std::future<INT_PTR> StartOnProgram(std::function<INT_PTR()> body) {
    auto promise = std::make_shared<std::promise<INT_PTR>>();
    auto future = promise->get_future();
    program_->StartThread([promise, body = std::move(body)] {
      promise->set_value(body());
      return DWORD{0};
    });
    return future;
  }

  // Shows the modeless form `id` on a new thread of the program and serves it, dialog keys
  // included, until *closed is set (by the form's procedure); then runs `after` there with the form
  // still alive. `form` gets the form's handle; the future holds -1 when it cannot be made.
  std::future<INT_PTR> ServeForm(UINT id, DLGPROC proc, LPARAM param, const bool* closed,
                                 std::atomic<uint32_t>* form = nullptr, std::function<void(HWND)> after = {}) {
    return StartOnProgram([=, after = std::move(after)] {
      const HWND dialog = CreateDialogParam(nullptr, id, nullptr, proc, param);
      if (!dialog) return INT_PTR{-1};
      if (form != nullptr) *form = dialog.value;
      MSG msg;
      while (!*closed && GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessage(dialog, &msg)) {
          TranslateMessage(&msg);
          DispatchMessage(&msg);
        }
      }
      if (after) after(dialog);
      DestroyWindow(dialog);
      return INT_PTR{0};
    });
  }

  std::optional<sim::WindowInfo> Find(std::u16string_view title, std::u16string_view cls = {}) {
    for (const sim::WindowInfo& w : sim::ListWindows(device_)) {
      if (w.title == title && (cls.empty() || w.class_name == cls)) return w;
    }
    return std::nullopt;
  }

 public:
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  // Input where each step is handled before the next, so that what the program does with
  // one (capture, focus) is in place for the next.
  static void SettledDrag(sim::DeviceInput& input, const std::vector<POINT>& path) {
    for (size_t i = 0; i < path.size(); ++i) {
      if (i == 0) input.StylusDown(path[i]);
      if (i > 0) input.StylusMove(path[i]);
      ASSERT_TRUE(input.WaitIdle(10000));
    }
    if (!path.empty()) input.StylusUp(path.back());
    ASSERT_TRUE(input.WaitIdle(10000));
  }
  static void SettledTap(sim::DeviceInput& input, POINT pt) { SettledDrag(input, {pt}); }
  static void SettledKeys(sim::DeviceInput& input, std::initializer_list<BYTE> keys) {
    for (const BYTE vk : keys) {
      input.PressKey(vk);
      ASSERT_TRUE(input.WaitIdle(10000));
    }
  }

  // Compares with platform/tests/dialogs/golden/<name>.png; NAV_UPDATE_GOLDEN=1 rewrites it.
  void ExpectGolden(const sim::Image& shot, const std::string& name) {
    test::ExpectGolden(shot, "platform/tests/dialogs/golden", name);
  }

 protected:
  TempDir dir_;
  sim::Device device_;
  std::shared_ptr<sim::Process> program_;
};

}  // namespace ce::test
