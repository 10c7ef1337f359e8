// What the simulated Bluetooth module has around it: its own identity and the phones in range
// with their profiles, phone-book stores and call scripts. Text form, one record per line:
//   module name="Navigator" address=0018E4000001 firmware="BTM 2.1" profile_chars=11
//   phone address=001122334455 name="Anna" accept=2,3,5 profile_chars=21
//   store phone=001122334455 store=1 format=1          (format 1, 2 or 3; or answer=Z2 / Z6)
//                                   [drop_after=N]    (the phone's link drops after N entries)
//                                   [end=none]        (the store's end report "<Be>" never comes)
//   contact phone=001122334455 store=1 name="Bob" number=0123456
//   ring phone=001122334455 at=40 caller=0456789 answer_after=5 hangup_after=10   (or ring_for=8)
//   dial phone=001122334455 answer_after=3 hangup_after=8
//   message phone=... at=5 from="+4930123" text="hello" [parts=2]   (a received message; bt_messages.h)
//   message phone=... answer=MO|MX|none                           (the answer to sent messages)
//   modem phone=... [answer=CONNECT|BUSY|NO CARRIER|ERROR] [drop_after=S] [drops=N]
//                                   (the phone's dial-up modem; the carrier goes S s into the first N calls)
//   folder phone=... path=HOSTDIR [unclosed=NAME]   (the phone's folders; bt_folders.h)
// Times are seconds; "ring at" counts from the phone's hands-free connection. '#' starts a comment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace btsim {

struct Contact {
  std::string name;  // UTF-8 in the file; sent as 8-bit (formats 1, 3) or UTF-16 (format 2)
  std::string number;
};

struct Store {
  int format = 1;
  std::string refusal;  // "Z2" or "Z6": the store answers with it instead of its entries
  std::vector<Contact> contacts;
  int dropAfter = -1;     // the phone's link drops after this many entries; -1: never
  bool endReport = true;  // false: the store's "<Be>" is never sent
};

struct RingScript {
  double at = 0;
  std::string caller;
  double answerAfter = -1;  // the phone's own user answers; -1: never
  double hangupAfter = -1;  // after the answer, the far end hangs up; -1: never
  double ringFor = 30;      // ringing stops unanswered after this
};

struct DialScript {
  double answerAfter = 2;
  double hangupAfter = -1;
};

struct Phone {
  std::string address;
  std::string name;
  std::string accept = "2,3,5";  // profile ids the phone accepts
  std::string profileChars = "11";
  std::map<int, Store> stores;  // 1 and 2
  std::vector<RingScript> rings;
  DialScript dial;
  bool Accepts(int profile) const;
};

struct Record {  // message, modem, folder: kept for later users
  std::string kind;
  std::map<std::string, std::string> fields;
};

struct Scenario {
  std::string moduleName = "Navigator";
  std::string moduleAddress = "0018E4000001";
  std::string firmware = "BTM 2.1";
  std::vector<Phone> phones;
  std::vector<Record> records;
  std::string baseFolder;  // the scenario file's folder: relative host paths start there

  Phone* Find(std::string_view address);
  const Phone* Find(std::string_view address) const;
};

// Nothing, with *error naming the line, on a malformed file.
std::optional<Scenario> ParseScenario(std::string_view text, std::string* error);
// The built-in scenario: two phones, both stores filled, one call script.
const char* BuiltInScenarioText();

}  // namespace btsim
