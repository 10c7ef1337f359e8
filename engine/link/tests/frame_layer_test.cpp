// Frame parser, packet layout, check byte, scrambling and frame processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/link/dsp_answer_mend.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_port.h"
#include "engine/link/dsp_report_heads.h"
#include "engine/link/tests/link_fixture.h"

namespace {

class FrameLayer : public ::testing::Test {
 protected:
  void SetUp() override { Dsp_Link_Init(&link, host.Io()); }
  FakeHost host;
  DspLink link;
};

// Counts frames reaching the queue.
uint16_t Queued(const DspLink& l) { return l.frame_queue->count; }

}  // namespace

TEST_F(FrameLayer, EpochEndCommandIsTheHandBuiltPacket) {
  ASSERT_EQ(Dsp_Send_Cmd(&link, DspGroup::kEpochEnd, {}), 0);
  const std::vector<uint8_t> want = {0x04, 0x24, 0x09, 0x00, 0x1C, 0xFF, 0xEA, 0x0D, 0x0A};
  EXPECT_EQ(host.written, want);
}

TEST_F(FrameLayer, CommandWordsGoLowByteFirstWithXorCheck) {
  Dsp_Send_Cmd(&link, DspGroup::kConfig, {20, 288, 426});
  const std::vector<uint8_t> want = {0x04,
                                     0x24,
                                     0x0F,
                                     0x00,
                                     0x08,
                                     0xFF,
                                     0x14,
                                     0x00,
                                     0x20,
                                     0x01,
                                     0xAA,
                                     0x01,
                                     0x0F ^ 0x08 ^ 0xFF ^ 0x14 ^ 0x20 ^ 0x01 ^ 0xAA ^ 0x01,
                                     0x0D,
                                     0x0A};
  EXPECT_EQ(host.written, want);
}

TEST_F(FrameLayer, CommandsOverTheLimitsAreNotSent) {
  EXPECT_NE(Dsp_Send_Cmd(&link, DspGroup::kConfig, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), 0);
  uint16_t words[512] = {};
  EXPECT_NE(Dsp_Send_Words(&link, DspGroup::kConfig, 512, words), 0);
  EXPECT_TRUE(host.written.empty());
}

TEST(Scramble, DescrambleTableAndInverse) {
  uint8_t b[2] = {0x00, 0xFF};
  Dsp_Descramble(b, 2);
  EXPECT_EQ(b[0], 0x59);
  EXPECT_EQ(b[1], 0xA6);
  for (int v = 0; v < 256; ++v) {
    uint8_t x = static_cast<uint8_t>(v);
    Dsp_Scramble(&x, 1);
    Dsp_Descramble(&x, 1);
    EXPECT_EQ(x, v);
  }
}

TEST_F(FrameLayer, ReceivedRegisterReplyIsDescrambledAndStored) {
  Feed(&link, MakeRxFrame(20, {0x34, 0x12, 0x78, 0x56}, true));
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(host.posted[0], Msg_Code(EngineMsgId::kDspFrame));
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.raw.ch20_flag, 1);
  EXPECT_EQ(std::memcmp(link.raw.ch20, "\x34\x12\x78\x56", 4), 0);
}

TEST_F(FrameLayer, GarbageAndSplitFramesBetweenValidOnes) {
  std::vector<uint8_t> s = {0x00, 0xFF, 0x24, 0x0D, 0x0A, 0x13};
  auto a = MakeRxFrame(29, {0, 0}, true);
  s.insert(s.end(), a.begin(), a.end());
  s.insert(s.end(), {0x04, 0x11, 0x24});  // broken start pattern
  auto b = MakeRxFrame(40, {0, 1, 2, 3, 4, 5, 6, 7}, true);
  // b arrives in three pieces.
  Feed(&link, s);
  Feed(&link, std::vector<uint8_t>(b.begin(), b.begin() + 3));
  Feed(&link, std::vector<uint8_t>(b.begin() + 3, b.begin() + 9));
  Feed(&link, std::vector<uint8_t>(b.begin() + 9, b.end()));
  EXPECT_EQ(Queued(link), 2);
  link.wait_bits = kWaitClock;
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.wait_bits, 0);  // ack 0
  EXPECT_EQ(link.raw.ch40_flag, 1);
  EXPECT_EQ(link.frames_dropped, 0u);
}

