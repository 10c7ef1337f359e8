#include "engine/link/dsp_boot.h"

#include <cmath>
#include <cstring>

#include "engine/link/download_image.h"
#include "engine/link/dsp_answer_mend.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/host_services.h"

namespace {

constexpr uint32_t kTcxoDefault = 16368000;
// Sends of one download chunk that the processor asks for again (acknowledgement 21) before
// recovery takes over.
constexpr int kChunkResends = 24;
// Polls for a chunk's answer once the chunk has gone wrong: the answer follows the chunk's
// last byte within milliseconds, and one that lost a byte is mended once the line has been quiet
// for a read's wait (50 ms).
constexpr uint32_t kChunkAckPollsLossy = 80;
// A chunk's answer follows its last byte by the processor's reply time and the answer's own
// frame on the line (11 bytes); the polls for it before the engine makes the line tell. (An
// answer later than that costs a link check, whose answer tells where the processor is.)
constexpr uint32_t kChunkReplyMs = 2;
constexpr uint32_t kAnswerFrameBits = 11 * 10;
// Idle bytes sent after a chunk left unanswered: a chunk that lost bytes on the line leaves the
// processor counting the ones missing, and this many complete it (its check then fails and the
// processor asks for it again, acknowledgement 21); the rest fall between frames, where the
// processor looks for a frame's start marks.
constexpr uint32_t kChunkFillBytes = 64;
// Idle bytes sent right after a shortened chunk: most chunks a lossy line damages lost one to
// three bytes.
constexpr uint32_t kChunkTrailBytes = 4;
// Idle bytes before a link check is sent again: more than the check's own frame (11 bytes).
constexpr uint32_t kCheckFillBytes = 16;
// Idle bytes that complete the longest frame the processor may be counting. Sent before a
// processor that does not answer is taken for silent (at 921600 bit/s 22 ms of line, at 38400
// half a second).
constexpr uint32_t kFlushFillBytes = kDspFlushFillBytes;
constexpr uint32_t kCheckFrameBytes = 2 + kDspFrameOverhead;
constexpr uint32_t kHeldAnswerFrameBytes = kDspLinkHeldPayload + kDspFrameOverhead;
constexpr int kCheckTries = 3;
// Unanswered link checks in a row in the download before one goes at the boot speed: a processor
// that reset itself listens there, in its boot loader (under 2 % loss both ways a live one leaves
// eight checks in a row unanswered about once in a thousand).
constexpr uint32_t kChecksBeforeBootSpeed = 8;
// Unanswered link checks in the download between idle runs of a whole chunk's frame.
constexpr uint32_t kChecksBeforeLongFill = 4;
// Polls without a further answer that end a run of answers (longer than an answer's frame at
// the boot speed).
constexpr uint32_t kAnswerQuietPolls = 5;
// Polls of a run of answers at most (a line that held many answers up a long while).
constexpr uint32_t kAnswerRunPolls = 2000;

// Line time (ms) one boot spends on a chunk the processor does not take before it gives up:
// the boot ends in bounded time on a line that almost never carries a whole chunk.
constexpr uint32_t kChunkStallMs = 20000;
constexpr uint32_t kChunkFrameBytes = kDspChunkBytes + kDspFrameOverhead;
constexpr uint32_t kChunkFrameBits = kChunkFrameBytes * 10;

// Sends of one chunk a boot makes within kChunkStallMs of line time (at least the sends of a
// recovery count's worth).
uint32_t ChunkSendBudget(uint32_t baud) {
  const uint32_t frame_ms = baud == 0 ? kChunkStallMs : (kChunkFrameBits * 1000 + baud - 1) / baud;
  const uint32_t sends = kChunkStallMs / (frame_ms == 0 ? 1 : frame_ms);
  return sends > kChunkResends ? sends : kChunkResends + 1;
}

uint32_t ChunkAnswerPolls(uint32_t baud) {
  const uint32_t answer_ms = baud == 0 ? 1 : (kAnswerFrameBits * 1000 + baud - 1) / baud;
  return kChunkReplyMs + 2 * answer_ms;
}

// Polls for a link check's answer in the download: the check's frame and its answer's (with the
// count) on the line, the processor's reply time, and as much again.
uint32_t CheckAnswerPolls(uint32_t baud) {
  const uint32_t frames_ms = baud == 0 ? 1 : ((kCheckFrameBytes + kHeldAnswerFrameBytes) * 10 * 1000 + baud - 1) / baud;
  return 2 * (kChunkReplyMs + frames_ms);
}

// Polls that wait, after a chunk's answer is overdue, for the reader to complete and mend an answer
// that lost a byte (the line quiet for kDspBootQuietMs): 0 above kDspBootQuietMaxBaud, where a link
// check's answer comes as soon. Mended, the answer spares a link check, and the check's answer its
// first byte, which would otherwise complete the broken answer (one check more).
uint32_t AnswerMendPolls(uint32_t baud) { return baud <= kDspBootQuietMaxBaud ? kDspBootQuietMs + 2 : 0; }

// Polls without an answer that end a run of answers in the download: longer than an answer's
// frame (with the count) on the line.
uint32_t AnswerQuietPolls(uint32_t baud) {
  return 1 + (baud == 0 ? 1 : (kHeldAnswerFrameBytes * 10 * 1000 + baud - 1) / baud);
}

// Polls for the answer to a command of `frame_bytes` at the line's speed: the command's frame and
// the longest answer's on the line, the processor's reply time, and as much again. A speed not
// set yet gets the fixed wait. A command whose answer is lost then costs a link check soon, not
// a fixed fifth of a second (at the boot speed, several times the line's time).
uint32_t ReplyPolls(uint32_t baud, uint32_t frame_bytes) {
  if (baud == 0) return kAckPolls;
  const uint32_t frames_ms = ((frame_bytes + kHeldAnswerFrameBytes) * 10 * 1000 + baud - 1) / baud;
  const uint32_t polls = 2 * (kChunkReplyMs + frames_ms);
  return polls < kAckPolls ? polls : kAckPolls;
}

// The wait for a link check's answer at the boot's line speed.
uint32_t CheckPolls(const DspBootState* boot) { return ReplyPolls(boot->line_baud, kCheckFrameBytes); }

void SetLine(DspLink* link, DspBootState* boot, uint32_t baud, int flow) {
  Host_Set_Dsp_Line(link, baud, flow);
  boot->line_baud = baud;
  boot->line_flow = static_cast<uint8_t>(flow);
}

uint32_t Tcxo(const DspBootConfig* cfg) { return cfg->tcxo_hz == 0 ? kTcxoDefault : cfg->tcxo_hz; }

// Polls until pred holds: up to `polls` polls (200 unless told), each handling the received
// frames then pausing 1 ms.
template <typename Pred>
bool PollFor(DspLink* link, Pred pred, uint32_t polls = kAckPolls) {
  for (uint32_t i = 0; i < polls; ++i) {
    Dsp_Process_Frames(link);
    if (pred()) return true;
    Host_Sleep_1ms(link);
  }
  return false;
}

// Takes the run of answers that follows one: answers the line held up come in a run, the
// answers to earlier checks first, and the last of them is the processor's latest word (an
// answer read alone may be one to a check from before the chunk last sent).
void TakeAnswerRun(DspLink* link, uint32_t quiet) {
  uint32_t seen = link->answers_read;
  for (uint32_t polls = 0; polls < kAnswerRunPolls; polls += quiet) {
    if (!PollFor(
            link, [&] { return link->answers_read != seen; }, quiet))
      return;
    seen = link->answers_read;
  }
}

bool WaitAck(DspLink* link, uint16_t bit, uint32_t polls = kAckPolls) {
  return PollFor(
      link, [&] { return (link->wait_bits & bit) == 0; }, polls);
}

uint32_t Doubled(uint32_t polls) { return polls * 2 < kAckPolls ? polls * 2 : kAckPolls; }

bool WaitEventSet(DspLink* link, uint16_t bit) {
  return PollFor(link, [&] { return (link->event_bits & bit) != 0; });
}

void ClearBeforeStep(DspLink* link) {
  link->wait_bits = 0;
  link->event_bits = 0;
  Dsp_Clear_Raw_Reports(&link->raw);
  Dsp_Clear_Sub_Kinds(&link->sub);
}

// Sets the wait bit, sends, waits for the line's time; true when acknowledged.
bool SendAndWait(DspLink* link, const DspBootState* boot, uint16_t bit, DspGroup group,
                 std::initializer_list<uint32_t> words) {
  link->wait_bits = static_cast<uint16_t>(link->wait_bits | bit);
  Dsp_Send_Cmd(link, group, words);
  const uint32_t frame = 2 * static_cast<uint32_t>(words.size()) + kDspFrameOverhead;
  return WaitAck(link, bit, ReplyPolls(boot->line_baud, frame));
}

// Idle bytes before the next try of a command that went unanswered. Before the second try a
// few: they complete a frame that lost a byte or two on the line, which would otherwise swallow
// the try. Before each later one a whole chunk's frame: a frame whose length lost its low byte
// reads to the processor as up to a chunk's frame long, and it takes every try after it as that
// frame's rest until the frame is complete.
void FillBeforeTry(DspLink* link, int try_index) {
  if (try_index > 0) Dsp_Send_Fill(link, try_index == 1 ? kCheckFillBytes : kFlushFillBytes);
}

// Up to 6 attempts of send-and-wait for a wait bit, idle bytes before each but the first.
bool Attempts(DspLink* link, uint16_t bit, DspGroup group, const uint16_t* words, uint32_t n) {
  link->wait_bits = static_cast<uint16_t>(link->wait_bits | bit);
  for (int i = 0; i < kCfgAttempts && (link->wait_bits & bit) != 0; ++i) {
    FillBeforeTry(link, i);
    Dsp_Send_Words(link, group, n, words);
    if (WaitAck(link, bit)) return true;
  }
  return (link->wait_bits & bit) == 0;
}

// The length of the next chunk from the line's luck so far: halved after kChunkFailsToShorten
// failed sends of one chunk (down to kDspChunkMinBytes), doubled after kChunksCleanToLengthen
// chunks taken at once (up to kDspChunkBytes).
uint32_t ChunkBytes(DspBootState* boot) {
  uint32_t n = boot->chunk_bytes == 0 ? kDspChunkBytes : boot->chunk_bytes;
  if (boot->chunk_fails >= kChunkFailsToShorten && n > kDspChunkMinBytes) {
    n /= 2;
    boot->chunk_fails = 0;
  }
  if (boot->chunks_clean >= kChunksCleanToLengthen && n < kDspChunkBytes) {
    n *= 2;
    boot->chunks_clean = 0;
  }
  boot->chunk_bytes = n;
  return n;
}

// Follows the count of body bytes a loading processor reported with its stage: the download
// goes on from there. False when the count lies outside the image (the download starts again
// from its header); an answer without a count leaves the download where it was.
bool FollowHeld(const DspLink* link, DspBootState* boot) {
  if (link->link_held_known == 0) return true;
  boot->held_counted = 1;
  const uint32_t body_len = 2u * Dsp_Image_Header_Word(Dsp_Get_Download_Image().data(), 0);
  if (link->link_held_bytes > body_len || link->link_held_bytes % 2 != 0) return false;
  if (link->link_held_bytes != boot->download_offset) {
    boot->download_offset = link->link_held_bytes;
    boot->chunk_fails = 0;
  }
  return true;
}

// A link check at the boot speed, for a processor that reset itself: the step its boot goes on
// with when it answers there (from the divisors, the baud change, or the start), 0 when it does
// not (the line goes back to its speed). An answer at the line's speed that comes meanwhile is
// lost, as one lost on the line.
int AskAtBootSpeed(DspLink* link, DspBootState* boot) {
  const uint32_t baud = boot->line_baud;
  const int flow = boot->line_flow;
  SetLine(link, boot, kDspBootBaud, 0);
  const int stage = Dsp_Check_Link_Within(link, CheckPolls(boot), 2, kAnswerQuietPolls);
  if (stage == 2) return 3;
  if (stage == 3) return 6;
  if (stage != 255) return 1;
  SetLine(link, boot, baud, flow);
  return 0;
}

// After a chunk went wrong: recovery asks the processor where it is, until it says (within the
// download's recoveries). The step to go on with.
int AskWhere(DspLink* link, DspBootState* boot) {
  const uint32_t first = boot->check_polls;
  int step = Dsp_Boot_Recover(link, boot, 10);
  const bool unanswered_before = step == 10 && boot->checked_stage == 255;
  for (uint32_t unanswered = 1; step == 10 && boot->checked_stage == 255; ++unanswered) {
    // A check or its answer lost on the line is asked again soon; a line that holds the
    // answers up gets each further check later (fewer answers pile up behind the hold). A chunk
    // whose start marks were lost may have the processor reading a frame's length out of its
    // body and counting up to a whole chunk's frame of bytes: now and then idle bytes of that
    // length complete it.
    if (unanswered == kChecksBeforeBootSpeed) {
      // Checks that go unanswered this long: the processor may have reset itself, losing what it
      // held, and it waits in its boot loader (found there now, not after the download's
      // recoveries and a resumed boot's checks at the line's speed, several seconds on).
      const int step_there = AskAtBootSpeed(link, boot);
      if (step_there != 0) {
        // Booted anew from its boot loader: the steps' recoveries count from nought, as in a boot
        // from power-on (those spent before the reset would end the boot at its first lost answer).
        std::memset(boot->recover_count, 0, sizeof boot->recover_count);
        boot->check_polls = first;
        return step_there;
      }
    }
    Dsp_Send_Fill(link, unanswered % kChecksBeforeLongFill == 0 ? kFlushFillBytes : kCheckFillBytes);
    if (unanswered > kChecksBeforeLongFill)
      boot->check_polls = boot->check_polls * 2 < kAckPolls ? boot->check_polls * 2 : kAckPolls;
    step = Dsp_Boot_Recover(link, boot, 10);
  }
  boot->check_polls = first;
  if (step == 10 && unanswered_before) {
    // Checks went unanswered before the one answered: theirs may come yet, held up on the line
    // or behind answers that lost bytes; the run is taken with a check's wait for the next
    // answer, and the last answer read tells where the processor is.
    TakeAnswerRun(link, first);
    if (link->link_stage == 6) return 11;
    if (link->link_stage != 5 || !FollowHeld(link, boot)) return 9;
  }
  return step;
}

// The image body in chunks of 2048 bytes (the one that reaches the end shorter, as group 13),
// from the last byte the processor holds: a chunk that goes unanswered is followed by a link
// check, whose answer tells the stage and, while loading, how many bytes of the body the
// processor holds; the download goes on from exactly there, so a chunk whose acknowledgement
// was lost is not sent again and one that a lossy line damaged costs only itself. A chunk goes
// again only once the processor has said where it is. One that keeps failing is sent shorter.
// (A processor whose answer carries no count gets the unanswered chunk again.)
int Download(DspLink* link, DspBootState* boot, uint32_t baud, int* next) {
  const auto& image = Dsp_Get_Download_Image();
  const uint8_t* body = image.data() + kDspImageHeaderBytes;
  const uint32_t body_len = 2u * Dsp_Image_Header_Word(image.data(), 0);
  boot->check_polls = CheckAnswerPolls(baud);
  boot->check_quiet = AnswerQuietPolls(baud);
  while (boot->download_offset < body_len) {
    const uint32_t off = boot->download_offset;
    link->wait_bits = static_cast<uint16_t>((link->wait_bits | kWaitChunk) & ~kWaitChunkAgain);
    int sends = 0;
    bool troubled = false;
    while (boot->download_offset == off && (link->wait_bits & (kWaitChunk | kWaitChunkAgain)) != 0) {
      if (sends++ > kChunkResends) {
        *next = AskWhere(link, boot);
        return 0;
      }
      if (++boot->chunk_sends > ChunkSendBudget(baud)) {
        // The boot's line time for this chunk is spent: recovery gives up.
        boot->recover_count[10] = kDownloadRestarts;
        *next = Dsp_Boot_Recover(link, boot, 10);
        return 0;
      }
      const uint32_t want = ChunkBytes(boot);
      const uint32_t chunk = body_len - off < want ? body_len - off : want;
      const bool last = off + chunk == body_len && chunk < kDspChunkBytes;
      const DspGroup group = last ? DspGroup::kDownloadLast : DspGroup::kDownloadChunk;
      link->wait_bits = static_cast<uint16_t>((link->wait_bits | kWaitChunk) & ~kWaitChunkAgain);
      Dsp_Send_Block(link, group, chunk / 2, body + off);
      // A shortened chunk goes on a lossy line: a few idle bytes after it complete it at once
      // when it lost as many, so that its answer (again, 21) needs no wait for the line's time.
      const bool trailed = chunk < kDspChunkBytes && boot->held_counted != 0;
      if (trailed) Dsp_Send_Fill(link, kChunkTrailBytes);
      const auto answered = [&] { return (link->wait_bits & kWaitChunk) == 0; };
      const uint32_t polls = troubled ? kChunkAckPollsLossy : kAckPolls;
      const uint32_t quick = ChunkAnswerPolls(baud) < polls ? ChunkAnswerPolls(baud) : polls;
      bool done = PollFor(link, answered, quick);
      if (!done && trailed) done = PollFor(link, answered, AnswerMendPolls(baud));
      if (!done && !trailed) {
        // No answer by the line's time: idle bytes complete a chunk that lost bytes, whose
        // answer then asks for it again at once.
        Dsp_Send_Fill(link, kChunkFillBytes);
        done = PollFor(link, answered, polls - quick);
      }
      // A processor that tells its count is asked where it is as soon as the answer of a chunk
      // followed by idle bytes is overdue (the chunk's head or its answer lost: a link check);
      // one that does not is given the time above to mend an answer that lost a byte.
      if (done) {
        if ((link->wait_bits & kWaitChunkAgain) != 0) {
          troubled = true;
          ++boot->chunk_fails;
          continue;
        }
        // Taken.
        boot->chunks_clean = sends == 1 ? boot->chunks_clean + 1 : 0;
        boot->chunk_fails = 0;
        boot->download_offset += chunk;
        break;
      }
      ++boot->chunk_fails;
      boot->chunks_clean = 0;
      // Unanswered: still loading, on from the byte the processor holds.
      const int step = AskWhere(link, boot);
      if (step != 10) {
        *next = step;
        return 0;
      }
      troubled = true;
      link->wait_bits = static_cast<uint16_t>((link->wait_bits | kWaitChunk) & ~kWaitChunkAgain);
    }
    // Progress (a chunk taken, or the processor's count ahead of it): the recoveries and sends
    // of this download count again from here.
    if (boot->download_offset > off) {
      boot->recover_count[10] = 0;
      boot->chunk_sends = 0;
    }
  }
  *next = 11;
  return 1;
}

}  // namespace

