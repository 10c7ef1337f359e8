// The engine's boot and download against the simulated baseband, in virtual device time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/link/download_image.h"
#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/host_services.h"
#include "tools/bbsim/bb_wire.h"
#include "tools/bbsim/bbsim.h"

namespace {

struct Rig {
  explicit Rig(const std::string& faults = "") {
    std::string error;
    EXPECT_TRUE(sim.LoadFaults(faults, &error)) << error;
    wire = std::make_unique<bbsim::VirtualWire>(&link, &sim);
    Dsp_Link_Init(&link, wire->HostIo());
  }
  int Boot(bool retrying = false) {
    const uint64_t t0 = wire->NowMs();
    const int r = retrying ? Dsp_Boot_With_Retries(&link, &boot, &cfg) : BootDsp(&link, &boot, &cfg);
    boot_ms = wire->NowMs() - t0;
    return r;
  }
  bbsim::BbSim sim;
  DspLink link;
  std::unique_ptr<bbsim::VirtualWire> wire;
  DspBootState boot;
  DspBootConfig cfg;
  uint64_t boot_ms = 0;
};

}  // namespace

TEST(BootWithSimulator, FullBootDownloadsTheImageAndEpochsFollow) {
  Rig rig;
  ASSERT_EQ(rig.Boot(), kBootDone);
  EXPECT_EQ(Dsp_Get_Link_State(&rig.link), kDspLinkRunning);
  EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
  EXPECT_EQ(rig.sim.Baud(), 115200u);
  EXPECT_TRUE(rig.sim.GetStats().image_accepted);
  EXPECT_EQ(rig.sim.GetStats().image_bytes, kDspImageBodyBytes);
  EXPECT_EQ(rig.sim.GetStats().chunks, 15u);  // 14 full chunks and one of 1358 bytes
  EXPECT_EQ(rig.sim.GetStats().bad_commands, 0u);
  // 30 KB at 115200 baud take about 2.6 s of device time; the whole boot stays well within 10 s.
  EXPECT_GT(rig.boot_ms, 2000u);
  EXPECT_LT(rig.boot_ms, 10000u);

  // What the engine start does after a good boot: "COMD" 2 then 3; epochs then arrive.
  DspReportBlock block{};
  Dsp_Set_Report_Block(&rig.link, &block);
  Dsp_Send_Comd(&rig.link, nullptr, "COMD", kComdWake);
  Dsp_Send_Comd(&rig.link, nullptr, "COMD", kComdStart);
  rig.wire->SetAutoIntake(true);
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
  uint32_t last_tick = 0;
  for (int epoch = 0; epoch < 3; ++epoch) {
    rig.link.epoch_ready = 0;
    for (int ms = 0; ms < 1500 && rig.link.epoch_ready == 0; ms += 10) rig.wire->Advance(10);
    ASSERT_EQ(rig.link.epoch_ready, 1) << epoch;
    ASSERT_EQ(Dsp_Take_Reports(&rig.link, &timing, &raw, &sbas, &sub), 1);
    EXPECT_EQ(raw.present, 1);
    EXPECT_EQ(raw.time, timing.tick);  // status time equals the tick in an empty sky
    if (epoch > 0) {
      EXPECT_EQ(timing.tick - last_tick, 1000u);
    }
    last_tick = timing.tick;
    Dsp_Send_Cmd(&rig.link, DspGroup::kEpochEnd, {});
  }
  EXPECT_EQ(rig.link.run_restart_req, 0);
  EXPECT_EQ(rig.sim.GetStats().epoch_ends, 3u);
  EXPECT_EQ(rig.link.frames_dropped, 0u);
}

