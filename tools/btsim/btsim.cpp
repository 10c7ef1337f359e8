/*
 * Plays a Bluetooth module at the far end of the device's serial line, together with the phones
 * around it. Written bytes are gathered by parser_ into "(...)" commands for Handle, or go to the
 * phone's modem while dial-up is up; answers leave through Emit, which applies byte faults, logs
 * and spaces them on the line. Whatever happens later is a step that After puts on agenda_ and
 * RunDue runs when the link wakes the simulator. Steps belong to groups, so a new command can call
 * off what an earlier one planned. The entry points lock mu_, and the helpers run with it held.
 */
#include "tools/btsim/btsim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "ce/codepage.h"
#include "tools/btsim/bt_messages.h"

namespace btsim {

using ce::sim::DeviceMicros;

namespace {

// Power and dial-up release are sampled every 0.1 s of device time, besides at each write.
constexpr DeviceMicros kPollMicros = 100000;

std::vector<uint32_t> Utf8CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    // The number of continuation bytes, from the lead byte's high bits: 0xC3 >> 5 is 6, so one
    // follows. -1 marks a byte that cannot start a character.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A bad lead byte or a sequence cut off by the end of the text becomes '?', and reading goes
    // on at the next byte. For plain ASCII the second test cannot be true.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    uint32_t cp = extra == 0 ? c : (c & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0x3Fu);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// 8-bit phone-book text as the phone sends it: the device's code page, Windows-1252.
std::string Ansi(const std::string& utf8) {
  std::u16string wide;
  // One UTF-16 unit for each character keeps input and output the same length, since Windows-1252
  // has one byte per character; `n` below serves for both.
  for (uint32_t cp : Utf8CodePoints(utf8)) wide.push_back(cp < 0x10000 ? static_cast<char16_t>(cp) : u'?');
  if (wide.empty()) return {};
  const int n = static_cast<int>(wide.size());
  std::string out(static_cast<size_t>(n), '?');
  ce::WideCharToMultiByte(ce::kCodePageWestern, 0, wide.data(), n, out.data(), n, nullptr, nullptr);
  return out;
}

std::string HexUtf16(const std::string& utf8) {
  std::string out;
  char buf[8];
  for (uint32_t cp : Utf8CodePoints(utf8)) {
    auto unit = [&](uint32_t u) {
      std::snprintf(buf, sizeof buf, "%04X", u & 0xFFFFu);
      out += buf;
    };
    // Above FFFF a surrogate pair is written: U+1F600 less 0x10000 is F600, which gives D83D and
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace

// Until probes are set, the module counts as powered and the dial-up link is not released.
BtSim::BtSim(Scenario scenario)
    : scenario_(std::move(scenario)), power_([] { return true; }), release_([] { return false; }) {
  // A copy, because the 't' command renames the module while scenario_ stays as it was read.
  ownName_ = scenario_.moduleName;
}

// Restart, disconnect and out-of-range faults are put on the agenda by OnAttach, so they must be
// set before the link is attached. Byte and answer faults are looked up at each use.
void BtSim::SetFaults(std::vector<Fault> faults) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_ = std::move(faults);
}

// The probe is called with mu_ held, so it must not call back into a method here that locks mu_.
// The same goes for the release probe and the line sink.
void BtSim::SetPowerProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> lock(mu_);
  power_ = std::move(probe);
}

void BtSim::SetDialUpReleaseProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> lock(mu_);
  release_ = std::move(probe);
}

// Returns a copy, so the caller can read it while the simulation goes on.
std::vector<LogEntry> BtSim::Log() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

std::vector<std::string> BtSim::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  // Lines sent to the phone's modem and the "DTR off" entry are logged as from the device, so they
  // show up here as well.
  for (const LogEntry& e : log_)
    if (e.fromDevice) out.push_back(e.text);
  return out;
}

std::string BtSim::LogText() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string text;
  char head[32];
  for (const LogEntry& e : log_) {
    std::snprintf(head, sizeof head, "%10llu %c ", static_cast<unsigned long long>(e.deviceMs),
                  e.note         ? '#'
                  : e.fromDevice ? '>'
                                 : '<');
    text += head + e.text + "\n";
  }
  return text;
}

std::vector<char> BtSim::Dtmf() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dtmf_;
}
// Holds finished cards only; the parts of a card still being sent wait in pushing_.
std::vector<std::string> BtSim::PushedCards() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pushed_;
}
std::string BtSim::OwnName() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ownName_;
}
std::string BtSim::Pin() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pin_;
}
bool BtSim::Powered() const {
  std::lock_guard<std::mutex> lock(mu_);
  return powered_;
}