uint16_t Dsp_Baud_Code(uint32_t baud, uint32_t dsp_interface) {
  uint16_t code;
  switch (baud) {
    case 9600:
      code = 0x0800;
      break;
    case 14400:
      code = 0x0700;
      break;
    case 19200:
      code = 0x0600;
      break;
    case 38400:
      code = 0x0500;
      break;
    case 57600:
      code = 0x0400;
      break;
    case 230400:
      code = 0x0300;
      break;
    case 460800:
      code = 0x0200;
      break;
    case 921600:
      code = 0x0100;
      break;
    default:
      code = 0x0000;
      break;
  }
  if (dsp_interface == 2) code = static_cast<uint16_t>(code | 0x0080);
  return code;
}

bool Dsp_Baud_Known(uint32_t baud) { return baud == 115200 || Dsp_Baud_Code(baud, 0) != 0x0000; }

void Dsp_Baud_Divisors(uint32_t tcxo_hz, uint16_t* div57600, uint16_t* div38400) {
  if (tcxo_hz != 0 && tcxo_hz != kTcxoDefault) {
    *div57600 = static_cast<uint16_t>(tcxo_hz / 57600);
    *div38400 = static_cast<uint16_t>(tcxo_hz / 38400);
  } else {
    *div57600 = 288;
    *div38400 = 426;
  }
}