TEST_F(FrameLayer, StrayMarkerBeforeAFrameHidesNothing) {
  std::vector<uint8_t> s = {0x04};
  auto a = MakeRxFrame(40, {0, 1, 2, 3, 4, 5, 6, 7}, true);
  s.insert(s.end(), a.begin(), a.end());
  auto b = MakeRxFrame(40, {0, 1, 2, 3, 4, 5, 6, 7}, true);
  s.insert(s.end(), b.begin(), b.end());
  Feed(&link, s);
  EXPECT_EQ(Queued(link), 2);
}

// A byte lost on the line, or one too many, at any position of a frame costs that frame only:
// the frame that follows is read whole, and so is the one after it, however the stream is cut
// into reads. The damaged frame itself is taken only as it was sent: when it lost a mark or a
// length byte (the rest of its head tells it), or gained a byte before its head.
TEST_F(FrameLayer, ALostOrExtraByteCostsOnlyItsOwnFrame) {
  std::vector<uint8_t> report(48, 0x5A);
  report[0] = 3;  // a channel report the engine would take whole
  const auto damaged = MakeRxFrame(41, report, true);
  const std::vector<uint8_t> next_payload = {9, 8, 7, 6, 5};
  const auto next = MakeRxFrame(42, next_payload, true);
  const auto last = MakeRxFrame(40, {0, 1, 2, 3, 4, 5, 6, 7}, true);
  for (const bool extra : {false, true}) {
    for (size_t at = extra ? 1 : 0; at < damaged.size(); ++at) {
      for (const size_t piece : {size_t{1}, size_t{7}, size_t{1000}}) {
        Dsp_Link_Init(&link, host.Io());
        std::vector<uint8_t> s = damaged;
        if (extra)
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), 0x0D);
        else
          s.erase(s.begin() + static_cast<std::ptrdiff_t>(at));
        s.insert(s.end(), next.begin(), next.end());
        s.insert(s.end(), last.begin(), last.end());
        for (size_t i = 0; i < s.size(); i += piece)
          Feed(&link, std::vector<uint8_t>(s.begin() + static_cast<std::ptrdiff_t>(i),
                                           s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), i + piece))));
        Dsp_Process_Frames(&link);
        const std::string where =
            (extra ? "extra byte at " : "lost byte at ") + std::to_string(at) + ", reads of " + std::to_string(piece);
        const bool whole_but_head = (!extra && at <= kDspHeadLostLast) || (extra && at == 1);
        EXPECT_EQ(link.raw.ch41_pending, whole_but_head ? 1u << 3 : 0u) << where;
        if (whole_but_head) {
          EXPECT_EQ(std::memcmp(link.raw.ch41[3], report.data(), report.size()), 0) << where;
        }
        ASSERT_EQ(link.raw.ch42_flag, 1) << where;
        EXPECT_EQ(std::memcmp(link.raw.ch42, next_payload.data(), next_payload.size()), 0) << where;
        EXPECT_EQ(link.raw.ch40_flag, 1) << where;
      }
    }
  }
}

