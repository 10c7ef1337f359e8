// What a person reads in the list rows of the phone's pages: the paired phone, the dial-up
// profiles and the call history, read back from the screen with tesseract.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ce/sim/screen.h"
#include "bluetooth/phonedeck/tests/phone_fixture.h"
#include "tools/testsupport/screen_ocr.h"

namespace phonedeck_test {
namespace {

struct Page {
  const char* name;
  testsupport::OcrArea firstRow;
  const char* text;
};

class ListRowsTest : public PhoneFixture, public ::testing::WithParamInterface<Page> {
 protected:
  ListRowsTest() {
    // The device's own fonts, as a person sees them.
    ce::sim::DrawingOptions options;
    options.test_font_only = false;
    ce::sim::SetDrawingOptions(device_, options);
  }
  void ToConnectionPage() {
    StartPhone();
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
    Wait(500);
  }
  void ToDialUpPage() {
    state_->hfp = BT_ON_NOT_CONNECTED;
    state_->dun = phonedeck::kDunLinkUp;
    state_->modem = phonedeck::kModemIdle;
    ToConnectionPage();
    Tap({200, 62});   // the paired phone's row
    Tap({438, 116});  // "BTN_CONNECT"
    Wait(500);
    Tap({240, 145});  // "BTN_PROF_DUN": the link is up at once
    Wait(1000);
  }
  void ToHistoryPage() {
    state_->calls = {"0456789", "0123"};
    StartPhone();
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
    Wait(500);
    Tap({340, 233});  // "BTN_HISTORY"
    Wait(300);
  }
};

TEST_P(ListRowsTest, TheFirstRowShowsItsTextInTheTemplatesFont) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  const Page& page = GetParam();
  const std::string name = page.name;
  if (name == "connection") ToConnectionPage();
  if (name == "dialup") ToDialUpPage();
  if (name == "history") ToHistoryPage();
  const ce::sim::Image shot = ce::sim::CaptureScreen(device_);
  std::string error;
  ASSERT_TRUE(
      ce::sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / ("phonedeck_rows_" + name + ".png"), shot, &error))
      << error;
  const auto text = testsupport::OcrText(shot, page.firstRow, 3, true);
  ASSERT_TRUE(text);
  EXPECT_NE(testsupport::OcrLowered(*text).find(testsupport::OcrLowered(page.text)), std::string::npos)
      << "\"" << page.text << "\" not read in the first row: \"" << *text << "\"";
}

// The paired list and the dial-up profiles are list boxes, the call history a grid of cells.
INSTANTIATE_TEST_SUITE_P(Pages, ListRowsTest,
                         ::testing::Values(Page{"connection", {12, 46, 388, 78}, "Anna"},
                                           Page{"dialup", {12, 46, 388, 78}, "Test Operator A"},
                                           Page{"history", {12, 46, 238, 79}, "0456789"}),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace phonedeck_test