void Dsp_Clock_Words(uint32_t tcxo_hz, uint16_t w[11]) {
  const uint32_t f = tcxo_hz == 0 ? kTcxoDefault : tcxo_hz;
  static constexpr uint16_t k16368[10] = {0x3FEF, 0x0040, 0x0000, 0x0040, 0x0000,
                                          0x1234, 0x5678, 0xC180, 0x9ABC, 0xDEF0};
  static constexpr uint16_t k16369[10] = {0x3FF0, 0x003F, 0xFEFF, 0x003E, 0x7EA5,
                                          0x1234, 0x5678, 0xC180, 0x9ABC, 0xDEF0};
  static constexpr uint16_t k26000[10] = {0x658F, 0x0028, 0x4A5C, 0x00D7, 0xD3E4,
                                          0x1234, 0x5678, 0xBA80, 0x9ABC, 0xDEF0};
  w[0] = 0;
  const uint16_t* row = nullptr;
  if (f == 16368000) row = k16368;
  if (f == 16369000) row = k16369;
  if (f == 26000000) row = k26000;
  if (row != nullptr) {
    std::memcpy(w + 1, row, 20);
    return;
  }
  const uint64_t n = 1571328000ull / f;
  const uint64_t r = 1571328000ull % f;
  const uint64_t F = ((r << 24) + f / 2) / f;
  const int64_t M = std::llround(static_cast<double>(f) * 5.46e-6);
  std::memcpy(w + 1, k16368, 20);
  w[6] = static_cast<uint16_t>(((n << 8) | ((F >> 16) & 0xFF)) & 0xFFFF);
  w[7] = static_cast<uint16_t>(F & 0xFFFF);
  w[8] = static_cast<uint16_t>((M + 2) & 0xFF);
}

