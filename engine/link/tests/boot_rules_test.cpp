// Boot encodings and the recovery rule, against a scripted link-check responder.
#include <gtest/gtest.h>

#include <vector>

#include "engine/link/download_image.h"
#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_link.h"
#include "engine/link/tests/link_fixture.h"

TEST(BootEncoding, BaudCodes) {
  struct Case {
    uint32_t baud;
    uint32_t iface;
    uint16_t code;
  };
  const Case cases[] = {{9600, 1, 0x0800},   {14400, 1, 0x0700},  {19200, 1, 0x0600},  {38400, 1, 0x0500},
                        {57600, 1, 0x0400},  {115200, 1, 0x0000}, {115200, 2, 0x0080}, {230400, 2, 0x0380},
                        {460800, 1, 0x0200}, {921600, 3, 0x0100}, {12345, 1, 0x0000}};
  for (const Case& c : cases) EXPECT_EQ(Dsp_Baud_Code(c.baud, c.iface), c.code) << c.baud;
}

TEST(BootEncoding, DivisorsAndClockRows) {
  uint16_t a = 0, b = 0;
  Dsp_Baud_Divisors(0, &a, &b);
  EXPECT_EQ(a, 288);
  EXPECT_EQ(b, 426);
  Dsp_Baud_Divisors(16368000, &a, &b);
  EXPECT_EQ(a, 288);
  Dsp_Baud_Divisors(26000000, &a, &b);
  EXPECT_EQ(a, 26000000 / 57600);
  EXPECT_EQ(b, 26000000 / 38400);
  uint16_t w[11];
  Dsp_Clock_Words(0, w);
  const uint16_t row0[11] = {0, 0x3FEF, 0x0040, 0x0000, 0x0040, 0x0000, 0x1234, 0x5678, 0xC180, 0x9ABC, 0xDEF0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(w[i], row0[i]) << i;
  Dsp_Clock_Words(26000000, w);
  EXPECT_EQ(w[1], 0x658F);
  EXPECT_EQ(w[8], 0xBA80);
  // Other oscillator: 19.2 MHz. n = 81, r = 1571328000 - 81 * 19200000 = 16128000,
  // F = round(16128000 * 2^24 / 19200000) = 14092861 (0xD70A3D), M = round(104.832) = 105.
  Dsp_Clock_Words(19200000, w);
  EXPECT_EQ(w[6], ((81 << 8) | 0xD7) & 0xFFFF);
  EXPECT_EQ(w[7], 0x0A3D);
  EXPECT_EQ(w[8], 107);
  EXPECT_EQ(w[9], 0x9ABC);
}

TEST(BootEncoding, PlaceholderImageHeaderAndSize) {
  const auto& img = Dsp_Get_Download_Image();
  EXPECT_EQ(img.size(), 30038u);
  EXPECT_EQ(Dsp_Image_Header_Word(img.data(), 0), 15015);
}

namespace {

// A processor that answers only link checks, with a scripted stage per check.
struct Responder {
  DspLink link;
  std::vector<int> stages;  // -1: no answer
  size_t next = 0;
  int checks = 0;
  uint32_t slept_ms = 0;
  uint32_t first_check_ms = 0;  // time slept before the first link check
  std::vector<uint8_t> pending;

  Responder() {
    DspHostIo io;
    io.user = this;
    io.write_port = [](void* u, const uint8_t* b, uint32_t n, uint32_t* w) {
      auto* r = static_cast<Responder*>(u);
      // group 8 code 25: 04 24 0B 00 08 FF 19 00 ...
      if (n >= 8 && b[4] == 8 && b[6] == 25) {
        if (r->checks++ == 0) r->first_check_ms = r->slept_ms;
        const int stage = r->next < r->stages.size() ? r->stages[r->next++] : -1;
        if (stage >= 0) r->pending = MakeRxFrame(29, {static_cast<uint8_t>(stage), 0xAA}, false);
      }
      *w = n;
      return 0;
    };
    io.sleep_ms = [](void* u, uint32_t ms) {
      auto* r = static_cast<Responder*>(u);
      r->slept_ms += ms;
      if (!r->pending.empty()) {
        Feed(&r->link, r->pending);
        r->pending.clear();
      }
    };
    Dsp_Link_Init(&link, io);
    Dsp_Set_Link_State(&link, kDspLinkBooting);
  }
};

}  // namespace

TEST(BootRecovery, StepAndStageTable) {
  struct Case {
    int step;
    int stage;
    int next;
  };
  const Case cases[] = {
      {2, 1, 3},   {2, 2, 17},  {3, 1, 3},   {3, 2, 4},    {3, 5, 17},  {4, 2, 4},   {4, 1, 3},   {6, 2, 5},
      {6, 3, 6},   {6, 4, 9},   {6, -1, 7},  {7, 4, 9},    {7, 3, 7},   {7, -1, 17}, {9, 5, 10},  {9, 4, 9},
      {9, -1, 17}, {10, 6, 11}, {10, 5, 10}, {10, 4, 9},   {10, 7, 17}, {11, 6, 11}, {11, 7, 13}, {11, -1, 12},
      {12, 7, 13}, {12, 6, 12}, {13, 7, 13}, {13, 10, 14}, {13, 4, 17}, {2, -1, 17},
  };
  for (const Case& c : cases) {
    Responder r;
    r.stages = {c.stage, c.stage, c.stage};
    DspBootState boot;
    EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, c.step), c.next) << "step " << c.step << " stage " << c.stage;
    // An unanswered check is tried three times.
    EXPECT_EQ(r.checks, c.stage < 0 ? 3 : 1);
  }
}

