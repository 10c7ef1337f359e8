// Frames as the baseband builds and reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bbsim {

// A report frame on `channel`: payload scrambled when `scramble`.
std::vector<uint8_t> BuildReport(uint8_t channel, const uint8_t* payload, uint32_t len, bool scramble);

// A command received from the engine.
struct Command {
  uint8_t group = 0;
  std::vector<uint8_t> payload;
  bool check_ok = true;
  uint16_t Word(size_t i) const {
    return i * 2 + 1 < payload.size() ? static_cast<uint16_t>(payload[2 * i] | (payload[2 * i + 1] << 8)) : 0;
  }
  size_t Words() const { return payload.size() / 2; }
};

// Stream parser for the engine's commands (lengths up to a download chunk).
class CommandParser {
 public:
  static constexpr uint32_t kMaxLen = 2048 + 9;
  // Feeds one byte; true when a frame ended (good or with a bad check byte) into *out.
  bool Feed(uint8_t byte, Command* out);
  void Reset() { buf_.clear(); }

 private:
  std::vector<uint8_t> buf_;
};

}  // namespace bbsim
