// Simulated Bluetooth hands-free module and the phones around it: a serial peer that speaks
// the module's text protocol ("(...)" commands in, "<...>" responses and reports out).
//
// The module follows its power switch through a probe (in a device: the Bluetooth power
// control). Powered on, it reports "<G>", "<V...>" and "<H1>". It answers the library's
// commands from the scenario (search, names, profiles, connections, calls with the phones'
// call scripts, phone-book stores, vCard pushes) and bends its answers by the fault script.
// Every command is logged with its device time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ce/sim/serial_peer.h"
#include "tools/btsim/bt_commands.h"
#include "tools/btsim/bt_faults.h"
#include "tools/btsim/bt_folders.h"
#include "tools/btsim/bt_scenario.h"

namespace btsim {

struct LogEntry {
  uint64_t deviceMs = 0;
  bool fromDevice = true;  // a command (true) or a response sent (false)
  std::string text;        // printable, brackets included
  bool note = false;       // the simulator's own remark (a fault that found nothing to act on)
};

class BtSim : public ce::sim::SerialPeer {
 public:
  explicit BtSim(Scenario scenario);

  void SetFaults(std::vector<Fault> faults);
  // Whether the module has power; polled every 100 ms of device time. Default: always on.
  void SetPowerProbe(std::function<bool()> probe);
  // The dial-up line the module drives (in a device: the dial-up line state). Up while the
  // phone's dial-up profile is connected.
  void SetDialUpLineSink(std::function<void(bool)> sink);
  // The device's dial-up release line (in a device: the value last written to it), polled with
  // the power: a rise while the dial-up profile is connected drops the profile. Default: low.
  void SetDialUpReleaseProbe(std::function<bool()> probe);
  // Delay of an acknowledgement (default 20 ms).
  void SetAnswerDelayMs(uint32_t ms) { answer_ms_ = ms; }

  // Thread-safe copies for tests.
  std::vector<LogEntry> Log() const;
  std::vector<std::string> Commands() const;  // commands only, without device times
  std::string LogText() const;                // "  1234 > (sz)" lines
  std::vector<char> Dtmf() const;
  std::vector<std::string> PushedCards() const;
  std::string OwnName() const;
  std::vector<std::string> SentMessages() const;
  std::vector<std::string> ModemCommands() const;  // the modem's command lines ("AT...")
  bool DialUpLineUp() const;                       // the PDUs of "(MD...)", without the 0x1A
  std::string Pin() const;
  bool Powered() const;

  void OnAttach(ce::sim::SerialPeerLink& link) override;
  void OnDetach() override;
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, ce::sim::DeviceMicros at) override;
  void OnWake(ce::sim::DeviceMicros at) override;
  void OnLineChange(const ce::sim::LineState& line, ce::sim::DeviceMicros at) override;

 private:
  enum Group { kNone = 0, kSearch, kCall, kRing, kPhonebook, kConnect, kBoot, kModem, kFtp, kMessage };
  struct Step {
    Group group;
    uint64_t generation;
    std::function<void(ce::sim::DeviceMicros)> run;
  };