void BtSim::OnAttach(ce::sim::SerialPeerLink& link) {
  std::lock_guard<std::mutex> lock(mu_);
  // Set before the faults are planned: without a link, Wake asks for nothing and the steps would
  // have no wake-up.
  link_ = &link;
  const DeviceMicros now = link.Now();
  for (const Fault& f : faults_) {
    // Fault times are device milliseconds, `now` is microseconds. A time already past gives a
    // negative delay, which After takes as zero.
    const double in = static_cast<double>(f.at) / 1000.0 - static_cast<double>(now) / 1e6;
    if (f.kind == FaultKind::Restart) {
      // In group kNone, so that dropping links or losing power does not call the fault off;
      // Restart and PhoneGone check the power themselves.
      After(
          in, kNone, [this](DeviceMicros at) { Restart(at); }, now);
    } else if (f.kind == FaultKind::Disconnect) {
      After(
          in, kNone,
          [this](DeviceMicros at) {
            const std::string phone = LinkedPhone();
            if (phone.empty()) {
              Note(at, "disconnect: no phone has a link");
              return;
            }
            PhoneGone(phone, at);
          },
          now);
    } else if (f.kind == FaultKind::OutOfRange) {
      const uint64_t until = f.at + f.amount;
      After(
          in, kNone,
          [this, until](DeviceMicros at) {
            const std::string linked = LinkedPhone();
            // The phone is chosen when the fault comes due. Without a link, the phone connected
            // last walks away, so that connecting to it again fails until the time is over.
            const std::string phone = linked.empty() ? lastConnected_ : linked;
            if (phone.empty()) {
              Note(at, "out-of-range: no phone was connected, none walks away");
              return;
            }
            awayPhone_ = phone;
            awayUntilMs_ = until;
            Note(at, "out-of-range: " + phone + " until " + std::to_string(until));
            PhoneGone(phone, at);
          },
          now);
    }
  }
  // Starts the chain of polls and may switch the module on at once.
  PollPower(now);
}

void BtSim::OnDetach() {
  std::lock_guard<std::mutex> lock(mu_);
  // The agenda stays as it is; without a link, Emit and Wake do nothing.
  link_ = nullptr;
}

void BtSim::Wake(DeviceMicros at) {
  // wakes_ holds the times already asked for, so several steps at one moment cost one wake-up.
  if (link_ == nullptr || !wakes_.insert(at).second) return;
  link_->WakeAt(at);
}

void BtSim::PollPower(DeviceMicros at) {
  // Device writes come through here too; without this test each of them would start another chain
  // of wake-ups.
  if (at >= nextPoll_) {
    nextPoll_ = at + kPollMicros;
    Wake(nextPoll_);
  }
  const bool on = power_();
  if (on && !powered_) {
    PowerOn(at);
  } else if (!on && powered_) {
    powered_ = false;
    hf_ = 0;
    // Calls off the start-up report of a module that is switched off within its first 0.3 s. The
    // links then go without a response.
    Cancel(kBoot);
    DropAllLinks();
  }
  const bool release = release_();
  // Acts on the change from low to high: a release signal that stays high drops the connection
  // once, not at every poll.
  if (release && !releaseHigh_ && powered_ && !dunPhone_.empty()) DropDialUp(at);
  releaseHigh_ = release;
}

void BtSim::PowerOn(DeviceMicros at) {
  powered_ = true;
  // The state stays 0 until the start-up reports go out 0.3 s later, ending with "<H1>".
  hf_ = 0;
  After(
      0.3, kBoot,
      [this](DeviceMicros t) {
        Emit("<G>", t);
        Emit("<V" + scenario_.firmware + ">", t);
        SetHf(1, t);
      },
      at);
}

void BtSim::Note(DeviceMicros at, const std::string& text) { log_.push_back({Ms(at), false, text, true}); }

std::string BtSim::LinkedPhone() const {
  // Hands-free comes first, then dial-up, up or still coming up, then folders. An empty result
  // means that no phone has a link.
  for (const std::string* a : {&connected_, &dunPhone_, &dunPending_, &ftpPhone_})
    if (!a->empty()) return *a;
  return {};
}

void BtSim::DropAllLinks() {
  // kBoot and kNone are left alone. Nothing is sent from here, so callers report the new state;
  // lastConnected_ stays for a later reconnect.
  for (Group g : {kSearch, kCall, kRing, kPhonebook, kConnect, kModem, kFtp, kMessage}) Cancel(g);
  searching_ = false;
  connected_.clear();
  incomingRing_ = -1;
  folders_.reset();
  ftpPhone_.clear();
  dunPhone_.clear();
  dunPending_.clear();
  modemLine_.clear();
  modemData_ = false;
  // The sink hears of the fall only when the line was up.
  if (lineUp_) SetDunLine(false);
}

void BtSim::PhoneGone(const std::string& address, DeviceMicros at) {
  if (!powered_ || address.empty()) return;
  if (connected_ == address) {
    for (Group g : {kCall, kRing, kPhonebook, kConnect, kMessage}) Cancel(g);
    connected_.clear();
    incomingRing_ = -1;
    SetHf(1, at);
  }
  if (dunPhone_ == address || dunPending_ == address) {
    // The step that would bring dial-up up waits in kConnect; left there, it would still report
    // "<d3>" after the phone had gone.
    if (dunPending_ == address) Cancel(kConnect);
    dunPending_.clear();
    DropDialUp(at);
  }
  // ftpPhone_ is set as soon as the connection is asked for, folders_ only when it is up.
  // CloseFolders cancels just the transfer, so the waiting step must be cancelled here.
  if (ftpPhone_ == address) {
    if (!folders_) Cancel(kConnect);  // still coming up
    CloseFolders(at);
  }
}

bool BtSim::Away(const std::string& address, DeviceMicros at) const {
  // The phone is back at the very millisecond awayUntilMs_. One phone at a time can be away.
  return !awayPhone_.empty() && address == awayPhone_ && Ms(at) < awayUntilMs_;
}

// Every link goes; the module reports its start and that no phone is connected.
void BtSim::Restart(DeviceMicros at) {
  if (!powered_) return;
  DropAllLinks();
  Emit("<G>", at);
  SetHf(1, at);
}

