// A module restart at any point of a search for phones ends the search the way a search that finds
// nothing ends: the connection page's status line reads as it does after a search where no phone
// answered ("Search complete."), and the page answers the next tap on search. On the booted
// device, by taps: the communication tab, Connect, search at 21 s (the page's own pause, then the
// module's search from 23.4 s: the phone's address at 23.7 s, the search's end at 24.0 s, the
// name asked for at 24.1 s and told at 24.25 s).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/bt_boot_rig.h"

namespace boot_search_restart_test {
namespace {

using devsim::test::BtBootRig;

constexpr const char* kModule = "module name=\"Navigator\" address=0018E4000001\n";
constexpr const char* kPhone = "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n";
constexpr const char* kTaps =
    "tap 16:441,166\n"  // the communication tab
    "tap 18:197,85\n"   // Connect
    "tap 21:438,66\n"   // search
    "tap 29:438,66\n";  // search again
constexpr double kShot = 28;

// The connection page's status line, under the list.
ce::sim::Image StatusLine(const ce::sim::Image& screen) {
  constexpr int kLeft = 12, kTop = 236, kRight = 388, kBottom = 262;
  ce::sim::Image line{kRight - kLeft, kBottom - kTop, {}};
  if (screen.width < kRight || screen.height < kBottom) return line;
  for (int y = kTop; y < kBottom; ++y)
    for (int x = kLeft; x < kRight; ++x) line.argb.push_back(screen.At(x, y));
  return line;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BootSearchRestart, ARestartAnywhereInTheSearchEndsItAsOneThatFoundNothing) {
  BtBootRig rig("bt_search_restart");
  // The search no phone answers: what the line says then.
  const BtBootRig::Run none = rig.Boot("no_phone", kShot + 1, kModule, kTaps, "", {kShot}, 0);
  ASSERT_EQ(none.shots.size(), 1u);
  const ce::sim::Image told = StatusLine(none.shots[0]);
  ASSERT_FALSE(told.argb.empty());
  EXPECT_GT(std::set<uint32_t>(told.argb.begin(), told.argb.end()).size(), 2u) << "a blank line after a search";
  struct Point {
    const char* name;
    int ms;  // the module restarts
  };
  const Point points[] = {
      {"the_page_s_pause", 22000},        {"the_search_asked", 23410}, {"before_the_address", 23500},
      {"between_address_and_end", 23800}, {"before_the_name", 24050},  {"while_the_name_is_asked", 24150},
      {"after_the_name", 24400},          {"no_restart_at_all", 0},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.name);
    const std::string faults = p.ms > 0 ? "restart t=" + std::to_string(p.ms) + "\n" : "";
    const BtBootRig::Run run = rig.Boot(p.name, kShot + 3, std::string(kModule) + kPhone, kTaps, faults, {kShot}, 0);
    ASSERT_EQ(run.shots.size(), 1u);
    EXPECT_EQ(ce::sim::CountDifferentPixels(StatusLine(run.shots[0]), told), 0) << "see " << run.root.string();
    // The second tap on search reaches the module.
    EXPECT_EQ(Count(run.output, "> (sz)"), 2u) << run.output.substr(run.output.find("Bluetooth module log:"));
  }
}

}  // namespace
}  // namespace boot_search_restart_test
