/*
 * Plays the TV-out unit at the far end of a simulated serial line. Device bytes come in through
 * OnDeviceWrite, pass the reset and fault checks and are gathered into lines. A "$boot" line leads
 * to an acknowledgement through Send, which holds it until its time, and Transmit, which applies
 * the faults on the way out; OnWake releases what has come due. The log, lines and boot times are
 * guarded by mu_, while the fault counts and line buffers are used without it. Link reports take
 * another path, a guest process that posts window messages.
 */
#include "tools/tvsim/tvsim.h"

#include <algorithm>
#include <cstdio>

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/sim/serial_ports.h"
#include "ce/windows.h"

namespace tvsim {
namespace {

constexpr uint64_t kMicrosPerMs = 1000;

}  // namespace

std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char hex[8];
      // The cast matters where char is signed: a byte such as 0xDB would be sign-extended and
      // printed as FFFFFFDB.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// used_ runs parallel to script_.events. Its size is read from the member, not the moved-from
// parameter, which relies on script_ being declared before used_.
TvSim::TvSim(TvScript script) : script_(std::move(script)), used_(script_.events.size(), 0) {}

std::vector<TvLogEntry> TvSim::Log() const {
  std::vector<TvLogEntry> log;
  {
    std::lock_guard lock(mu_);
    log = log_;
  }
  // The port's calls and the link reporter's process note their entries each in their own
  // order: listed by device time.
  std::stable_sort(log.begin(), log.end(),
                   [](const TvLogEntry& a, const TvLogEntry& b) { return a.deviceMs < b.deviceMs; });
  return log;
}

std::string TvSim::LogText() const {
  std::string out;
  for (const TvLogEntry& e : Log()) {
    char head[32];
    std::snprintf(head, sizeof head, "%7llu %c ", static_cast<unsigned long long>(e.deviceMs), e.direction);
    out += head + e.text + "\n";
  }
  return out;
}

std::vector<std::string> TvSim::LinesFromDevice() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::vector<uint64_t> TvSim::BootTimesMs() const {
  std::lock_guard lock(mu_);
  return boots_;
}

void TvSim::Note(uint64_t deviceMs, char direction, const std::string& text) {
  std::lock_guard lock(mu_);
  log_.push_back({deviceMs, direction, text});
}

void TvSim::OnAttach(ce::sim::SerialPeerLink& link) {
  link_ = &link;
  for (const TvEvent& e : script_.events) {
    if (e.kind == TvEventKind::Suspend) Send("$suspend\n", e.atMs * kMicrosPerMs);
    // This wake serves only to note the reset on time; the deafness itself follows from the clock
    // in Deaf.
    if (e.kind == TvEventKind::Reset) link_->WakeAt(e.atMs * kMicrosPerMs);
  }
}

void TvSim::OnDetach() { link_ = nullptr; }

void TvSim::OnWake(ce::sim::DeviceMicros at) {
  for (size_t i = 0; i < script_.events.size(); ++i) {
    const TvEvent& e = script_.events[i];
    // Wakes also come for held bytes, so a reset is marked once noted and not logged again at the
    // next wake.
    if (e.kind != TvEventKind::Reset || e.atMs * kMicrosPerMs > at || used_[i] != 0) continue;
    used_[i] = 1;
    Note(e.atMs, '!', "reset: deaf for " + std::to_string(e.ms) + " ms");
  }
  // What is due leaves in the order it was meant to (equal times in the order it was sent).
  while (!waiting_.empty() && waiting_.front().at <= at) {
    const Outgoing next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    Transmit(next.bytes, next.at);
  }
}

bool TvSim::Bend(uint8_t& byte, uint64_t atMs, bool toUnit) {
  for (size_t i = 0; i < script_.events.size(); ++i) {
    const TvEvent& e = script_.events[i];
    if ((e.kind != TvEventKind::Drop && e.kind != TvEventKind::Corrupt) || e.toUnit != toUnit) continue;
    // With at=1000 count=2, bytes at 999, 1000, 1001 and 1002 ms fare so: the first is too early,
    // the next two are taken, the last passes.
    if (atMs < e.atMs || used_[i] >= e.count) continue;
    ++used_[i];
    if (e.kind == TvEventKind::Drop) return false;
    byte = static_cast<uint8_t>(~byte);
  }
  return true;
}

// The end is exclusive: a reset at=800 ms=700 is deaf from 800 to 1499 ms and hears again at 1500.
bool TvSim::Deaf(uint64_t atMs) {
  for (const TvEvent& e : script_.events) {
    if (e.kind == TvEventKind::Reset && atMs >= e.atMs && atMs < e.atMs + e.ms) return true;
  }
  return false;
}

void TvSim::Send(const std::string& bytes, ce::sim::DeviceMicros at) {
  if (link_ == nullptr) return;
  if (at <= link_->Now()) {
    Transmit(bytes, link_->Now());
    return;
  }
  // Held until it leaves, so that the faults meet the unit's bytes in the order they go out.
  const auto later = std::upper_bound(waiting_.begin(), waiting_.end(), at,
                                      [](ce::sim::DeviceMicros t, const Outgoing& o) { return t < o.at; });
  waiting_.insert(later, Outgoing{at, bytes});
  link_->WakeAt(at);
}

void TvSim::Transmit(const std::string& bytes, ce::sim::DeviceMicros at) {
  if (link_ == nullptr) return;
  const ce::sim::LineState line = link_->Line();
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    if (Bend(b, (at + line.BlockMicros(i)) / kMicrosPerMs, false)) out.push_back(b);
  }
  // The entry shows the bytes after the faults. When all were dropped it is still written, with
  // empty text, though nothing is sent.
  Note(at / kMicrosPerMs, '<', Printable(std::string(out.begin(), out.end())));
  if (!out.empty()) link_->SendToDevice(out, at);
}