int Dsp_Wait_Clear(DspLink* link, uint16_t bits, int in_wait_bits) {
  return PollFor(link, [&] { return ((in_wait_bits != 0 ? link->wait_bits : link->event_bits) & bits) == 0; }) ? 1 : 0;
}

int Dsp_Check_Link(DspLink* link) { return Dsp_Check_Link_Within(link, kAckPolls, kCheckTries, kAnswerQuietPolls); }

namespace {

// Link checks until one is answered: `tries` of them, and more while the waits so far add up to
// less than `budget` polls. The first waits `polls`, each further one twice the wait before (up to
// kAckPolls): a check or an answer lost on the line is asked again soon, and an answer held up on
// the line has as long to come as the budget gives.
int CheckLink(DspLink* link, uint32_t polls, int tries, uint32_t quiet, uint32_t budget) {
  link->wait_bits = static_cast<uint16_t>(link->wait_bits | kWaitLinkCheck);
  link->link_held_known = 0;
  uint32_t spent = 0;
  for (int i = 0; i < tries || spent < budget; ++i) {
    // A check that lost a byte on the line leaves the processor counting the missing ones:
    // idle bytes complete it before the next, which it would otherwise swallow. One whose length
    // lost a byte may have it counting up to a whole chunk's frame: now and then idle bytes of
    // that length complete it.
    if (i > 0) Dsp_Send_Fill(link, i % kChecksBeforeLongFill == 0 ? kFlushFillBytes : kCheckFillBytes);
    Dsp_Send_Cmd(link, DspGroup::kConfig, {25});
    if (PollFor(
            link, [&] { return (link->wait_bits & kWaitLinkCheck) == 0; }, polls)) {
      // After checks that went unanswered, the run is taken with a check's wait for the next
      // answer (theirs may come yet).
      TakeAnswerRun(link, i > 0 ? polls : quiet);
      return link->link_stage;
    }
    spent += polls;
    polls = Doubled(polls);
  }
  return 255;
}

// The boot's link check at its line's pace, given as long in all as kCheckTries checks of
// kAckPolls.
int CheckPaced(DspLink* link, const DspBootState* boot) {
  return CheckLink(link, CheckPolls(boot), kCheckTries, kAnswerQuietPolls, kCheckTries * kAckPolls);
}

}  // namespace

