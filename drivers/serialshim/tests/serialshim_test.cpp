/*
 * Drives the driver's entry points from two guest processes in virtual time and checks what each
 * side reads, what lands in the shared block and which control codes reach the hardware. Instance
 * 1 writes ring 1 and reads ring 0, instance 2 the reverse, so one side's output is the other's
 * input. Instance numbers follow the order of COM_Init, so tests that need both call InitBoth
 * first and then open the sides they use. Pending and BlockSnapshot inspect the block without
 * taking bytes from it. Tests that time an engine write go through EngineWriterOnCue, which lets
 * them compare elapsed milliseconds exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "drivers/serialshim/tests/serialshim_fixture.h"
#include "drivers/serialshim/vcom_ioctl.h"
#include "drivers/serialshim/vcom_sentences.h"

namespace serialshim_test {

namespace {

const std::string kCanned(kVcomCannedNoFix, kVcomCannedNoFixLen);
// 3F is the XOR of the characters between "$" and "*": "PNVQ" gives 19 hex, "291" brings it to 23,
// "," to 0F and "0" to 3F.
const std::string kWake = "$PNVQ291,0*3F\r\n";
const std::string kRestart = "$PNVQ101*29\r\n";
// As the interval time-out with the other two at zero, this makes a client read return at once
// with whatever is waiting.
constexpr uint32_t kMax = 0xFFFFFFFFu;

using Serialshim = SerialshimFixture;

// Numbers are given out per device, not per process: once 1 and 2 are taken, both processes get 0
// and the count stays at 2.
TEST_F(Serialshim, InstancesAreHandedOutOnceEachAndAThirdInitIsRefused) {
  InEngine([] { EXPECT_EQ(COM_Init(0), 1u); });
  InClient([] { EXPECT_EQ(COM_Init(0), 2u); });
  InClient([] { EXPECT_EQ(COM_Init(0), 0u); });
  InEngine([] { EXPECT_EQ(COM_Init(0), 0u); });
  std::vector<uint8_t> b = BlockSnapshot();
  EXPECT_EQ(Vcb_Get(b.data(), kVcbInstanceCount), 2u);
  EXPECT_EQ(Vcb_Get_State(b.data(), 1), kVcomInitialised);
  EXPECT_EQ(Vcb_Get_State(b.data(), 2), kVcomInitialised);
}

// An open instance refuses COM_Deinit, so a client has to close first; only then does its number
// become available again.
TEST_F(Serialshim, DeinitReleasesTheLastInstanceOnlyWhenClosed) {
  InitBoth();
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    EXPECT_EQ(COM_Deinit(2), ce::FALSE);  // instance 2 is open
    EXPECT_EQ(COM_Close(2), ce::TRUE);
    EXPECT_EQ(COM_Deinit(2), ce::TRUE);
  });
  InClient([] { EXPECT_EQ(COM_Init(0), 2u); });  // the slot is free again
  // Still 2 and not 3: the successful COM_Deinit took one off before the new COM_Init added one.
  std::vector<uint8_t> b = BlockSnapshot();
  EXPECT_EQ(Vcb_Get(b.data(), kVcbInstanceCount), 2u);
}

// A client open writes in both directions: the canned set into the ring the client reads, the wake
// command into the ring the engine reads.
TEST_F(Serialshim, ClientOpenGetsTheCannedSentencesAndWakesTheEngine) {
  InitBoth();
  InEngine([] { ASSERT_EQ(COM_Open(1, 0, 0), 1u); });
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    // ReadAll asks for 4096 bytes, more than will come, so without these values it would sit out
    // the read time-outs.
    SetTimeouts(kMax, 0, 0);
    EXPECT_EQ(ReadAll(2), kCanned);  // 197 bytes, then live output
  });
  InEngine([] {
    EXPECT_EQ(ReadAll(1), kWake);
    const std::string live = "$GPGGA,live*00\r\n";
    EXPECT_EQ(COM_Write(1, live.data(), static_cast<ce::DWORD>(live.size())), live.size());
  });
  InClient([] { EXPECT_EQ(ReadAll(2), "$GPGGA,live*00\r\n"); });

  std::vector<ce::sim::HardwareCall> calls = HardwareCalls();
  // One call in all: neither the two COM_Init calls nor the engine's own open touches the
  // hardware, only the client's open does.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, kVcomCtlClientPort);
  EXPECT_EQ(calls[0].value, 1u);
}

// The canned set depends on the engine's instance being open; the wake command does not. Other
// tests leave the engine closed during the client's open to start with an empty client ring.
TEST_F(Serialshim, ClientOpenWithTheEngineClosedStillInjectsButWritesNoCannedSet) {
  InitBoth();
  InClient([] { ASSERT_EQ(COM_Open(2, 0, 0), 2u); });
  EXPECT_EQ(Pending(0), kWake);  // the ring the engine reads
  EXPECT_EQ(Pending(1), "");     // the ring the client reads
}

// The second open drops the canned set left by the first, or the client would read it twice. The
// ring the client writes is left alone, so a wake command from each open piles up there.
TEST_F(Serialshim, EachOpenEmptiesTheOpenersReadRingOnly) {
  InitBoth();
  InEngine([] { ASSERT_EQ(COM_Open(1, 0, 0), 1u); });
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    ASSERT_EQ(COM_Close(2), ce::TRUE);
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);  // emptied, then the canned set once more
    SetTimeouts(kMax, 0, 0);
    EXPECT_EQ(ReadAll(2), kCanned);
  });
  EXPECT_EQ(Pending(0), kWake + kWake);  // the engine's ring kept both commands
}

// A write larger than the ring goes on over its own start: 3000 - 2048 = 952. The writer leaves
// the read index at 0, so the reader finds the 952 newest bytes and the 2048 before them are lost.
TEST_F(Serialshim, ThreeThousandBytesWrapToWriteIndex952) {
  InitBoth();
  InClient([] { ASSERT_EQ(COM_Open(2, 0, 0), 2u); });  // engine closed: no canned set
  std::string data(3000, '\0');
  // Bytes one lap apart differ, so leftovers of the first lap would show: slot 0 first gets "A",
  // then byte 2048 replaces it with "V" (2048 % 26 = 20, plus 1 for the second lap).
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26 + (i / 2048));
  InEngine([&] {
    ASSERT_EQ(COM_Open(1, 0, 0), 1u);
    EXPECT_EQ(COM_Write(1, data.data(), 3000), 3000u);  // no fullness test
  });
  std::vector<uint8_t> b = BlockSnapshot();
  EXPECT_EQ(Ring_Read_Index(b.data(), 1), 0u);
  EXPECT_EQ(Ring_Write_Index(b.data(), 1), 952u);
  InClient([&] {
    SetTimeouts(kMax, 0, 0);
    EXPECT_EQ(ReadAll(2), data.substr(3000 - 952));
  });
}

// Initialised is not enough for a read, write or close, and numbers other than 1 and 2 are refused
// as well. A refusal shows as 0 or FALSE.
TEST_F(Serialshim, ClosedInstancesNeitherReadNorWrite) {
  InitBoth();
  InEngine([] {
    EXPECT_EQ(COM_Write(1, "x", 1), 0u);
    char buf[8];
    EXPECT_EQ(COM_Read(1, buf, sizeof buf), 0u);
    EXPECT_EQ(COM_Open(3, 0, 0), 0u);
    EXPECT_EQ(COM_Write(7, "x", 1), 0u);
    EXPECT_EQ(COM_Close(1), ce::FALSE);
    EXPECT_EQ(COM_Seek(1, 10, 0), 0u);
  });
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    EXPECT_EQ(COM_Open(2, 0, 0), 0u);  // already open
    // Client bytes pass through unchecked: 00 is not the XOR of this body, which is 20 hex. They
    // also queue while the engine's instance is closed.
    EXPECT_EQ(COM_Write(2, "$PNVQ999*00\r\n", 13), 13u);
  });
  EXPECT_EQ(Pending(0), kWake + "$PNVQ999*00\r\n");
}

// A client read of `count` bytes while the engine writes `writes` (device time, bytes).
struct TimedRead {
  const char* what;
  uint32_t timeouts[3];  // interval, total multiplier, total constant
  uint32_t count;
  // Times count from the cue and must ascend, because the writer sleeps for the unsigned
  // difference between neighbours.
  std::vector<std::pair<uint32_t, std::string>> writes;
  uint32_t bytes;
  uint32_t elapsed_ms;
};

// A read ends at the first of three events: the count is full, the gap after a received byte
// reaches the interval, or multiplier * count + constant has passed. With 250, 10, 100 and 100
// bytes the total is 1100 ms. One byte at 500 ms ends the read at 750. Bytes 200 ms apart never
// let the interval run out, so the total cuts in at 1100, after the fifth byte and before the
// sixth at 1200.
TEST_F(Serialshim, ClientReadTimeoutsInDeviceTime) {
  const std::vector<TimedRead> cases = {
      {"defaults, nothing written: 10 * 100 + 100 ms", {250, 10, 100}, 100, {}, 0, 1100},
      {"defaults, one byte at 500 ms: at most 250 ms after it", {250, 10, 100}, 100, {{500, "a"}}, 1, 750},
      {"defaults, bytes 200 ms apart: the total bounds it",
       {250, 10, 100},
       100,
       {{200, "a"}, {400, "b"}, {600, "c"}, {800, "d"}, {1000, "e"}, {1200, "f"}},
       5,
       1100},
      {"defaults, whole count arrives", {250, 10, 100}, 3, {{40, "abc"}}, 3, 40},
      {"MAXDWORD, 0, 0: returns at once", {kMax, 0, 0}, 100, {{10, "a"}}, 0, 0},
      {"MAXDWORD interval with a total: first byte ends it", {kMax, 0, 700}, 100, {{300, "ab"}}, 2, 300},
  };
  InitBoth();
  InEngine([] { ASSERT_EQ(COM_Open(1, 0, 0), 1u); });
  // The canned set must go first, or its bytes would satisfy the first timed read.
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    SetTimeouts(kMax, 0, 0);
    ASSERT_EQ(ReadAll(2), kCanned);
  });
  for (const TimedRead& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t got = 0;
    uint32_t elapsed = 0;
    // Returns only after the writer has finished, so bytes written after the read ended, such as
    // the one at 1200 ms, are already in the ring when the drain below runs.
    EngineWriterOnCue(
        [&c] {
          uint32_t now = 0;
          for (const auto& w : c.writes) {
            ce::Sleep(w.first - now);
            now = w.first;
            COM_Write(1, w.second.data(), static_cast<ce::DWORD>(w.second.size()));
          }
        },
        [&](const std::function<void()>& cue) {
          SetTimeouts(c.timeouts[0], c.timeouts[1], c.timeouts[2]);
          std::string buf(c.count, '\0');
          // Taken before the cue, so that reader and writer count from the same tick.
          ce::DWORD start = ce::GetTickCount();
          cue();
          got = COM_Read(2, buf.data(), c.count);
          elapsed = ce::GetTickCount() - start;
        });
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(elapsed, c.elapsed_ms);
    // Drain what the read left, for the next case.
    InClient([] {
      SetTimeouts(kMax, 0, 0);
      ReadAll(2);
    });
  }
}

// The stream is 4290 bytes, more than two laps of the ring, so it arrives whole only if the reader
// keeps the backlog under a lap. At 37 bytes every 5 ms a 300-byte read fills in about 45 ms,
// which leaves ample margin.
TEST_F(Serialshim, ClientKeepingUpReceivesTheEngineStreamWhole) {
  InitBoth();
  InEngine([] { ASSERT_EQ(COM_Open(1, 0, 0), 1u); });
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    SetTimeouts(kMax, 0, 0);
    ASSERT_EQ(ReadAll(2), kCanned);
  });
  std::string sent;
  for (int i = 0; i < 200; ++i) sent += "$GPGGA," + std::to_string(i) + ",stream*00\r\n";
  std::string received;
  EngineWriterOnCue(
      [&sent] {
        // Chunks of 37 bytes cut across sentence ends, so the ring indices wrap in the middle of
        // sentences and of writes.
        for (size_t pos = 0; pos < sent.size(); pos += 37) {
          ce::Sleep(5);
          size_t n = std::min<size_t>(37, sent.size() - pos);
          COM_Write(1, sent.data() + pos, static_cast<ce::DWORD>(n));
        }
      },
      [&](const std::function<void()>& cue) {
        // The last read finds only 90 bytes (4290 = 14 * 300 + 90) and ends through the 250 ms
        // interval.
        SetTimeouts(250, 10, 100);
        cue();
        while (received.size() < sent.size()) {
          char buf[300];
          ce::DWORD got = COM_Read(2, buf, sizeof buf);
          if (got == 0) break;  // nothing for a whole read time-out: the writer is done
          received.append(buf, got);
        }
      });
  EXPECT_EQ(received, sent);
}

// The mask is zero from the block's first set-up, so no event could ever end a wait; the driver
// answers with no events instead of blocking.
TEST_F(Serialshim, WaitOnMaskWithZeroMaskReturnsAtOnce) {
  InitBoth();
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    // Filled with ones so that the zero read back must have been written by the driver.
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ce::DWORD actual = 0;
    ce::DWORD start = ce::GetTickCount();
    EXPECT_EQ(COM_IOControl(2, kVcomIoctlWaitOnMask, nullptr, 0, out, 4, &actual), ce::TRUE);
    EXPECT_EQ(ce::GetTickCount(), start);
    EXPECT_EQ(Vcb_Get(out, 0), 0u);
    EXPECT_EQ(actual, 4u);
  });
}

// The canned set still lies unread in the client's ring, yet the wait lasts the full 300 ms: it
// ends on a new write, not on bytes already waiting.
TEST_F(Serialshim, WaitOnMaskWakesOnEngineOutput) {
  InitBoth();
  InEngine([] { ASSERT_EQ(COM_Open(1, 0, 0), 1u); });
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    uint8_t mask[4];
    Vcb_Put(mask, 0, kVcomEvRxChar);
    ASSERT_EQ(COM_IOControl(2, kVcomIoctlSetWaitMask, mask, 4, nullptr, 0, nullptr), ce::TRUE);
    uint8_t out[4];
    ce::DWORD actual = 0;
    ASSERT_EQ(COM_IOControl(2, kVcomIoctlGetWaitMask, nullptr, 0, out, 4, &actual), ce::TRUE);
    EXPECT_EQ(Vcb_Get(out, 0), kVcomEvRxChar);
  });
  EngineWriterOnCue(
      [] {
        ce::Sleep(300);
        COM_Write(1, "$", 1);
      },
      [](const std::function<void()>& cue) {
        cue();
        uint8_t out[4] = {};
        ce::DWORD actual = 0;
        ce::DWORD start = ce::GetTickCount();
        EXPECT_EQ(COM_IOControl(2, kVcomIoctlWaitOnMask, nullptr, 0, out, 4, &actual), ce::TRUE);
        EXPECT_EQ(Vcb_Get(out, 0), kVcomEvRxChar);
        EXPECT_EQ(ce::GetTickCount() - start, 300u);
      });
}

// The engine never opens here, so only the mask change can end the wait. It then succeeds and
// reports no events.
TEST_F(Serialshim, ClearingTheMaskEndsAPendingWait) {
  InitBoth();
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    uint8_t mask[4];
    Vcb_Put(mask, 0, kVcomEvRxChar);
    ASSERT_EQ(COM_IOControl(2, kVcomIoctlSetWaitMask, mask, 4, nullptr, 0, nullptr), ce::TRUE);
    ce::HANDLE t = ce::CreateThread(
        nullptr, 0,
        [](ce::LPVOID) -> ce::DWORD {
          // Virtual time moves once every guest thread waits, so the main thread is already inside
          // its wait when this sleep ends.
          ce::Sleep(50);
          uint8_t zero[4] = {};
          COM_IOControl(2, kVcomIoctlSetWaitMask, zero, 4, nullptr, 0, nullptr);
          return 0;
        },
        nullptr, 0, nullptr);
    uint8_t out[4] = {0xFF, 0, 0, 0};
    ce::DWORD actual = 0;
    EXPECT_EQ(COM_IOControl(2, kVcomIoctlWaitOnMask, nullptr, 0, out, 4, &actual), ce::TRUE);
    EXPECT_EQ(Vcb_Get(out, 0), 0u);
    ce::WaitForSingleObject(t, ce::INFINITE);
    ce::CloseHandle(t);
  });
}

// The flags say whether a pointer is passed; the lengths go in regardless, so a null pointer can
// come with a full length.
struct BadIoctl {
  const char* what;
  uint32_t code;
  uint32_t in_len;
  bool in;
  uint32_t out_len;
  bool out;
};

TEST_F(Serialshim, IoctlBuffersAreCheckedBeforeUse) {
  const BadIoctl cases[] = {
      {"set mask without input", kVcomIoctlSetWaitMask, 4, false, 0, false},
      {"set mask with 2 bytes", kVcomIoctlSetWaitMask, 2, true, 0, false},
      {"wait on mask without output", kVcomIoctlWaitOnMask, 0, false, 4, false},
      {"wait on mask with 3 bytes", kVcomIoctlWaitOnMask, 0, false, 3, true},
      {"get mask with 3 bytes", kVcomIoctlGetWaitMask, 0, false, 3, true},
      {"set time-outs with 16 bytes", kVcomIoctlSetTimeouts, 16, true, 0, false},
      {"get time-outs without output", kVcomIoctlGetTimeouts, 0, false, 20, false},
  };
  InitBoth();
  InClient([&] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    for (const BadIoctl& c : cases) {
      SCOPED_TRACE(c.what);
      uint8_t in[32] = {};
      uint8_t out[32] = {};
      ce::DWORD actual = 0;
      // Cleared for each case, so the 87 (ERROR_INVALID_PARAMETER) has to come from this call and
      // not the one before.
      ce::SetLastError(0);
      EXPECT_EQ(COM_IOControl(2, c.code, c.in ? in : nullptr, c.in_len, c.out ? out : nullptr, c.out_len, &actual),
                ce::FALSE);
      EXPECT_EQ(ce::GetLastError(), 87u);
    }
    // Time-outs round-trip; other codes succeed without effect.
    SetTimeouts(1, 2, 3);
    // Larger than needed on purpose: the reported size must be the 20 bytes of the five time-outs,
    // not the 24 offered.
    uint8_t out[24] = {};
    ce::DWORD actual = 0;
    ASSERT_EQ(COM_IOControl(2, kVcomIoctlGetTimeouts, nullptr, 0, out, 24, &actual), ce::TRUE);
    EXPECT_EQ(actual, 20u);
    EXPECT_EQ(Vcb_Get(out, 0), 1u);
    EXPECT_EQ(Vcb_Get(out, 4), 2u);
    EXPECT_EQ(Vcb_Get(out, 8), 3u);
    EXPECT_EQ(COM_IOControl(2, 0x001B0004, nullptr, 0, nullptr, 0, nullptr), ce::TRUE);
  });
}

// Calls are compared in order. The client port gets 1 for the open and then 0 twice, although only
// the first close succeeds. Power-up resets the GPS before switching it on.
TEST_F(Serialshim, CloseAndPowerIssueTheirControlCodes) {
  InitBoth();
  InClient([] {
    ASSERT_EQ(COM_Open(2, 0, 0), 2u);
    EXPECT_EQ(COM_Close(2), ce::TRUE);
    EXPECT_EQ(COM_Close(2), ce::FALSE);
  });
  InEngine([] {
    COM_PowerDown(0);
    COM_PowerUp(0);
  });
  std::vector<ce::sim::HardwareCall> calls = HardwareCalls();
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kVcomCtlClientPort, 1}, {kVcomCtlClientPort, 0}, {kVcomCtlClientPort, 0},
      {kVcomCtlGpsPower, 0},   {kVcomCtlGpsReset, 1},   {kVcomCtlGpsPower, 1},
  };
  // Fatal on a mismatch, because the loop indexes both lists by the length of one.
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].code, expected[i].first) << i;
    EXPECT_EQ(calls[i].value, expected[i].second) << i;
  }
  // Power-up told the engine to restart although the client was closed, and left it closed.
  EXPECT_EQ(Pending(0), kWake + kRestart);
  std::vector<uint8_t> b = BlockSnapshot();
  EXPECT_EQ(Vcb_Get_State(b.data(), 2), kVcomInitialised);
}

}  // namespace

}  // namespace serialshim_test
