// Message boxes in tests: a script answers them (which button, after how long in device
// time) and every box's text is recorded. Once a device has a script, a box the script does
// not expect is answered at once with its cancel (or only) button and reported to the
// script's handler with its text, so a test can fail on it instead of hanging.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ce/sim/device.h"
#include "ce/types.h"

namespace ce::sim {

struct MessageBoxRecord {
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
  int answer = 0;
  bool expected = false;
};

class MessageBoxScript {
 public:
  // Installs the script on the device; onUnexpected is called on the box's thread.
  MessageBoxScript(Device& device, std::function<void(const MessageBoxRecord&)> onUnexpected);
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  // The next box is answered with button id `answer` after afterMs of device time.
  void Expect(int answer, DWORD afterMs = 0);
  std::vector<MessageBoxRecord> Shown() const;
  size_t Pending() const;

 private:
  Device& device_;
};

}  // namespace ce::sim
