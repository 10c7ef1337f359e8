// A link record wired to an in-memory host: records what the engine writes and posts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/link/dsp_link.h"

struct FakeHost {
  std::vector<uint8_t> written;
  std::vector<uint16_t> posted;
  std::vector<std::vector<uint8_t>> payloads;  // of each posted message
  std::vector<std::string> traces;
  std::vector<int> callbacks;
  int fail_writes = 0;  // this many writes fail
  bool stall = false;   // writes take nothing
  uint32_t slept_ms = 0;
  bool clock = false;  // the host's millisecond tick is offered (now_ms)
  uint32_t now_ms = 0;

  DspHostIo Io() {
    DspHostIo io;
    io.user = this;
    io.engine = this;
    io.write_port = [](void* u, const uint8_t* b, uint32_t n, uint32_t* w) {
      auto* h = static_cast<FakeHost*>(u);
      if (h->fail_writes > 0) {
        --h->fail_writes;
        return -1;
      }
      if (h->stall) {
        *w = 0;
        return 0;
      }
      h->written.insert(h->written.end(), b, b + n);
      *w = n;
      return 0;
    };
    io.set_line = [](void*, uint32_t, int) { return 0; };
    io.sleep_ms = [](void* u, uint32_t ms) { static_cast<FakeHost*>(u)->slept_ms += ms; };
    io.post_message = [](void* u, uint16_t id, const uint8_t* p, uint16_t n) {
      static_cast<FakeHost*>(u)->posted.push_back(id);
      static_cast<FakeHost*>(u)->payloads.emplace_back(p, p + n);
      return 0;
    };
    io.message_count = [](void*) -> uint32_t { return 0; };
    io.host_callback = [](void* u, int kind) { static_cast<FakeHost*>(u)->callbacks.push_back(kind); };
    io.write_trace = [](void* u, const char* t, uint32_t n) {
      static_cast<FakeHost*>(u)->traces.emplace_back(t, n);
      return 0;
    };
    if (clock) io.tick_ms = [](void* u) { return static_cast<FakeHost*>(u)->now_ms; };
    return io;
  }
};

// Builds a received frame on channel `channel` (payload scrambled when `scramble`).
std::vector<uint8_t> MakeRxFrame(uint8_t channel, std::vector<uint8_t> payload, bool scramble);
// Feeds bytes through the reader path.
void Feed(DspLink* link, const std::vector<uint8_t>& bytes);
