// A call that rings while the phone is busy with the phone-book Sync is answered by a tap on the
// call window, on the booted device: the download is cut by the call, and its "interrupted" box
// waits until the call is over. The module's log shows the answer ("(a)" after the ring's
// "<H5>"). (A search for phones and a dial-up end the hands-free link first: no call rings then.)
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

// The ring comes at 52.65 s, the call window at 53 s, while the Sync (Yes at 51 s) downloads; the
// far end hangs up 5 s after the answer. The old book stays; the box that says so comes after the
// call.
TEST(BootRingDuring, TheSync) {
  SyncRig rig;
  const bool read = testsupport::OcrAvailable();
  const SyncRig::SyncRun run =
      rig.Boot("sync", "ring phone=00112233AABB at=12 caller=0456789 hangup_after=5 ring_for=20\n", "", {54.5, 66},
               std::string("tap 55:") + kAnswerTap + "\n", read ? 2 : 0);
  EXPECT_TRUE(Answered(run.output)) << run.output.substr(run.output.find("Bluetooth module log:"));
  EXPECT_TRUE(devsim::test::OldBook(run.list)) << run.list;
  if (read) {
    EXPECT_EQ(run.shotTexts[0].find("interrupted"), std::string::npos) << "a box over the ringing call\n"
                                                                       << run.shotTexts[0];
    EXPECT_NE(run.shotTexts[1].find("interrupted"), std::string::npos) << "the box after the call\n"
                                                                       << run.shotTexts[1];
  }
}

}  // namespace
}  // namespace boot_ring_during_test