TEST(BootRecovery, FourthRecoveryOfAStepGivesUpAndClearsTheCounters) {
  Responder r;
  r.stages = {1, 1, 1, 1, 1};
  DspBootState boot;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 3), 3);
  EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 3), 17);
  EXPECT_EQ(boot.recover_count[3], 0);
  EXPECT_EQ(r.checks, 3);                             // the fourth gives up before asking
  EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 3), 3);  // counters start again
}

// A download whose chunks keep going unanswered while the processor is still loading resends
// its chunk a bounded number of times (the count starts again with every chunk taken).
TEST(BootRecovery, DownloadResendsAChunkABoundedNumberOfTimes) {
  Responder r;
  r.stages = std::vector<int>(kDownloadRestarts + 1, 5);
  DspBootState boot;
  for (int i = 0; i < kDownloadRestarts; ++i) EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 10), 10) << i;
  EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 10), 17);
  EXPECT_EQ(boot.recover_count[10], 0);
}

TEST(BootRecovery, StepEighteenEndsTheBoot) {
  Responder r;
  DspBootState boot;
  boot.recover_count[4] = 2;
  EXPECT_EQ(Dsp_Boot_Recover(&r.link, &boot, 18), 18);
  EXPECT_EQ(boot.recover_count[4], 0);
  EXPECT_EQ(r.checks, 0);
}

TEST(BootRecovery, SilentProcessorFailsTheBootAfterBoundedTime) {
  Responder r;  // answers nothing
  DspBootState boot;
  DspBootConfig cfg;
  EXPECT_EQ(BootDsp(&r.link, &boot, &cfg), 17);
  EXPECT_EQ(Dsp_Get_Link_State(&r.link), kDspLinkBootFailed);
  // The first command's answer is given the line's time at the boot speed (38400 bit/s), not a
  // fixed fifth of a second; the link checks then come at the line's pace, each waiting twice
  // the one before, until they have waited as long as three checks of 200 ms: a lost answer is
  // asked for again soon, and a silent processor ends the boot in bounded time.
  EXPECT_LT(r.first_check_ms, 30u);
  EXPECT_EQ(r.checks, 6);
  EXPECT_GE(r.slept_ms, 600u);
  EXPECT_LT(r.slept_ms, 1000u);
}
