// Control commands to the running baseband.
#pragma once
#include <cstdint>

struct DspLink;
struct DspPort;

// Receiver configuration words, reset with the engine context.
struct DspCfgWords {
  uint16_t config = 0xA810;
  uint16_t period = 1000;
  uint16_t word3 = 0xFFFF;
  uint16_t word4 = 0xFFFF;
  uint8_t mode_flags = 0;    // the engine's mode flags (bits 0x01, 0x80)
  uint16_t screen_word = 0;  // channel screening word (group 8 code 16)
};

constexpr uint16_t kChnlCtrlStart = 7518;

// "COMD" codes.
enum : uint32_t {
  kComdSleep = 0,
  kComdIdle = 1,
  kComdWake = 2,
  kComdStart = 3,
  kComdReset = 4,
  kComdFixLimits = 10,
  kComdPps = 12,
  kComdDynMode = 21,
  kComdMode = 25,
  kComdOpt26 = 26,
  kComdOpt27 = 27,
  kComdPpsDuty = 28,
  kComdTestSv = 29,
  kComdDoppler = 30,
  kComdTestSv2 = 32,
  kComdAcqAssist = 33,
};

void Dsp_Send_Comd(DspLink* link, DspPort* port, const char* name, uint32_t value);
void Dsp_Send_Comd_Args(DspLink* link, DspPort* port, const char* name, int count, const uint32_t values[3]);
void Dsp_Send_Comd0(DspLink* link);  // "COMD" kComdSleep
void Dsp_Send_Comd1(DspLink* link);  // "COMD" kComdIdle
void Dsp_Send_Comd2(DspLink* link);  // "COMD" kComdWake
// The start of the processor's epochs after a boot: "COMD" kComdWake and kComdStart. Sent again
// (`again` 1) after idle bytes that complete any frame the processor may still be counting, which
// would otherwise take the start as its rest.
void Dsp_Send_Start(DspLink* link, int again);
// Stores the word with the level's low bits and sends group 8 {13, word}.
void Dsp_Set_Chnl_Ctrl(DspLink* link, uint16_t* word, int level);
void Dsp_Set_Cfg_Flag(DspCfgWords* cfg, uint16_t bits, int on);
// Sets (on) or clears bits of the screening word and sends group 8 {16, word}.
void Dsp_Send_Screen_Bits(DspLink* link, DspCfgWords* cfg, uint16_t bits, int on);
void Dsp_Send_Cfg(DspLink* link, DspCfgWords* cfg, int rise, uint16_t period);
void Dsp_Send_Cfg_Test(DspLink* link, DspCfgWords* cfg);
uint16_t Dsp_Get_Status15(const DspLink* link);
// Group 4 from a 32-byte request list; all_sv and control mode come from DspCtlState.
// Returns the mask sent (and clears the list), or -1 when no SV was flagged.
int64_t Dsp_Send_SV_Mask(DspLink* link, uint8_t request_list[32], int all_sv_flag, uint8_t* control_mode);
void Dsp_Send_Chan_Cmd(DspLink* link, uint16_t value);
void Dsp_Send_Chan_Cmd1(DspLink* link, uint16_t value);
void Dsp_Send_Chan_Cmd2(DspLink* link, uint16_t value);
void Dsp_Send_Chan_Pair(DspLink* link, uint16_t a, uint16_t b);

// Channel programme encoders (groups 1, 2, 3).
struct DspChanHeader {
  int16_t freq_offset;
  uint16_t window;
  uint32_t time;
  uint32_t value20;
  uint8_t active_count;
};
struct DspChanAssign {
  uint8_t sv;
  uint32_t code_phase;
  int16_t doppler;
  uint16_t window;
  uint16_t dwell;
  uint8_t mode;  // byte 11
  uint16_t flags;
};
void Dsp_Send_Chan_Header(DspLink* link, const DspChanHeader* h);
void Dsp_Send_Chan_Assign(DspLink* link, const DspChanAssign* a);
// Search list (0 or 1); geo_prn 0 when none.
void Dsp_Send_Search_List(DspLink* link, uint8_t list, const uint8_t* svs, uint8_t count, uint8_t geo_prn);

// Restart: "COMD" 4 three times and the port callbacks cleared. The store and run-state
// parts of the restart belong to their records' owners (hooks).
struct DspRestartHooks {
  void* user = nullptr;
  void (*store_fix_rate)(void* user) = nullptr;
  void (*request_restart)(void* user) = nullptr;
  void (*clear_store)(void* user, int kind) = nullptr;
  void (*save_store)(void* user) = nullptr;
};
void Dsp_Restart(DspLink* link, int kind, const DspRestartHooks* hooks);
// The same restart of the engine for a processor that still runs its program and is taken up
// again as it is: no reset is sent.
void Dsp_Restart_Keeping_Processor(DspLink* link, int kind, const DspRestartHooks* hooks);