void BtSim::After(double seconds, Group group, std::function<void(DeviceMicros)> run, DeviceMicros at) {
  // The delay counts from `at`, the moment of the event that causes the step, so chained steps
  // keep their exact distances.
  const DeviceMicros when = at + static_cast<DeviceMicros>(seconds > 0 ? std::llround(seconds * 1e6) : 0);
  // The step remembers its group's present generation; RunDue drops it when that has changed by
  // then.
  agenda_.emplace(when, Step{group, generation_[group], std::move(run)});
  Wake(when);
}

void BtSim::RunDue(DeviceMicros now) {
  while (!agenda_.empty() && agenda_.begin()->first <= now) {
    auto it = agenda_.begin();
    const DeviceMicros when = it->first;
    // Taken off the agenda before it runs, because a step may plan others. Those already due run
    // in this same loop.
    Step step = std::move(it->second);
    agenda_.erase(it);
    // Without power only kNone steps run; the others are dropped, not put off. Each gets its
    // planned time, even when the wake-up comes later.
    if (step.generation == generation_[step.group] && (powered_ || step.group == kNone)) step.run(when);
  }
}

void BtSim::OnWake(DeviceMicros at) {
  std::lock_guard<std::mutex> lock(mu_);
  // Times that have passed are forgotten, so that the same moment can be asked for again.
  wakes_.erase(wakes_.begin(), wakes_.upper_bound(at));
  PollPower(at);
  RunDue(at);
}

void BtSim::OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, DeviceMicros at) {
  std::lock_guard<std::mutex> lock(mu_);
  // Power changes and due steps come before the new bytes, so a command meets the state that holds
  // at its time.
  PollPower(at);
  RunDue(at);
  // Commands count from the moment the whole block has crossed the line, not from the start of the
  // write.
  const DeviceMicros done = at + line.BlockMicros(bytes.size());
  std::vector<uint8_t> kept(bytes.begin(), bytes.end());
  const uint64_t offset = rxBytes_;
  // Counts the bytes as written, before faults remove or change some, so a fault's offset refers
  // to what the device sent.
  rxBytes_ += kept.size();
  faultscript::ApplyByteFaults(faults_, false, Ms(at), offset, &kept);
  bytes = kept;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // While the dial-up profile is up, bytes outside a command are the modem's.
    if (!dunPhone_.empty() && !parser_.Inside() && (bytes[i] != '(' || !modemLine_.empty() || modemData_)) {
      // A '(' opens a module command only between modem lines and outside a call: in "ATDT(030)"
      // it belongs to the number.
      ModemByte(bytes[i], done);
      continue;
    }
    // Fed byte by byte, because a command can end dial-up and so change where the next byte goes.
    for (const std::string& cmd : parser_.Feed(bytes.subspan(i, 1))) {
      log_.push_back({Ms(done), true, Printable("(" + cmd + ")")});
      // Without power the command is logged but has no effect.
      if (powered_) Handle(cmd, done);
    }
  }
}

void BtSim::SetDialUpLineSink(std::function<void(bool)> sink) {
  std::lock_guard<std::mutex> lock(mu_);
  // The sink hears of later changes only; DialUpLineUp gives the present state.
  dunLine_ = std::move(sink);
}

std::vector<std::string> BtSim::ModemCommands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return modemCommands_;
}

bool BtSim::DialUpLineUp() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lineUp_;
}

void BtSim::DropDialUp(DeviceMicros at) {
  // Cleared at once, so that the next byte is read as a module command again, although the report
  // follows 0.2 s later.
  dunPhone_.clear();
  modemLine_.clear();
  modemData_ = false;
  Cancel(kModem);
  SetDunLine(false);
  // In kNone, so that cancelling the connection or modem group does not swallow the report.
  After(
      0.2, kNone, [this](DeviceMicros w) { Emit("<d1>", w); }, at);
}

void BtSim::SetDunLine(bool up) {
  lineUp_ = up;
  if (dunLine_) dunLine_(up);
}

const Record* BtSim::ModemRecord(const std::string& address) const {
  // The first matching record counts. Null means a phone without a modem, for which Connect
  // reports "<d1>".
  for (const Record& r : scenario_.records)
    if (r.kind == "modem" && r.fields.count("phone") != 0 && r.fields.at("phone") == address) return &r;
  return nullptr;
}

void BtSim::OnLineChange(const ce::sim::LineState& line, DeviceMicros at) {
  std::lock_guard<std::mutex> lock(mu_);
  // A CONNECT that was due before this change takes effect first, so the hang-up finds the call.
  RunDue(at);
  if (!line.dtr && modemData_) {
    // The dialer hung up: the call ends, the dial-up profile stays.
    modemData_ = false;
    // Takes the planned loss of the carrier with it. The phone's modem then takes commands again.
    Cancel(kModem);
    log_.push_back({Ms(at), true, "DTR off"});
  }
}

void BtSim::ModemByte(uint8_t b, DeviceMicros at) {
  if (modemData_) return;  // the data phase lies outside the simulation
  // A line ends at '\r'; skipping '\n' makes "\r\n" end it just once.
  if (b == '\n') return;
  if (b != '\r') {
    // Characters beyond 300 are dropped until the line ends.
    if (modemLine_.size() < 300) modemLine_.push_back(static_cast<char>(b));
    return;
  }
  const std::string line = modemLine_;
  // Emptied before the answer, since a line with content marks a modem command as begun and would
  // claim the next '('.
  modemLine_.clear();
  if (!line.empty()) ModemLine(line, at);
}