// A processor reset while it ran (20 s in) is booted and started again, its tick counting from its
// new start: the first epoch after the new start is taken at once. (Timed by the tick of the
// reports before the reset, its timing report would be refused as a step of the tick, and the
// engine's first epoch would wait a second more.)
TEST(BootWithSimulator, TheFirstEpochAfterAResetAndANewBootIsTaken) {
  Rig rig("reset t=20000\n");
  DspReportBlock block{};
  Dsp_Set_Report_Block(&rig.link, &block);
  rig.wire->SetAutoIntake(true);
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
  // Runs until an epoch is ready (at most `ms`) and takes its reports; true when taken.
  const auto epoch_within = [&](int ms) {
    rig.link.epoch_ready = 0;
    for (int t = 0; t < ms && rig.link.epoch_ready == 0; t += 10) rig.wire->Advance(10);
    if (rig.link.epoch_ready == 0) return false;
    const bool taken = Dsp_Take_Reports(&rig.link, &timing, &raw, &sbas, &sub) == 1;
    Dsp_Send_Cmd(&rig.link, DspGroup::kEpochEnd, {});
    return taken;
  };
  const auto start = [&] {
    Dsp_Send_Comd(&rig.link, nullptr, "COMD", kComdWake);
    Dsp_Send_Comd(&rig.link, nullptr, "COMD", kComdStart);
  };
  ASSERT_EQ(rig.Boot(), kBootDone);
  start();
  while (rig.wire->NowMs() < 19000) ASSERT_TRUE(epoch_within(1500));
  const uint32_t tick_before = timing.tick;
  EXPECT_GT(tick_before, 15000u);
  // The reset: no epoch comes.
  EXPECT_FALSE(epoch_within(3000));
  ASSERT_EQ(rig.sim.GetStats().resets, 1u);
  ASSERT_EQ(rig.Boot(true), kBootDone);
  start();
  EXPECT_TRUE(epoch_within(1500));
  EXPECT_LT(timing.tick, 10000u);  // counted from the reset
  EXPECT_EQ(rig.link.timings_refused, 0u);
}

TEST(BootWithSimulator, BaudAndClockVariants) {
  struct Case {
    uint32_t baud;
    uint32_t iface;
    uint32_t tcxo;
  };
  const Case cases[] = {{230400, 2, 0}, {57600, 1, 26000000}, {38400, 2, 19200000}};
  for (const Case& c : cases) {
    Rig rig;
    rig.cfg.baudrate = c.baud;
    rig.cfg.dsp_interface = c.iface;
    rig.cfg.tcxo_hz = c.tcxo;
    EXPECT_EQ(rig.Boot(), kBootDone) << c.baud;
    EXPECT_EQ(rig.sim.Baud(), c.baud);
  }
}

// Fault scripts and the recovery the boot makes.
TEST(BootWithSimulator, FaultScripts) {
  struct Case {
    const char* script;
    int result;
    const char* why;
  };
  const Case cases[] = {
      {"", 16, "clean line"},
      {"withhold-ack 22", 16, "step 2 unanswered: link check says stage 1, go on with step 3"},
      {"withhold-ack 22 2", 16, "steps 2 and 3 unanswered: stage 2 after the second divisor, go to step 4"},
      {"drop tx b=0 3", 16, "first acknowledgement damaged on the line"},
      {"withhold-ack 23", 16, "baud change unanswered: link check at the old speed fails (255), step 7"},
      {"withhold-ack 26", 16, "download start unanswered: stage 5, straight into the download"},
      {"corrupt rx b=200 1", 16, "damaged chunk: the processor asks again (21) and the chunk is resent"},
      {"withhold-ack 24", 16, "program start unanswered: stage 10, configuration goes on"},
      {"withhold-ack 4 5", 16, "receiver configuration answered on the sixth attempt"},
      {"withhold-ack 3 2", 16, "clock check answered on the third attempt"},
      {"delay tx t=0 150", 16, "a late acknowledgement within the 200 polls"},
      {"withhold-ack 20", 16,
       "first chunk unanswered: sent again, taken twice, the image refused; the download starts again"},
      {"withhold-ack 4 6", 17, "six unanswered configuration attempts"},
      {"reset stage=5", 17, "processor reset at the download start: no link check answer"},
      {"mute rx t=0 100000", 17, "nothing reaches the processor: link check unanswered in step 2"},
      {"withhold-ack 22 1000", 16,
       "divisors never acknowledged, but the processor reports ready and the stage leads on"},
      {"corrupt tx b=0 100000", 17, "every reply damaged: no link check answer"},
  };
  for (const Case& c : cases) {
    Rig rig(c.script);
    EXPECT_EQ(rig.Boot(), c.result) << c.script << " -- " << c.why;
    EXPECT_EQ(Dsp_Get_Link_State(&rig.link), c.result == 16 ? kDspLinkRunning : kDspLinkBootFailed) << c.script;
    EXPECT_LT(rig.boot_ms, 30000u) << c.script;
  }
}