void TvSim::OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, ce::sim::DeviceMicros at) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const ce::sim::DeviceMicros byteAt = at + line.BlockMicros(i + 1);
    const uint64_t ms = byteAt / kMicrosPerMs;
    uint8_t b = bytes[i];
    // Tested before Bend, so bytes lost to a restart do not use up a fault's count.
    if (Deaf(ms)) {
      // The line the unit was hearing, and every byte that reaches it while it restarts, are
      // lost: listed as lost once the device ends the line (or the unit hears again).
      lost_ += partial_;
      partial_.clear();
      lost_.push_back(static_cast<char>(b));
      if (b == '\n') NoteLost(ms);
      continue;
    }
    if (!lost_.empty()) NoteLost(ms);
    if (!Bend(b, ms, true)) continue;
    partial_.push_back(static_cast<char>(b));
    if (b == '\n') {
      HandleLine(partial_, byteAt);
      partial_.clear();
    } else if (partial_.size() > 4096) {
      // Bounds the buffer when the device never sends LF: the 4097th byte discards the lot, and
      // the next byte starts a new line.
      partial_.clear();
    }
  }
}

void TvSim::NoteLost(uint64_t atMs) {
  Note(atMs, '>', Printable(lost_) + " (lost: the unit is restarting)");
  lost_.clear();
}

void TvSim::HandleLine(const std::string& line, ce::sim::DeviceMicros at) {
  const uint64_t ms = at / kMicrosPerMs;
  {
    // The lock must end with this block: Note, called further down directly and through Send,
    // takes the same mutex, which is not recursive.
    std::lock_guard lock(mu_);
    lines_.push_back(line);
    log_.push_back({ms, '>', Printable(line)});
  }
  // The match is exact, LF included, so a "$boot" line that lost or changed a byte on the way is
  // recorded but not answered.
  if (line != "$boot\n") return;
  ++bootsSeen_;
  {
    std::lock_guard lock(mu_);
    boots_.push_back(ms);
  }
  // With unansweredBoots at 2, boots 1 and 2 are ignored and the third is answered. At UINT32_MAX
  // the 32-bit counter can never exceed it.
  if (bootsSeen_ <= script_.unansweredBoots) {
    Note(ms, '!', "no acknowledgement");
    return;
  }
  std::string ack = "$boot&ok";
  if (script_.extraByte) ack += '!';
  ack += script_.crlf ? "\r\n" : "\n";
  Send(ack, at + static_cast<ce::sim::DeviceMicros>(script_.ackDelayMs) * kMicrosPerMs);
}

bool AttachToDevice(ce::sim::Device& device, std::shared_ptr<TvSim> sim, const std::string& port) {
  return ce::sim::ConfigureSerialPort(device, port, ce::sim::SerialBackend::Peer(std::move(sim)));
}

std::shared_ptr<ce::sim::Process> StartLinkReporter(ce::sim::Device& device, std::shared_ptr<TvSim> sim) {
  std::vector<TvEvent> reports;
  for (const TvEvent& e : sim->Script().events) {
    if (e.kind == TvEventKind::LinkUp || e.kind == TvEventKind::LinkDown) reports.push_back(e);
  }
  // The process below only sleeps forward, so a report listed late in the script but due early
  // would otherwise go out late.
  std::stable_sort(reports.begin(), reports.end(), [](const TvEvent& a, const TvEvent& b) { return a.atMs < b.atMs; });
  return device.StartProcess(u"tvsim", [sim, reports]() -> ce::DWORD {
    constexpr ce::DWORD kFindStepMs = 20;
    constexpr ce::DWORD kFindLimitMs = 3000;
    for (const TvEvent& e : reports) {
      const uint64_t now = ce::GetTickCount();
      // The test also guards the unsigned subtraction: a report already past its time is handled
      // at once.
      if (e.atMs > now) ce::Sleep(static_cast<ce::DWORD>(e.atMs - now));
      ce::HWND target{};
      // Each report may wait 3000 ms in steps of 20, and that delays the reports after it. If no
      // window appears, the report is noted and given up.
      for (ce::DWORD waited = 0; !(target = ce::FindWindow(nullptr, shell::kTitleTv)) && waited < kFindLimitMs;
           waited += kFindStepMs) {
        ce::Sleep(kFindStepMs);
      }
      const bool up = e.kind == TvEventKind::LinkUp;
      if (!target) {
        sim->Note(ce::GetTickCount(), '!', std::string("link ") + (up ? "up" : "down") + ": no bridge window");
        continue;
      }
      ce::PostMessage(target, shell::WM_AP_TV_LINK_STATE, up ? 1 : 0, 0);
      sim->Note(ce::GetTickCount(), '!', std::string("link ") + (up ? "up" : "down"));
    }
    return 0;
  });
}

}  // namespace tvsim