// A report with a length of its own (a burst's status, channel measurement, subframe-time or
// timing report) that lost a mark or a length byte on the line is not found by its marks, or reads
// a length no frame has: the rest of its head tells it, and it is taken exactly as sent, as is
// every other frame of the burst. Two such frames in a row too, and every frame of the burst,
// however the stream is cut into reads.
TEST_F(FrameLayer, AReportThatLostAMarkOrALengthByteIsTakenAsSent) {
  std::vector<uint8_t> meas(kDspChanMeasPayload, 0x5A);
  meas[0] = 3;
  meas[1] = 17;
  const struct {
    uint8_t channel;
    std::vector<uint8_t> payload;
  } burst[] = {
      {kDspStatusChannel, {0, 0x12, 0x34, 0x56, 0x78, 1, 2, 3}},
      {kDspChanMeasChannel, meas},
      {kDspSubframeTimeChannel, {0, 0x12, 0x34, 0x56, 0x79}},
      {kDspTimingChannel, {0x12, 0x34, 0x56, 0x78, 9, 8, 7, 6, 5, 4}},
  };
  constexpr size_t kFrames = std::size(burst);
  constexpr size_t kNone = kFrames;
  struct Loss {
    size_t frame, place;
  };
  std::vector<std::vector<Loss>> rows;
  for (size_t f = 0; f < kFrames; ++f)
    for (size_t place = 0; place <= kDspHeadLostLast; ++place) rows.push_back({{f, place}});
  rows.push_back({{0, 0}, {1, 1}});
  rows.push_back({{1, 3}, {2, 2}});
  rows.push_back({{2, 1}, {3, 0}});
  rows.push_back({{0, 2}, {1, 0}, {2, 3}, {3, 1}});
  for (const auto& losses : rows) {
    for (const size_t piece : {size_t{1}, size_t{1000}}) {
      Dsp_Link_Init(&link, host.Io());
      Dsp_Set_Link_State(&link, kDspLinkRunning);
      const uint32_t heads_before = link.frames_heads_mended, dropped_before = link.frames_dropped;
      std::vector<uint8_t> s;
      std::string where = "lost:";
      for (size_t f = 0; f < kFrames; ++f) {
        auto frame = MakeRxFrame(burst[f].channel, burst[f].payload, true);
        size_t place = kNone;
        for (const Loss& l : losses)
          if (l.frame == f) place = l.place;
        if (place != kNone) {
          frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(place));
          where += " frame " + std::to_string(f) + " place " + std::to_string(place);
        }
        s.insert(s.end(), frame.begin(), frame.end());
      }
      where += ", reads of " + std::to_string(piece);
      for (size_t i = 0; i < s.size(); i += piece)
        Feed(&link, std::vector<uint8_t>(s.begin() + static_cast<std::ptrdiff_t>(i),
                                         s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), i + piece))));
      Dsp_Process_Frames(&link);
      ASSERT_EQ(link.raw.ch40_flag, 1) << where;
      EXPECT_EQ(std::memcmp(link.raw.ch40, burst[0].payload.data(), kDspStatusPayload), 0) << where;
      ASSERT_EQ(link.raw.ch41_pending, 1u << 3) << where;
      EXPECT_EQ(std::memcmp(link.raw.ch41[3], meas.data(), kDspChanMeasPayload), 0) << where;
      ASSERT_EQ(link.raw.ch42_flag, 1) << where;
      EXPECT_EQ(std::memcmp(link.raw.ch42, burst[2].payload.data(), kDspSubframeTimePayload), 0) << where;
      ASSERT_EQ(link.raw.ch44_flag, 1) << where;
      EXPECT_EQ(std::memcmp(link.raw.ch44, burst[3].payload.data(), kDspTimingPayload), 0) << where;
      EXPECT_EQ(link.frames_heads_mended - heads_before, losses.size()) << where;
      EXPECT_EQ(link.frames_dropped - dropped_before, 0u) << where;
    }
  }
}

