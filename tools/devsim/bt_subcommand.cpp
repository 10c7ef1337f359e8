/*
 * Drives the Bluetooth library through one fixed session against the simulated module and prints
 * how the steps went. Option parsers fill a shared options object; the prepare step builds the
 * simulator from it and attaches it to the device, and the run step then executes the session on a
 * guest thread. There the power setting is stored, the library object is created, and search,
 * connect and call follow in that order, since a later step needs the state reached by the one
 * before. The optional message, dial-up and file fetch come after the call. The module's command
 * log is written last, also when the session stopped early.
 */
#include "tools/devsim/bt_subcommand.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "ce/code_page_text.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "tools/btsim/bt_device.h"
#include "tools/devsim/bt_files.h"
#include "tools/devsim/utf_text.h"

namespace devsim {
namespace {

// Filled by the option parsers and shared by the prepare and run steps. `sim` stays null until
// prepare has made the simulator, and run relies on it.
struct BtOptions {
  std::string scenario, faults, log, number = "0123p456";
  std::string dialupProfile;  // host file copied to "\ShellDisk\Shell\DunInfo0.xml"
  std::string smsText;
  std::string fetch;  // a file on the phone, "Folder/name.jpg"
  std::shared_ptr<btsim::BtSim> sim;
};

// Looks before it sleeps, so a state already reached returns at once; `ms` = 5000 gives 51 looks.
// A state that comes and goes between two looks, 100 ms apart, is missed.
bool WaitState(CBT& bt, __BT_STATUS__ state, ce::DWORD ms) {
  for (ce::DWORD t = 0; t <= ms; t += 100) {
    if (bt.GetHFPState() == state) return true;
    ce::Sleep(100);
  }
  return false;
}

// Dial-up over the phone's dial-up profile with the profile "DunInfo0.xml"; held 10 s, then hung up.
void RunDialUp(CBT& bt, const PhoneData& phone, std::ostream& out) {
  CDunModem& modem = *bt.GetDunModem();
  // Connects by the address of the phone found in the search, not by its place in the list.
  if (!bt.ConnectDUNAddress(phone.address)) {
    out << "dial-up profile: refused\n";
    return;
  }
  for (int i = 0; i < 50 && modem.GetBtDunStatus() != DUN_PROFILE_CONNECTED; ++i) ce::Sleep(100);
  out << "dial-up profile: " << (modem.GetBtDunStatus() == DUN_PROFILE_CONNECTED ? "connected" : "not connected")
      << "\n";
  // Tried even when the status wait above ran out, so the dial-up result is printed in both cases.
  // The hands-free state is printed with it to show what the data link does to it.
  const bool dialled = modem.DoDunDialUp(0);
  out << "dial-up: " << (dialled ? "connected" : "failed") << ", hands-free state " << bt.GetHFPState() << "\n";
  if (dialled) ce::Sleep(10000);
  bt.DisconnectDUN();
  out << "dial-up: hung up, hands-free state " << bt.GetHFPState() << "\n";
}

// A `return` inside the lambda ends the guest part alone: after a failed search, connect or dial
// the log below is still written, and `rc` carries the 1.
int RunCall(Session& session, BtOptions& o) {
  int rc = 0;
  std::ostream& out = session.Out();
  session.RunAsGuest([&] {
    // Parents come first because CreateDirectory makes one level at a time. Its result is ignored,
    // so folders that already exist are no obstacle.
    for (const char16_t* d : {u"\\ShellDisk", u"\\ShellDisk\\Shell", u"\\ShellDisk\\Shell\\BtData"})
      ce::CreateDirectory(d, nullptr);
    if (!o.dialupProfile.empty()) {
      std::ifstream in(o.dialupProfile, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // CREATE_ALWAYS replaces a profile left by an earlier run on the same device root.
      ce::HANDLE f = ce::CreateFile(u"\\ShellDisk\\Shell\\DunInfo0.xml", ce::GENERIC_WRITE, 0, nullptr,
                                    ce::CREATE_ALWAYS, 0, nullptr);
      ce::DWORD written = 0;
      if (f != ce::INVALID_HANDLE_VALUE) {
        ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr);
        ce::CloseHandle(f);
      }
    }
    {
      // The record is read first so that `power` is the one field changed. The inner block ends
      // the settings object before the library object is constructed.
      CBTSettingData settings;
      _BT_SETTING_DATA_ s;
      settings.GetSettingData(&s);
      s.power = 1;
      settings.SetSettingData(&s);
    }
    CBT bt(true);
    out << "power: hands-free state " << bt.GetHFPState() << "\n";
    if (!bt.SearchPhone()) {
      out << "search: refused\n";
      rc = 1;
      return;
    }
    // Waits at most 20 s (200 polls of 100 ms), then goes on with the phones found so far.
    for (int i = 0; i < 200 && bt.GetSearchStatus(); ++i) ce::Sleep(100);
    out << "search: " << bt.GetPhoneSearched() << " phone(s)\n";
    PhoneData p{};
    // The order matters: an empty list stops at GetPhoneListEntry, before any connection is tried.
    // `p` is kept for the dial-up, which needs its address.
    if (!bt.GetPhoneListEntry(0, &p) || !bt.ConnectPhone(0) || !WaitState(bt, BT_HFP_CONNECTED, 5000)) {
      out << "connect: failed\n";
      rc = 1;
      return;
    }
    out << "connected: " << p.address << " \"" << p.name << "\"\n";  // the name as the phone sent it, in UTF-8
    if (!bt.Dial(o.number.c_str())) {
      out << "dial " << o.number << ": refused\n";
      rc = 1;
      return;
    }
    const bool answered = WaitState(bt, BT_CALL_ACTIVE, 30000);
    out << "dial " << o.number << ": " << (answered ? "answered" : "not answered") << "\n";
    // A call that ends by itself brings the state back to BT_HFP_CONNECTED; one still up after 60
    // s is hung up here. The next wait gives the state up to 5 s to settle and returns at once if
    // it already has.
    if (answered && !WaitState(bt, BT_HFP_CONNECTED, 60000)) bt.HangPhone();
    WaitState(bt, BT_HFP_CONNECTED, 5000);
    out << "call ended at device time " << ce::GetTickCount() << " ms\n";
    _SMS_DATA received{};
    if (bt.GetReceivedSmsData(&received))
      out << "message received from " << Utf8(received.sender) << ": \"" << Utf8(received.text) << "\"\n";
    if (!o.smsText.empty()) {
      // The message goes to the digits before the first "p" or "w": "0123p456" gives "0123".
      // Without either letter the whole number is used.
      const std::string to(o.number.substr(0, o.number.find_first_of("pw")));
      // The library takes the text in the device's code page; the command line gives UTF-8. Text
      // the code page cannot carry is refused rather than sent with "?" in its place.
      bool lossy = false;
      const std::string text = ce::NarrowText(Utf16(o.smsText), ce::CP_ACP, &lossy);
      if (lossy) {
        out << "message to " << to
            << ": not sent: the device's code page (Windows-1252) cannot carry all of its text\n";
        rc = 1;
      } else {
        out << "message to " << to << ": " << (bt.SendSMS(to.c_str(), text.c_str()) ? "sent" : "not sent") << "\n";
      }
    }
    if (!o.dialupProfile.empty()) RunDialUp(bt, p, out);
    if (!o.fetch.empty() && !RunFileTransfer(bt, o.fetch, out)) rc = 1;
  });
  // Read after the lambda has returned and `bt` is destroyed, so commands sent while the library
  // object shut down are in the log too.
  const std::string log = o.sim->LogText();
  if (o.log.empty()) {
    out << log;
  } else {
    std::ofstream(o.log) << log;
  }
  return rc;
}

// Makes the parser for one text option. Refusing an empty value lets RunCall read an empty string
// as "option not given". `target` points into the shared options, which the prepare and run
// functions of the subcommand keep alive.
std::function<bool(const std::string&, std::string&)> Path(std::string* target) {
  return [target](const std::string& v, std::string& e) {
    if (v.empty()) {
      e = "needs a file name";
      return false;
    }
    *target = v;
    return true;
  };
}

}  // namespace

Subcommand BtSubcommand(DeviceSettings&) {
  auto o = std::make_shared<BtOptions>();
  Subcommand sub;
  sub.name = "bt";
  sub.summary =
      "Runs the Bluetooth library against the simulated module on COM2: (built-in scenario unless --scenario): "
      "power on, search, hands-free connect to the first phone found, one call, a received short message, "
      "optionally a sent one, a dial-up and a file fetched from the phone; then prints the module's command log with "
      "device times.";
  sub.options = {
      {"--scenario", "FILE", "the module's scenario file (phones, phone books, call scripts)", Path(&o->scenario)},
      {"--faults", "FILE", "the module's fault script", Path(&o->faults)},
      {"--log", "FILE", "write the command log to FILE instead of standard output", Path(&o->log)},
      {"--dial", "NUMBER", "the number to dial (default 0123p456)", Path(&o->number)},
      {"--sms", "TEXT", "after the call, send TEXT as a short message to the dialled number", Path(&o->smsText)},
      {"--dialup", "FILE", "after the call, dial up with FILE as the operator profile \"DunInfo0.xml\"",
       Path(&o->dialupProfile)},
      {"--fetch", "PATH", "after the call, list the phone's folders on the way to PATH (Folder/file.jpg) and fetch it",
       Path(&o->fetch)},
  };
  // The module is attached before run constructs the library object, so COM2: has its device by
  // then. A returned text is the error; an empty one means success.
  sub.prepare = [o](Session& session) -> std::string {
    std::string error;
    o->sim = btsim::MakeSimulator(o->scenario, o->faults, &error);
    if (!o->sim) return error;
    if (!btsim::AttachToDevice(session.Device(), o->sim)) return "cannot attach the module to COM2:";
    return {};
  };
  sub.run = [o](Session& session) -> int { return RunCall(session, *o); };
  return sub;
}

}  // namespace devsim