int Dsp_Check_Link_Within(DspLink* link, uint32_t polls, int tries, uint32_t quiet) {
  return CheckLink(link, polls, tries, quiet, 0);
}

namespace {

// The link check, and when the processor does not answer, once more after idle bytes that
// complete any frame it may still be counting.
template <typename Check>
int CheckAfterFlush(DspLink* link, Check check) {
  const int stage = check();
  if (stage != 255) return stage;
  Dsp_Send_Fill(link, kFlushFillBytes);
  return check();
}

}  // namespace

int Dsp_Find_Running(DspLink* link, const DspBootConfig* cfg) {
  Dsp_Set_Link_State(link, kDspLinkBooting);
  ClearBeforeStep(link);
  Host_Set_Dsp_Line(link, cfg->baudrate, cfg->dsp_interface == 2 ? 1 : 0);
  return CheckAfterFlush(link, [&] { return Dsp_Check_Link(link); }) == kDspStageRunning ? 1 : 0;
}

int Dsp_Boot_Recover(DspLink* link, DspBootState* boot, int step) {
  auto give_up = [&](int result) {
    std::memset(boot->recover_count, 0, sizeof boot->recover_count);
    return result;
  };
  if (step == kBootAbort) return give_up(kBootAbort);
  if (step < 0 || step >= 20) return give_up(kBootFailed);
  if (++boot->recover_count[step] > (step == 10 ? kDownloadRestarts : kRecoverLimit)) return give_up(kBootFailed);
  // In the download, the answer is due within the line's time (a check goes unanswered sooner,
  // and the download asks again).
  const int stage = step == 10 && boot->check_polls != 0
                        ? Dsp_Check_Link_Within(link, boot->check_polls, 1, boot->check_quiet)
                        : CheckPaced(link, boot);
  boot->checked_stage = static_cast<uint8_t>(stage);
  if (stage == 255 && step != 6 && step != 10 && step != 11) return give_up(kBootFailed);
  switch (step) {
    case 2:
      if (stage == 1) return 3;
      break;
    case 3:
      if (stage == 1) return 3;
      if (stage == 2) return 4;
      break;
    case 4:
      if (stage == 2) return 4;
      if (stage == 1) return 3;
      break;
    case 6:
      if (stage == 2) return 5;
      if (stage == 3) return 6;
      if (stage == 4) return 9;
      if (stage == 255) return 7;
      break;
    case 7:
      if (stage == 4) return 9;
      if (stage == 3) return 7;
      break;
    case 9:
      if (stage == 5) {
        PollFor(link, [&] { return (link->wait_bits & kWaitChunkAgain) != 0; });
        return FollowHeld(link, boot) ? 10 : 9;
      }
      if (stage == 4) return 9;
      break;
    case 10:
      if (stage == 6) return 11;
      // No answer to the check on a lossy line: the download asks again, within its
      // recoveries and line time.
      if (stage == 255) return 10;
      // Still loading: on from the byte the processor holds.
      if (stage == 5) return FollowHeld(link, boot) ? 10 : 9;
      // The image refused: the download starts again from its header.
      if (stage == 4) return 9;
      break;
    case 11:
      if (stage == 6) return 11;
      if (stage == 7) return 13;
      if (stage == 255) return 12;
      break;
    case 12:
      if (stage == 7) return 13;
      if (stage == 6) return 12;
      break;
    case 13:
      if (stage == 7) return 13;
      if (stage == 10) return 14;
      break;
    default:
      break;
  }
  return give_up(kBootFailed);
}