// A timing report that lost its CR or its LF came whole but for it: when the quiet line after its
// burst completes it, it is the burst's own and is taken; completed by the next frame's first
// byte it may be a burst late, and it is dropped. A status report that lost its LF is dropped as
// before. The frame after each arrives whole.
TEST_F(FrameLayer, ATimingReportThatLostItsCrOrLfIsTakenOnlyAtTheQuietLine) {
  const std::vector<uint8_t> tick = {0x10, 0x27, 0, 0, 1, 2, 3, 4, 5, 6};
  const auto timing = MakeRxFrame(kDspTimingChannel, tick, true);
  const std::vector<uint8_t> status_payload = {0, 1, 2, 3, 4, 5, 6, 7};
  const auto status = MakeRxFrame(40, status_payload, true);
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    bool quiet;  // the line falls quiet after the frame; else the next burst's status report follows
    bool taken;
  };
  const Case cases[] = {
      {"timing, LF lost, quiet line", std::vector<uint8_t>(timing.begin(), timing.end() - 1), true, true},
      {"timing, CR lost, quiet line",
       [&] {
         auto f = timing;
         f.erase(f.end() - 2);
         return f;
       }(),
       true, true},
      {"timing, LF lost, next burst", std::vector<uint8_t>(timing.begin(), timing.end() - 1), false, false},
      {"timing, CR lost, next burst",
       [&] {
         auto f = timing;
         f.erase(f.end() - 2);
         return f;
       }(),
       false, false},
      {"status, LF lost, next frame", std::vector<uint8_t>(status.begin(), status.end() - 1), false, false},
  };
  for (const Case& c : cases) {
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    const uint32_t mended = link.frames_ends_mended, dropped = link.frames_dropped;
    Feed(&link, c.frame);
    if (c.quiet) {
      Dsp_Line_Quiet(&link);
    } else {
      Feed(&link, status);
    }
    Dsp_Process_Frames(&link);
    EXPECT_EQ(link.raw.ch44_flag, c.taken ? 1 : 0) << c.what;
    EXPECT_EQ(link.frames_ends_mended - mended, c.taken ? 1u : 0u) << c.what;
    if (c.taken) {
      EXPECT_EQ(std::memcmp(link.raw.ch44, tick.data(), tick.size()), 0) << c.what;
    } else {
      EXPECT_EQ(link.frames_dropped - dropped, 1u) << c.what;
    }
    if (!c.quiet) {
      ASSERT_EQ(link.raw.ch40_flag, 1) << c.what;
      EXPECT_EQ(std::memcmp(link.raw.ch40, status_payload.data(), status_payload.size()), 0) << c.what;
    }
  }
}

TEST_F(FrameLayer, LengthHighByteTwoAbandonsAndParserResumes) {
  std::vector<uint8_t> s = {0x04, 0x24, 0x00, 0x02, 0xAA, 0xBB};
  auto a = MakeRxFrame(42, {0, 1, 2, 3, 4}, true);
  s.insert(s.end(), a.begin(), a.end());
  Feed(&link, s);
  EXPECT_EQ(Queued(link), 1);
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.raw.ch42_flag, 1);
}

TEST_F(FrameLayer, LengthIsUnsigned128) {
  std::vector<uint8_t> payload(128 - 9, 0x11);
  auto f = MakeRxFrame(46, payload, true);
  ASSERT_EQ(f[2], 0x80);
  Feed(&link, f);
  EXPECT_EQ(Queued(link), 1);
}

TEST_F(FrameLayer, FrameLengthLimits) {
  struct Case {
    uint32_t total;
    bool accepted;
  };
  const Case cases[] = {{256, true}, {257, false}, {10, true}, {9, false}, {511, false}};
  for (const Case& c : cases) {
    Dsp_Link_Init(&link, host.Io());
    std::vector<uint8_t> payload(c.total >= 9 ? c.total - 9 : 0, 0x00);
    if (!payload.empty()) payload[0] = 0;  // channel 41 index after descrambling must be valid: use ch 46
    auto f = MakeRxFrame(46, payload, true);
    Feed(&link, f);
    Dsp_Process_Frames(&link);
    EXPECT_EQ(link.raw.ch46_flag, c.accepted ? 1 : 0) << c.total;
  }
}

TEST_F(FrameLayer, BadCheckByteOrTailIsDropped) {
  auto f = MakeRxFrame(40, {1, 2, 3, 4, 5, 6, 7, 8}, true);
  auto g = f;
  f[f.size() - 3] ^= 0x01;
  g[g.size() - 2] = 0x0E;
  Feed(&link, f);
  Feed(&link, g);
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.raw.ch40_flag, 0);
  EXPECT_EQ(link.frames_dropped, 2u);
}