// Answers like a phone's modem: OK to set-up commands, CONNECT (or the scenario's answer) to a
// dial; `drop_after` seconds into the first `drops` calls the carrier goes.
void BtSim::ModemLine(const std::string& line, DeviceMicros at) {
  log_.push_back({Ms(at), true, Printable(line)});
  modemCommands_.push_back(line);
  // Upper case is for comparing only; the log and modemCommands_ keep the line as sent.
  std::string upper = line;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto reply = [this](const std::string& text, DeviceMicros t) { Emit("\r\n" + text + "\r\n", t); };
  // Whatever starts with "AT" but is no dial gets OK, whether or not a real modem knows it.
  if (upper.rfind("ATD", 0) != 0) {
    const std::string answer = upper.rfind("AT", 0) == 0 ? "OK" : "ERROR";
    After(
        0.01, kModem, [reply, answer](DeviceMicros t) { reply(answer, t); }, at);
    return;
  }
  const Record* modem = ModemRecord(dunPhone_);
  std::string answer = "CONNECT 115200";
  double dropAfter = -1;
  int drops = 1;
  if (modem != nullptr) {
    if (auto a = modem->fields.find("answer"); a != modem->fields.end()) answer = a->second;
    if (auto d = modem->fields.find("drop_after"); d != modem->fields.end()) dropAfter = std::atof(d->second.c_str());
    if (auto n = modem->fields.find("drops"); n != modem->fields.end()) drops = std::atoi(n->second.c_str());
  }
  // An answer such as BUSY leaves the modem in command mode and starts no carrier timer.
  const bool connects = answer.rfind("CONNECT", 0) == 0;
  After(
      0.5, kModem,
      [this, reply, answer, connects](DeviceMicros t) {
        reply(answer, t);
        if (connects) modemData_ = true;
      },
      at);
  // Counted when dialling, so a call that the device ends early uses up a drop too. With
  // drop_after=5 drops=2, the first two calls lose the carrier 5.5 s after the dial and the third
  // stays.
  if (connects && dropAfter >= 0 && modemDrops_ < drops) {
    ++modemDrops_;
    After(
        0.5 + dropAfter, kModem,
        [this, reply](DeviceMicros t) {
          if (!modemData_) return;
          modemData_ = false;
          reply("NO CARRIER", t);
          // Cleared after "NO CARRIER": losing the carrier takes the whole dial-up profile down,
          // unlike a hang-up by the device.
          dunPhone_.clear();
          SetDunLine(false);
          Emit("<d1>", t);
        },
        at);
  }
}

void BtSim::Emit(const std::string& response, DeviceMicros at, const std::string& logText) {
  if (link_ == nullptr) return;
  std::vector<uint8_t> sent(response.begin(), response.end());
  // A response waits until the one before has left the line, so two never overlap. Callers can
  // therefore emit several with the same time, and they go out in order.
  DeviceMicros when = std::max(at, lineFree_);
  const uint64_t offset = txBytes_;
  txBytes_ += sent.size();
  // The faults may change or remove bytes in `sent`; their result is a delay in milliseconds.
  when += static_cast<DeviceMicros>(faultscript::ApplyByteFaults(faults_, true, Ms(when), offset, &sent)) * 1000;
  // Logged before the check for emptiness, so a response that was lost whole still shows. The " !"
  // marks one whose bytes differ from those meant.
  log_.push_back({Ms(when), false,
                  (logText.empty() ? Printable(response) : logText) +
                      (std::equal(sent.begin(), sent.end(), response.begin(), response.end()) ? "" : " !")});
  if (sent.empty()) return;
  link_->SendToDevice(sent, when);
  lineFree_ = when + link_->Line().BlockMicros(sent.size());
}

void BtSim::Ack(const std::string& cmd, DeviceMicros at) {
  // Faults compare their command with the start of the framed text: "(P" matches (PS), (PP) and
  // (PQ).
  const std::string framed = "(" + cmd + ")";
  for (Fault& f : faults_) {
    const bool ackFault =
        f.kind == FaultKind::DelayAck || f.kind == FaultKind::WithholdAck || f.kind == FaultKind::Refuse;
    if (!ackFault || f.used || framed.compare(0, f.command.size(), f.command) != 0) continue;
    ++f.seen;
    // With nth 0 the fault applies to each match. With nth 2 the first match passes on to the
    // faults after it, and the second uses this one up.
    if (f.nth != 0 && f.seen != f.nth) continue;
    if (f.nth != 0) f.used = 1;
    switch (f.kind) {
      case FaultKind::DelayAck:
        After(
            static_cast<double>(f.amount) / 1000.0, kNone, [this](DeviceMicros t) { Emit("<O>", t); }, at);
        return;
      case FaultKind::WithholdAck:
        return;
      default:
        // Only the answer changes: Ack returns nothing, so Handle carries out the command even
        // when it was refused or left unanswered.
        Emit("<Z" + f.text + ">", at + answer_ms_ * 1000ull);
        return;
    }
  }
  Emit("<O>", at + answer_ms_ * 1000ull);
}

void BtSim::SetHf(int state, DeviceMicros at) {
  // 1 is no phone, 2 connecting, 3 connected and idle, 4 dialling, 5 an incoming call ringing, 6
  // in a call; 0 is the state before start-up. It changes at once, even if the report has to wait
  // for the line.
  hf_ = state;
  Emit("<H" + std::to_string(state) + ">", at);
}