  void Handle(const std::string& cmd, ce::sim::DeviceMicros at);
  void Ack(const std::string& cmd, ce::sim::DeviceMicros at);
  // `logText`: what the log shows instead of the bytes (data blocks).
  void Emit(const std::string& response, ce::sim::DeviceMicros at, const std::string& logText = {});
  void After(double seconds, Group group, std::function<void(ce::sim::DeviceMicros)> run, ce::sim::DeviceMicros at);
  void Cancel(Group group) { ++generation_[group]; }
  void PollPower(ce::sim::DeviceMicros at);
  void PowerOn(ce::sim::DeviceMicros at);
  void Restart(ce::sim::DeviceMicros at);
  // The phone drops every link it has (hands-free with its calls, phone book and messages,
  // dial-up, file transfer, and the connections being set up); it answers nothing more.
  void PhoneGone(const std::string& address, ce::sim::DeviceMicros at);
  // The phone with a link or a connection being set up ("" for none).
  std::string LinkedPhone() const;
  // The module loses every link at once (a restart or its power).
  void DropAllLinks();
  void Note(ce::sim::DeviceMicros at, const std::string& text);
  void SendMessageParts(std::shared_ptr<const std::vector<std::string>> parts, size_t i, ce::sim::DeviceMicros at);
  bool Away(const std::string& address, ce::sim::DeviceMicros at) const;  // out of range now
  void Connect(const std::string& address, int profile, ce::sim::DeviceMicros at);
  void StartRinging(const Phone& phone, ce::sim::DeviceMicros at);
  void StartMessages(const std::string& address, ce::sim::DeviceMicros at);
  void ModemByte(uint8_t b, ce::sim::DeviceMicros at);
  void ModemLine(const std::string& line, ce::sim::DeviceMicros at);
  void SetDunLine(bool up);
  // The phone's dial-up profile dropped: its line falls and "<d1>" follows.
  void DropDialUp(ce::sim::DeviceMicros at);
  const Record* ModemRecord(const std::string& address) const;
  const Record* FolderRecord(const std::string& address) const;
  void ConnectFolders(const std::string& address, ce::sim::DeviceMicros at);
  void CloseFolders(ce::sim::DeviceMicros at);
  void FolderCommand(const std::string& cmd, ce::sim::DeviceMicros at);
  void SendBlocks(std::shared_ptr<const std::vector<std::string>> blocks, size_t i, ce::sim::DeviceMicros at);
  void StreamStore(int store, ce::sim::DeviceMicros at);
  void SetHf(int state, ce::sim::DeviceMicros at);
  void Wake(ce::sim::DeviceMicros at);
  void RunDue(ce::sim::DeviceMicros now);
  std::string Entry(const Store& store, const Contact& c) const;
  uint64_t Ms(ce::sim::DeviceMicros at) const { return at / 1000; }

  mutable std::mutex mu_;  // guards the logs against test threads
  Scenario scenario_;
  std::vector<Fault> faults_;
  std::function<bool()> power_;
  std::function<bool()> release_;
  bool releaseHigh_ = false;
  ce::sim::SerialPeerLink* link_ = nullptr;
  CommandParser parser_;
  std::vector<LogEntry> log_;
  std::vector<char> dtmf_;
  std::vector<std::string> pushed_;
  std::vector<std::string> sentMessages_;
  std::vector<std::string> modemCommands_;
  std::function<void(bool)> dunLine_;
  std::string dunPhone_;  // the phone whose dial-up profile is connected
  std::string modemLine_;
  bool modemData_ = false;  // after CONNECT: the data phase (not simulated)
  bool lineUp_ = false;
  int modemDrops_ = 0;                   // carrier drops done
  std::string dunPending_;               // the phone whose dial-up profile is coming up
  std::optional<PhoneFolders> folders_;  // the phone whose file-transfer profile is connected
  std::string ftpPhone_;                 // its address, or the phone whose file transfer is coming up
  std::string unclosed_;
  std::string pushing_;
  std::string pin_;
  std::string ownName_;

  std::multimap<ce::sim::DeviceMicros, Step> agenda_;
  std::map<Group, uint64_t> generation_;
  std::set<ce::sim::DeviceMicros> wakes_;
  ce::sim::DeviceMicros nextPoll_ = 0;
  ce::sim::DeviceMicros lineFree_ = 0;  // when the module's transmitter is free
  uint32_t answer_ms_ = 20;
  uint64_t txBytes_ = 0, rxBytes_ = 0;  // stream offsets of the byte faults
  std::string awayPhone_;               // the phone out of range, until the time below
  uint64_t awayUntilMs_ = 0;

  bool powered_ = false;
  int hf_ = 0;
  std::string connected_;  // address of the hands-free phone
  std::string lastConnected_;
  ce::sim::DeviceMicros connectedAt_ = 0;
  bool searching_ = false;
  int incomingRing_ = -1;  // index of the ringing script
};

}  // namespace btsim
