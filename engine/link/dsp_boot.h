// Boot and download of the baseband processor.
#pragma once
#include <cstdint>

struct DspLink;

// What the boot takes from the engine configuration ("kor.cfg").
struct DspBootConfig {
  uint32_t dsp_interface = 2;  // "DSP_interface"
  uint32_t baudrate = 115200;  // "baudrate"
  uint32_t tcxo_hz = 0;        // "TCXO_HZ" (0: 16368000)
  uint32_t pps_mode = 0;       // "pps_mode"
  uint32_t internal_lna = 0;   // "internal_LNA"
};

constexpr uint32_t kDspBootBaud = 38400;
constexpr int kBootDone = 16;
constexpr int kBootFailed = 17;
constexpr int kBootAbort = 18;
// The boot stage a link check reports for a processor that runs its program.
constexpr int kDspStageRunning = 10;
constexpr uint32_t kAckPolls = 200;
constexpr int kCfgAttempts = 6;
constexpr int kRecoverLimit = 3;
constexpr uint32_t kDspChunkBytes = 2048;
// A chunk that keeps failing is sent shorter, halved down to this: a line that loses bytes
// towards the processor seldom carries a frame of 2048 bytes whole, but often one of 64 (the
// processor takes a chunk of any whole number of words; only the one that ends the image goes
// as the last).
constexpr uint32_t kDspChunkMinBytes = 32;
// Failed sends of one chunk before it is halved, and chunks taken at their first send in a row
// before the length doubles again (up to kDspChunkBytes) once the line is clean.
constexpr uint32_t kChunkFailsToShorten = 3;
constexpr uint32_t kChunksCleanToLengthen = 8;

// Recoveries of the download (step 10) without a chunk taken between them before the boot
// gives up: a line that damages most chunks still carries one now and then.
constexpr int kDownloadRestarts = 24;
// Boots of one start or re-initialisation: the first from power-on, the others resumed from
// the stage the processor reports.
constexpr int kBootTries = 4;
// Boot state kept across the steps (per-step recovery counters) and across boots (the bytes of
// the image the processor has acknowledged since the last download start, so that a boot that
// finds the processor still loading goes on from there).
struct DspBootState {
  uint8_t recover_count[20] = {};
  uint32_t download_offset = 0;
  uint32_t chunk_sends = 0;   // sends of the chunk under way in this boot
  uint32_t chunk_bytes = 0;   // length of the chunks now sent (0: kDspChunkBytes)
  uint32_t chunk_fails = 0;   // failed sends of the chunk under way
  uint32_t chunks_clean = 0;  // chunks taken at their first send in a row
  uint8_t silent = 0;         // the last boot's processor answered at neither speed
  uint8_t checked_stage = 0;  // the stage the last recovery's link check read (255: unanswered)
  uint8_t held_counted = 0;   // the processor tells the bytes it holds with its stage
  uint32_t check_polls = 0;   // polls for a link check's answer in the download (0: kAckPolls)
  uint32_t check_quiet = 0;   // polls without an answer that end a run of answers there
  // A processor found running its program when a boot resumes is taken up as it is (the link
  // watch's restart after a silence) instead of being reset and loaded again.
  uint8_t keep_running = 0;
  // The processor runs the program a boot started (step 13) but did not configure (step 14 or 15
  // failed): a boot that finds it running goes on with the configuration, without a reset and a
  // new download, and it is not taken up as it is.
  uint8_t unconfigured = 0;
  uint8_t started_seen = 0;  // its report that the program runs (sub-kind 5) has come
  // The boots since the last Dsp_Boot_With_Retries began started the program anew (step 13): the
  // processor had lost it (reset, or reset by the boot), and it tracks from nothing again.
  uint8_t program_loaded = 0;
  // The line's speed as the boot last set it (0: not set yet): the answers' waits are sized to it.
  uint32_t line_baud = 0;
  uint8_t line_flow = 0;  // and its flow control
};

uint16_t Dsp_Baud_Code(uint32_t baud, uint32_t dsp_interface);
// True for a speed of the baseband's baud-code table (9600 ... 921600).
bool Dsp_Baud_Known(uint32_t baud);
void Dsp_Baud_Divisors(uint32_t tcxo_hz, uint16_t* div57600, uint16_t* div38400);
// Clock command (group 8, 11 words, first 0).
void Dsp_Clock_Words(uint32_t tcxo_hz, uint16_t words[11]);

// Waits up to 200 polls for the bits to clear in wait_bits (1) or event bits (0); 1 when they did.
int Dsp_Wait_Clear(DspLink* link, uint16_t bits, int in_wait_bits);

int BootDsp(DspLink* link, DspBootState* boot, const DspBootConfig* cfg);
// BootDsp, and when it fails up to kBootTries - 1 more boots, each resumed at the step that
// the processor's reported stage calls for (the link checked at the target speed, then at the
// boot speed); a processor that answers at neither speed ends the tries, one found running
// with keep_running set ends them as booted, one left unconfigured is configured. A processor
// left unconfigured by an earlier boot is resumed from the first. Returns what the last boot
// returned.
int Dsp_Boot_With_Retries(DspLink* link, DspBootState* boot, const DspBootConfig* cfg);
int Dsp_Check_Link(DspLink* link);
// A link check of `tries` sends, the first waiting `polls` polls for the answer and each further
// one twice the wait before (up to kAckPolls); its stage, 255 when unanswered. An answer is followed by the run of
// answers behind it (one ends `quiet` polls without another): the last of them tells the stage and the count.
int Dsp_Check_Link_Within(DspLink* link, uint32_t polls, int tries, uint32_t quiet);
// Asks a processor at the target speed whether it still runs its program (a line that went
// quiet for a while, or a restart of the engine alone): 1 when it does, and the link is left
// at the target speed in the boot state, ready to be taken up again without a download. One
// that does not answer is asked once more after idle bytes that complete any frame it may still
// be counting.
int Dsp_Find_Running(DspLink* link, const DspBootConfig* cfg);
int Dsp_Boot_Recover(DspLink* link, DspBootState* boot, int step);
