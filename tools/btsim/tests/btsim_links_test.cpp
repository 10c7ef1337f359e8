// The simulated module on a bench line in device time: a phone that drops its link, walks out of
// range or meets a module restart loses every link it has (hands-free with its phone book and
// messages, dial-up, file transfer, and the ones still being set up) at any instant, reports
// their end, and answers nothing on any of them afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/btsim/btsim.h"

namespace {

using ce::sim::DeviceMicros;

// The device's side of the line: writes at set times, wakes delivered in time order.
class Bench : public ce::sim::SerialPeerLink {
 public:
  explicit Bench(btsim::BtSim& sim) : sim_(sim) { line_.baud = 115200; }
  DeviceMicros Now() const override { return now_; }
  ce::sim::LineState Line() const override { return line_; }
  void SendToDevice(std::span<const uint8_t>, DeviceMicros) override {}
  void WakeAt(DeviceMicros at) override { wakes_.insert(std::max(at, now_)); }
  void SetModemLines(bool, bool, bool, bool) override {}

  void Write(uint64_t ms, const std::string& bytes) { writes_.emplace(ms * 1000, bytes); }
  void RunUntil(uint64_t ms) {
    const DeviceMicros end = ms * 1000;
    for (;;) {
      const DeviceMicros wake = wakes_.empty() ? end + 1 : *wakes_.begin();
      const DeviceMicros write = writes_.empty() ? end + 1 : writes_.begin()->first;
      const DeviceMicros next = std::min(wake, write);
      if (next > end) break;
      now_ = next;
      if (wake <= write) {
        wakes_.erase(wakes_.begin());
        sim_.OnWake(now_);
      } else {
        const std::string bytes = writes_.begin()->second;
        writes_.erase(writes_.begin());
        sim_.OnDeviceWrite({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, line_, now_);
      }
    }
    now_ = end;
  }

 private:
  btsim::BtSim& sim_;
  ce::sim::LineState line_;
  DeviceMicros now_ = 0;
  std::multiset<DeviceMicros> wakes_;
  std::multimap<DeviceMicros, std::string> writes_;
};

enum class Link { HandsFree, PhoneBook, MessageIn, MessageOut, DialUp, FileTransfer };
enum class Fault { Disconnect, OutOfRange, Restart };

struct LinkCase {
  Link link;
  const char* name;
  std::vector<std::pair<uint64_t, std::string>> writes;  // the device's
  std::vector<uint64_t> points;                          // fault times (ms) across it
  std::string endReport;                                 // what tells the device the link went
  std::string probe;                                     // a later use of the link
};

// The phone connects its link at 1 s (hands-free up at 1.6 s, dial-up at 2.0 s, file transfer at
// 1.3 s); the transfer runs from 3 s.
std::vector<LinkCase> Cases() {
  const std::string hf = "(R00112233AABB2)";
  return {
      {Link::HandsFree, "hands_free", {{1000, hf}}, {1100, 1250, 1500, 1600, 2500}, "<H1>", "(PS)"},
      {Link::PhoneBook, "phone_book", {{1000, hf}, {3000, "(PS)"}}, {3020, 3050, 3200, 3400}, "<H1>", "(PP)"},
      // The two parts from 3601.4 ms, the second when the first is off the line: 3603 is
      // between them.
      {Link::MessageIn, "message_in", {{1000, hf}}, {3590, 3603}, "<H1>", ""},
      {Link::MessageOut, "message_out", {{1000, hf}, {3000, "(MD0011000B91\x1A)"}}, {3010, 3400, 3499}, "<H1>", ""},
      {Link::DialUp,
       "dial_up",
       {{1000, "(R00112233AABB8)"}, {3000, "AT\r"}, {3200, "ATD*99#\r"}},
       {1100, 1500, 2000, 3005, 3300, 3700},
       "<d1>",
       "AT\r"},
      {Link::FileTransfer,
       "file_transfer",
       {{1000, "(R00112233AABB6)"}, {2000, "(L1)"}, {2400, "(L4" + std::string("\0a\0.\0t\0x\0t", 10) + ")"}},
       {1100, 1300, 2050, 2450, 2500},
       "<f1>",
       "(L1)"},
  };
}

struct FaultCase {
  Fault fault;
  const char* name;
  std::string Script(uint64_t ms) const {
    const std::string t = "t=" + std::to_string(ms);
    return fault == Fault::Disconnect   ? "disconnect " + t
           : fault == Fault::OutOfRange ? "out-of-range " + t + " 20000"
                                        : "restart " + t;
  }
};

constexpr FaultCase kFaults[] = {
    {Fault::Disconnect, "disconnect"}, {Fault::OutOfRange, "out_of_range"}, {Fault::Restart, "restart"}};

// What a gone phone's module may still say: the ends of links, its restart, a refusal.
bool EndOrRefusal(const std::string& response) {
  for (const char* allowed : {"<H1>", "<d1>", "<f1>", "<G>", "<Z1>", "<Z6>", "<O>"})
    if (response == allowed) return true;
  return false;
}

class BtsimLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("btsim_links_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "files");
    std::ofstream(dir_ / "files" / "a.txt") << std::string(6000, 'x');
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  btsim::Scenario MakeScenario() {
    std::string error;
    auto s = btsim::ParseScenario(
        "module name=\"Navigator\" address=0018E4000001\n"
        "phone address=00112233AABB name=\"Anna\" accept=2,6,8 profile_chars=21\n"
        "contact phone=00112233AABB store=1 name=\"A\" number=0170001\n"
        "contact phone=00112233AABB store=1 name=\"B\" number=0170002\n"
        "contact phone=00112233AABB store=1 name=\"C\" number=0170003\n"
        "contact phone=00112233AABB store=1 name=\"D\" number=0170004\n"
        "contact phone=00112233AABB store=1 name=\"E\" number=0170005\n"
        "message phone=00112233AABB at=2 from=\"+4930123\" text=\"hello there, this is a long message\" parts=2\n"
        "message phone=00112233AABB answer=MO\n"
        "modem phone=00112233AABB\n"
        "folder phone=00112233AABB path=files\n",
        &error);
    EXPECT_TRUE(s) << error;
    s->baseFolder = dir_.string();
    return *s;
  }

  std::filesystem::path dir_;
};

TEST_F(BtsimLinks, AGonePhoneEndsEveryLinkAndAnswersNothing) {
  for (const LinkCase& c : Cases())
    for (const FaultCase& f : kFaults)
      for (uint64_t at : c.points) {
        SCOPED_TRACE(std::string(c.name) + " " + f.name + " " + std::to_string(at));
        btsim::BtSim sim(MakeScenario());
        std::string error;
        auto faults = btsim::ParseFaults(f.Script(at), &error);
        ASSERT_TRUE(faults) << error;
        sim.SetFaults(*faults);
        bool line = false;
        sim.SetDialUpLineSink([&](bool up) { line = up; });
        Bench bench(sim);
        sim.OnAttach(bench);
        for (const auto& [ms, bytes] : c.writes) bench.Write(ms, bytes);
        if (!c.probe.empty()) bench.Write(at + 1500, c.probe);
        bench.Write(at + 1600, "(MD0011000B91\x1A)");  // a message sent after: the phone is gone
        bench.RunUntil(at + 4000);
        EXPECT_FALSE(line) << "the dial-up line stays up";
        bool ended = false;
        for (const btsim::LogEntry& e : sim.Log()) {
          if (e.fromDevice || e.note || e.deviceMs < at) continue;
          // A response whose sending began before the fault is on the line already.
          if (e.deviceMs == at && e.text.rfind("<f", 0) == 0) continue;
          EXPECT_TRUE(EndOrRefusal(e.text)) << e.deviceMs << " " << e.text << "\n" << sim.LogText();
          ended = ended || e.text == (f.fault == Fault::Restart ? "<G>" : c.endReport);
        }
        // The link was up or coming up when the fault came; a restart reports itself.
        EXPECT_TRUE(ended) << sim.LogText();
        for (const btsim::LogEntry& e : sim.Log())
          EXPECT_FALSE(e.fromDevice && e.deviceMs > at && e.text.rfind("AT", 0) == 0) << "the modem took " << e.text;
      }
}

// A fault that meets no phone with a link says so in the log and changes nothing.
TEST_F(BtsimLinks, AFaultThatFindsNoPhoneIsLogged) {
  for (const char* script : {"out-of-range t=1500 20000", "disconnect t=1500"}) {
    SCOPED_TRACE(script);
    btsim::BtSim sim(MakeScenario());
    std::string error;
    sim.SetFaults(*btsim::ParseFaults(script, &error));
    Bench bench(sim);
    sim.OnAttach(bench);
    bench.Write(2000, "(sz)");
    bench.RunUntil(4000);
    const std::string log = sim.LogText();
    EXPECT_NE(log.find("1500 # "), std::string::npos) << log;
    EXPECT_NE(log.find("<DA00112233AABB>"), std::string::npos) << "the phone is still found\n" << log;
  }
}

}  // namespace