// The start's boot with its retries: a byte dropped, damaged or held up anywhere in the
// download, in either direction, and a lossy line from power-on, each end with the program
// loaded and running; a loss of the engine's bytes at which a whole 2048-byte chunk almost never
// arrives (0.5 % and more: one in 30000 sends) too, its chunks sent shorter. A line that carries
// nothing still ends the boot, in bounded time.
TEST(BootWithSimulator, RetriedBootTakesEveryLossOfTheDownload) {
  struct Case {
    const char* script;
    int result;
  };
  // Bytes 100-30050 from the engine are the download's chunks; bytes 260-330 from the
  // processor are their acknowledgements.
  const Case cases[] = {
      {"drop rx b=100 1", 16},      {"drop rx b=5000 1", 16},        {"drop rx b=20000 1", 16},
      {"drop rx b=30050 1", 16},    {"corrupt rx b=100 1", 16},      {"corrupt rx b=5000 1", 16},
      {"corrupt rx b=20000 1", 16}, {"corrupt rx b=30050 1", 16},    {"drop tx b=260 1", 16},
      {"drop tx b=290 1", 16},      {"drop tx b=330 1", 16},         {"corrupt tx b=260 1", 16},
      {"corrupt tx b=290 1", 16},   {"corrupt tx b=330 1", 16},      {"delay tx b=260 300", 16},
      {"delay tx b=330 300", 16},   {"lose rx t=0 1", 16},           {"lose rx t=0 5", 16},
      {"lose rx t=0 10", 16},       {"lose rx t=0 20", 16},          {"lose tx t=0 1", 16},
      {"lose tx t=0 5", 16},        {"lose tx t=0 10", 16},          {"reset stage=5", 16},
      {"mute rx t=0 10000000", 17}, {"corrupt tx b=0 10000000", 17},
  };
  for (const Case& c : cases) {
    Rig rig(c.script);
    EXPECT_EQ(rig.Boot(true), c.result) << c.script;
    if (c.result == 16) {
      EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning) << c.script;
      EXPECT_TRUE(rig.sim.GetStats().image_accepted) << c.script;
    }
    EXPECT_LT(rig.boot_ms, 120000u) << c.script;
    std::printf("%-26s boot %5.1f s, %u chunks, %u damaged commands\n", c.script, rig.boot_ms / 1000.0,
                rig.sim.GetStats().chunks, rig.sim.GetStats().bad_commands);
  }
}

// A chunk that lost bytes on its way leaves the processor counting the missing ones; the engine
// makes the line tell as soon as the chunk's answer is overdue (idle bytes complete the chunk,
// whose check fails, and the processor asks for it again), so a damaged chunk costs about its
// own line time, not the 200 polls of the answer wait and a link check (0.36 s a send). Bytes
// lost at the start, in the middle and at the end of chunks, one to forty of them, at both line
// speeds: the image is taken whole, and the boot takes little more than a clean one.
TEST(BootWithSimulator, AChunkThatLostBytesIsSentAgainAtTheLinesPace) {
  const char* drops[] = {"drop rx b=110 1",    "drop rx b=1000 1",  "drop rx b=2150 1",   "drop rx b=15000 3",
                         "drop rx b=20000 40", "drop rx b=30040 1", "corrupt rx b=5000 1"};
  for (uint32_t baud : {115200u, 921600u}) {
    Rig clean;
    clean.cfg.baudrate = baud;
    ASSERT_EQ(clean.Boot(), kBootDone);
    for (const char* script : drops) {
      Rig rig(script);
      rig.cfg.baudrate = baud;
      EXPECT_EQ(rig.Boot(), kBootDone) << script << " at " << baud;
      EXPECT_TRUE(rig.sim.GetStats().image_accepted) << script << " at " << baud;
      EXPECT_EQ(rig.sim.GetStats().image_bytes, kDspImageBodyBytes) << script << " at " << baud;
      // The chunk again: its own line time (18-180 ms) and a few ms of waiting.
      EXPECT_LE(rig.boot_ms, clean.boot_ms + (baud == 115200u ? 220u : 60u)) << script << " at " << baud;
    }
  }
  // Steady loss of 0.2 % of the engine's bytes: 98 % of the chunks arrive damaged (62 sends a
  // chunk on average), and the download passes at 921600 bit/s within half a minute.
  Rig lossy("lose rx t=0 2");
  lossy.cfg.baudrate = 921600;
  EXPECT_EQ(lossy.Boot(true), kBootDone);
  EXPECT_TRUE(lossy.sim.GetStats().image_accepted);
  EXPECT_LT(lossy.boot_ms, 30000u);
  std::printf("0.2 %% loss towards the processor at 921600 bit/s: boot %.1f s, %u chunks sent\n",
              lossy.boot_ms / 1000.0, lossy.sim.GetStats().chunks + lossy.sim.GetStats().bad_commands);
}