TEST_F(FrameLayer, FrameSplitOverRingEndIsFound) {
  // Fill the ring almost to its end with consumed filler, then send a frame across the wrap.
  std::vector<uint8_t> filler(kDspPort1InSize - 5, 0x55);
  Feed(&link, filler);
  TextRing* in = link.ports[1].in;
  in->read.store(in->write.load());
  Feed(&link, MakeRxFrame(29, {22, 0}, false));
  ASSERT_EQ(Queued(link), 1);
  EXPECT_GE(link.frame_slots[0], link.port1_in + kDspPort1InSize - 5);
  Dsp_Set_Link_State(&link, kDspLinkBooting);
  link.wait_bits = kWaitDivisors;
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.wait_bits, 0);
}

TEST_F(FrameLayer, OneMessagePerBlockAndNoneWhileBootingOrAsleep) {
  auto a = MakeRxFrame(40, {1, 2, 3, 4, 5, 6, 7, 8}, true);
  auto two = a;
  two.insert(two.end(), a.begin(), a.end());
  const struct {
    uint16_t state;
    size_t posts;
  } cases[] = {{kDspLinkRunning, 1}, {kDspLinkWaking, 1}, {kDspLinkBooting, 0}, {kDspLinkAsleep, 0}};
  for (const auto& c : cases) {
    Dsp_Link_Init(&link, host.Io());
    host.posted.clear();
    Dsp_Set_Link_State(&link, c.state);
    Feed(&link, two);
    EXPECT_EQ(host.posted.size(), c.posts) << c.state;
  }
}

TEST_F(FrameLayer, BootFailedStateDropsBytes) {
  Dsp_Set_Link_State(&link, kDspLinkBootFailed);
  Feed(&link, MakeRxFrame(40, {1, 2, 3, 4, 5, 6, 7, 8}, true));
  EXPECT_EQ(Queued(link), 0);
  EXPECT_TRUE(Txt_Is_Empty(link.ports[1].in));
}

TEST_F(FrameLayer, PortZeroNeverReportsAFrame) {
  auto f = MakeRxFrame(40, {1, 2, 3, 4, 5, 6, 7, 8}, true);
  for (uint8_t b : f) {
    Txt_Put_Char(link.ports[0].in, b);
    EXPECT_EQ(Dsp_Parse_Byte(&link, &link.ports[0], b), 0);
  }
}

TEST_F(FrameLayer, QueueDropsThe73rdFrame) {
  auto a = MakeRxFrame(42, {0, 1, 2, 3, 4}, true);  // 14 bytes
  Dsp_Set_Link_State(&link, kDspLinkAsleep);
  for (int i = 0; i < 73; ++i) Feed(&link, a);
  EXPECT_EQ(Queued(link), 72);
  EXPECT_EQ(link.frames_rx_dropped.load(), 1u);
}

TEST_F(FrameLayer, ChannelBuffersAndAcknowledgements) {
  // Index 16 on channel 41 is ignored.
  std::vector<uint8_t> p41(48, 0);
  p41[0] = 16;
  EXPECT_EQ(Dsp_Store_Report(&link, 41, 48, p41.data()), 0);
  EXPECT_EQ(link.raw.ch41_pending, 0);
  // Ack 3 clears event bit 0x0008, not a wait bit.
  link.event_bits = 0x0008;
  link.wait_bits = 0x0008;
  const uint8_t ack3[2] = {3, 0};
  Dsp_Store_Report(&link, 29, 2, ack3);
  EXPECT_EQ(link.event_bits, 0);
  EXPECT_EQ(link.wait_bits, 0x0008);
  // Ack 21 leaves the chunk pending for a resend; 20 accepts it.
  link.wait_bits = kWaitChunk;
  const uint8_t ack21[2] = {21, 0}, ack20[2] = {20, 0};
  Dsp_Store_Report(&link, 29, 2, ack21);
  EXPECT_EQ(link.wait_bits, kWaitChunkAgain);
  Dsp_Store_Report(&link, 29, 2, ack20);
  EXPECT_EQ(link.wait_bits, 0);
  // Link-check reply carries the stage.
  link.wait_bits = kWaitLinkCheck;
  const uint8_t check[2] = {7, 0xAA};
  Dsp_Store_Report(&link, 29, 2, check);
  EXPECT_EQ(link.wait_bits, 0);
  EXPECT_EQ(link.link_stage, 7);
  // A payload longer than its buffer is cut at the buffer.
  std::vector<uint8_t> big(247, 0xEE);
  big[0] = 3;
  EXPECT_EQ(Dsp_Store_Report(&link, 41, 247, big.data()), 1);
  EXPECT_EQ(link.raw.ch41[3][47], 0xEE);
  EXPECT_EQ(link.raw.ch41[4][0], 0);
  // Sub-kind 16 counts, unknown sub-kind is ignored.
  const uint8_t sk16[16] = {16, 0, 0, 0, 0, 0, 1};
  Dsp_Store_Report(&link, 47, 16, sk16);
  EXPECT_EQ(link.sub.ready_count, 1);
  const uint8_t sk14[4] = {14};
  EXPECT_EQ(Dsp_Store_Report(&link, 47, 4, sk14), 0);
  EXPECT_EQ(Dsp_Store_Report(&link, 30, 4, sk14), 0);
}