namespace {

int RunBoot(DspLink* link, DspBootState* boot, const DspBootConfig* cfg, int first_step);

// The step at which a boot resumes, from the stage the processor reports: first asked at the
// target speed (where a boot that failed late left it), then at the boot speed. A running
// processor is reset and booted from the start, or taken up as it is (kBootDone) when the boot
// keeps a running one. 0: it answers at neither speed.
int ResumeStep(DspLink* link, DspBootState* boot, const DspBootConfig* cfg) {
  ClearBeforeStep(link);
  SetLine(link, boot, cfg->baudrate, cfg->dsp_interface == 2 ? 1 : 0);
  int stage = CheckAfterFlush(link, [&] { return CheckPaced(link, boot); });
  switch (stage) {
    case 3:
      return 7;
    case 4:
      return 9;
    case 5:
      // Loading: on from the byte it holds (without a count, from the last chunk it
      // acknowledged).
      return FollowHeld(link, boot) ? 10 : 9;
    case 6:
      return 11;
    case 7:
      return 13;
    case kDspStageRunning:
      // Running the program this engine started: its configuration goes on.
      if (boot->unconfigured != 0) return 14;
      if (boot->keep_running != 0) return kBootDone;
      for (int i = 0; i < 3; ++i) Dsp_Send_Cmd(link, DspGroup::kComd, {kComdReset});
      Host_Sleep_1ms(link);
      return 1;
    default:
      break;
  }
  const bool silent = stage == 255;
  ClearBeforeStep(link);
  SetLine(link, boot, kDspBootBaud, 0);
  stage = CheckPaced(link, boot);
  if (stage == 2) return 3;
  if (stage == 3) return 6;
  return silent && stage == 255 ? 0 : 1;
}

}  // namespace