// A processor left running while its link was lost (it scrambles all it sends, the link
// check's answer too, and listens at the target speed) is found by a boot that starts from
// the boot speed: the link check reads its stage, the processor is reset and loaded again.
TEST(BootWithSimulator, BootFindsAProcessorLeftRunning) {
  Rig rig;
  ASSERT_EQ(rig.Boot(), kBootDone);
  Dsp_Send_Comd(&rig.link, nullptr, "COMD", kComdWake);
  rig.wire->Advance(2000);
  ASSERT_TRUE(rig.sim.Scrambling());
  const uint32_t resets = rig.sim.GetStats().resets;
  // The engine's port back at the boot speed, as a failed boot leaves it.
  Host_Set_Dsp_Line(&rig.link, kDspBootBaud, 0);
  EXPECT_EQ(rig.Boot(true), kBootDone);
  EXPECT_EQ(rig.sim.GetStats().resets, resets + 1);
  EXPECT_TRUE(rig.sim.GetStats().image_accepted);
  EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
}

// A link lost both ways as the download starts: the boot gives up while the processor waits
// at the target speed for its image. The next boot finds it loading and goes on with the
// download (no reset needed), and the processor takes the image whole.
TEST(BootWithSimulator, BootFindsAProcessorLeftLoading) {
  Rig rig("mute tx stage=5 3000\nmute rx stage=5 3000\n");
  EXPECT_EQ(rig.Boot(true), kBootFailed);
  EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageDownload);
  rig.wire->Advance(3000);
  const uint32_t resets = rig.sim.GetStats().resets;
  EXPECT_EQ(rig.Boot(true), kBootDone);
  EXPECT_EQ(rig.sim.GetStats().resets, resets);
  EXPECT_TRUE(rig.sim.GetStats().image_accepted);
  EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
}

// A boot that started the program but whose configuration went unanswered (the receiver's
// settings, the clock, the start of tracking) leaves the processor running unconfigured. The
// next boot, from the start-up's retries or the link watch's restart (which takes up a processor
// that runs), configures it where it is: no reset and no second download, and it is not taken
// up unconfigured.
TEST(BootWithSimulator, ABootThatFailedInTheConfigurationGoesOnThere) {
  const char* scripts[] = {"withhold-ack 4 6", "withhold-ack 1 6", "withhold-ack 0 6", "withhold-ack 3 6"};
  for (const char* script : scripts) {
    for (const uint8_t keep_running : {0, 1}) {
      SCOPED_TRACE(std::string(script) + (keep_running != 0 ? ", the link watch's restart" : ", the start-up"));
      Rig rig(script);
      ASSERT_EQ(rig.Boot(), kBootFailed);
      ASSERT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
      const uint32_t resets = rig.sim.GetStats().resets;
      rig.wire->Advance(5000);
      rig.boot.keep_running = keep_running;
      EXPECT_EQ(rig.Boot(true), kBootDone);
      EXPECT_TRUE(rig.sim.Configured());
      EXPECT_EQ(rig.sim.GetStats().resets, resets);
      EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
      EXPECT_LT(rig.boot_ms, 5000u);
    }
  }
}

