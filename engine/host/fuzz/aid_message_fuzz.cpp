// Fuzz target: assistance input messages through the dispatcher.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/host/aid_messages.h"
#include "engine/host/aid_store.h"
#include "engine/host/ast_state.h"
#include "engine/host/core_links.h"
#include "engine/host/nv_image.h"
#include "engine/host/orb_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The image and the aid store are static, so they outlive the call; the reset calls below run
    // on every input so that no result depends on the inputs before it.
    static NvImage nv;
    static AidStore aid;
    EngineContext ctx{};
    RxTime rx{};
    EngineSettings settings{};
    TimeAidRecord time_aid{};
    AstState ast{};
    AidInputState input{};
    CoreLinks links{};
    ctx.run_state = 5;
    ctx.rx_time = &rx;
    ctx.settings = &settings;
    ctx.time_aid = &time_aid;
    ctx.nv = &nv;
    ctx.aid = &aid;
    ctx.ast = &ast;
    ctx.aid_input = &input;
    ctx.links = &links;
    Nv_Load_From_Bytes(&nv, nullptr, 0);
    Core_Clear_Aid_Store(&aid);
    Ast_Init(&ast);
    ast.mode = 2;
    // The first byte does double duty: its low bit picks whether receiver time is valid, and it
    // stays in the payload as well. The size test comes first because an empty input has no
    // data[0].
    rx.valid = size > 0 && (data[0] & 1);
    rx.week = 2300;
    rx.time_class = 5;
    // Exact-size copy so that any read past the payload is caught.
    std::vector<uint8_t> payload(data, data + size);
    Host_Handle_Aiding(&ctx, payload.data(), payload.size());
    // Inputs of 96 bytes or more run a second time through the ephemeris decoder, on the context
    // as the dispatcher left it.
    if (size >= 96) Orb_Decode_Ext_Eph(&ctx, reinterpret_cast<const char*>(payload.data()), payload.size());
    return 0;
}
