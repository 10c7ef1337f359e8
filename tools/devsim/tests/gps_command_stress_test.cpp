// A client on the engine's port sends item queries, restarts and sleep/wake commands while the
// engine runs in real time: the engine keeps running, every item reply carries the item's own
// value, and after the storm it answers and writes sentences again.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/sentences/host_sentence.h"
#include "tools/devsim/tests/realtime_run.h"

namespace gps_command_stress_test {

namespace {

using Clock = std::chrono::steady_clock;

// The application's side of the pseudo-terminal, raw: writes commands, collects what comes.
class PortClient {
 public:
  explicit PortClient(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~PortClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  // Writes the framed sentence of body ("PNVQ601,12").
  bool Send(const std::string& body) {
    const std::string s = Host_Frame_Sentence(body);
    return ::write(fd_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }
  // Collects what arrives for the given time.
  void Collect(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    char buffer[512];
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) text_.append(buffer, static_cast<size_t>(n));
    }
  }
  const std::string& Text() const { return text_; }

 private:
  int fd_;
  std::string text_;
};

// Complete lines of text from offset on.
std::vector<std::string> LinesFrom(const std::string& text, size_t offset) {
  std::vector<std::string> lines;
  size_t start = offset;
  for (size_t end = text.find("\r\n", start); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct ItemReply {
  unsigned item = 0, value = 0;
};

// "$PNVQ701,IIII,VVVV*CS": false for other lines.
bool ParseItemReply(const std::string& line, ItemReply* r) {
  return std::sscanf(line.c_str(), "$PNVQ701,%4X,%4X*", &r->item, &r->value) == 2;
}

TEST(GpsCommandStress, EngineSurvivesACommandStormFromAClient) {
  RealTimeRun run("devsim_gps_cmd_stress", {"--seconds", "60"});
  ASSERT_TRUE(run.WaitForLink()) << run.Errors();
  PortClient client(run.Link());
  ASSERT_TRUE(client.Open());
  client.Collect(std::chrono::seconds(3));

  // One command every 250 ms: the command thread polls the port every 200 ms. Items are never 0, so that an item the
  // engine made up shows.
  std::set<unsigned> asked;
  int refused_on_purpose = 0;
  const std::vector<std::string> storm = {"PNVQ601,4660", "PNVQ101",   "PNVQ601,4661",  "PNVQ291,1",
                                          "PNVQ601,4662", "PNVQ291,0", "PNVQ102",       "PNVQ601,12345678901234567890",
                                          "PNVQ601,4663", "PNVQ103",   "PNVQ601,70000", "PNVQ104",
                                          "PNVQ601,4664", "PNVQ291,0"};
  const auto storm_end = Clock::now() + std::chrono::seconds(20);
  for (size_t i = 0; Clock::now() < storm_end; ++i) {
    const std::string& cmd = storm[i % storm.size()];
    ASSERT_TRUE(client.Send(cmd)) << cmd;
    unsigned item = 0;
    if (std::sscanf(cmd.c_str(), "PNVQ601,%u", &item) == 1 && item <= 0xFFFF) asked.insert(item);
    if (cmd == "PNVQ601,12345678901234567890" || cmd == "PNVQ601,70000") ++refused_on_purpose;
    client.Collect(std::chrono::milliseconds(250));
  }

  // After the storm the engine boots the baseband once more and answers again.
  const size_t after_storm = client.Text().size();
  bool answered = false;
  for (int i = 0; i < 40 && !answered; ++i) {
    ASSERT_TRUE(client.Send("PNVQ601,4800"));
    asked.insert(4800);
    client.Collect(std::chrono::milliseconds(500));
    for (const std::string& line : LinesFrom(client.Text(), after_storm)) {
      ItemReply r;
      answered = answered || (ParseItemReply(line, &r) && r.item == 4800);
    }
  }
  client.Collect(std::chrono::seconds(3));

  int replies = 0, refusals = 0, rmc_after = 0;
  for (const std::string& line : LinesFrom(client.Text(), 0)) {
    ItemReply r;
    if (ParseItemReply(line, &r)) {
      ++replies;
      EXPECT_EQ(asked.count(r.item), 1u) << "reply for an item never asked: " << line;
      EXPECT_EQ(r.value, r.item ^ 0x5A00u) << line;
    }
    if (line.rfind("$PNVQ001,601,2*", 0) == 0) ++refusals;
  }
  for (const std::string& line : LinesFrom(client.Text(), after_storm)) {
    if (line.rfind("$GPRMC,", 0) == 0) ++rmc_after;
  }
  EXPECT_TRUE(answered) << "no item reply after the storm";
  EXPECT_GE(refusals, refused_on_purpose);
  EXPECT_GT(replies, 1);
  EXPECT_GE(rmc_after, 2) << "no sentences after the storm";
  // The run ends with the engine running ("Status" 1): a restart never stopped it.
  EXPECT_EQ(run.Finish(), 0) << run.Errors();
}

}  // namespace

}  // namespace gps_command_stress_test