TEST_F(FrameLayer, InputRoomNoticeFollowsTheThreshold) {
  link.room_notice = 0;
  link.room_threshold = 100;
  Feed(&link, MakeRxFrame(40, {1, 2, 3, 4, 5, 6, 7, 8}, true));
  Dsp_Process_Frames(&link);
  ASSERT_EQ(host.callbacks.size(), 1u);
  EXPECT_EQ(host.callbacks[0], kHostCbInputRoom);
}

TEST_F(FrameLayer, FailingPortWriteEndsWithAnError) {
  host.fail_writes = 1000;
  EXPECT_NE(Dsp_Send_Cmd(&link, DspGroup::kEpochEnd, {}), 0);
  EXPECT_TRUE(Txt_Is_Empty(link.ports[1].out));
  host.fail_writes = 0;
  host.stall = true;
  EXPECT_NE(Dsp_Send_Cmd(&link, DspGroup::kEpochEnd, {}), 0);
  host.stall = false;
  EXPECT_EQ(Dsp_Send_Cmd(&link, DspGroup::kEpochEnd, {}), 0);
}

// An answer of the booting processor that lost one byte, and nothing behind it (the processor
// waits for the engine's next step): the quiet line completes it, and it is taken as sent or not
// at all, never as another answer. A byte lost after the length leaves one reading of every
// answer but one: acknowledgement 0 without its check byte reads also as the acknowledgement
// whose code is the check byte of a zero payload, its code lost (a code the engine does not wait
// for), and is not taken. A byte lost in the start or the length hides the frame.
TEST_F(FrameLayer, ABootAnswerThatLostAByteIsTakenAsSentOrNotAtAll) {
  struct Answer {
    uint8_t code;
    uint8_t mark;
  };
  std::vector<Answer> answers;
  for (const DspAck& ack : kDspAcks) answers.push_back({ack.code, kDspAckMark});
  for (uint8_t stage = 1; stage <= 10; ++stage) answers.push_back({stage, kDspLinkCheckMark});
  answers.push_back({255, kDspLinkCheckMark});
  for (const Answer& a : answers) {
    const auto frame = MakeRxFrame(kDspAnswerChannel, {a.code, a.mark}, false);
    ASSERT_EQ(frame.size(), kDspAnswerFrame);
    for (size_t at = 0; at < frame.size(); ++at) {
      auto cut = frame;
      cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(at));
      Dsp_Link_Init(&link, host.Io());
      Dsp_Set_Link_State(&link, kDspLinkBooting);
      link.wait_bits = 0xFFFF;
      link.event_bits = 0xFFFF;
      link.link_stage = 0;
      const uint32_t mended_before = link.answers_mended;
      Feed(&link, cut);
      Dsp_Line_Quiet(&link);
      Dsp_Process_Frames(&link);
      const std::string where =
          "answer " + std::to_string(a.code) + "/" + std::to_string(a.mark) + ", byte " + std::to_string(at) + " lost";
      constexpr size_t kCheckAt = 8;
      const bool seen = at >= 4 && !(a.mark == kDspAckMark && a.code == 0 && at == kCheckAt);
      EXPECT_EQ(link.answers_mended - mended_before, seen ? 1u : 0u) << where;
      if (a.mark == kDspLinkCheckMark) {
        EXPECT_EQ(link.link_stage, seen ? a.code : 0) << where;
        EXPECT_EQ(link.wait_bits, seen ? 0xFFFF & ~kWaitLinkCheck : 0xFFFF) << where;
      } else {
        // Exactly the bits this acknowledgement clears, as when it came whole.
        DspLink whole;
        Dsp_Link_Init(&whole, host.Io());
        Dsp_Set_Link_State(&whole, kDspLinkBooting);
        whole.wait_bits = 0xFFFF;
        whole.event_bits = 0xFFFF;
        Feed(&whole, frame);
        Dsp_Process_Frames(&whole);
        EXPECT_EQ(link.wait_bits, seen ? whole.wait_bits : 0xFFFF) << where;
        EXPECT_EQ(link.event_bits, seen ? whole.event_bits : 0xFFFF) << where;
      }
    }
  }
}

