#include "engine/link/dsp_control.h"

#include "engine/link/dbg_trace_cmd.h"
#include "engine/link/dsp_link.h"

void Dsp_Send_Comd(DspLink* link, DspPort* port, const char* name, uint32_t value) {
  if (name[0] == 'N') {
    Dsp_Send_Cmd(link, DspGroup::kNext, {value >> 16, value & 0xFFFF});
    link->next_tick_asked = 1;
    link->next_tick = value;
  } else {
    Dsp_Send_Cmd(link, DspGroup::kComd, {value});
  }
  Dsp_Trace_Comd(link, port, name, value);
}

void Dsp_Send_Comd_Args(DspLink* link, DspPort* port, const char* name, int count, const uint32_t values[3]) {
  const uint32_t v1 = count >= 2 ? values[1] : 0;
  const uint32_t v2 = count >= 3 ? values[2] : 0;
  Dsp_Send_Cmd(link, DspGroup::kComd, {values[0], v1 >> 16, v1 & 0xFFFF, v2 >> 16, v2 & 0xFFFF});
  Dsp_Trace_Comd_Args(link, port, name, count, values);
}

void Dsp_Send_Comd0(DspLink* link) { Dsp_Send_Comd(link, nullptr, "COMD", kComdSleep); }
void Dsp_Send_Comd1(DspLink* link) { Dsp_Send_Comd(link, nullptr, "COMD", kComdIdle); }
void Dsp_Send_Comd2(DspLink* link) { Dsp_Send_Comd(link, nullptr, "COMD", kComdWake); }

void Dsp_Send_Start(DspLink* link, int again) {
  if (again != 0) Dsp_Send_Fill(link, kDspFlushFillBytes);
  Dsp_Send_Comd2(link);
  Dsp_Send_Comd(link, nullptr, "COMD", kComdStart);
}

void Dsp_Set_Chnl_Ctrl(DspLink* link, uint16_t* word, int level) {
  uint16_t low = 14;
  if (level == 1) low = 6;
  if (level == 2) low = 2;
  if (level == 3) low = 0;
  *word = static_cast<uint16_t>((*word & 0xFFF0) | low);
  Dsp_Send_Cmd(link, DspGroup::kConfig, {13, *word});
  for (DspPort* p : link->port_table) {
    if (p != nullptr && (p->flags & kDspPortFlagChnlTrace) != 0) {
      Dsp_Trace_Comd(link, p, "CHNLCTRL", static_cast<uint32_t>(level));
    }
  }
}

void Dsp_Send_Screen_Bits(DspLink* link, DspCfgWords* cfg, uint16_t bits, int on) {
  cfg->screen_word = static_cast<uint16_t>(on ? (cfg->screen_word | bits) : (cfg->screen_word & ~bits));
  Dsp_Send_Cmd(link, DspGroup::kConfig, {16, cfg->screen_word});
}

void Dsp_Set_Cfg_Flag(DspCfgWords* cfg, uint16_t bits, int on) {
  cfg->config = static_cast<uint16_t>(on == 1 ? (cfg->config | bits) : (cfg->config & ~bits));
}

void Dsp_Send_Cfg(DspLink* link, DspCfgWords* cfg, int rise, uint16_t period) {
  uint16_t bit = 0;
  if ((cfg->mode_flags & 0x01) != 0) {
    bit = 0x0002;
  } else if ((cfg->mode_flags & 0x80) != 0) {
    bit = 0x0080;
  }
  if (bit != 0) Dsp_Set_Cfg_Flag(cfg, bit, rise == 1 ? 1 : 0);
  cfg->period = period;
  Dsp_Send_Cmd(link, DspGroup::kConfig, {6, cfg->config, cfg->period, cfg->word3, cfg->word4});
}

void Dsp_Send_Cfg_Test(DspLink* link, DspCfgWords* cfg) {
  cfg->config = static_cast<uint16_t>(cfg->config | 0x0004);
  Dsp_Send_Cmd(link, DspGroup::kConfig, {6, cfg->config, cfg->config, 0, 0});
}

uint16_t Dsp_Get_Status15(const DspLink* link) {
  if ((link->event_bits & kEvtSk15) == 0) return 0xFFFF;
  return static_cast<uint16_t>(link->sub.sk15[2] | (link->sub.sk15[3] << 8));
}

