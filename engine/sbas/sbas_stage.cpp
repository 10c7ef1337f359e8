/*
 * Runs the SBAS work of one epoch in a fixed order. Sbas_Run_Epoch first lines up the correction
 * slots and the ionospheric grid with the current SVs, then decodes and applies the messages, and
 * computes the channel results last so that they include this epoch's messages. SbasEpochWork is
 * wiped on each call; what must last sits in the SbasStore and SbasIonoWork.
 */
#include "engine/sbas/sbas_stage.h"

#include <cstring>

double Sbas_Age_Sec(uint32_t t, uint32_t stored) {
  // Unsigned subtraction would turn a slightly newer stamp into a huge age; here t = 1000 and
  // stored = 1200 give 0.
  const int64_t d = static_cast<int64_t>(t) - static_cast<int64_t>(stored);
  return d > 0 ? static_cast<double>(d) * 0.001 : 0.0;
}

// Does not look at the record's valid and error fields; Sbas_Run_Epoch tests them before the call.
int Sbas_Decode_Message(SbasEpochWork* work, const SbasApplyEnv& env, SbasStore* s) {
  if (work->msg_index >= kSbasMaxMsgsPerEpoch) return 0;
  const SbasMsgRecord& m = work->msg[work->msg_index];
  if (!Sbas_Decode_Record(m, env.test_flag, &work->decoded)) return 0;
  return Sbas_Apply_Message(work->decoded, m.rx_time, m.geo_prn, env, s);
}

void Sbas_Realign_Corr_Slots(const uint8_t* direct_sv, int n_direct, SbasStore* s) {
  uint8_t list[kSbasSlots] = {};
  for (int p = 0; p < n_direct && p < kSbasSlots; ++p) {
    if (direct_sv[p] >= 1 && direct_sv[p] <= 32) list[p] = direct_sv[p];
  }
  // Only asks whether each wanted SV has a slot somewhere. Slots 5, 7, 9 with the list 7, 5 stay
  // as they are; the list 7, 12 moves 7 to slot 0, empties slot 1 for 12 and drops 5 and 9.
  bool same = true;
  for (int p = 0; p < kSbasSlots && same; ++p) {
    if (list[p] == 0) continue;
    bool found = false;
    for (int k = 0; k < kSbasSlots; ++k) found = found || s->slot_sv[k] == list[p];
    same = found;
  }
  if (same) return;

  // The new order is built in copies, because writing in place could overwrite a slot that a later
  // position still has to read.
  SbasFastCorr fast[kSbasSlots][2], fast_next[kSbasSlots][2];
  float factor[kSbasSlots], timeout[kSbasSlots], factor_n[kSbasSlots], timeout_n[kSbasSlots];
  SbasLtCorr lt[kSbasSlots];
  SbasLtCorrNext lt_next[kSbasSlots];
  for (int p = 0; p < kSbasSlots; ++p) {
    int old = -1;
    for (int k = 0; k < kSbasSlots && list[p] != 0; ++k) {
      if (s->slot_sv[k] == list[p]) {
        old = k;
        break;
      }
    }
    if (old >= 0) {
      std::memcpy(fast[p], s->fast[old], sizeof fast[p]);
      std::memcpy(fast_next[p], s->fast_next[old], sizeof fast_next[p]);
      factor[p] = s->degr.factor[old];
      timeout[p] = s->degr.timeout[old];
      factor_n[p] = s->degr_next.factor[old];
      timeout_n[p] = s->degr_next.timeout[old];
      lt[p] = s->lt[old];
      lt_next[p] = s->lt_next[old];
    } else {
      for (int e = 0; e < 2; ++e) {
        fast[p][e] = Sbas_Empty_Fast_Corr();
        fast_next[p][e] = Sbas_Empty_Fast_Corr();
      }
      factor[p] = timeout[p] = factor_n[p] = timeout_n[p] = 0.0f;
      lt[p] = Sbas_Empty_LT_Corr();
      lt_next[p] = Sbas_Empty_LT_Corr_Next();
    }
  }
  std::memcpy(s->fast, fast, sizeof fast);
  std::memcpy(s->fast_next, fast_next, sizeof fast_next);
  std::memcpy(s->degr.factor, factor, sizeof factor);
  std::memcpy(s->degr.timeout, timeout, sizeof timeout);
  std::memcpy(s->degr_next.factor, factor_n, sizeof factor_n);
  std::memcpy(s->degr_next.timeout, timeout_n, sizeof timeout_n);
  std::memcpy(s->lt, lt, sizeof lt);
  std::memcpy(s->lt_next, lt_next, sizeof lt_next);
  std::memcpy(s->slot_sv, list, sizeof list);
}

void Sbas_Run_Epoch(SbasIonoWork* iono, SbasEpochWork* work, const SbasMsgBatch& batch, const SbasEpochInput& in,
                    SbasStore* s) {
  *work = SbasEpochWork{};
  work->msg_count = batch.count > kSbasMaxMsgsPerEpoch ? kSbasMaxMsgsPerEpoch : batch.count;
  work->report_tick = batch.tick;
  std::memcpy(work->msg, batch.msg, sizeof work->msg);
  const uint32_t t = in.meas_time;

  Sbas_Realign_Corr_Slots(in.direct_sv, in.n_direct, s);
  // Also sets s->chan_sv, which Sbas_Calc_Iono_Delay reads below.
  Sbas_Find_Iono_Grid_Cells(iono, &work->rx, in.fix, in.chan_sv, in.sv, s);
  for (work->msg_index = 0; work->msg_index < work->msg_count; ++work->msg_index) {
    const SbasMsgRecord& m = work->msg[work->msg_index];
    if (m.valid != 0 && m.error == 0) Sbas_Decode_Message(work, in.env, s);
  }
  Sbas_Calc_Fast_LT_Corr(t, in.sv, in.fix, in.option_byte, s);
  Sbas_Calc_Iono_Delay(*iono, in.sv, s);
}
