// Every place the phone programs take data from a phone, with the phone or the module failing at
// points of it: silent 5 s and 40 s, the link dropped, a garbled line (its first byte; for the
// phone book, the caller's number and a received message also a byte in its middle and its last
// one), an over-long line. One table: rows are transfer x fault x point. On the booted device (by
// taps) the calls (ringing, in progress, ending), the pairing (search, name, connect) and the
// phone-book Sync; through the library (`devsim bt`: the device has no screen of its own for
// them) a received message, a sent one and a file fetched from the phone. In every row what the
// device kept before stays, nothing half-read is stored, the screen answers the person's taps
// within 2 s of the fault's end, and what the person is told (the Sync's boxes, a failed
// connection's box, the call lists, the library's "sent" and received message) says what
// happened. The suite runs a spread of the rows (each transfer meets each fault once) and the
// rows that found a fault, the sanitizer builds a sample of those (each transfer and each fault at
// least once); NAV_FULL_SWEEP=1 runs all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/row_sample.h"

namespace bt_transfer_faults_test {

using devsim::test::BtBootRig;
using devsim::test::DevsimText;
using devsim::test::SentLines;

enum class Fault {
  Silent5s,
  Silent40s,
  LinkDropped,
  WalkAway,
  Restart,
  GarbledLine,
  GarbledMiddle,
  GarbledEnd,
  LongLine
};

struct FaultKind {
  Fault fault;
  const char* name;
};
constexpr FaultKind kFaults[] = {
    {Fault::Silent5s, "silent_5s"},           {Fault::Silent40s, "silent_40s"},   {Fault::LinkDropped, "link_dropped"},
    {Fault::WalkAway, "walk_away"},           {Fault::Restart, "restart"},        {Fault::GarbledLine, "garbled_line"},
    {Fault::GarbledMiddle, "garbled_middle"}, {Fault::GarbledEnd, "garbled_end"}, {Fault::LongLine, "long_line"},
};

// The phone's links go at once (dropped, out of range, the module restarted).
bool LinkGoes(Fault fault) {
  return fault == Fault::LinkDropped || fault == Fault::WalkAway || fault == Fault::Restart;
}

// A byte bent inside a line: only where the transfer names the line it takes data from.
bool InsideALine(Fault fault) { return fault == Fault::GarbledMiddle || fault == Fault::GarbledEnd; }

// The module's fault script for a fault at `ms`, inside the first line from then on that begins
// with `line`; an over-long line is the transfer's own.
std::string FaultScript(Fault fault, int ms, const std::string& line) {
  const std::string t = "t=" + std::to_string(ms);
  switch (fault) {
    case Fault::Silent5s:
      return "mute tx " + t + " 5000\n";
    case Fault::Silent40s:
      return "mute tx " + t + " 40000\n";
    case Fault::LinkDropped:
      return "disconnect " + t + "\n";
    case Fault::WalkAway:  // out of range for 20 s: the link drops at once
      return "out-of-range " + t + " 20000\n";
    case Fault::Restart:
      return "restart " + t + "\n";
    case Fault::GarbledLine:  // the first byte of the next response the module sends: its '<'
      return "corrupt tx " + t + " 1\n";
    case Fault::GarbledMiddle:  // the middle byte of the line between its brackets
      return "corrupt tx " + t + " 1 at=middle line=" + line + "\n";
    case Fault::GarbledEnd:  // the line's last byte before its closing bracket
      return "corrupt tx " + t + " 1 at=end line=" + line + "\n";
    case Fault::LongLine:
      return "";
  }
  return "";
}

// Device seconds at which the fault is over.
double FaultEnd(Fault fault, int ms) {
  return ms / 1000.0 + (fault == Fault::Silent5s ? 5 : fault == Fault::Silent40s ? 40 : 0);
}

std::string ReadText(const std::filesystem::path& file) { return devsim::test::ReadFileText(file.string()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// ---- On the booted device, by taps.

constexpr const char* kPhone =
    "module name=\"Navigator\" address=0018E4000001\n"
    "phone address=00112233AABB name=\"%NAME%\" accept=2,3,5 profile_chars=21\n";
// Connect on the communication tab, search, the phone found, connect, hands-free (40 s).
constexpr const char* kConnectTaps =
    "tap 16:441,166\n"
    "tap 18:197,85\n"
    "tap 21:438,66\n"
    "tap 36:200,62\n"
    "tap 38:438,116\n"
    "tap 40:240,85\n";
// The person's check that the device answers, from 0.4 s after the fault's end: a progress box's
// Stop, the call window's hang-up, the page's back button, the launcher's Connect, a message box's
// OK (each does nothing where the others act), 0.4 s apart; a shot just before each tap and one
// 0.4 s after the last, 2.4 s after the fault's end.
constexpr const char* kProbeTaps[] = {"240,157", "340,220", "30,18", "197,85", "246,208"};

// Adds the probe's taps and shots for a fault that ended at `end`; the shots' first index.
size_t AddProbe(double end, std::ostringstream& taps, std::vector<double>& shots) {
  const size_t first = shots.size();
  for (size_t i = 0; i < std::size(kProbeTaps); ++i) {
    taps << "tap " << end + 0.4 * (i + 1) << ":" << kProbeTaps[i] << "\n";
    shots.push_back(end + 0.4 * (i + 1) - 0.05);
  }
  shots.push_back(end + 0.4 * (std::size(kProbeTaps) + 1));
  return first;
}

// Whether the screen changed between two of the probe's shots.
bool Answered(const BtBootRig::Run& run, size_t first) {
  for (size_t i = first; i + 1 < run.shots.size(); ++i)
    if (ce::sim::CountDifferentPixels(run.shots[i], run.shots[i + 1]) > 2000) return true;
  return false;
}

const std::filesystem::path kBtData = std::filesystem::path("fs") / "ShellDisk" / "Shell" / "BtData";
const std::string kOldNumber = "0170555", kCaller = "0456789";
const std::string kOldTrusted = "0011223344CC|Bert||2";

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

struct BootTransfer {
  const char* name;
  std::vector<int> points;  // device ms
  std::string phones;       // the scenario; %NAME% the phone's name, %CALLER% the caller's number
  std::string taps;
  std::string longName, longCaller;  // the over-long line's values
  double seconds;                    // the boot's length without a fault
  double settled;                    // when the transfer is over without a fault (the probe comes after)
  // What the device kept and stored.
  std::function<void(const BtBootRig::Run&, const std::string& name, const std::string& caller)> check;
  // When the device tells of a failure (0: it does not) and what it must say then; the check gets
  // the shot read back at that time, when the probe came after it.
  double toldAt = 0;
  std::function<void(const BtBootRig::Run&, const std::string& told)> checkTold = nullptr;
  // The line a byte is bent inside ("" none) and the points of those rows (empty: `points`).
  std::string garbledLine = "";
  std::vector<int> garblePoints = {};
  // When the link goes at a point (dropped, out of range, the module restarted), the device tells
  // of the failure this long after it (0: at `toldAt`).
  double toldAfterLinkGoes = 0;
  std::vector<int> linkGoesPoints = {};  // more points for those faults only
};

// Whether the module took the person's answer: the first acknowledgement after "(a)" came whole.
bool AnswerAcknowledged(const std::string& output) {
  const size_t asked = output.find("> (a)");
  if (asked == std::string::npos) return false;
  for (size_t at = output.find("\n", asked); at != std::string::npos; at = output.find('\n', at + 1)) {
    const std::string_view line = std::string_view(output).substr(at + 1, output.find('\n', at + 1) - at - 1);
    const size_t mark = line.find("< <");
    if (mark == std::string_view::npos) continue;
    if (line.substr(mark, 5) == "< <O>") return !line.ends_with(" !");
    if (line.substr(mark, 4) == "< <Z") return false;
  }
  return false;
}

// The call kept before stays; the call now is in the all list and in exactly one more: the
// answered list when it went on at the phone (its "in progress" report sent, whether the device
// heard it or not), the missed list when nobody took the answer; a call whose answer the module
// took before the phone went (the acknowledgement and the drop in the same instant) may be in
// either. A caller's number too long to keep, or bent on its way, is in none.
void CheckCallLists(const BtBootRig::Run& run, const std::string&, const std::string& caller) {
  const bool wentOn = !SentLines(run.output, "<H6>").empty();
  const bool taken = wentOn || AnswerAcknowledged(run.output);
  bool kept = caller.size() < 19;
  for (std::string_view line : SentLines(run.output, "<N")) kept = kept && !line.ends_with(" !");
  std::map<std::string, bool> listed;
  for (const char* list : {"alllist", "answered", "missed"}) {
    SCOPED_TRACE(list);
    const std::vector<std::string> lines = Lines(ReadText(run.root / kBtData / list));
    if (std::string(list) != "missed") {
      EXPECT_TRUE(Has(lines, kOldNumber)) << "the call kept before is lost";
    }
    for (const std::string& l : lines) EXPECT_TRUE(l == kOldNumber || l == caller) << "stored: \"" << l << "\"";
    listed[list] = Has(lines, caller);
  }
  EXPECT_EQ(listed["alllist"], kept);
  if (!kept) {
    EXPECT_FALSE(listed["answered"] || listed["missed"]);
    return;
  }
  EXPECT_NE(listed["answered"], listed["missed"])
      << "the call is in " << (listed["answered"] ? "both" : "neither") << " of the answered and missed lists";
  if (wentOn) {
    EXPECT_TRUE(listed["answered"]) << "the call went on";
  }
  if (!taken) {
    EXPECT_TRUE(listed["missed"]) << "the call was never answered";
  }
}

// The phone paired now is stored with its address and its name or the name's start.
void CheckTrustList(const BtBootRig::Run& run, const std::string& name, const std::string&) {
  const std::vector<std::string> lines = Lines(ReadText(run.root / kBtData / "pairedlist"));
  EXPECT_TRUE(Has(lines, kOldTrusted)) << "the phone trusted before is lost";
  const std::string address = "00112233AABB|";
  for (const std::string& l : lines) {
    if (l == kOldTrusted) continue;
    const size_t bar = l.find('|', address.size());
    ASSERT_TRUE(l.rfind(address, 0) == 0 && bar != std::string::npos) << "stored: \"" << l << "\"";
    const std::string stored = l.substr(address.size(), bar - address.size());
    EXPECT_TRUE(!stored.empty() && name.rfind(stored, 0) == 0) << "stored: \"" << l << "\"";
  }
}

// A hands-free connection asked for and never heard of (the trusted list did not gain the phone)
// ends at the connection's 30 s limit with the box "Connection failed"; one that came about does not.
void CheckConnectionTold(const BtBootRig::Run& run, const std::string& told) {
  const bool asked = run.output.find("> (R00112233AABB2)") != std::string::npos;
  bool connected = false;
  for (const std::string& l : Lines(ReadText(run.root / kBtData / "pairedlist")))
    connected = connected || l.rfind("00112233AABB|", 0) == 0;
  EXPECT_EQ(told.find("connection failed") != std::string::npos, asked && !connected)
      << (asked ? connected ? "connected" : "not connected" : "no connection asked") << "\n"
      << told;
}

std::vector<BootTransfer> BootTransfers() {
  const std::string ring = "ring phone=00112233AABB at=10 caller=%CALLER% hangup_after=6 ring_for=20\n";
  return {
      // The phone rings at 50.7 s (the caller's number first), the person answers at 53 s (the
      // module's acknowledgement at 53.06 s, the call in progress at 53.16 s), the far end hangs up
      // at 59.2 s.
      {"call",
       {51000, 53060, 53070, 55000, 59100},
       kPhone + ring,
       std::string(kConnectTaps) + "tap 53:140,220\n",
       "Anna",
       std::string(40, '4'),
       64,
       60,
       CheckCallLists,
       0,
       nullptr,
       "<N",
       {50000}},
      // The search from 23.4 s, the phone's name at 24.3 s, the hands-free connection at 40.1 s.
      // The connection box's 30 s limit runs out at 70.05 s; a link that goes ends it at once.
      {"pairing",
       {23500, 24200, 40100},
       kPhone,
       kConnectTaps,
       std::string(300, 'A'),
       kCaller,
       44,
       41,
       CheckTrustList,
       70.6,
       CheckConnectionTold,
       "",
       {},
       0.8},
  };
}

struct Row {
  std::string name;
  size_t transfer;
  Fault fault;
  int ms;
  std::string script;  // the module's fault script
};

bool FullSweep() { return std::getenv("NAV_FULL_SWEEP") != nullptr; }

// Rows that found a fault run in the suite too.
bool FoundAFault(const std::string& row) {
  for (const char* found :
       {"call_silent_40s_51000", "sync_garbled_line_53500", "sync_silent_5s_53500", "pairing_silent_40s_40100",
        "sync_garbled_end_53500", "call_walk_away_53060", "call_link_dropped_53070", "pairing_restart_23500",
        "pairing_walk_away_40100", "sync_restart_58500", "message_sent_link_dropped_9400", "dial_up_link_dropped_11200",
        "dial_up_restart_11470", "file_transfer_restart_11500"})
    if (row == found) return true;
  return false;
}

// Every transfer meets every fault; the suite takes one point each, spread over the points, and
// the rows that found a fault.
template <typename Transfer>
std::vector<Row> Rows(const std::vector<Transfer>& transfers) {
  std::vector<Row> rows;
  for (size_t t = 0; t < transfers.size(); ++t)
    for (size_t f = 0; f < std::size(kFaults); ++f) {
      const Fault fault = kFaults[f].fault;
      const std::string& line = transfers[t].garbledLine;
      if (InsideALine(fault) && line.empty()) continue;
      std::vector<int> points =
          InsideALine(fault) && !transfers[t].garblePoints.empty() ? transfers[t].garblePoints : transfers[t].points;
      if (LinkGoes(fault))
        points.insert(points.end(), transfers[t].linkGoesPoints.begin(), transfers[t].linkGoesPoints.end());
      for (size_t p = 0; p < points.size(); ++p) {
        if (fault == Fault::LongLine && p > 0) break;  // the scenario's own: one row
        const std::string name = std::string(transfers[t].name) + "_" + kFaults[f].name +
                                 (fault == Fault::LongLine ? "" : "_" + std::to_string(points[p]));
        if (!FullSweep() && fault != Fault::LongLine && p != (t + f) % points.size() && !FoundAFault(name)) continue;
        rows.push_back({name, t, fault, points[p], FaultScript(fault, points[p], line)});
      }
    }
  // The sanitizer builds: every transfer and every fault at least once.
  return rowsample::Sample(rows, [&](const Row& r) {
    return rowsample::Classes{transfers[r.transfer].name, std::to_string(static_cast<int>(r.fault))};
  });
}

TEST(BtTransferFaults, CallsAndPairingOnTheBootedDevice) {
  const std::vector<BootTransfer> transfers = BootTransfers();
  BtBootRig rig("bt_transfer_faults");
  std::filesystem::create_directories(std::filesystem::path(rig.Seed()) / kBtData);
  for (const char* list : {"alllist", "answered"})
    std::ofstream(std::filesystem::path(rig.Seed()) / kBtData / list) << kOldNumber << "\r";
  std::ofstream(std::filesystem::path(rig.Seed()) / kBtData / "pairedlist") << kOldTrusted << "\n";
  for (const Row& row : Rows(transfers)) {
    SCOPED_TRACE(row.name);
    const BootTransfer& t = transfers[row.transfer];
    const bool longLine = row.fault == Fault::LongLine;
    std::string phones = Replace(t.phones, "%NAME%", longLine ? t.longName : "Anna");
    phones = Replace(phones, "%CALLER%", longLine ? t.longCaller : kCaller);
    // The probe comes after the fault's end, or after the transfer's.
    const double end = std::max(t.settled, longLine ? 0 : FaultEnd(row.fault, row.ms));
    std::ostringstream taps;
    taps << t.taps;
    // What the device says is read before the probe's taps can stop it.
    const double toldAt =
        LinkGoes(row.fault) && t.toldAfterLinkGoes > 0 ? row.ms / 1000.0 + t.toldAfterLinkGoes : t.toldAt;
    const bool told = toldAt > 0 && end > toldAt && testsupport::OcrAvailable();
    std::vector<double> shots;
    if (told) shots.push_back(toldAt);
    const size_t probe = AddProbe(end, taps, shots);
    const BtBootRig::Run run =
        rig.Boot(row.name, std::max(t.seconds, end + 3), phones, taps.str(), row.script, shots, told ? 1 : 0);
    ASSERT_EQ(run.shots.size(), shots.size());
    EXPECT_TRUE(Answered(run, probe)) << "the taps changed nothing";
    t.check(run, longLine ? t.longName : "Anna", longLine ? t.longCaller : kCaller);
    if (told) t.checkTold(run, run.shotTexts[0]);
  }
}

// A transfer's name and the device times of its fault points.
struct TransferPoints {
  const char* name;
  std::vector<int> points;
  std::string garbledLine = "";  // as a BootTransfer's
  std::vector<int> garblePoints = {};
  std::vector<int> linkGoesPoints = {};
};

// The name the phone has for one of its numbers ("" for none of them).
std::string NameOfNumber(const std::string& mobile) {
  if (mobile.size() < 5 || mobile.find_first_not_of("0123456789") != std::string::npos) return "";
  if (mobile.rfind("0170", 0) == 0) return "First" + mobile.substr(4);
  if (mobile.rfind("0171", 0) == 0) return "Second" + mobile.substr(4);
  return "";
}

// Whether `got` is `want` with one character (one to four bytes of UTF-8) in its place.
bool OneCharacterOff(const std::string& got, const std::string& want) {
  if (want.empty() || got == want) return false;
  size_t head = 0;
  while (head < got.size() && head < want.size() && got[head] == want[head]) ++head;
  size_t tail = 0;
  while (tail < got.size() - head && tail < want.size() - head &&
         got[got.size() - 1 - tail] == want[want.size() - 1 - tail])
    ++tail;
  const size_t gotLength = got.size() - head - tail, wantLength = want.size() - head - tail;
  return wantLength == 1 && gotLength >= 1 && gotLength <= 4;
}

// The phone-book Sync (the Sync rig: one contact kept, the phone's 300 + 150, Yes at 51 s): the
// first store streams from 51.2 s to 57.2 s, the second from 59.8 s to 62.9 s. The old book stays,
// said to be unchanged, or a new one of whole entries comes with the notice that counts every
// entry the phone sent, the stored ones and the ones left out.
TEST(BtTransferFaults, ThePhoneBookSyncOnTheBootedDevice) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  // Points: store 1, store 2; the link also goes between the stores (the second asked for at 59.7 s).
  const std::vector<TransferPoints> transfers = {{"sync", {53500, 61200}, "<L", {}, {58500}}};
  devsim::test::SyncRig rig;
  for (const Row& row : Rows(transfers)) {
    SCOPED_TRACE(row.name);
    const bool longLine = row.fault == Fault::LongLine;
    const double end = std::max(70.0, longLine ? 0 : FaultEnd(row.fault, row.ms));
    std::ostringstream taps;
    // The closing notice shows for 1.4 s from about 63 s; what the probe's taps bring is read too.
    std::vector<double> shots = {63, 63.5, 64, 64.5};
    const size_t probe = AddProbe(end, taps, shots);
    // The over-long line: a contact of store 1 with a 300-character name.
    const std::string extra =
        longLine ? "contact phone=00112233AABB store=1 name=\"" + std::string(300, 'X') + "\" number=0170999\n" : "";
    const devsim::test::SyncRig::SyncRun run = rig.Boot(row.name, extra, row.script, shots, taps.str());
    EXPECT_TRUE(Answered(run, probe)) << "the taps changed nothing";
    if (devsim::test::OldBook(run.list)) {
      // Said by the time the fault is over, before the person taps anything.
      ASSERT_LT(probe, run.shotTexts.size());
      EXPECT_NE(run.shotTexts[probe].find("interrupted"), std::string::npos) << run.screenText;
      EXPECT_NE(run.shotTexts[probe].find("unchanged"), std::string::npos) << run.screenText;
      continue;
    }
    const auto pairs = devsim::test::Pairs(run.list);
    int bentNames = 0;
    for (const auto& [first, mobile] : pairs) {
      const bool a = first.rfind("First", 0) == 0, b = first.rfind("Second", 0) == 0;
      if ((a || b) && mobile == (a ? "0170" : "0171") + first.substr(a ? 5 : 6)) continue;
      // A bent byte of an 8-bit name cannot be told from a letter of the code page: the entry whose
      // name took it is kept with its own number, the name one character off.
      const bool bentName = OneCharacterOff(first, NameOfNumber(mobile));
      EXPECT_TRUE(bentName && InsideALine(row.fault)) << first << " " << mobile;
      bentNames += bentName;
    }
    EXPECT_LE(bentNames, 1);
    // Every entry the phone sent is counted, the bent ones too.
    const size_t sent = SentLines(run.output, "<L").size();
    // "Received : 450, left out : 50" as tesseract reads it ("left aut: 50").
    const std::string received = "received : " + std::to_string(sent) + ", left";
    const size_t at = run.screenText.find(received);
    ASSERT_NE(at, std::string::npos) << received << "\n" << run.screenText;
    const size_t left = run.screenText.find(':', at + received.size());
    EXPECT_EQ(run.screenText.substr(left, run.screenText.find('\n', left) - left),
              ": " + std::to_string(sent - pairs.size()))
        << run.screenText;
  }
}

// ---- Through the library: a received message, a sent one, a file fetched from the phone, a dial-up.

// One `devsim bt` run; a run that does not end within the wall-clock bound names its row and stops
// the test program rather than hang it.
devsim::test::DevsimOutput BoundedRun(const std::vector<std::string>& args, const std::string& row) {
  auto run = std::async(std::launch::async, [args] { return devsim::test::RunDevsim(args); });
  if (run.wait_for(std::chrono::seconds(600)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: devsim bt did not end\n", row.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return run.get();
}

// The phone's user sends a message 5 s after the hands-free connection (parts at 8.82 s and 8.83 s);
// the device's message goes at 8.95 s and the phone says "MO" at 9.45 s; the file transfer lists
// the folders from 10.3 s and the photo's blocks come from 10.6 s to 13 s.

const std::string kMessage = "hello there, this is a long message";
const std::string kOldPhoto = "the photo kept before";

std::string PhotoBytes() {
  std::string bytes(30000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

TEST(BtTransferFaults, MessagesAndAFileThroughTheLibrary) {
  const std::vector<TransferPoints> transfers = {
      {"message_received", {8800, 8824}, "<MN"},
      {"message_sent", {8900, 9400}},
      {"file_transfer", {10350, 11500}},
  };
  devsim::test::Scratch scratch("bt_library_faults");
  const std::filesystem::path folder = std::filesystem::path(scratch.File("phone")) / "Pictures";
  std::filesystem::create_directories(folder);
  const std::string photo = PhotoBytes();
  std::ofstream(folder / "a.jpg", std::ios::binary) << photo;
  for (const Row& row : Rows(transfers)) {
    SCOPED_TRACE(row.name);
    const bool longLine = row.fault == Fault::LongLine;
    // The over-long line: a message in one part of over 510 bytes, which the device cannot read.
    const std::string text = longLine ? std::string(400, 'x') : kMessage;
    const std::string scenario =
        scratch.File("phones.txt",
                     "module name=\"Navigator\" address=0018E4000001\n"
                     "phone address=00112233AABB name=\"Anna\" accept=2,3,5,6 profile_chars=21\n"
                     "dial phone=00112233AABB answer_after=2 hangup_after=3\n"
                     "message phone=00112233AABB at=5 from=\"+4930123\" text=\"" +
                         text + "\" parts=" + (longLine ? "1" : "2") +
                         "\n"
                         "message phone=00112233AABB answer=MO\n"
                         "folder phone=00112233AABB path=phone\n");
    const std::filesystem::path root = scratch.File(row.name);
    const std::filesystem::path kept = root / "fs" / "MyFlashDisk" / "Photo" / "a.jpg";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << kOldPhoto;
    std::vector<std::string> args = {"bt",      "--scenario",     scenario, "--sms",      "hi back",
                                     "--fetch", "Pictures/a.jpg", "--root", root.string()};
    const std::string faults = row.script;
    if (!faults.empty()) {
      args.push_back("--faults");
      args.push_back(scratch.File("faults.txt", faults));
    }
    const devsim::test::DevsimOutput r = BoundedRun(args, row.name);
    const std::string& o = r.out;
    // The device has no screen for messages: the library hands the caller a message only when
    // every part of it came whole (and it can be read), and then the whole of it.
    bool partsWhole = !longLine && !SentLines(o, "<MN0").empty();
    for (std::string_view line : SentLines(o, "<MN")) partsWhole = partsWhole && !line.ends_with(" !");
    const size_t received = o.find("message received from");
    EXPECT_EQ(received != std::string::npos, partsWhole) << o.substr(0, 600);
    if (received != std::string::npos) {
      EXPECT_NE(o.find("message received from +4930123: \"" + text + "\""), std::string::npos) << o.substr(0, 400);
    }
    // The send says "sent" exactly when the phone's "sent" came whole, and failed otherwise.
    bool phoneSaidSent = false;
    for (std::string_view line : SentLines(o, "<MO>")) phoneSaidSent = phoneSaidSent || !line.ends_with(" !");
    const bool calledSent = o.find("message to 0123: sent\n") != std::string::npos;
    EXPECT_TRUE(calledSent || o.find("message to 0123: not sent\n") != std::string::npos) << o.substr(0, 400);
    EXPECT_EQ(calledSent, phoneSaidSent) << o.substr(0, 400);
    // The photo on the device is the one it had or the whole new one, and said so.
    const std::string now = devsim::test::ReadFileText(kept.string());
    EXPECT_TRUE(now == kOldPhoto || now == photo) << now.size() << " bytes";
    EXPECT_EQ(o.find("fetched a.jpg") != std::string::npos, now == photo) << o.substr(0, 600);
    EXPECT_FALSE(std::filesystem::exists(root / "fs" / "ShellDisk" / "FtpTmp.dat")) << "a cut transfer's file stays";
    // The program came back: it handed the phone back to hands-free at the end.
    if (o.find("file transfer: connected") != std::string::npos) {
      EXPECT_NE(o.find("file transfer: back to hands-free"), std::string::npos);
    }
  }
}

// A dial-up through the library after the call (`devsim bt --dialup`), then a file fetched from
// the phone: the phone's dial-up profile is asked for at 8.9 s and up at 9.9 s, the dialer's "AT"
// goes at 10.95 s, its dial at 10.97 s, the modem's CONNECT comes at 11.47 s, the call is held
// 10 s and hung up. Every run ends: the dial says "connected" only when the modem's CONNECT came
// before the phone went, else it fails within its 120 s set-up limit; the library has its
// port again for the fetch, and no partial file stays.
TEST(BtTransferFaults, ADialUpThroughTheLibrary) {
  const std::vector<TransferPoints> transfers = {{"dial_up", {9500, 10950, 11200, 11470, 15000}}};
  devsim::test::Scratch scratch("bt_dialup_faults");
  const std::filesystem::path folder = std::filesystem::path(scratch.File("phone")) / "Pictures";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.jpg", std::ios::binary) << PhotoBytes();
  const std::string scenario =
      scratch.File("phones.txt",
                   "module name=\"Navigator\" address=0018E4000001\n"
                   "phone address=00112233AABB name=\"Anna\" accept=2,3,5,6,8 profile_chars=21\n"
                   "dial phone=00112233AABB answer_after=2 hangup_after=3\n"
                   "modem phone=00112233AABB\n"
                   "folder phone=00112233AABB path=phone\n");
  const std::string profile =
      scratch.File("DunInfo0.xml",
                   "<DUNINFO><CFGVERSION>1</CFGVERSION><PROJECT>NET</PROJECT><NET><VERSION>1</VERSION>"
                   "<OPERATORNAME>Op</OPERATORNAME><APN>internet</APN><PHONENUMBER>*99#</PHONENUMBER>"
                   "<USERNAME>web</USERNAME><PASSWORD>secret</PASSWORD><ATINITSTRING/></NET></DUNINFO>");
  for (const Row& row : Rows(transfers)) {
    if (row.fault == Fault::LongLine) continue;  // the modem's lines have no length to overrun
    SCOPED_TRACE(row.name);
    const std::filesystem::path root = scratch.File(row.name);
    std::vector<std::string> args = {"bt",      "--scenario",     scenario, "--dialup",   profile,
                                     "--fetch", "Pictures/a.jpg", "--root", root.string()};
    if (!row.script.empty()) {
      args.push_back("--faults");
      args.push_back(scratch.File("faults.txt", row.script));
    }
    const devsim::test::DevsimOutput r = BoundedRun(args, row.name);
    const std::string& o = r.out;
    // The modem's CONNECT as the module sent it (a bent byte around it aside).
    const bool connectSent = o.find("CONNECT 115200") != std::string::npos;
    const bool connected = o.find("dial-up: connected") != std::string::npos;
    EXPECT_TRUE(connected || o.find("dial-up: failed") != std::string::npos) << o.substr(0, 800);
    if (connected) {
      EXPECT_TRUE(connectSent) << "connected without the modem's CONNECT";
    }
    if (LinkGoes(row.fault) && row.ms <= 11470) {
      EXPECT_FALSE(connected) << "connected to a phone that went";
    }
    EXPECT_NE(o.find("dial-up: hung up"), std::string::npos) << o.substr(0, 800);
    // The library took its port back: after a phone that dropped its link, or a module restart,
    // the phone's folders are listed (a silence may still swallow the file transfer's start).
    if (row.fault == Fault::LinkDropped || row.fault == Fault::Restart) {
      EXPECT_NE(o.find("file transfer: connected"), std::string::npos) << o.substr(0, 1200);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "fs" / "ShellDisk" / "FtpTmp.dat"));
  }
}

// The dial-up on the booted device, by taps: connect the phone's dial-up profile (41 s), choose
// the first operator and dial (44 s: the dialer's "AT" at 44.05 s and its answer at 44.06 s, the
// set-up command at 44.065 s, the dial at 44.076 s, the modem's CONNECT at 44.576 s, the
// "connected" box until 46.65 s). The phone goes (its link dropped, out of range, the module
// restarted) at every point of it: the page open before the dial, between the tap and the first
// line, while each command waits for its answer, while the dial waits for the CONNECT, at the
// CONNECT's instant, just after it and online. Gone before the CONNECT, the dial fails at once:
// "Dial-up failed" 1.5 s after the link's end (or the tap, for a phone gone before it). Gone
// after it, "Dial-up connection lost" within 3 s, and the device does not dial again by itself
// when the phone comes back. Either way the launcher has no "[DUN]" 6 s after, and the phone
// program has its port again: a search from the connection page reaches the module. Every row
// runs in the suite; the sanitizer builds run a sample with every point and every fault.
TEST(BtTransferFaults, ADialUpOnTheBootedDeviceByTaps) {
  constexpr int kTap = 44000, kConnect = 44576;
  struct Point {
    const char* name;
    int ms;
  };
  const Point points[] = {
      {"page_open", 43700},           {"before_the_first_line", 44020},
      {"first_command", 44056},       {"set_up_command", 44070},
      {"waiting_for_connect", 44300}, {"connect_instant", kConnect},
      {"after_connect", 44700},       {"online", 46000},
  };
  const Fault kinds[] = {Fault::LinkDropped, Fault::WalkAway, Fault::Restart};
  BtBootRig rig("bt_dialup_boot");
  const std::string phones =
      "module name=\"Navigator\" address=0018E4000001\n"
      "phone address=00112233AABB name=\"Anna\" accept=2,3,5,8 profile_chars=21\n"
      "modem phone=00112233AABB\n";
  const std::string taps =
      "tap 16:441,166\n"   // the communication tab
      "tap 18:197,85\n"    // Connect
      "tap 21:438,66\n"    // search
      "tap 36:200,62\n"    // the phone found
      "tap 38:438,116\n"   // connect
      "tap 40:240,145\n"   // dial-up
      "tap 43:200,62\n"    // the first operator
      "tap 44:438,238\n";  // dial up
  const bool read = testsupport::OcrAvailable();
  std::vector<std::pair<Point, Fault>> rows;
  for (const Point& point : points)
    for (const Fault kind : kinds) rows.emplace_back(point, kind);
  // The sanitizer builds: every point and every fault at least once.
  for (const auto& [point, kind] : rowsample::Sample(rows, [](const std::pair<Point, Fault>& r) {
         return rowsample::Classes{r.first.name, kFaults[static_cast<size_t>(r.second)].name};
       })) {
    const std::string name = std::string(point.name) + "_" + kFaults[static_cast<size_t>(kind)].name;
    SCOPED_TRACE(name);
    const double at = point.ms / 1000.0, from = std::max(point.ms, kTap) / 1000.0;
    const bool online = point.ms > kConnect;
    std::ostringstream more;
    more << taps << "tap " << from + 8 << ":197,85\n"  // Connect
         << "tap " << from + 10 << ":438,66\n";        // search
    const std::vector<double> shots =
        online ? std::vector<double>{at + 1, at + 2.3, at + 6} : std::vector<double>{from + 1.5, from + 6};
    // Online, the phone comes back (out of range for 20 s) and would be dialled again 10 s later.
    const double seconds = online ? at + 36 : from + 13;
    const BtBootRig::Run run =
        rig.Boot(name, seconds, phones, more.str(), FaultScript(kind, point.ms, ""), shots, read ? 3 : 0);
    ASSERT_EQ(run.shotTexts.size(), shots.size());
    if (read) {
      const std::string told = online ? run.shotTexts[0] + run.shotTexts[1] : run.shotTexts[0];
      EXPECT_NE(told.find(online ? "connection lost" : "dial-up failed"), std::string::npos) << told;
      EXPECT_EQ(run.shotTexts.back().find("[dun]"), std::string::npos) << run.shotTexts.back();
    }
    EXPECT_EQ(run.output.find("CONNECT 115200") != std::string::npos, online)
        << "the modem answered for a phone that went";
    size_t dials = 0;
    for (size_t i = run.output.find("> ATD"); i != std::string::npos; i = run.output.find("> ATD", i + 1)) ++dials;
    EXPECT_LE(dials, 1u) << "dialled again by itself";
    const size_t search = run.output.rfind("> (sz)");
    ASSERT_NE(search, std::string::npos);
    EXPECT_GT(std::stoul(run.output.substr(run.output.rfind('\n', search) + 1, 10)),
              static_cast<unsigned long>(from * 1000) + 10000ul)
        << "no search after the dial: the port stays lent";
  }
}

}  // namespace bt_transfer_faults_test