void BtSim::Connect(const std::string& address, int profile, DeviceMicros at) {
  const Phone* phone = scenario_.Find(address);
  if (phone == nullptr) return;
  if (profile == 2) {
    // Set before the reports, so a phone that goes during the 0.6 s of connecting is still found
    // and its steps are cancelled.
    connected_ = address;
    lastConnected_ = address;
    const std::string name = phone->name;  // phones send their names in UTF-8
    After(
        0.2, kConnect, [this, address, name](DeviceMicros t) { Emit("<U" + address + name + ">", t); }, at);
    After(
        0.3, kConnect, [this](DeviceMicros t) { SetHf(2, t); }, at);
    After(
        0.6, kConnect,
        [this, address](DeviceMicros t) {
          SetHf(3, t);
          connectedAt_ = t;
          // Ring and message times count from here, the moment of "<H3>".
          if (const Phone* p = scenario_.Find(address)) StartRinging(*p, t);
          StartMessages(address, t);
        },
        at);
  } else if (profile == 3) {
    After(
        0.3, kConnect, [this](DeviceMicros t) { Emit("<A4>", t); }, at);
  } else if (profile == 5) {
    After(
        0.3, kConnect, [this](DeviceMicros t) { Emit("<o2>", t); }, at);
  } else if (profile == 6) {
    ConnectFolders(address, at);
  } else if (profile == 8) {
    const bool modem = ModemRecord(address) != nullptr;
    After(
        0.3, kConnect, [this, modem](DeviceMicros t) { Emit(modem ? "<d2>" : "<d1>", t); }, at);
    if (modem) {
      // Marks the second until "<d3>", so that (qq) or a vanishing phone can end a dial-up that is
      // not up yet.
      dunPending_ = address;
      // The line rises with the profile's report, so that the device's line watch never sees
      // the profile up and the line down.
      After(
          1.0, kConnect,
          [this, address](DeviceMicros t) {
            Emit("<d3>", t);
            dunPending_.clear();
            dunPhone_ = address;
            modemLine_.clear();
            modemData_ = false;
            SetDunLine(true);
          },
          at);
    }
  }
}

void BtSim::StartRinging(const Phone& phone, DeviceMicros at) {
  for (size_t i = 0; i < phone.rings.size(); ++i) {
    const RingScript ring = phone.rings[i];
    const int index = static_cast<int>(i);
    After(
        ring.at, kRing,
        [this, ring, index](DeviceMicros t) {
          // A scripted call that comes due during another call, or after the phone has gone, is
          // left out.
          if (hf_ != 3) return;
          // Remembered so that the "a" command can find this ring's hangup_after.
          incomingRing_ = index;
          // Timers left from an earlier call would otherwise act on this one.
          Cancel(kCall);
          Emit("<R>", t);
          Emit("<N" + ring.caller + ">", t);
          SetHf(5, t);
          // This timer and the ring_for timer below both run, and each checks the state first.
          // With answer_after=5 and ring_for=30 the call is answered at 5 s, and the 30 s timer
          // finds state 6 and does nothing.
          if (ring.answerAfter >= 0)
            After(
                ring.answerAfter, kCall,
                [this, ring](DeviceMicros t2) {
                  if (hf_ != 5) return;
                  SetHf(6, t2);
                  if (ring.hangupAfter >= 0)
                    After(
                        ring.hangupAfter, kCall,
                        [this](DeviceMicros t3) {
                          if (hf_ == 6) SetHf(3, t3);
                        },
                        t2);
                },
                t);
          After(
              ring.ringFor, kCall,
              [this](DeviceMicros t2) {
                if (hf_ == 5) SetHf(3, t2);
              },
              t);
        },
        at);
  }
}

void BtSim::StartMessages(const std::string& address, DeviceMicros at) {
  for (const Record& r : scenario_.records) {
    // Records with `answer` set the reply to the device's own messages; they are nothing to
    // receive.
    if (r.kind != "message" || r.fields.count("answer") != 0) continue;
    auto phone = r.fields.find("phone");
    if (phone == r.fields.end() || phone->second != address) continue;
    double when = 1;
    if (auto a = r.fields.find("at"); a != r.fields.end()) when = std::atof(a->second.c_str());
    // Shared, so the chain of steps passes on one copy of the parts.
    auto parts = std::make_shared<const std::vector<std::string>>(MessageResponses(r));
    After(
        when, kMessage, [this, parts](DeviceMicros t) { SendMessageParts(parts, 0, t); }, at);
  }
}

// One part at a time, the next when the line is free: a phone that goes between two parts sends
// no more of them.
void BtSim::SendMessageParts(std::shared_ptr<const std::vector<std::string>> parts, size_t i, DeviceMicros at) {
  // (qq) does not cancel kMessage; this test is what stops the remaining parts after it.
  if (i >= parts->size() || connected_.empty()) return;
  Emit((*parts)[i], at);
  if (i + 1 < parts->size())
    After(
        lineFree_ > at ? static_cast<double>(lineFree_ - at) / 1e6 : 0, kMessage,
        [this, parts, i](DeviceMicros t) { SendMessageParts(parts, i + 1, t); }, at);
}

std::vector<std::string> BtSim::SentMessages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sentMessages_;
}

std::string BtSim::Entry(const Store& store, const Contact& c) const {
  std::string e = "<L";
  e.push_back(static_cast<char>('0' + store.format));
  if (store.format == 2) {
    // Four hexadecimal digits for each unit, and the length byte counts digits: "Bob" is sent as
    // 12 and 0042006F0062.
    const std::string name = HexUtf16(c.name);
    // A number with a leading '+' goes as plain text even in format 2.
    const std::string number = !c.number.empty() && c.number[0] == '+' ? c.number : HexUtf16(c.number);
    e.push_back(static_cast<char>(name.size()));
    e += name;
    e.push_back(static_cast<char>(number.size()));
    e += number;
  } else {
    const std::string name = Ansi(c.name), number = Ansi(c.number);
    e.push_back(static_cast<char>(name.size()));
    e += name;
    e.push_back(static_cast<char>(number.size()));
    e += number;
  }
  return e + ">";
}