int Dsp_Boot_With_Retries(DspLink* link, DspBootState* boot, const DspBootConfig* cfg) {
  boot->silent = 0;
  boot->program_loaded = 0;
  int result = boot->unconfigured != 0 ? kBootFailed : BootDsp(link, boot, cfg);
  for (int i = 1; i < kBootTries && result == kBootFailed; ++i) {
    Dsp_Set_Link_State(link, kDspLinkBooting);
    const int step = ResumeStep(link, boot, cfg);
    if (step == kBootDone) {
      Dsp_Set_Link_State(link, kDspLinkRunning);
      return kBootDone;
    }
    // A silent processor is not booted again now: the caller tries later.
    if (step == 0) {
      boot->silent = 1;
      Dsp_Set_Link_State(link, kDspLinkBootFailed);
      break;
    }
    result = RunBoot(link, boot, cfg, step);
  }
  return result;
}

int BootDsp(DspLink* link, DspBootState* boot, const DspBootConfig* cfg) { return RunBoot(link, boot, cfg, 1); }

namespace {

int RunBoot(DspLink* link, DspBootState* boot, const DspBootConfig* cfg, int first_step) {
  Dsp_Set_Link_State(link, kDspLinkBooting);
  std::memset(boot->recover_count, 0, sizeof boot->recover_count);
  boot->chunk_sends = 0;
  const uint32_t f = Tcxo(cfg);
  const uint32_t target = cfg->baudrate;
  const int flow = cfg->dsp_interface == 2 ? 1 : 0;
  const uint16_t baud_code = Dsp_Baud_Code(target, cfg->dsp_interface);
  uint16_t d57600 = 0, d38400 = 0;
  Dsp_Baud_Divisors(cfg->tcxo_hz, &d57600, &d38400);
  const auto& image = Dsp_Get_Download_Image();

  int step = first_step;
  for (;;) {
    if (step == kBootDone || step == kBootFailed || step == kBootAbort) break;
    ClearBeforeStep(link);
    switch (step) {
      case 1:
        boot->unconfigured = 0;
        SetLine(link, boot, kDspBootBaud, 0);
        step = 2;
        break;
      case 2:
      case 3:
        step = SendAndWait(link, boot, kWaitDivisors, DspGroup::kConfig, {20, d57600, d38400})
                   ? step + 1
                   : Dsp_Boot_Recover(link, boot, step);
        break;
      case 4:
        step = PollFor(link, [&] { return link->sub.ready_count != 0; }) ? 5 : Dsp_Boot_Recover(link, boot, 4);
        break;
      case 5:
        // The ready report must say the processor can go on.
        if ((link->sub.sk16[6] & 1) == 0) {
          step = kBootFailed;
          break;
        }
        Dsp_Send_Cmd(link, DspGroup::kBootNotice, {16});
        step = 6;
        break;
      case 6:
        step = SendAndWait(link, boot, kWaitBaud, DspGroup::kConfig, {21, baud_code}) ? 7
                                                                                      : Dsp_Boot_Recover(link, boot, 6);
        break;
      case 7:
      case 12:
        SetLine(link, boot, target, flow);
        step = SendAndWait(link, boot, kWaitBaud, DspGroup::kConfig, {21, baud_code})
                   ? (step == 7 ? 9 : 13)
                   : Dsp_Boot_Recover(link, boot, step);
        break;
      case 9: {
        const uint8_t* h = image.data();
        boot->download_offset = 0;
        step = SendAndWait(link, boot, kWaitDownloadStart, DspGroup::kDownloadStart,
                           {Dsp_Image_Header_Word(h, 0), Dsp_Image_Header_Word(h, 1), Dsp_Image_Header_Word(h, 2),
                            Dsp_Image_Header_Word(h, 3)})
                   ? 10
                   : Dsp_Boot_Recover(link, boot, 9);
        break;
      }
      case 10: {
        int next = 11;
        Download(link, boot, target, &next);
        boot->check_polls = 0;
        step = next;
        break;
      }
      case 11:
        step = SendAndWait(link, boot, kWaitBaud, DspGroup::kConfig, {21, baud_code})
                   ? 12
                   : Dsp_Boot_Recover(link, boot, 11);
        break;
      case 13:
        step = SendAndWait(link, boot, kWaitStart, DspGroup::kConfig, {22, 0}) ? 14 : Dsp_Boot_Recover(link, boot, 13);
        if (step == 14) {
          boot->unconfigured = 1;
          boot->program_loaded = 1;
          boot->started_seen = 0;
          // The program counts its tick from its start: the tick of the reports before (of a
          // processor that was reset since) is no measure of the next ones.
          Dsp_Forget_Tick(link);
        }
        break;
      case 14: {
        step = kBootFailed;
        // A configuration resumed after its report came goes on at once: the processor sends
        // it only until the notice below.
        bool ok = boot->started_seen != 0;
        for (int i = 0; i < kCfgAttempts && !ok; ++i) ok = WaitEventSet(link, kEvtSk5);
        if (ok) boot->started_seen = 1;
        if (!ok) break;
        Dsp_Send_Cmd(link, DspGroup::kBootNotice, {5});
        const uint16_t rx2[6] = {2,      0x0C00, 0x1122,
                                 0x4111, 0x1114, static_cast<uint16_t>(cfg->pps_mode != 0 ? 0x1704 : 0x1104)};
        if (!Attempts(link, kWaitRxCfg2, DspGroup::kConfig, rx2, 6)) break;
        const uint16_t rx1[10] = {
            1,      0x3413, 0x3E78, 0x20C3, 0,
            0xAAAB, 0xCCCC, 0xF0F0, 0x00FF, static_cast<uint16_t>(cfg->internal_lna == 0 ? 1 : 0)};
        if (!Attempts(link, kWaitRxCfg1, DspGroup::kConfig, rx1, 10)) break;
        uint16_t clock[11];
        Dsp_Clock_Words(cfg->tcxo_hz, clock);
        if (!Attempts(link, kWaitClock, DspGroup::kConfig, clock, 11)) break;
        step = 15;
        break;
      }
      case 15: {
        step = kBootFailed;
        link->event_bits = static_cast<uint16_t>(link->event_bits | kEvtSk7);
        for (int i = 0; i < kCfgAttempts && (link->event_bits & kEvtSk7) != 0; ++i) {
          FillBeforeTry(link, i);
          Dsp_Send_Cmd(link, DspGroup::kConfig, {5});
          Dsp_Wait_Clear(link, kEvtSk7, 0);
        }
        if ((link->event_bits & kEvtSk7) != 0) break;
        if (f == 16368000 || f == 16369000 || f == 26000000) {
          step = kBootDone;
          break;
        }
        link->event_bits = static_cast<uint16_t>(link->event_bits & ~kEvtSk8);
        bool ok = false;
        for (int i = 0; i < kCfgAttempts && !ok; ++i) ok = WaitEventSet(link, kEvtSk8);
        if (!ok) break;
        Dsp_Send_Cmd(link, DspGroup::kBootNotice, {8});
        step = kBootDone;
        break;
      }
      default:
        step = kBootFailed;
        break;
    }
  }
  if (step == kBootDone) boot->unconfigured = 0;
  Dsp_Set_Link_State(link, step == kBootDone ? kDspLinkRunning : kDspLinkBootFailed);
  return step;
}

}  // namespace
