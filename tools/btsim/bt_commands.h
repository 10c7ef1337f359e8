// Cuts the bytes the device writes into "(...)" commands, with the protocol's exceptions:
// a 0 byte after "(L1)", "(L2)" and "(L6)"; 0x1A before the ")" of "(MD...)"; the UTF-16
// (high byte first) names of "(L3" and "(L4", which end at a ")" on a unit boundary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace btsim {

class CommandParser {
 public:
  static constexpr size_t kMaxCommand = 1024;
  // Whole commands without their brackets, in order. Bytes outside brackets are counted as junk.
  std::vector<std::string> Feed(std::span<const uint8_t> bytes);
  uint64_t JunkBytes() const { return junk_; }
  bool Inside() const { return inside_; }  // within a "(...)" command

 private:
  std::string body_;
  bool inside_ = false;
  bool skipZero_ = false;
  uint64_t junk_ = 0;
};

// Printable form for the log: other bytes as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace btsim
