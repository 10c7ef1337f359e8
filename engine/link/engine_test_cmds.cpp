/*
 * Starts and stops bench tests through commands to the baseband, and judges tracking from one set
 * of channel reports. The start calls return 0 for refused arguments before touching the link;
 * their 1 doesn't tell whether the send succeeded.
 */
#include "engine/link/engine_test_cmds.h"

#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"

int Core_Find_Chan_By_SV(const DspChanRaw* raw, int sv) {
  for (int i = 0; i < kDspChannels; ++i) {
    if (raw->status[i].sv == sv) return i;
  }
  // No match gives 16, one past the last channel, so check it before indexing.
  return kDspChannels;
}

int Tst_Stop(DspLink* link, TstState* test) {
  if (test->active == 0) return 0;
  // Clearing this makes a repeated stop return 0 without posting another restart.
  test->active = 0;
  Dsp_Post_Restart(link, kRestartCold);
  return 1;
}

int Tst_Start_SV2(DspLink* link, int sv) {
  if (sv < 1 || sv > 32) return 0;
  link->event_bits = static_cast<uint16_t>(link->event_bits & ~0x1000);
  Dsp_Send_Cmd(link, DspGroup::kComd, {32, 0, static_cast<uint32_t>(sv), 0, 1});
  return 1;
}

int Tst_Start_Doppler(DspLink* link, const DspChanRaw* raw, int sv, int doppler) {
  const int chan = Core_Find_Chan_By_SV(raw, sv);
  // An SV not found comes back as 16 and is refused here, as are channels 13 to 15.
  if (chan > 12 || doppler < 400 || doppler > 30000) return 0;
  link->event_bits = static_cast<uint16_t>(link->event_bits & ~kEvtSk15);
  Dsp_Send_Cmd(link, DspGroup::kComd, {30, 0, static_cast<uint32_t>(chan), 0, static_cast<uint32_t>(doppler)});
  return 1;
}

int Tst_Check_Tracking(const DspChanRaw* raw) {
  int min_level = 651, min_lock = 56, max_lock = 0;
  int32_t max_dop = -10000, min_dop = 10000;
  for (int i = 0; i <= 8; ++i) {
    const DspChanStatus& b = raw->status[i];
    const int32_t dop = raw->meas[i].doppler / 65536;
    if (b.level < min_level) min_level = b.level;
    if (b.lock < min_lock) min_lock = b.lock;
    if (b.lock > max_lock) max_lock = b.lock;
    if (dop > max_dop) max_dop = dop;
    if (dop < min_dop) min_dop = dop;
  }
  // Locks of 50 to 54 pass, 50 to 55 fail; a single zero lock among channels 0 to 8 fails the
  // check.
  if (max_lock - min_lock >= 5 || min_lock == 0) return 0;
  return (min_level > 4 && max_dop - min_dop < 100) ? 1 : 0;
}
