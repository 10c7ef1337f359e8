// A context with its own host records and fakes for the other stages.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/host/aid_messages.h"
#include "engine/host/aid_store.h"
#include "engine/host/ast_state.h"
#include "engine/host/core_links.h"
#include "engine/host/engine_context.h"
#include "engine/host/le_bytes.h"
#include "engine/host/nv_image.h"
#include "engine/host/orb_exchange.h"
#include "engine/host/orb_module.h"

// Holds both sides of the faked links: values that a test sets for the engine to read, such as
// tick and eph_state, and traces of what the engine did, such as seeded and dgps. The masks serve
// both ways.
struct FakeStages {
    uint32_t tick = 1000;
    int fix_valid = 0;
    int16_t fix_week = 0;
    std::vector<AidDgpsEntry> dgps;
    int seeded = 0;
    // Indexed by SV number minus 1. Only state 1 makes the fake hand out the matching record in
    // eph.
    int eph_state[32] = {};
    RawEphRecord eph[32] = {};
    uint32_t masks[3] = {};
    int week = 0;
    uint32_t sow = 0;
    bool time_known = false;
    int marked_sv = 0;
};

// The context points at the members beside it, so an engine must stay where it was built: a copy's
// context would still point into the first one.
struct TestEngine {
    EngineContext ctx{};
    RxTime rx{};
    EngineSettings settings{};
    TimeAidRecord time_aid{};
    NvImage nv{};
    AidStore aid{};
    AstState ast{};
    AidInputState aid_input{};
    OrbExchange orb{};
    CoreLinks links{};
    FakeStages fake;

    // The link functions capture nothing and find their data through this single pointer. The
    // engine built last therefore serves the calls of every context, and it must be alive while
    // links are called.
    static FakeStages*& Current() {
        static FakeStages* current = nullptr;
        return current;
    }
    static FakeStages& F(const EngineContext*) { return *Current(); }

    TestEngine() {
        Current() = &fake;
        ctx.run_state = 5;
        ctx.rx_time = &rx;
        ctx.settings = &settings;
        ctx.time_aid = &time_aid;
        ctx.nv = &nv;
        ctx.aid = &aid;
        ctx.ast = &ast;
        ctx.aid_input = &aid_input;
        ctx.orb = &orb;
        ctx.orb_module = Orb_Absent_Module();
        ctx.links = &links;
        Nv_Load_From_Bytes(&nv, nullptr, 0);
        Core_Clear_Aid_Store(&aid);
        Ast_Init(&ast);
        links.dsp_tick = [](const EngineContext* c) { return F(c).tick; };
        links.fix_valid = [](const EngineContext* c) { return F(c).fix_valid; };
        // Reports success with time of week and tick at 0, whatever fix_valid says; a test can
        // choose only the week.
        links.fix_raw_time = [](const EngineContext* c, int16_t* w, double* t, uint32_t* k) {
            *w = F(c).fix_week; *t = 0; *k = 0; return 1;
        };
        // Counts the calls and drops the position.
        links.seed_position = [](EngineContext* c, double, double, double) { ++F(c).seeded; };
        links.dgps_put = [](EngineContext* c, const AidDgpsEntry* e) { F(c).dgps.push_back(*e); };
        links.eph_state = [](const EngineContext* c, int sv) { return F(c).eph_state[sv - 1]; };
        // For a state other than 1 the output is left untouched.
        links.get_eph_words = [](const EngineContext* c, int sv, RawEphRecord* out) {
            if (F(c).eph_state[sv - 1] != 1) return 0;
            *out = F(c).eph[sv - 1];
            return 1;
        };
        // The 12 bytes are three 32-bit masks. The array parameter is really a pointer, so sizeof
        // m would not give that size.
        links.get_sv_masks = [](const EngineContext* c, uint32_t m[3]) { std::memcpy(m, F(c).masks, 12); };
        links.set_sv_masks = [](EngineContext* c, const uint32_t m[3]) { std::memcpy(F(c).masks, m, 12); };
        links.elevation = [](const EngineContext*, int) { return 10; };
        // While time_known is false the outputs stay as the caller left them.
        links.current_week_tow = [](const EngineContext* c, int* w, uint32_t* s) {
            if (!F(c).time_known) return -1;
            *w = F(c).week; *s = F(c).sow; return 0;
        };
        links.mark_ext_eph = [](EngineContext* c, int sv, int) { F(c).marked_sv = sv; };
    }

    // The tick is copied at the time of the call. Raising fake.tick from 1000 to 1500 afterwards
    // makes this time 500 ticks old.
    void Set_Rx_Time(int week, double tow, int cls) {
        rx.valid = 1;
        rx.week = static_cast<int16_t>(week);
        rx.tow = tow;
        rx.time_class = cls;
        rx.tick = fake.tick;
    }
};

// Builds a message 303 payload: kind, two bytes, record.
struct Msg {
    std::vector<uint8_t> b;
    // The kind goes in low byte first: 0x0102 starts the payload with 02 01 00 00.
    explicit Msg(uint16_t kind) : b{static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8), 0, 0} {}
    // Each adder returns the message itself, so fields can be chained in payload order.
    Msg& u8(uint8_t v) { b.push_back(v); return *this; }
    Msg& pad(int n) { b.insert(b.end(), n, 0); return *this; }
    Msg& u16(uint16_t v) { uint8_t t[2]; Le_Put_U16(t, v); b.insert(b.end(), t, t + 2); return *this; }
    Msg& u32(uint32_t v) { uint8_t t[4]; Le_Put_U32(t, v); b.insert(b.end(), t, t + 4); return *this; }
    Msg& f32(float v) { uint8_t t[4]; Le_Put_F32(t, v); b.insert(b.end(), t, t + 4); return *this; }
    Msg& f64(double v) { uint8_t t[8]; Le_Put_F64(t, v); b.insert(b.end(), t, t + 8); return *this; }
};