// Only an answer is mended: a short frame of another channel, or one whose second byte is
// neither mark, has no reading.
TEST(AnswerMend, OnlyAnAnswerIsMended) {
  const std::vector<uint8_t> frames[] = {
      MakeRxFrame(28, {20, kDspAckMark}, false),
      MakeRxFrame(kDspAnswerChannel, {20, 0x55}, false),
  };
  for (const auto& frame : frames) {
    for (size_t at = 4; at < frame.size(); ++at) {
      auto cut = frame;
      cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(at));
      uint8_t out[kDspAnswerPayload] = {};
      EXPECT_EQ(Dsp_Mend_Answer_Frame(cut.data(), out), 0) << "byte " << at << " lost";
    }
  }
}

// An answer with one byte lost after its length, of each form the processor may send (an
// acknowledgement of every code, the engine's or not, a link check's answer of every stage): the
// mend gives the answer sent or nothing. Where the bytes that arrived read as two answers nothing
// is taken: the link check's answer whose check byte equals the mark, its stage lost, reads also
// as the answer of the mark's stage that lost its check byte.
TEST(AnswerMend, AnAnswerIsMendedAsSentOrNotAtAll) {
  const auto cut = [](std::vector<uint8_t> frame, size_t at) {
    frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(at));
    return frame;
  };
  const auto answer = [](int code, uint8_t mark) {
    return MakeRxFrame(kDspAnswerChannel, {static_cast<uint8_t>(code), mark}, false);
  };
  constexpr size_t kCheckAt = 8;
  int stage_with_mark_check = -1;
  for (int stage = 0; stage < 256; ++stage)
    if (answer(stage, kDspLinkCheckMark)[kCheckAt] == kDspLinkCheckMark) stage_with_mark_check = stage;
  ASSERT_GE(stage_with_mark_check, 0);
  ASSERT_NE(stage_with_mark_check, kDspLinkCheckMark);
  const auto two_readings = cut(answer(stage_with_mark_check, kDspLinkCheckMark), 6);
  ASSERT_EQ(two_readings, cut(answer(kDspLinkCheckMark, kDspLinkCheckMark), kCheckAt));
  uint8_t out[kDspAnswerPayload] = {0x11, 0x22};
  EXPECT_EQ(Dsp_Mend_Answer_Frame(two_readings.data(), out), 0);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(out[1], 0x22);

  int mended = 0;
  for (const uint8_t mark : {kDspAckMark, kDspLinkCheckMark}) {
    for (int code = 0; code < 256; ++code) {
      const auto frame = answer(code, mark);
      for (size_t at = 4; at < frame.size(); ++at) {
        const auto arrived = cut(frame, at);
        uint8_t got[kDspAnswerPayload] = {};
        const std::string where =
            "answer " + std::to_string(code) + "/" + std::to_string(mark) + ", byte " + std::to_string(at) + " lost";
        if (Dsp_Mend_Answer_Frame(arrived.data(), got) == 0) continue;
        ++mended;
        EXPECT_EQ(got[0], code) << where;
        EXPECT_EQ(got[1], mark) << where;
      }
    }
  }
  std::printf("%d answers mended\n", mended);
}
