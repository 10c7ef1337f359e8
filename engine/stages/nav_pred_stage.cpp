// Each DSP frame: the next subframe of the strong SVs, predicted from the page store, goes to
// the baseband (command group 9), which can then strip the known data bits.
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/stages/nav_stage.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/nav_page_predict.h"

namespace {

// What the prediction reads of each channel: the measurement set's lock byte, lock counters A
// and B and grade, and the raw record's code timing and millisecond tick.
void FillPredChans(const ChanMeasSet* meas, const DspChanRaw* raw, NavPredChan out[16]) {
  for (int ch = 0; ch < 16; ++ch) {
    NavPredChan& c = out[ch];
    c = NavPredChan{};
    const uint8_t sv = raw->status[ch].sv;
    if (sv < 1 || sv > 32) continue;
    c.sv = sv;
    c.status = meas->lock_byte[ch];
    c.track_count = meas->lock_count[0][ch];
    c.count16 = meas->lock_count[1][ch];
    c.grade = static_cast<uint8_t>(meas->grade[ch] < 0 ? 0 : (meas->grade[ch] > 255 ? 255 : meas->grade[ch]));
    c.period_count = raw->meas[ch].period_count;
    c.chip_count = raw->meas[ch].chip_count;
    c.ms_tick = raw->time;
  }
}

}  // namespace

void Nav_Sync_Page_Time(EngineContext* ctx) {
  if (ctx == nullptr || ctx->pages == nullptr || ctx->rx_time == nullptr || ctx->meas == nullptr ||
      ctx->chan_raw == nullptr || ctx->az_el == nullptr || ctx->timing == nullptr || ctx->ctl == nullptr)
    return;
  NavPredChan chans[16];
  FillPredChans(ctx->meas, ctx->chan_raw, chans);
  int8_t elevation[32];
  for (int i = 0; i < 32; ++i) {
    const int e = ctx->az_el->elev[i];
    elevation[i] = static_cast<int8_t>(e < -99 ? -99 : (e > 90 ? 90 : e));
  }
  NavPredPacket packets[kPredMaxSvs];
  const int32_t n = Nav_Send_Subframe_Prediction(ctx->pages, ctx->rx_time, ctx->timing->tick, chans, elevation,
                                                 ctx->ctl->comd27_on, packets);
  DspLink* link = Dsp_Get_Link();
  for (int32_t k = 0; k < n && k < kPredMaxSvs; ++k)
    Dsp_Send_Words(link, DspGroup::kNavSync, kPredPacketWords, packets[k].words);
}
