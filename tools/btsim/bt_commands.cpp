/*
 * Cuts a byte stream into bracketed commands and renders raw bytes for the log. The parser's state
 * outlives the call, so a command may arrive split over several Feed calls and comes out of the
 * one that brings its closing bracket.
 */
#include "tools/btsim/bt_commands.h"

#include <cstdio>

namespace btsim {

std::vector<std::string> CommandParser::Feed(std::span<const uint8_t> bytes) {
  std::vector<std::string> out;
  for (uint8_t b : bytes) {
    if (!inside_) {
      if (skipZero_ && b == 0) {
        skipZero_ = false;
        continue;
      }
      skipZero_ = false;
      if (b == '(') {
        inside_ = true;
        body_.clear();
      } else {
        ++junk_;
      }
      continue;
    }
    bool ends = false;
    if (b == ')') {
      // A 0x29 byte can be half of a UTF-16 unit: after "L3" and 0x01 the body holds 3 bytes, an
      // odd remainder of 1, so the bracket is kept as data.
      const bool unicodeName = body_.size() >= 2 && body_[0] == 'L' && (body_[1] == '3' || body_[1] == '4');
      const bool message = body_.size() >= 2 && body_[0] == 'M' && body_[1] == 'D';
      if (unicodeName)
        ends = (body_.size() - 2) % 2 == 0;
      else if (message)
        ends = !body_.empty() && body_.back() == 0x1A;
      else
        ends = true;
    }
    if (ends) {
      inside_ = false;
      if (body_ == "L1" || body_ == "L2" || body_ == "L6") skipZero_ = true;
      out.push_back(body_);
      continue;
    }
    body_.push_back(static_cast<char>(b));
    // Bounds a command that never closes: at 1025 bytes it is dropped, and 1026 bytes, opening
    // bracket included, count as junk.
    if (body_.size() > kMaxCommand) {
      inside_ = false;
      junk_ += body_.size() + 1;
    }
  }
  return out;
}

std::string Printable(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    const auto u = static_cast<uint8_t>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      s.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      s += hex;
    }
  }
  return s;
}

}  // namespace btsim
