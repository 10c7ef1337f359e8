// Fuzz target: a sequence of assistance input messages through the dispatcher, so that one
// message meets the state the earlier ones left. Layout of the input:
//   byte 0  receiver time known (bit 0), raw mode (bit 1: the rest is one message as it is)
//   then messages: a kind selector (one of the message kinds, or any kind from the next two
//   bytes), a record length, two head bytes and the record
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/store/aid_messages.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/store/nv_image.h"
#include "engine/store/orb_exchange.h"

namespace {
constexpr uint16_t kKinds[] = {kAidMode, kAidEnable, kAidPosSummary, kAidTimeSummary, kAidSummary487, kAidSummary488,
                               kAidEph,  kAidAlm,    kAidTime,       kAidPos,         kAidClk,        kAidIono,
                               kAidUtc,  kAidBadSv,  kAidAcq,        kAidDgps};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Each message is copied to a buffer of its exact size, so any read past it is caught.
void Deliver(EngineContext* ctx, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> payload(data, data + size);
  Host_Handle_Aiding(ctx, payload.data(), payload.size());
  if (size >= 96) Orb_Decode_Ext_Eph(ctx, reinterpret_cast<const char*>(payload.data()), payload.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NvImage nv;
  static AidStore aid;
  EngineContext ctx{};
  RxTime rx{};
  EngineSettings settings{};
  TimeAidRecord time_aid{};
  AstState ast{};
  AidInputState input{};
  CoreLinks links{};
  ctx.run_state = RunState::kNormal;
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
  if (size < 1) return 0;
  rx.valid = data[0] & 1;
  rx.week = 2300;
  rx.time_class = 5;
  if (data[0] & 2u) {
    Deliver(&ctx, data + 1, size - 1);
    return 0;
  }
  size_t off = 1;
  while (off + 4 <= size) {
    const uint8_t selector = data[off];
    const size_t length = data[off + 1];
    const uint16_t kind =
        selector < 0xF0 ? kKinds[selector % kKindCount] : static_cast<uint16_t>(data[off + 2] | (data[off + 3] << 8));
    std::vector<uint8_t> message = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8), data[off + 2],
                                    data[off + 3]};
    off += 4;
    const size_t n = length < size - off ? length : size - off;
    message.insert(message.end(), data + off, data + off + n);
    off += n;
    Deliver(&ctx, message.data(), message.size());
  }
  return 0;
}