void BtSim::StreamStore(int storeId, DeviceMicros at) {
  const Phone* phone = scenario_.Find(connected_);
  Store store;
  // A store the scenario does not list is treated as empty: "<Bb>" and "<Be>" with nothing
  // between.
  if (phone != nullptr && phone->stores.count(storeId) != 0) store = phone->stores.at(storeId);
  After(
      0.05, kPhonebook, [this](DeviceMicros t) { Emit("<Bb>", t); }, at);
  // Entries start at 0.10 s and follow every 0.02 s. Two of them go at 0.10 and 0.12, and "<Be>"
  // at 0.19.
  double t0 = 0.1;
  int sent = 0;
  for (const Contact& c : store.contacts) {
    // drop_after=2 sends two entries and plans the drop in place of the third, with no "<Be>". A
    // store with no more entries than that ends normally, and -1 never matches.
    if (sent++ == store.dropAfter) {
      // The phone goes out of reach in the middle of its phone book.
      After(
          t0, kPhonebook, [this](DeviceMicros t) { PhoneGone(connected_, t); }, at);
      return;
    }
    const std::string entry = Entry(store, c);
    After(
        t0, kPhonebook, [this, entry](DeviceMicros t) { Emit(entry, t); }, at);
    t0 += 0.02;
  }
  if (!store.endReport) return;
  After(
      t0 + 0.05, kPhonebook, [this](DeviceMicros t) { Emit("<Be>", t); }, at);
}

