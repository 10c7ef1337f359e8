// A device on a fresh root and a guest process to run the device's calls in.
#pragma once

#include <functional>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "platform/tests/io/io_test_support.h"

using ce::BOOL;
using ce::BYTE;
using ce::DWORD;
using ce::FALSE;
using ce::LONG;
using ce::TRUE;
using ce::WORD;

namespace ce::test {

inline void RunGuest(ce::sim::Device& device, std::function<void()> body) {
  auto process = device.NewProcess(u"test");
  process->Run(std::move(body));
  process->Terminate(0);
}

inline HANDLE OpenDevice(const char16_t* name) {
  return ce::CreateFile(name, ce::GENERIC_READ | ce::GENERIC_WRITE, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr,
                        ce::OPEN_EXISTING, 0, nullptr);
}

}  // namespace ce::test
