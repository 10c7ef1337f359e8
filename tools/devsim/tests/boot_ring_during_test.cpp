// A call that rings while the phone is busy with a long operation is answered by a tap on the
// call window, on the booted device. The module's log shows the answer ("(a)" after the ring's
// "<H5>"). A call reaches the device only over the hands-free link, and the module carries one
// link to a phone at a time: a search for phones ends that link first (the page does it), a
// dial-up and a file transfer run on the phone's own profiles in its place (the connection page
// offers the dial-up only once the hands-free link is ended), so no call rings on the device
// during them. The long operation that runs beside a hands-free link is the phone-book Sync: a
// ring in each of its two stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/screen_ocr.h"

namespace boot_ring_during_test {
namespace {

using devsim::test::SyncRig;

// Where the call window's answer button is.
constexpr const char* kAnswerTap = "140,220";

// The device sent its answer after the ring.
bool Answered(const std::string& output) {
  const size_t ring = output.find("< <H5>");
  return ring != std::string::npos && output.find("> (a)", ring) != std::string::npos;
}

// The Sync (Yes at 51 s) downloads the phone's first store from 51.2 s to 57.2 s and its second
// from 59.8 s to 62.9 s. A ring comes in each (the call window 0.35 s after it) and is answered
// by a tap 2 s later; the far end hangs up 5 s after the answer. The download is cut by the call:
// no box covers the ringing call, and the box that says how the Sync ended comes after the call.
TEST(BootRingDuring, TheSyncAnsweredByATap) {
  struct Row {
    const char* name;
    int ringAt;     // s after the hands-free connection (40.65 s)
    double answer;  // the tap on the answer button
    double after;   // a shot after the call
  };
  const Row rows[] = {
      {"first_store", 12, 55, 66},
      {"second_store", 20, 63, 74},
  };
  SyncRig rig;
  const bool read = testsupport::OcrAvailable();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string ring =
        "ring phone=00112233AABB at=" + std::to_string(row.ringAt) + " caller=0456789 hangup_after=5 ring_for=20\n";
    const SyncRig::SyncRun run = rig.Boot(row.name, ring, "", {row.answer - 0.5, row.after},
                                          "tap " + std::to_string(row.answer) + ":" + kAnswerTap + "\n", read ? 2 : 0);
    EXPECT_TRUE(Answered(run.output)) << run.output.substr(run.output.find("Bluetooth module log:"));
    EXPECT_TRUE(devsim::test::OldBook(run.list)) << run.list;
    if (read) {
      EXPECT_EQ(run.shotTexts[0].find("interrupted"), std::string::npos) << "a box over the ringing call\n"
                                                                         << run.shotTexts[0];
      EXPECT_NE(run.shotTexts[1].find("interrupted"), std::string::npos) << "the box after the call\n"
                                                                         << run.shotTexts[1];
    }
  }
}

}  // namespace
}  // namespace boot_ring_during_test