void BtSim::Handle(const std::string& cmd, DeviceMicros at) {
  // `cmd` comes without its parentheses. An empty one matches no branch and gets "<Z>" like any
  // unknown command.
  const std::string head2 = cmd.substr(0, 2);
  const char c0 = cmd.empty() ? 0 : cmd[0];
  if (cmd == "sz") {
    Ack(cmd, at);
    searching_ = true;
    // A new search starts over: the finds still to come from the last one are called off.
    Cancel(kSearch);
    double t = 0.3;
    for (const Phone& p : scenario_.phones) {
      const std::string a = p.address;
      // A phone that is away takes no time slot. Two phones in range answer at 0.3 and 0.6 s, and
      // "<DT>" follows at 0.9 s.
      if (Away(a, at)) continue;
      After(
          t, kSearch, [this, a](DeviceMicros w) { Emit("<DA" + a + ">", w); }, at);
      t += 0.3;
    }
    After(
        t, kSearch,
        [this](DeviceMicros w) {
          searching_ = false;
          Emit("<DT>", w);
        },
        at);
  } else if (cmd == "sy") {
    Ack(cmd, at);
    // A stopped search sends no "<DT>". Name answers share this group and are called off too.
    Cancel(kSearch);
    searching_ = false;
  } else if (c0 == 'S') {
    const std::string a = cmd.substr(1);
    const Phone* p = scenario_.Find(a);
    // An unknown address is still answered, with an empty name.
    const std::string name = p != nullptr ? p->name : std::string();
    After(
        0.15, kSearch, [this, a, name](DeviceMicros w) { Emit("<DN" + a + name + ">", w); }, at);
  } else if (c0 == '@') {
    const std::string a = cmd.substr(1);
    if (const Phone* p = scenario_.Find(a)) Emit("<@" + a + p->profileChars + ">", at + 20000);
  } else if (cmd == "$") {
    Emit("<$" + scenario_.moduleAddress + ">", at + 20000);
  } else if (c0 == 'R' && cmd.size() >= 2) {
    // The last character is the profile and all between it and the 'R' the address:
    // "R00112233AABB2" asks 00112233AABB for profile 2.
    const std::string a = cmd.substr(1, cmd.size() - 2);
    const int profile = cmd.back() - '0';
    const Phone* p = scenario_.Find(a);
    if (p == nullptr || !p->Accepts(profile) || Away(a, at)) {
      // Sent without Ack, so answer faults do not touch this refusal.
      Emit("<Z1>", at + answer_ms_ * 1000ull);
      return;
    }
    Ack(cmd, at);
    Connect(a, profile, at);
  } else if (cmd == "qq") {
    Ack(cmd, at);
    // Comes before the "<H1>" step below, which is in kConnect itself and would be cancelled with
    // the rest.
    for (Group g : {kCall, kRing, kConnect}) Cancel(g);
    if (!connected_.empty())
      After(
          0.2, kConnect, [this](DeviceMicros w) { SetHf(1, w); }, at);
    connected_.clear();
    if (!dunPhone_.empty() || !dunPending_.empty()) DropDialUp(at);
    // DropDialUp leaves the pending address alone, so it is cleared here.
    dunPending_.clear();
    CloseFolders(at);
  } else if (cmd == "qo") {
    Ack(cmd, at);
    After(
        0.1, kNone, [this](DeviceMicros w) { Emit("<o1>", w); }, at);
  } else if (cmd == "sh" || cmd == "sx") {
    Ack(cmd, at);
    Cancel(kSearch);
    std::string target = lastConnected_;
    // When no phone was connected yet, the first one that takes hands-free calls is tried. A phone
    // that is away gets the acknowledgement but no connection.
    if (target.empty())
      for (const Phone& p : scenario_.phones)
        if (p.Accepts(2)) {
          target = p.address;
          break;
        }
    if (!target.empty() && !Away(target, at)) Connect(target, 2, at);
  } else if (c0 == 'L') {
    FolderCommand(cmd, at);
  } else if (cmd == "ca" || cmd == "f0") {
    Ack(cmd, at);
  } else if (c0 == 'D') {
    Ack(cmd, at);
    pin_ = cmd.substr(1);
  } else if (cmd == "&") {
    Ack(cmd, at);
    Emit("<&" + ownName_ + ">", at + 40000);
  } else if (c0 == 't') {
    Ack(cmd, at);
    ownName_ = cmd.substr(1);
  } else if (c0 == 'i') {
    // Dialling works only from the idle state and is otherwise ignored without an answer; the
    // number is not looked at.
    if (hf_ != 3) return;
    const Phone* p = scenario_.Find(connected_);
    const DialScript dial = p != nullptr ? p->dial : DialScript{};
    Cancel(kCall);
    After(
        0.1, kCall,
        [this, dial](DeviceMicros w) {
          SetHf(4, w);
          // With answer_after=3 and hangup_after=8 the states are 4 at 0.1 s, 6 at 3.1 s and 3 at
          // 11.1 s. Each step checks that the call is still in the state it expects.
          if (dial.answerAfter >= 0)
            After(
                dial.answerAfter, kCall,
                [this, dial](DeviceMicros w2) {
                  if (hf_ != 4) return;
                  SetHf(6, w2);
                  if (dial.hangupAfter >= 0)
                    After(
                        dial.hangupAfter, kCall,
                        [this](DeviceMicros w3) {
                          if (hf_ == 6) SetHf(3, w3);
                        },
                        w2);
                },
                w);
        },
        at);
  } else if (cmd == "a") {
    Ack(cmd, at);
    if (hf_ != 5) return;
    // Stops the ring_for timer and the phone user's own answer, which would compete with this one.
    Cancel(kCall);
    // With no script found, the default never hangs up, so the call lasts until the device ends
    // it.
    RingScript ring;
    const Phone* p = scenario_.Find(connected_);
    if (p != nullptr && incomingRing_ >= 0 && static_cast<size_t>(incomingRing_) < p->rings.size())
      ring = p->rings[static_cast<size_t>(incomingRing_)];
    After(
        0.1, kCall,
        [this, ring](DeviceMicros w) {
          SetHf(6, w);
          if (ring.hangupAfter >= 0)
            After(
                ring.hangupAfter, kCall,
                [this](DeviceMicros w2) {
                  if (hf_ == 6) SetHf(3, w2);
                },
                w);
        },
        at);
  } else if (cmd == "h" || cmd == "r") {
    Ack(cmd, at);
    // "h" ends a call that is dialling, ringing or running; "r" refuses one that is ringing. Both
    // were acknowledged already.
    if (hf_ < 4 || hf_ > 6 || (cmd == "r" && hf_ != 5)) return;
    Cancel(kCall);
    After(
        0.1, kCall, [this](DeviceMicros w) { SetHf(3, w); }, at);
  } else if (c0 == 'g' && cmd.size() == 2) {
    Ack(cmd, at);
    dtmf_.push_back(cmd[1]);
  } else if (cmd == "PS" || cmd == "PP") {
    const Phone* p = scenario_.Find(connected_);
    const int store = cmd == "PS" ? 1 : 2;
    if (p == nullptr) {
      Emit("<Z6>", at + answer_ms_ * 1000ull);
      return;
    }
    // The refusal takes the place of the acknowledgement, and no entries follow.
    if (p->stores.count(store) != 0 && !p->stores.at(store).refusal.empty()) {
      Emit("<" + p->stores.at(store).refusal + ">", at + answer_ms_ * 1000ull);
      return;
    }
    Ack(cmd, at);
    // A new request replaces a transfer that is still running, so entries of two stores do not
    // mix.
    Cancel(kPhonebook);
    StreamStore(store, at);
  } else if (cmd == "PQ") {
    Ack(cmd, at);
    // The transfer just stops; no "<Be>" is sent.
    Cancel(kPhonebook);
  } else if (head2 == "MD") {
    // The last matching record decides. An answer other than MO or MX, such as "none", leaves the
    // device without a reply.
    std::string answer = "MO";
    for (const Record& r : scenario_.records)
      if (r.kind == "message" && r.fields.count("answer") != 0 && r.fields.count("phone") != 0 &&
          r.fields.at("phone") == connected_)
        answer = r.fields.at("answer");
    // Kept without the "MD" and the last character, and kept even when no phone is there to send
    // it.
    sentMessages_.push_back(cmd.substr(2, cmd.size() > 3 ? cmd.size() - 3 : 0));
    if (connected_.empty()) {
      Emit("<Z1>", at + answer_ms_ * 1000ull);  // no phone to send it
      return;
    }
    if (answer == "MO" || answer == "MX")
      After(
          0.5, kMessage, [this, answer](DeviceMicros w) { Emit("<" + answer + ">", w); }, at);
  } else if (c0 == '+' || c0 == '-') {
    Ack(cmd, at);
    // A trailing '=' says that more parts follow: "+AB=" and then "-CD" give the card "ABCD". A
    // '+' starts a new card and drops an unfinished one.
    const bool more = cmd.size() >= 2 && cmd.back() == '=';
    const std::string part = cmd.substr(1, cmd.size() - 1 - (more ? 1 : 0));
    if (c0 == '+') pushing_.clear();
    pushing_ += part;
    if (!more) pushed_.push_back(pushing_);
    After(
        0.1, kNone, [this](DeviceMicros w) { Emit("<o2>", w); }, at);
  } else {
    Emit("<Z>", at + answer_ms_ * 1000ull);
  }
}