int64_t Dsp_Send_SV_Mask(DspLink* link, uint8_t request_list[32], int all_sv_flag, uint8_t* control_mode) {
  uint32_t mask = 0;
  int count = 0;
  for (int i = 0; i < 32; ++i) {
    if (request_list[i] != 0) {
      mask |= 1u << i;
      ++count;
    }
  }
  if (count == 0) return -1;
  if (all_sv_flag != 0) {
    if (count < 2) {
      mask = 0;
    } else {
      *control_mode = 3;
    }
  } else if (*control_mode != 0) {
    mask = 0;
  }
  Dsp_Send_Cmd(link, DspGroup::kSvMask, {mask >> 16, mask & 0xFFFF});
  for (int i = 0; i < 32; ++i) request_list[i] = 0;
  return mask;
}

void Dsp_Send_Chan_Cmd(DspLink* link, uint16_t value) { Dsp_Send_Cmd(link, DspGroup::kChanCmd, {value}); }
void Dsp_Send_Chan_Cmd1(DspLink* link, uint16_t value) { Dsp_Send_Cmd(link, DspGroup::kChanCmd, {1, value}); }
void Dsp_Send_Chan_Cmd2(DspLink* link, uint16_t value) { Dsp_Send_Cmd(link, DspGroup::kChanCmd, {2, value}); }
void Dsp_Send_Chan_Pair(DspLink* link, uint16_t a, uint16_t b) { Dsp_Send_Cmd(link, DspGroup::kChanCmd, {a, b}); }

void Dsp_Send_Chan_Header(DspLink* link, const DspChanHeader* h) {
  const uint16_t w[8] = {static_cast<uint16_t>(h->freq_offset),
                         0,
                         h->window,
                         static_cast<uint16_t>(h->time >> 16),
                         static_cast<uint16_t>(h->time),
                         static_cast<uint16_t>(h->value20 >> 16),
                         static_cast<uint16_t>(h->value20),
                         h->active_count};
  Dsp_Send_Words(link, DspGroup::kChanHeader, 8, w);
}

void Dsp_Send_Chan_Assign(DspLink* link, const DspChanAssign* a) {
  uint8_t b[14];
  b[0] = a->sv;
  b[1] = static_cast<uint8_t>(a->code_phase >> 16);
  b[2] = static_cast<uint8_t>(a->code_phase >> 24);
  b[3] = static_cast<uint8_t>(a->code_phase);
  b[4] = static_cast<uint8_t>(a->code_phase >> 8);
  b[5] = static_cast<uint8_t>(a->doppler);
  b[6] = static_cast<uint8_t>(static_cast<uint16_t>(a->doppler) >> 8);
  b[7] = static_cast<uint8_t>(a->window);
  b[8] = static_cast<uint8_t>(a->window >> 8);
  b[9] = static_cast<uint8_t>(a->dwell);
  b[10] = static_cast<uint8_t>(a->dwell >> 8);
  b[11] = a->mode;
  b[12] = static_cast<uint8_t>(a->flags);
  b[13] = static_cast<uint8_t>(a->flags >> 8);
  uint16_t w[7];
  for (int i = 0; i < 7; ++i) w[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  Dsp_Send_Words(link, DspGroup::kChanAssign, 7, w);
}

void Dsp_Send_Search_List(DspLink* link, uint8_t list, const uint8_t* svs, uint8_t count, uint8_t geo_prn) {
  uint16_t w[36] = {};
  uint32_t n = 0;
  const bool geo = list == 0 && geo_prn != 0;
  const uint8_t shown = count > 32 ? 32 : count;
  w[n++] = list;
  w[n++] = static_cast<uint16_t>(shown + (geo ? 1 : 0));
  if (geo) w[n++] = geo_prn;
  for (uint8_t i = 0; i < shown; ++i) w[n++] = svs[i];
  Dsp_Send_Words(link, DspGroup::kSearchList, n, w);
}

namespace {

void Restart(DspLink* link, int kind, const DspRestartHooks* hooks, bool reset) {
  if (hooks != nullptr && hooks->store_fix_rate != nullptr) hooks->store_fix_rate(hooks->user);
  if (hooks != nullptr && hooks->request_restart != nullptr) hooks->request_restart(hooks->user);
  for (int i = 0; reset && i < 3; ++i) Dsp_Send_Cmd(link, DspGroup::kComd, {kComdReset});
  Dsp_Clear_Port_IO(link);
  if (hooks != nullptr && hooks->clear_store != nullptr) hooks->clear_store(hooks->user, kind);
  if (hooks != nullptr && hooks->save_store != nullptr) hooks->save_store(hooks->user);
}

}  // namespace

void Dsp_Restart(DspLink* link, int kind, const DspRestartHooks* hooks) { Restart(link, kind, hooks, true); }

void Dsp_Restart_Keeping_Processor(DspLink* link, int kind, const DspRestartHooks* hooks) {
  Restart(link, kind, hooks, false);
}
