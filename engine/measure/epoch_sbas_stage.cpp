// The SBAS step's hand-over: the stage's input views filled from the context's records.
#include <cstring>

#include "engine/host/dsp_reports.h"
#include "engine/host/engine_context.h"
#include "engine/measure/acq_records.h"
#include "engine/measure/chan_meas_set.h"
#include "engine/measure/epoch_sbas_stage.h"
#include "engine/measure/epoch_stage_entries.h"
#include "engine/measure/sv_state.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/sbas_stage.h"

namespace {

constexpr double kSecPerWeek = 604800.0;

void FillFix(const NavFix* f, SbasFixView* v) {
    v->valid = f->valid;
    v->fix_mode = static_cast<uint8_t>(f->fix_mode);
    v->pos_grade = static_cast<uint8_t>(f->pos_grade);
    v->vel_grade = static_cast<uint8_t>(f->vel_grade);
    for (int k = 0; k < 3; ++k) {
        v->ecef[k] = f->sol.pos[k];
        v->vel[k] = f->sol.vel[k];
    }
    v->lat = f->sol.lat;
    v->lon = f->sol.lon;
    v->height = f->sol.hgt;
    v->clock_bias = f->sol.clk_bias;
    v->clock_drift = f->sol.clk_drift;
    // Takes the receiver clock bias out of the time of week, then wraps the result into one week.
    // With tow 0.0002 and bias 0.0005 the difference is -0.0003, which becomes 604799.9997. One
    // wrap each way is enough while the bias stays far below a week.
    double tow = f->sol.tow - f->sol.clk_bias;
    if (tow < 0.0) tow += kSecPerWeek;
    if (tow >= kSecPerWeek) tow -= kSecPerWeek;
    v->tow = tow;
    v->tick = f->sol.tick;
    v->h_acc = f->acc[NAV_ACC_HORIZ];
    v->v_sd = f->acc[NAV_ACC_VERT];
    v->cb_acc = f->acc[NAV_ACC_CLK];
    v->speed_acc = f->acc[NAV_ACC_SPEED];
    v->drift_acc = f->acc[NAV_ACC_DRIFT];
    for (int ch = 0; ch < 16; ++ch) {
        v->chan_sv[ch] = f->chan_sv[ch];
        v->chan_state[ch] = static_cast<uint8_t>(f->chan_state[ch]);
        v->cn0[ch] = f->chan_cn0[ch];
    }
}

void FillSvs(const EngineContext* ctx, SbasSvView* v) {
    // The call fills three arrays; only the ephemeris states are passed on, and these two just
    // receive the rest.
    uint8_t age[32], alm[32];
    Nav_Get_SV_States(ctx->nav, v->eph_state, age, alm);
    for (int i = 0; i < kSbasNumSv; ++i) {
        // Without a state table the issue, source and position fields keep the zeros set by
        // Epoch_Sbas_Fill_Input.
        if (ctx->sv_states != nullptr) {
            const SvState& s = ctx->sv_states->sv[i];
            v->iode[i] = s.iod;
            v->source[i] = static_cast<uint8_t>(s.source_kind);
            for (int k = 0; k < 3; ++k) v->pos[i][k] = s.pos[k];
        }
        // Elevation falls back to -99, which no real elevation can equal, since 0 would read as a
        // satellite on the horizon.
        v->el_deg[i] = ctx->az_el != nullptr ? ctx->az_el->elev[i] : -99;
        v->az_deg[i] = ctx->az_el != nullptr ? ctx->az_el->azim[i] : 0;
    }
}

void FillBatch(const DspSbasMsgSet* in, SbasMsgBatch* b) {
    // Messages beyond the batch's capacity are dropped from the end, and the loop below runs on
    // the limited count.
    b->count = in->count < kSbasMaxMsgsPerEpoch ? in->count : kSbasMaxMsgsPerEpoch;
    b->tick = in->time;
    for (int i = 0; i < b->count; ++i) {
        const DspSbasEntry& e = in->entries[i];
        SbasMsgRecord& m = b->msg[i];
        m.valid = e.valid;
        m.spare = e.byte1;
        m.error = e.error;
        m.geo_prn = e.prn;
        m.rx_time = e.time;
        m.type = e.type;
        // Stops the build if the two message buffers ever differ in size, as the copy below relies
        // on them being equal.
        static_assert(sizeof m.data == sizeof e.msg);
        std::memcpy(m.data, e.msg, sizeof m.data);
    }
}

}  // namespace

void Epoch_Sbas_Fill_Input(const EngineContext* ctx, SbasEpochInput* in, SbasMsgBatch* batch) {
    // Both outputs are cleared before any filling, because the helpers skip fields whose source is
    // absent.
    std::memset(in, 0, sizeof *in);
    std::memset(batch, 0, sizeof *batch);
    const RxTime* rx = ctx->rx_time;
    in->meas_time = ctx->meas->tick;
    for (int ch = 0; ch < kSbasChannels; ++ch) in->chan_sv[ch] = ctx->meas->sv[ch];
    uint8_t direct[32];
    const int n = Acq_Get_Direct_List(ctx->search_plan, direct);
    // The list is gathered in a 32-entry buffer but cut to the number of SBAS channels, so the
    // copy below takes just the leading entries.
    in->n_direct = static_cast<uint8_t>(n < kSbasChannels ? n : kSbasChannels);
    std::memcpy(in->direct_sv, direct, in->n_direct);
    FillFix(ctx->fix, &in->fix);
    FillSvs(ctx, &in->sv);
    in->option_byte = ctx->settings->option_byte;
    in->env.test_flag = static_cast<int32_t>(ctx->settings->sbas_test_flag);
    // Continuous GPS seconds, with the fraction of the time of week cut off: week 1590 and tow
    // 388800.7 give 961632000 + 388800 = 962020800. An invalid receiver time or a week of 0 or
    // less gives 0.
    in->env.gps_seconds = rx->valid != 0 && rx->week > 0
                              ? static_cast<uint32_t>(rx->week) * 604800u + static_cast<uint32_t>(rx->tow)
                              : 0;
    FillBatch(ctx->sbas_msgs, batch);
}