// A record without `path` is passed over, because ConnectFolders reads that field without
// checking.
const Record* BtSim::FolderRecord(const std::string& address) const {
  for (const Record& r : scenario_.records)
    if (r.kind == "folder" && r.fields.count("phone") != 0 && r.fields.at("phone") == address &&
        r.fields.count("path") != 0)
      return &r;
  return nullptr;
}

void BtSim::ConnectFolders(const std::string& address, DeviceMicros at) {
  const Record* record = FolderRecord(address);
  if (record == nullptr) {
    After(
        0.3, kConnect, [this](DeviceMicros t) { Emit("<f1>", t); }, at);
    return;
  }
  ftpPhone_ = address;
  std::filesystem::path root = record->fields.at("path");
  // An absolute path is used as it is, and so is a relative one when the scenario has no base
  // folder.
  if (root.is_relative() && !scenario_.baseFolder.empty()) root = std::filesystem::path(scenario_.baseFolder) / root;
  auto unclosed = record->fields.find("unclosed");
  const std::string broken = unclosed == record->fields.end() ? std::string() : unclosed->second;
  After(
      0.3, kConnect,
      [this, root, broken](DeviceMicros t) {
        // A fresh object at each connection, so browsing starts at the root again.
        folders_.emplace(root);
        unclosed_ = broken;
        Emit("<f2>", t);
      },
      at);
}

void BtSim::CloseFolders(DeviceMicros at) {
  // With no folder link nothing is sent, so (qq) does not report the end of a connection that
  // never was.
  if (!folders_ && ftpPhone_.empty()) return;
  folders_.reset();
  ftpPhone_.clear();
  Cancel(kFtp);
  After(
      0.2, kNone, [this](DeviceMicros t) { Emit("<f1>", t); }, at);
}

// "(L1)" root, "(L2)" up, "(L3name)" into a folder, "(L4name)" fetch a file, "(L6)" abort. The
// answer is "<O>" then the listing or the file in blocks and "<fe>"; "<Z1>" when there is no such
// folder or file, or no file-transfer connection.
void BtSim::FolderCommand(const std::string& cmd, DeviceMicros at) {
  if (cmd == "L6") {
    // The blocks still to come are dropped, with no answer and no "<fe>".
    Cancel(kFtp);
    return;
  }
  // Stays empty when the name is not valid UTF-16, and the command then fails like one for a
  // missing folder or file.
  const std::optional<std::string> name =
      cmd.size() >= 2 && (cmd[1] == '3' || cmd[1] == '4') ? Utf16BigEndianToUtf8(cmd.substr(2)) : std::nullopt;
  bool ok = false;
  char kind = 'd';
  std::string bytes;
  if (folders_) {
    if (cmd == "L1") {
      folders_->GoRoot();
      ok = true;
    } else if (cmd == "L2") {
      ok = folders_->GoUp();
    } else if (cmd.compare(0, 2, "L3") == 0) {
      ok = name && folders_->Enter(*name);
    } else if (cmd.compare(0, 2, "L4") == 0 && name) {
      if (auto data = folders_->ReadFile(*name)) {
        ok = true;
        kind = 'f';
        bytes = std::move(*data);
      }
    }
  }
  // A failed command leaves a transfer that is already running alone; a successful one cancels it
  // below.
  if (!ok) {
    Emit("<Z1>", at + answer_ms_ * 1000ull);
    return;
  }
  Ack(cmd, at);
  // Read after the move, so the listing shows the folder just entered.
  if (kind == 'd') bytes = folders_->Listing();
  Cancel(kFtp);
  auto blocks = std::make_shared<const std::vector<std::string>>(
      TransferBlocks(kind, bytes, kind == 'f' && !unclosed_.empty() && name && *name == unclosed_));
  After(
      0.1, kFtp, [this, blocks](DeviceMicros t) { SendBlocks(blocks, 0, t); }, at);
}

void BtSim::SendBlocks(std::shared_ptr<const std::vector<std::string>> blocks, size_t i, DeviceMicros at) {
  if (link_ == nullptr) return;
  // The step after the last block closes the transfer.
  if (i >= blocks->size()) {
    Emit("<fe>", at);
    return;
  }
  const std::string& b = (*blocks)[i];
  // The fourth and fifth bytes hold the block's data length, high byte first: 3 and 32 make 800.
  const size_t size = b.size() >= 5 ? static_cast<uint8_t>(b[3]) * 256u + static_cast<uint8_t>(b[4]) : 0;
  // The log gets the size in place of the contents.
  Emit(b, at, "<f" + std::string(1, b[2]) + " " + std::to_string(size) + " bytes" + (b.back() == '>' ? ">" : ""));
  // The next block is planned for when the line is free, not queued at once, so an abort stops the
  // blocks not yet sent. The 1 ms applies when the line is already free, as after a block lost to
  // a fault.
  const double wait = lineFree_ > at ? static_cast<double>(lineFree_ - at) / 1e6 : 0.001;
  After(
      wait, kFtp, [this, blocks, i](DeviceMicros t) { SendBlocks(blocks, i + 1, t); }, at);
}

}  // namespace btsim
