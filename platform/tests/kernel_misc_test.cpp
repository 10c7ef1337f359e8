/*
 * Exercises the simulated device's basic guest services: message queues, shared mappings,
 * interlocked arithmetic, debug output, thread priorities and stream devices. Most tests make a
 * device over a temporary directory, run guest code in a process through Run, and check return
 * values together with GetLastError. State written by another guest thread is read after waiting
 * for that thread to end. The debug log, its file and the port's close count are read on the host
 * side, through the device object or a captured variable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/io_object.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

// Guest thread body; p points to the creator's vector, which must outlive the thread. The vector
// has no lock, so the creator reads it after waiting for the thread to end. Equal lower and upper
// bounds let a single message number through, and lParam 1001 ends the loop after it has been
// recorded.
DWORD EngineLoop(LPVOID p) {
  auto* seen = static_cast<std::vector<UINT>*>(p);
  MSG msg;
  while (GetMessage(&msg, nullptr, WM_USER, WM_USER) > 0) {
    seen->push_back(static_cast<UINT>(msg.lParam));
    if (msg.lParam == 1001) break;
  }
  return 0;
}

TEST(MessageQueue, PostedMessagesArriveInOrderWithinTheFilter) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    std::vector<UINT> seen;
    DWORD id = 0;
    const HANDLE t = CreateThread(nullptr, 0, EngineLoop, &seen, 0, &id);
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 1, 0, 5));  // outside the filter: stays queued
    // The repeated 101 shows that equal messages are not merged. 1001 has to come last, because
    // the loop stops there and would leave later messages unread.
    for (LPARAM v : {101, 1005, 101, 1001}) EXPECT_TRUE(PostThreadMessage(id, WM_USER, 0, v));
    WaitForSingleObject(t, INFINITE);
    EXPECT_EQ(seen, (std::vector<UINT>{101, 1005, 101, 1001}));
    // The thread has ended: posting to it fails.
    EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    // Thread id 0 names no thread, so this post fails like the one to the ended thread.
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
    CloseHandle(t);
  });
}

TEST(MessageQueue, PeekRemovesOnlyWithPmRemove) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 1, 2);
    // PM_NOREMOVE leaves the message queued, so the next peek finds the same one. After that
    // removal the third peek finds an empty queue and returns at once instead of blocking.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    PostQuitMessage(3);
    // GetMessage returns 0 for WM_QUIT, which is what ends an ordinary message loop, and the exit
    // code given to PostQuitMessage arrives in wParam.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
  });
}

TEST(FileMapping, NamedMappingIsSharedAndSizeChecked) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    // INVALID_HANDLE_VALUE means that no file backs the mapping, so its size must come from the
    // arguments. That is also why the zero-sized mapping further down is refused.
    const HANDLE a = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"vcom_cb");
    ASSERT_TRUE(a);
    auto* pa = static_cast<BYTE*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa[0], 0);  // zero-filled
    pa[4095] = 0x5A;
    // Creating under a name in use still yields a valid handle to the same memory; the last error
    // alone tells the caller that the mapping was there before.
    const HANDLE b = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"vcom_cb");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // A view size of 0, as used for pa, maps the whole object. 4096 names the full size
    // explicitly, and 4097 is one byte past the end and fails.
    auto* pb = static_cast<BYTE*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
    EXPECT_EQ(pb[4095], 0x5A);
    EXPECT_EQ(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 4097), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"empty"));
    // The view outlives the handles.
    CloseHandle(a);
    CloseHandle(b);
    pa[0] = 1;
    EXPECT_TRUE(UnmapViewOfFile(pa));
    EXPECT_TRUE(UnmapViewOfFile(pb));
    EXPECT_FALSE(UnmapViewOfFile(pb));
  });
}

TEST(Interlocked, ReturnsTheDocumentedValues) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  // These calls run on the test's own thread, outside a guest process. Increment and decrement
  // return the new value; the exchange forms return the old one. So v goes 5, 6, 5, 9, 12, and the
  // last exchange returns 12 while storing 1.
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 11), 12);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  LONG max = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&max), static_cast<LONG>(0x80000000u));  // wraps
}

TEST(DebugPrint, FormatsWideFormatIntoTheDeviceLog) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    // In a wide format %s takes a wide string and %S a narrow one. "x" is padded on the right to
    // three places. 2.25 is an exact tie that rounds to the even digit, giving "2.2" padded to
    // five places. The closing line break does not appear in the logged line.
    RETAILMSG(1, (TEXT("GPS: %s=%d %S 0x%04X %-3s| %5.1f\r\n"), u"port", -3, "COM9:", 0xAB, u"x", 2.25));
    // A zero condition prints nothing, which is why the log below holds two lines and not three.
    RETAILMSG(0, (TEXT("never")));
    OutputDebugString(u"plain");
  });
  const auto log = device.DebugLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "GPS: port=-3 COM9: 0x00AB x  |   2.2");
  EXPECT_EQ(log[1], "plain");
}

// A reader that drains the log as it grows gets each line once, however long the device runs;
// the device keeps only the newest lines in memory and "debug.log" every line.
TEST(DebugPrint, DrainedLinesComeOnceAndMemoryKeepsTheNewest) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  constexpr int kKept = 16384, kLines = kKept + 100;
  uint64_t next = 0;
  std::vector<std::string> drained;
  // next is both the position to read from and the place where the new position is stored, so
  // successive drains continue where the last one stopped.
  auto drain = [&] {
    for (std::string& line : device.DebugLogSince(next, &next)) drained.push_back(std::move(line));
  };
  device.NewProcess(u"p")->Run([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::string n = std::to_string(i);
      OutputDebugString((u"line " + std::u16string(n.begin(), n.end())).c_str());
      if (i % 1000 == 999 || i == 5) drain();
    }
  });
  drain();
  drain();  // nothing new: nothing handed over twice
  ASSERT_EQ(drained.size(), static_cast<size_t>(kLines));
  EXPECT_EQ(next, static_cast<uint64_t>(kLines));
  for (int i : {0, 6, 999, kLines - 1}) EXPECT_EQ(drained[i], "line " + std::to_string(i));

  const auto kept = device.DebugLog();
  ASSERT_EQ(kept.size(), static_cast<size_t>(kKept));
  EXPECT_EQ(kept.back(), drained.back());
  EXPECT_EQ(kept.front(), drained[kLines - kKept]);
  // A reader behind by more than is kept gets what is kept.
  uint64_t late = 0;
  EXPECT_EQ(device.DebugLogSince(0, &late).size(), static_cast<size_t>(kKept));
  EXPECT_EQ(late, static_cast<uint64_t>(kLines));
  // A position beyond the newest line gives an empty result, not an error.
  EXPECT_TRUE(device.DebugLogSince(late + 5, &late).empty());

  // The device still exists here, so the lines must have reached the file without waiting for the
  // device's end.
  std::ifstream file(device.Root() / "debug.log");
  int lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  EXPECT_EQ(lines, kLines);
}

TEST(Threads, PriorityIsRecordedAndCheckedForRange) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(CeSetThreadPriority(GetCurrentThread(), 2));
    EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 2);
    // CE priorities run from 0 to 255, so 256 is the first value out of range.
    EXPECT_FALSE(CeSetThreadPriority(GetCurrentThread(), 256));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  });
}

TEST(Threads, LayerCallOutsideAGuestThreadIsAProgrammingError) {
  // No guest thread is current here, so there is no guest to report an error to through
  // GetLastError; the call throws instead.
  EXPECT_THROW(CreateEvent(nullptr, FALSE, FALSE, nullptr), std::logic_error);
}

// A stream device of the device manager, reached through CreateFile("COM9:").
class EchoPort : public sim::IoObject {
 public:
  // closes points to a counter owned by the test, which must outlive the port.
  explicit EchoPort(int* closes) : closes_(closes) {}
  BOOL Write(const void* data, DWORD n, DWORD* written) override {
    buffer_.append(static_cast<const char*>(data), n);
    *written = n;
    return TRUE;
  }
  // Hands over the smaller of n and what is buffered, then drops it from the front. With 5 bytes
  // held, a request for 8 returns 5. An empty buffer gives TRUE with a count of 0 and does not
  // block.
  BOOL Read(void* out, DWORD n, DWORD* read) override {
    *read = static_cast<DWORD>(std::min<size_t>(n, buffer_.size()));
    std::memcpy(out, buffer_.data(), *read);
    buffer_.erase(0, *read);
    return TRUE;
  }
  BOOL IoControl(DWORD code, void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
    // Both an unknown code and an output buffer too small for the 4-byte mask are refused before
    // anything is written to out.
    if (code != 0x001B0024 || outSize < 4) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DWORD mask = 1;
    std::memcpy(out, &mask, 4);
    *returned = 4;
    return TRUE;
  }
  void OnLastHandleClosed() override { ++*closes_; }

 private:
  std::string buffer_;
  int* closes_;
};

TEST(StreamDevices, CreateFileRoutesDeviceNamesToTheOpener) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  int closes = 0;
  // A null result together with *error is how the opener refuses a name: CreateFile then returns
  // INVALID_HANDLE_VALUE and the guest sees that error.
  device.SetStreamOpener([&](std::u16string_view name, DWORD, DWORD, DWORD* error) -> std::shared_ptr<sim::IoObject> {
    if (name == u"COM9:") return std::make_shared<EchoPort>(&closes);
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  });
  device.NewProcess(u"p")->Run([] {
    EXPECT_EQ(CreateFile(u"COM3:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    const HANDLE port = CreateFile(u"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(port, "$PNVQ", 5, &n, nullptr));
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(port, buf, sizeof buf, &n, nullptr));
    // The string is built from the returned count n, here 5, and not from a terminator in the
    // buffer.
    EXPECT_EQ(std::string(buf, n), "$PNVQ");
    DWORD mask = 0;
    EXPECT_TRUE(DeviceIoControl(port, 0x001B0024, nullptr, 0, &mask, 4, &n, nullptr));
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(SetFilePointer(port, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(CloseHandle(port));
  });
  // The refused COM3 open made no port, so the single close of the COM9 handle is the one counted.
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace ce
