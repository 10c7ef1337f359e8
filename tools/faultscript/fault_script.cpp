/*
 * Reads a text script of line faults and applies them to the bytes of a two-way link.
 * ReadFaultScript turns each line into a Fault, with verbs it does not know passed to the caller's
 * own reader. ApplyByteFaults then takes the stream chunk by chunk and removes, inverts or delays
 * bytes, while Muted answers whether a direction is silent at a given time. Progress is stored in
 * the Fault objects themselves, so the same vector has to be passed again for each following
 * chunk.
 */
#include "tools/faultscript/fault_script.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

namespace faultscript {

// Takes plain decimal digits only. The limit of 12 digits keeps the value below 10^12, so the
// multiplication cannot overflow 64 bits. On failure *v is left unchanged.
bool ParseUint(const std::string& s, uint64_t* v) {
  if (s.empty() || s.size() > 12) return false;
  uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<uint64_t>(c - '0');
  }
  *v = x;
  return true;
}

// "t=" gives a time in ms, "b=" a byte offset in the stream.
bool ParseWhen(const std::string& s, Fault* f) {
  if (s.rfind("t=", 0) == 0) return ParseUint(s.substr(2), &f->at);
  if (s.rfind("b=", 0) == 0) {
    f->by_byte = true;
    return ParseUint(s.substr(2), &f->at);
  }
  return false;
}

// Stops at the first line it cannot read; faults from the lines before it are already in the
// vector then. Blank and comment lines are skipped but counted, so the number in the error fits
// the text.
bool ReadFaultScript(const std::string& text, std::vector<Fault>* faults, std::string* error, const LineReader& own) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    Fault f;
    uint64_t v = 0;
    bool ok = false;
    const std::string& verb = w[0];
    if (verb == "drop" || verb == "corrupt" || verb == "delay" || verb == "mute" || verb == "lose") {
      f.kind = verb == "drop"      ? Fault::Kind::Drop
               : verb == "corrupt" ? Fault::Kind::Corrupt
               : verb == "delay"   ? Fault::Kind::Delay
               : verb == "mute"    ? Fault::Kind::Mute
                                   : Fault::Kind::Lose;
      f.tx = w.size() > 1 && w[1] == "tx";
      // A silence may also begin when the peer reaches a stage of its own (the baseband's boot stages).
      bool when = false;
      // A stage takes the place of the time, as in "mute rx stage=3 500". Nothing in this file
      // sets started for such a mute: the caller has to do it when the stage is reached, and until
      // then the fault has no effect.
      if (w.size() == 4 && f.kind == Fault::Kind::Mute && w[2].rfind("stage=", 0) == 0) {
        when = ParseUint(w[2].substr(6), &v) && v < 256;
        f.stage = static_cast<int>(v);
      } else if (w.size() >= 4) {
        when = ParseWhen(w[2], &f);
      }
      if (f.kind == Fault::Kind::Lose) {
        // A loss may end: its length in ms, from a time.
        if (w.size() == 5) {
          // "lose tx t=5000 200 3000" loses about 200 of 1000 bytes from 5000 ms up to, but not
          // including, 8000 ms. Without the last number the loss has no end.
          uint64_t length = 0;
          when = when && !f.by_byte && ParseUint(w[4], &length) && length > 0 && length <= 100000000;
          f.length_ms = length;
        } else if (w.size() > 5) {
          when = false;
        }
      } else {
        // The place in the line: a drop or corrupt at a time only.
        const bool placed = (f.kind == Fault::Kind::Drop || f.kind == Fault::Kind::Corrupt) && !f.by_byte;
        for (size_t i = 4; i < w.size() && when; ++i) {
          if (placed && (w[i] == "at=middle" || w[i] == "at=end")) {
            f.place = w[i] == "at=middle" ? Fault::Place::Middle : Fault::Place::End;
          } else if (placed && w[i].size() > 5 && w[i].rfind("line=", 0) == 0) {
            f.line = w[i].substr(5);
          } else {
            when = false;
          }
        }
      }
      // when is tested first because it is true only with at least four words, which makes reading
      // w[1] and w[3] valid. v is used again for the amount; a stage number was stored before.
      ok = when && (w[1] == "tx" || w[1] == "rx") && ParseUint(w[3], &v) && v > 0 && v <= 10000000;
      if (f.kind == Fault::Kind::Delay && !f.tx) ok = false;
      if (f.kind == Fault::Kind::Mute && f.by_byte) ok = false;
      if (f.kind == Fault::Kind::Lose && v > 1000) ok = false;
      f.amount = static_cast<uint32_t>(v);
    } else if (own) {
      // The caller's reader decides whether the line is valid and fills the fault, which is then
      // stored like the others.
      ok = own(w, &f);
    }
    if (!ok) {
      *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    faults->push_back(f);
  }
  return true;
}