// A frame that lost a byte of its length on the way reads to the processor as up to a chunk's
// frame long: it takes the commands after it, link checks too, as that frame's rest. A processor
// that still runs is found running all the same (idle bytes complete the frame it counts).
TEST(BootWithSimulator, AProcessorCountingABrokenFrameIsFoundRunning) {
  Rig rig;
  ASSERT_EQ(rig.Boot(), kBootDone);
  // A configuration frame's head without its length's low byte: 2048 + its group's bytes to come.
  const uint8_t broken[] = {kDspMark0, kDspMark1, 0x00, static_cast<uint8_t>(DspGroup::kConfig), 0xFF, 0x02};
  ASSERT_EQ(Host_Write_Dsp(&rig.link, broken, sizeof broken), 0);
  rig.wire->Advance(100);
  const uint32_t resets = rig.sim.GetStats().resets;
  EXPECT_EQ(Dsp_Find_Running(&rig.link, &rig.cfg), 1);
  EXPECT_EQ(rig.sim.GetStats().resets, resets);
  EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
}

// A configuration command whose length lost its low byte on the line reads to the processor as
// a frame of a chunk's length: it takes the command's tries after it as that frame's rest. The
// tries go on after idle bytes that complete it, and the boot ends configured, within the
// command's attempts (each command of the configuration in turn; the offsets from a clean boot).
TEST(BootWithSimulator, AConfigurationCommandThatLostItsLengthIsTakenOnALaterTry) {
  static std::vector<uint8_t> written;
  static int (*port_write)(void*, const uint8_t*, uint32_t, uint32_t*) = nullptr;
  written.clear();
  {
    Rig clean;
    port_write = clean.link.io.write_port;
    clean.link.io.write_port = [](void* u, const uint8_t* b, uint32_t n, uint32_t* w) {
      written.insert(written.end(), b, b + n);
      return port_write(u, b, n, w);
    };
    ASSERT_EQ(clean.Boot(), kBootDone);
  }
  // The first frame of group 8 with this first word after the program start (code 22).
  const auto offset_of = [](uint16_t code) -> int64_t {
    bool started = false;
    for (size_t i = 0; i + 7 < written.size(); ++i) {
      const uint8_t* f = &written[i];
      if (f[0] != kDspMark0 || f[1] != kDspMark1 || f[4] != static_cast<uint8_t>(DspGroup::kConfig) || f[5] != 0xFF)
        continue;
      const uint16_t word = static_cast<uint16_t>(f[6] | (f[7] << 8));
      if (!started) {
        started = word == 22;
      } else if (word == code) {
        return static_cast<int64_t>(i);
      }
    }
    return -1;
  };
  struct Case {
    uint16_t code;
    const char* name;
  };
  const Case cases[] = {{2, "receiver settings"}, {1, "receiver front end"}, {0, "clock"}, {5, "tracking start"}};
  for (const Case& c : cases) {
    const int64_t at = offset_of(c.code);
    ASSERT_GE(at, 0) << c.name;
    const std::string script = "drop rx b=" + std::to_string(at + 2) + " 1";
    Rig rig(script);
    EXPECT_EQ(rig.Boot(), kBootDone) << c.name << ": " << script;
    EXPECT_TRUE(rig.sim.Configured()) << c.name;
  }
}

// The start sent again (the link watch's, when the first brought no epoch) goes after idle bytes
// that complete a frame the processor may still be counting: a frame that lost the low byte of its
// length would take the start as its rest. The first start goes without them.
TEST(BootWithSimulator, AStartSentAgainReachesAProcessorCountingABrokenFrame) {
  for (const int again : {0, 1}) {
    Rig rig;
    ASSERT_EQ(rig.Boot(), kBootDone);
    const uint8_t broken[] = {kDspMark0, kDspMark1, 0x00, static_cast<uint8_t>(DspGroup::kConfig), 0xFF, 0x02};
    ASSERT_EQ(Host_Write_Dsp(&rig.link, broken, sizeof broken), 0);
    Dsp_Send_Start(&rig.link, again);
    rig.wire->Advance(1500);
    EXPECT_EQ(rig.sim.EpochsRunning(), again == 1) << "again " << again;
    EXPECT_EQ(rig.sim.GetStats().epochs > 0, again == 1) << "again " << again;
  }
}

// The processor takes an image in chunks of whole words up to 2048 bytes (the image's last one is
// 1358 bytes); an empty chunk, or a last one (group 13) of 2048 bytes, makes it refuse the image,
// unanswered.
TEST(BootWithSimulator, ProcessorTakesChunksOfAnyLengthUpTo2048Bytes) {
  const auto& image = Dsp_Get_Download_Image();
  const uint8_t* h = image.data();
  const struct {
    DspGroup group;
    uint32_t bytes;
    bool taken;
  } cases[] = {{DspGroup::kDownloadChunk, 2048, true}, {DspGroup::kDownloadChunk, 1024, true},
               {DspGroup::kDownloadChunk, 64, true},   {DspGroup::kDownloadChunk, 2, true},
               {DspGroup::kDownloadChunk, 0, false},   {DspGroup::kDownloadLast, 2048, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Rig rig;
    // The boot's steps up to the download start, at the boot speed and then the target speed.
    Host_Set_Dsp_Line(&rig.link, kDspBootBaud, 0);
    for (int i = 0; i < 2; ++i) Dsp_Send_Cmd(&rig.link, DspGroup::kConfig, {20, 288, 426});
    rig.wire->Advance(50);
    Dsp_Send_Cmd(&rig.link, DspGroup::kBootNotice, {16});
    const uint16_t code = Dsp_Baud_Code(rig.cfg.baudrate, rig.cfg.dsp_interface);
    Dsp_Send_Cmd(&rig.link, DspGroup::kConfig, {21, code});
    rig.wire->Advance(10);
    Host_Set_Dsp_Line(&rig.link, rig.cfg.baudrate, 1);
    Dsp_Send_Cmd(&rig.link, DspGroup::kConfig, {21, code});
    rig.wire->Advance(10);
    ASSERT_EQ(rig.sim.BootStage(), bbsim::kStageBaud);
    Dsp_Send_Cmd(&rig.link, DspGroup::kDownloadStart,
                 {Dsp_Image_Header_Word(h, 0), Dsp_Image_Header_Word(h, 1), Dsp_Image_Header_Word(h, 2),
                  Dsp_Image_Header_Word(h, 3)});
    rig.wire->Advance(10);
    ASSERT_EQ(rig.sim.BootStage(), bbsim::kStageDownload);
    Dsp_Send_Block(&rig.link, c.group, c.bytes / 2, h + kDspImageHeaderBytes);
    rig.wire->Advance(50);
    EXPECT_EQ(rig.sim.BootStage(), c.taken ? bbsim::kStageDownload : bbsim::kStageBaud);
    EXPECT_EQ(rig.sim.GetStats().chunks, c.taken ? 1u : 0u);
  }
}

// The image body the engine downloads.
std::vector<uint8_t> ImageBody() {
  const auto& image = Dsp_Get_Download_Image();
  return std::vector<uint8_t>(image.begin() + kDspImageHeaderBytes, image.end());
}

// Boots as the engine does at a start, and again (up to three boots) as its next starts do while
// the boot fails; after each, what the processor holds is the image's start (no chunk taken
// twice, none skipped). The last boot's result.
int BootAsTheEngineDoes(Rig* rig, const std::vector<uint8_t>& body) {
  int result = kBootFailed;
  for (int boots = 0; boots < 3 && result != kBootDone; ++boots) {
    result = rig->Boot(true);
    const auto& held = rig->sim.GetStats().image;
    EXPECT_LE(held.size(), body.size());
    if (held.size() <= body.size()) {
      EXPECT_TRUE(std::equal(held.begin(), held.end(), body.begin()));
    }
  }
  return result;
}

// Boots as the engine does, with the device's reader on the line, through the script's one reset at
// `at` ms: the image must be whole at the end. Returns how long after the reset it was whole again
// (0, and a failure, when it was not after it).
uint64_t ImageWholeAgainAfterReset(const std::string& script, uint32_t baud, uint32_t at,
                                   const std::vector<uint8_t>& body) {
  Rig rig(script);
  rig.wire->SetReaderQuiet(true);
  rig.cfg.baudrate = baud;
  EXPECT_EQ(BootAsTheEngineDoes(&rig, body), kBootDone);
  EXPECT_EQ(rig.sim.GetStats().resets, 1u);
  EXPECT_TRUE(rig.sim.GetStats().image == body);
  const uint64_t whole_ms = rig.sim.GetStats().image_accepted_ms;
  EXPECT_GT(whole_ms, at);
  return whole_ms > at ? whole_ms - at : 0;
}

// The download under steady loss from power-on at every loss at which the reports flow (up to
// 2 %), towards the processor, from it and both ways, starting at several places of the byte
// streams, at both line speeds: the processor takes the very image the engine holds, byte for
// byte (a chunk whose acknowledgement was lost is not taken twice, none is skipped), within 45 s
// of device time, which leaves the first fix its time, and the engine's boots end with it running.
TEST(BootWithSimulator, DownloadEndsWholeAtEveryLoss) {
  const std::vector<uint8_t> body = ImageBody();
  const uint32_t permilles[] = {0, 1, 5, 10, 20};
  const char* directions[] = {"tx", "rx", "both"};
  const uint32_t phases[] = {0, 101, 997};  // byte offset where the loss starts
  for (uint32_t baud : {921600u, 115200u}) {
    for (uint32_t permille : permilles) {
      for (const char* dir : directions) {
        for (uint32_t phase : phases) {
          std::string script = "# clean\n";
          for (const char* d : {"tx", "rx"}) {
            if (permille != 0 && (std::string(dir) == d || std::string(dir) == "both"))
              script +=
                  "lose " + std::string(d) + " b=" + std::to_string(phase) + " " + std::to_string(permille) + "\n";
          }
          SCOPED_TRACE(script + "at " + std::to_string(baud));
          Rig rig(script);
          rig.cfg.baudrate = baud;
          EXPECT_EQ(BootAsTheEngineDoes(&rig, body), kBootDone);
          EXPECT_EQ(rig.sim.BootStage(), bbsim::kStageRunning);
          EXPECT_TRUE(rig.sim.GetStats().image == body);
          const uint64_t whole_ms = rig.sim.GetStats().image_accepted_ms;
          EXPECT_GT(whole_ms, 0u);
          EXPECT_LT(whole_ms, 45000u);
          std::printf("%6u bit/s %4.1f %% %-4s from byte %5u: image whole at %5.1f s, %u chunks, %u damaged\n", baud,
                      permille / 10.0, dir, phase, whole_ms / 1000.0, rig.sim.GetStats().chunks,
                      rig.sim.GetStats().bad_commands);
        }
      }
    }
  }
}

// A processor that resets itself in the download (its boot loader listens at the boot speed, and
// what it held is gone) is found there within a few unanswered link checks and booted again from
// its divisors: the image is whole again soon after the reset, not after the download's
// recoveries and a resumed boot's checks at the line's speed (4-8 s more), and what the processor
// holds is always the image's start. Both line speeds, clean and under 2 % loss both ways, resets
// at several places of the download.
TEST(BootWithSimulator, AResetInTheDownloadIsFoundAtTheBootSpeed) {
  const std::vector<uint8_t> body = ImageBody();
  struct Case {
    uint32_t baud;
    uint32_t permille;
    std::vector<uint32_t> reset_ms;
    uint64_t again_ms;  // the image whole again at most this long after the reset
  };
  const Case cases[] = {
      {921600, 0, {150, 250, 350}, 1500},
      {115200, 0, {300, 1200, 2400}, 4000},
      {921600, 20, {2000, 6000, 10000}, 20000},
      {115200, 20, {5000, 15000, 25000}, 40000},
  };
  for (const Case& c : cases) {
    for (const uint32_t at : c.reset_ms) {
      std::string script = "reset t=" + std::to_string(at) + "\n";
      if (c.permille != 0)
        script += "lose tx t=0 " + std::to_string(c.permille) + "\nlose rx t=0 " + std::to_string(c.permille) + "\n";
      SCOPED_TRACE(script + "at " + std::to_string(c.baud));
      const uint64_t again_ms = ImageWholeAgainAfterReset(script, c.baud, at, body);
      EXPECT_LT(again_ms, c.again_ms);
      std::printf("%6u bit/s %4.1f %% both, reset at %5.1f s: image whole again %5.1f s after it\n", c.baud,
                  c.permille / 10.0, at / 1000.0, again_ms / 1000.0);
    }
  }
}

// The same with the device's reader on the line (an answer one byte short is completed and mended
// once the line has been quiet a few milliseconds), the reset swept across the whole download
// under 2 % loss both ways from two starts in the byte streams. A chunk whose answer lost a byte
// waits the few milliseconds for the mend instead of asking where the processor is (a link check
// whose answer then loses its first byte to the broken one), and a boot found reset in its
// boot loader counts its steps' recoveries anew (before, the recoveries the first boot had spent
// ended the new one at its first lost answer, and a resumed boot asked seconds at the line's speed
// first). Held: the image byte for byte, each row's time from the reset to the image whole again,
// and the rows' mean (printed: mean and worst per speed).
TEST(BootWithSimulator, AResetAnywhereInTheDownloadUnderLossLoadsTheImageAgainSoon) {
  const std::vector<uint8_t> body = ImageBody();
  struct Case {
    uint32_t baud;
    uint32_t first_ms, step_ms, last_ms;  // the reset's times
    uint64_t again_ms;                    // each row's image whole again within this of the reset
    uint64_t mean_ms;                     // and the rows' mean
  };
  const Case cases[] = {
      {921600, 500, 1500, 12500, 20000, 14000},
      {115200, 1000, 3000, 25000, 35000, 30500},
  };
  const char* starts[] = {"t=0", "b=7"};
  for (const Case& c : cases) {
    uint64_t sum = 0, worst = 0, rows = 0;
    for (uint32_t at = c.first_ms; at <= c.last_ms; at += c.step_ms) {
      for (const char* from : starts) {
        const std::string script =
            "reset t=" + std::to_string(at) + "\nlose tx " + from + " 20\nlose rx " + from + " 20\n";
        SCOPED_TRACE(script + "at " + std::to_string(c.baud));
        const uint64_t again_ms = ImageWholeAgainAfterReset(script, c.baud, at, body);
        EXPECT_LT(again_ms, c.again_ms);
        sum += again_ms;
        worst = std::max<uint64_t>(worst, again_ms);
        ++rows;
      }
    }
    std::printf(
        "%6u bit/s, 2 %% both, %llu resets across the download: image whole again %.1f s after it on average, "
        "at most %.1f s\n",
        c.baud, static_cast<unsigned long long>(rows), sum / 1000.0 / rows, worst / 1000.0);
    EXPECT_LT(sum / rows, c.mean_ms) << c.baud;
  }
}

// The processor's answers held up on the line (30 ms to 3 s, from every eighth of a second or so
// over the boot) in a download under 1 % loss both ways: link checks go unanswered, and a run of
// their answers comes late, the first of them read as the answer to the engine's last check.
// What the processor holds is always the image's start, and the engine's boots end with the
// image whole.
TEST(BootWithSimulator, AnswersHeldUpInTheDownloadLeaveTheImageWhole) {
  const std::vector<uint8_t> body = ImageBody();
  for (uint32_t baud : {921600u, 115200u}) {
    for (uint32_t at_ms = 700; at_ms < 6000; at_ms += 131) {
      for (uint32_t hold_ms : {30u, 90u, 250u, 700u, 1500u, 3000u}) {
        const std::string script = "lose tx t=0 10\nlose rx t=0 10\ndelay tx t=" + std::to_string(at_ms) + " " +
                                   std::to_string(hold_ms) + "\n";
        SCOPED_TRACE(script + "at " + std::to_string(baud));
        Rig rig(script);
        rig.cfg.baudrate = baud;
        EXPECT_EQ(BootAsTheEngineDoes(&rig, body), kBootDone);
        EXPECT_TRUE(rig.sim.GetStats().image == body);
      }
    }
  }
}