namespace {

// The chunk's line: without its CR LF, and inside the brackets of a "<...>" response.
std::pair<size_t, size_t> LineOf(const std::vector<uint8_t>& bytes) {
  // For "\r\n<READY>\r\n" the result is 3 and 8, the word between the brackets. PlaceIn then gives
  // 5, the "A", for the middle and 7, the "Y", for the end.
  size_t begin = 0, end = bytes.size();
  while (begin < end && (bytes[begin] == '\r' || bytes[begin] == '\n')) ++begin;
  while (end > begin && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n')) --end;
  if (end - begin >= 2 && bytes[begin] == '<' && bytes[end - 1] == '>') return {begin + 1, end - 1};
  return {begin, end};
}

// Where a fault at a time starts in the chunk, or nothing when the chunk is not its line.
std::optional<size_t> PlaceIn(const Fault& f, const std::vector<uint8_t>& bytes) {
  // Compares only the start of the line, after leading CR and LF but with a "<" still in place, so
  // the script has to write that bracket.
  if (!f.line.empty()) {
    size_t begin = 0;
    while (begin < bytes.size() && (bytes[begin] == '\r' || bytes[begin] == '\n')) ++begin;
    if (bytes.size() - begin < f.line.size() || !std::equal(f.line.begin(), f.line.end(), bytes.begin() + begin))
      return std::nullopt;
  }
  const auto [begin, end] = LineOf(bytes);
  // First means the first byte of the chunk, even if that is a CR or LF before the line.
  if (f.place == Fault::Place::First || begin == end) return 0;
  return f.place == Fault::Place::Middle ? begin + (end - begin) / 2 : end - 1;
}

}  // namespace

// The end is exclusive: a mute at 1000 with amount 500 covers 1000 to 1499 ms.
bool Muted(const std::vector<Fault>& faults, bool tx, uint64_t ms) {
  for (const Fault& f : faults)
    if (f.kind == Fault::Kind::Mute && f.tx == tx && (f.stage < 0 || f.started) && ms >= f.at && ms < f.at + f.amount) {
      return true;
    }
  return false;
}

// offset is the stream position of the chunk's first byte. Faults run in vector order, each on
// what the ones before it left of the chunk. Returns the sum of the delays that came due with this
// chunk.
uint32_t ApplyByteFaults(std::vector<Fault>& faults, bool tx, uint64_t ms, uint64_t offset,
                         std::vector<uint8_t>* bytes) {
  uint32_t delay = 0;
  for (Fault& f : faults) {
    if (f.tx != tx) continue;
    if (f.kind != Fault::Kind::Drop && f.kind != Fault::Kind::Corrupt && f.kind != Fault::Kind::Delay &&
        f.kind != Fault::Kind::Mute && f.kind != Fault::Kind::Lose) {
      continue;
    }
    if (f.kind == Fault::Kind::Lose) {
      // By byte, the chunk must reach past the position: with at 100, ten bytes from offset 95 are
      // due, and the loop below keeps the first five without a draw.
      const bool due = f.by_byte ? offset + bytes->size() > f.at : ms >= f.at;
      const bool over = f.length_ms != 0 && ms >= f.at + f.length_ms;
      if (!due || over) continue;
      std::vector<uint8_t> kept;
      kept.reserve(bytes->size());
      for (size_t i = 0; i < bytes->size(); ++i) {
        if (f.by_byte && offset + i < f.at) {
          kept.push_back((*bytes)[i]);
          continue;
        }
        // xorshift64*: a fixed sequence, so a scripted run repeats exactly.
        f.random ^= f.random >> 12;
        f.random ^= f.random << 25;
        f.random ^= f.random >> 27;
        const uint64_t draw = (f.random * 0x2545F4914F6CDD1Du) >> 32;
        // The remainder runs from 0 to 999, so an amount of 1000 loses every byte that is drawn
        // for.
        if (draw % 1000 < f.amount) continue;
        kept.push_back((*bytes)[i]);
      }
      *bytes = std::move(kept);
      continue;
    }
    if (f.kind == Fault::Kind::Delay) {
      // For a delay used is a mere flag: it counts once, on the first chunk that is due.
      if (f.used != 0) continue;
      const bool due = f.by_byte ? offset + bytes->size() > f.at : ms >= f.at;
      if (due) {
        f.used = 1;
        delay += f.amount;
      }
      continue;
    }
    if (f.kind == Fault::Kind::Mute) {
      if (f.stage >= 0 && !f.started) continue;  // its stage not reached yet
      if (ms >= f.at && ms < f.at + f.amount) bytes->clear();
      continue;
    }
    // For drop and corrupt the amount is a number of bytes that may span chunks: an amount of 10
    // takes a whole chunk of 4, then 6 bytes of the next.
    if (f.used >= f.amount) continue;
    // Byte index in this chunk where the fault starts.
    size_t first = 0;
    if (!f.started) {
      if (f.by_byte) {
        if (offset + bytes->size() <= f.at) continue;
        first = f.at > offset ? static_cast<size_t>(f.at - offset) : 0;
      } else if (ms < f.at) {
        continue;
      } else {
        const std::optional<size_t> place = PlaceIn(f, *bytes);
        // The fault stays unstarted and waits for a later chunk with the right line.
        if (!place) continue;
        first = *place;
      }
      // From now on place and line are not looked at again; what is left of the amount continues
      // at byte 0 of the next chunk.
      f.started = true;
    }
    std::vector<uint8_t> kept;
    kept.reserve(bytes->size());
    for (size_t i = 0; i < bytes->size(); ++i) {
      if (i >= first && f.used < f.amount) {
        ++f.used;
        // Inverts all eight bits, 0x41 to 0xBE, and keeps the chunk's length, whereas a dropped
        // byte shortens it.
        if (f.kind == Fault::Kind::Corrupt) kept.push_back(static_cast<uint8_t>(~(*bytes)[i]));
        continue;
      }
      kept.push_back((*bytes)[i]);
    }
    *bytes = std::move(kept);
  }
  return delay;
}

}  // namespace faultscript
