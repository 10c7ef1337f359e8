// devsim tour alone (its own sample card and phone), at both screen sizes: every screen of the
// route is reached by taps and drags and shows its window in front, and a few of them are read
// back as a person reads them: words with tesseract, the photo's quarters and the clip's bars by
// their pixels. The contact sheet holds a tile for every screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::RunDevsim;

struct Size {
  const char* arg;
  int width, height;
  bool communication;  // the launcher's communication page (the 480x272 set only)
};

class TourTest : public ::testing::TestWithParam<Size> {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("devsim-tour-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static fs::path dir_;
};
fs::path TourTest::dir_;

// name -> window in front, from the "tour: NAME window "TITLE" FILE" lines.
std::map<std::string, std::string> Screens(const std::string& out) {
  std::map<std::string, std::string> screens;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("tour: ", 0) != 0) continue;
    const size_t mark = line.find(" window \"");
    if (mark == std::string::npos) continue;
    const size_t end = line.find('"', mark + 9);
    screens[line.substr(6, mark - 6)] = line.substr(mark + 9, end - mark - 9);
  }
  return screens;
}

// The screenshot of a screen ("NN_name.png").
std::optional<ce::sim::Image> Shot(const fs::path& out, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string file = entry.path().filename().string();
    if (file.size() == name.size() + 7 && file.substr(3) == name + ".png") {
      std::string error;
      return ce::sim::ReadPng(entry.path(), &error);
    }
  }
  return std::nullopt;
}

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

bool Near(uint32_t argb, uint32_t rgb, int slack) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(argb, shift) - Channel(rgb, shift)) > slack) return false;
  return true;
}

int Lit(const ce::sim::Image& image, const ce::RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      n += Channel(image.At(x, y), 16) + Channel(image.At(x, y), 8) + Channel(image.At(x, y), 0) > 60;
  return n;
}

// How many rows the first mark of a label spans (its sign): the light columns from the left up
// to the first column without light.
int SignRows(const ce::sim::Image& image, const ce::RECT& r) {
  const auto light = [&](int x, int y) {
    return Channel(image.At(x, y), 16) + Channel(image.At(x, y), 8) + Channel(image.At(x, y), 0) > 450;
  };
  int x = r.left, top = r.bottom, bottom = r.top - 1;
  while (x < r.right && [&] {
    for (int y = r.top; y < r.bottom; ++y)
      if (light(x, y)) return false;
    return true;
  }())
    ++x;
  for (; x < r.right; ++x) {
    bool any = false;
    for (int y = r.top; y < r.bottom; ++y) {
      if (!light(x, y)) continue;
      any = true;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (!any) break;
  }
  return bottom - top + 1;
}

int Changed(const ce::sim::Image& a, const ce::sim::Image& b, const ce::RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The explorer's categories and the player's own controls, by their pixels.
void CheckVideoControls(const fs::path& out, const Size& size) {
  const bool large = size.width == 480;
  const auto at = [large](int l0, int t0, int r0, int b0, int l1, int t1, int r1, int b1) {
    return large ? ce::RECT{l0, t0, r0, b0} : ce::RECT{l1, t1, r1, b1};
  };
  const auto mylist = Shot(out, "explorer_mylist");
  const auto music = Shot(out, "explorer_music");
  const auto photos = Shot(out, "explorer_photos");
  ASSERT_TRUE(mylist && music && photos);
  // The play-list editing buttons stand right of the grid in MyList only.
  const ce::RECT editing = at(440, 40, 476, 261, 294, 35, 319, 232);
  const int area = (editing.right - editing.left) * (editing.bottom - editing.top);
  EXPECT_GT(Changed(*music, *mylist, editing), area / 4);
  // The photos' thumbnails: red and blue quarters in the grid.
  const ce::RECT grid = at(44, 40, 380, 260, 31, 35, 251, 229);
  int red = 0, blue = 0;
  for (int y = grid.top; y < grid.bottom; ++y) {
    for (int x = grid.left; x < grid.right; ++x) {
      red += Near(photos->At(x, y), ce::sim::kQuarterColours[0], 40) ? 1 : 0;
      blue += Near(photos->At(x, y), ce::sim::kQuarterColours[2], 40) ? 1 : 0;
    }
  }
  EXPECT_GT(red, 100);
  EXPECT_GT(blue, 100);
  // Over the full-window video: the open and normal-size buttons in the top corners (on the
  // picture's black bars) and the pause button at the bottom.
  const auto full = Shot(out, "video_full_window");
  ASSERT_TRUE(full);
  EXPECT_GT(Lit(*full, at(4, 4, 44, 40, 3, 3, 30, 35)), 300);
  EXPECT_GT(Lit(*full, at(440, 0, 480, 36, 293, 0, 320, 32)), 300);
  // Each tap on the order buttons shows the next state's picture.
  const auto playing = Shot(out, "video_playing");
  const auto repeat = Shot(out, "video_repeat");
  const auto random = Shot(out, "video_random");
  ASSERT_TRUE(playing && repeat && random);
  const ce::RECT repeatButton = at(4, 111, 44, 147, 3, 97, 30, 129);
  const ce::RECT randomButton = at(440, 150, 480, 186, 293, 132, 320, 164);
  EXPECT_GT(Changed(*playing, *repeat, repeatButton), 20);
  EXPECT_GT(Changed(*repeat, *random, randomButton), 20);
  EXPECT_EQ(Changed(*repeat, *random, repeatButton), 0);

  // "New list" and "Add" wear different symbols (whatever state each button is in): the light
  // marks inside their edges differ.
  const ce::RECT listNew = at(446, 46, 470, 70, 299, 40, 314, 61);
  const int addTop = listNew.top + (large ? 37 : 33);
  const auto ink = [&](int x, int y) {
    const uint32_t p = mylist->At(x, y);
    return Channel(p, 16) + Channel(p, 8) + Channel(p, 0) > 300;
  };
  int differ = 0;
  for (int y = listNew.top; y < listNew.bottom; ++y)
    for (int x = listNew.left; x < listNew.right; ++x) differ += ink(x, y) != ink(x, y - listNew.top + addTop);
  EXPECT_GT(differ, 20);
  // The kind a file shows without a picture of its own ("Audio", "Photo") is written on a plain
  // band of its icon: no colour of the icon behind the words.
  const auto coloured = [](const ce::sim::Image& image, const ce::RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = image.At(x, y);
        const int hi = std::max({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
        const int lo = std::min({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
        n += hi - lo > 80 ? 1 : 0;
      }
    }
    return n;
  };
  EXPECT_EQ(coloured(*music, at(79, 137, 119, 147, 54, 121, 78, 128)), 0);  // a song, second row
  EXPECT_EQ(coloured(*photos, at(79, 64, 119, 74, 54, 57, 78, 64)), 0);     // "Damaged.jpg"

  // Multiple selection: the names of the two tapped clips on the selection's blue, the third's
  // not; back in single selection only the highlighted one.
  const auto marked = Shot(out, "explorer_multi_select");
  const auto single = Shot(out, "explorer_single_select");
  const auto previewOn = Shot(out, "explorer_mylist");
  const auto previewOff = Shot(out, "explorer_no_preview");
  ASSERT_TRUE(marked && single && previewOn && previewOff);
  const auto blueIn = [&](const ce::sim::Image& image, int cell) {
    const ce::RECT r = at(44 + 112 * cell, 94, 154 + 112 * cell, 112, 31 + 73 * cell, 81, 102 + 73 * cell, 97);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Near(image.At(x, y), 0x0000FF, 30) ? 1 : 0;
    return n;
  };
  EXPECT_GT(blueIn(*marked, 0), 60);
  EXPECT_GT(blueIn(*marked, 1), 60);
  EXPECT_EQ(blueIn(*marked, 2), 0);
  EXPECT_EQ(blueIn(*single, 0), 0);
  EXPECT_GT(blueIn(*single, 1), 60);
  // The preview button shows its other picture once the preview is off.
  EXPECT_GT(Changed(*previewOn, *previewOff, at(4, 225, 40, 261, 3, 200, 28, 231)), 20);

  // The source button turns to the card and back; the normal-screen button over the larger video
  // brings the layout back (the list button shows again).
  const auto card = Shot(out, "video_source_card");
  const auto internal = Shot(out, "video_source_internal");
  const auto larger = Shot(out, "video_larger_again");
  const auto normal = Shot(out, "video_normal_screen");
  ASSERT_TRUE(card && internal && larger && normal);
  const ce::RECT source = at(4, 0, 88, 36, 3, 0, 63, 32);
  EXPECT_GT(Changed(*random, *card, source), 50);
  EXPECT_GT(Changed(*card, *internal, source), 50);
  // The video shows through the button's rounded corners and edges, so its face alone is compared.
  const ce::RECT sourceFace = at(8, 4, 80, 32, 6, 3, 52, 29);
  EXPECT_EQ(Changed(*random, *internal, sourceFace), 0);
  EXPECT_GT(Lit(*larger, at(4, 232, 88, 268, 3, 206, 63, 238)), 300);
  const ce::RECT list = at(4, 150, 44, 186, 3, 132, 30, 164);
  const int listArea = (list.right - list.left) * (list.bottom - list.top);
  EXPECT_GT(Changed(*random, *larger, list), listArea / 4);
  EXPECT_LT(Changed(*random, *normal, list), listArea / 10);
}

TEST_P(TourTest, EveryScreenByTapsAndDragsAlone) {
  const Size size = GetParam();
  const fs::path out = dir_ / (std::string("shots_") + size.arg);
  // The plain form: the tour takes the sample card and a phone itself.
  const auto run = RunDevsim({"tour", "--out", out.string(), "--screen", size.arg});
  EXPECT_EQ(run.code, 0) << run.err << run.out.substr(0, 4000);
  EXPECT_NE(run.out.find(" 0 not reached"), std::string::npos);
  const auto screens = Screens(run.out);

  // Each screen by the window in front once there.
  struct Expected {
    const char* screen;
    const char* window;
    bool communication = false;
  };
  const Expected expected[] = {
      {"launcher_favourites", "Startdeck"},
      {"navigation", "NavStub"},
      {"launcher_entertainment", "Startdeck"},
      {"launcher_communication", "Startdeck", true},
      {"launcher_system", "Startdeck"},
      {"music_songs", "Music"},
      {"music_albums", "Music"},
      {"music_artists", "Music"},
      {"music_playlist", "Music"},
      {"music_play", "Music"},
      {"music_panel", "Music"},
      {"photo_album", "Photo"},
      {"photo_viewer", "Photo"},
      {"photo_bars", "Photo"},
      {"photo_slideshow", "Photo"},
      {"phone_dial", "Bluetooth Dial", true},
      {"phone_connection", "Bluetooth Connect", true},
      {"contacts_list", "Contacts", true},
      {"contacts_editor", "Contacts Edit", true},
      {"phone_settings", "Bluetooth Setting", true},
      {"phone_search", "Bluetooth Connect", true},
      {"phone_profile", "Bluetooth ConnectProf", true},
      {"phone_dialup", "Bluetooth DUN Dial Up", true},
      {"phone_incoming", "Bluetooth IncomingCall", true},
      {"phone_history", "Bluetooth DialList", true},
      {"applet_brightness", "WynSettings"},
      {"applet_language", "WynSettings"},
      {"applet_volume", "WynSettings"},
      {"applet_timezone", "WynSettings"},
      {"applet_information", "WynSettings"},
      {"applet_reset", "WynSettings"},
      {"video_warning", "UnplugApp"},
      {"video_player", "ksMediaPlayerWindow"},
      {"video_playlist", "ksMediaPlayerWindow"},
      {"video_explorer", "ksMediaPlayerWindow"},
      {"video_properties", "ksMediaPlayerWindow"},
      {"video_settings", "ksMediaPlayerWindow"},
      {"video_settings_general", "ksMediaPlayerWindow"},
      {"video_settings_music", "ksMediaPlayerWindow"},
      {"video_settings_photo", "ksMediaPlayerWindow"},
      {"video_about", "ksMediaPlayerWindow"},
      {"explorer_folders", "ksMediaPlayerWindow"},
      {"explorer_music", "ksMediaPlayerWindow"},
      {"explorer_photos", "ksMediaPlayerWindow"},
      {"explorer_mylist", "ksMediaPlayerWindow"},
      {"video_full_screen", "ksMediaPlayerWindow"},
      {"video_full_window", "ksMediaPlayerWindow"},
      {"video_playing", "ksMediaPlayerWindow"},
      {"video_repeat", "ksMediaPlayerWindow"},
      {"video_random", "ksMediaPlayerWindow"},
      {"video_photo", "ksMediaPlayerWindow"},
      {"video_photo_zoom", "ksMediaPlayerWindow"},
      {"video_photo_rotated", "ksMediaPlayerWindow"},
      {"video_photo_slides", "ksMediaPlayerWindow"},
      {"explorer_multi_select", "ksMediaPlayerWindow"},
      {"explorer_no_preview", "ksMediaPlayerWindow"},
      {"explorer_single_select", "ksMediaPlayerWindow"},
      {"video_source_card", "ksMediaPlayerWindow"},
      {"video_source_internal", "ksMediaPlayerWindow"},
      {"video_larger_again", "ksMediaPlayerWindow"},
      {"video_normal_screen", "ksMediaPlayerWindow"},
      {"video_photo_settings", "ksMediaPlayerWindow"},
      {"video_photo_about", "ksMediaPlayerWindow"},
  };
  size_t wanted = 0;
  for (const Expected& e : expected) {
    if (e.communication && !size.communication) {
      EXPECT_EQ(screens.count(e.screen), 0u) << e.screen << ": the small launcher has no communication page";
      continue;
    }
    ++wanted;
    const auto it = screens.find(e.screen);
    ASSERT_NE(it, screens.end()) << e.screen << " not reached";
    EXPECT_EQ(it->second, e.window) << e.screen;
  }
  EXPECT_GE(screens.size(), wanted);

  // What a person reads on some of them.
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  struct Words {
    const char* screen;
    std::vector<std::string> words;
    bool communication = false;
  };
  const Words read[] = {
      {"launcher_system", {"Brightness", "Language", "Information", "Reset"}},
      {"music_songs", {"Songs", "A440 Tone", "Low Tone"}},
      {"music_albums", {"Albums", "Test Tones"}},
      {"video_warning", {"Warning", "Accept", "Cancel"}},
      {"applet_reset", {"Reset GPS", "Factory settings"}},
      {"video_properties", {"Properties", "Duration"}},
      {"video_settings_music", {"Equaliser"}},
      {"explorer_folders", {"MyFlashDisk", "sdmm"}},
      {"explorer_music", {"Artist", "Album", "Genre"}},
      // A name cut to fit its cell keeps its extension: the photos alike and the wide clip
      // stay apart at 320x240 ("Quart….bmp", "Quart….png", "Bars Wi….avi").
      {"explorer_photos", {"Quarters", "bmp", "png"}},
      {"video_explorer", {"avi"}},
      {"phone_connection", {"Connection"}, true},
      {"contacts_list", {"Contacts"}, true},
      {"phone_search", {"Search complete", "Anna"}, true},
      {"phone_dialup", {"Dial-up", "Test Operator A"}, true},
      {"phone_incoming", {"Incoming call", "0456789"}, true},
      {"phone_history", {"Call history", "0456789"}, true},
      {"video_photo", {"Photo Viewer", "Quarters"}},
      {"video_photo_settings", {"Slide time", "Effect"}},
      {"video_photo_about", {"Version 2001"}},
  };
  for (const Words& r : read) {
    if (r.communication && !size.communication) continue;
    const auto image = Shot(out, r.screen);
    ASSERT_TRUE(image) << r.screen;
    EXPECT_EQ(image->width, size.width);
    EXPECT_EQ(image->height, size.height);
    const auto text = testsupport::OcrSparseText(*image, std::string("tour_") + r.screen);
    ASSERT_TRUE(text) << r.screen;
    const std::string lowered = testsupport::OcrLowered(*text);
    for (const std::string& w : r.words)
      EXPECT_NE(lowered.find(testsupport::OcrLowered(w)), std::string::npos)
          << r.screen << ": \"" << w << "\" not read in:\n"
          << *text;
  }

  // The equaliser's scale starts at "+20": its top label's sign stands as tall as a plus, not
  // the one row of a minus.
  const auto equaliser = Shot(out, "video_settings_music");
  ASSERT_TRUE(equaliser);
  const ce::RECT scaleTop = size.width == 480 ? ce::RECT{2, 84, 40, 106} : ce::RECT{0, 74, 25, 94};
  EXPECT_GE(SignRows(*equaliser, scaleTop), 4);
  // The bands' labels under the sliders, every one read (with tesseract's usual swap of a
  // narrow one for an I or an l, and its stray marks, forgiven).
  const testsupport::OcrArea bands =
      size.width == 480 ? testsupport::OcrArea{14, 211, 292, 244} : testsupport::OcrArea{2, 185, 197, 216};
  const auto bandText = testsupport::OcrText(*equaliser, bands, 2);
  ASSERT_TRUE(bandText);
  std::string words;
  for (char c : testsupport::OcrLowered(*bandText)) {
    if (c == 'i' || c == 'l' || c == '|') c = '1';
    if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '\n') words += c;
  }
  std::istringstream bandWords(words);
  const std::vector<std::string> bandRead(std::istream_iterator<std::string>(bandWords), {});
  for (const char* band : {"31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"})
    EXPECT_NE(std::find(bandRead.begin(), bandRead.end(), band), bandRead.end()) << band << " not read in:\n"
                                                                                 << *bandText;

  // The photo fills the screen's height with its four quarters around the middle.
  const auto photo = Shot(out, "photo_viewer");
  ASSERT_TRUE(photo);
  const int w = size.width, h = size.height;
  EXPECT_TRUE(Near(photo->At(w / 2 - 20, h / 4), ce::sim::kQuarterColours[0], 40))
      << std::hex << photo->At(w / 2 - 20, h / 4);
  EXPECT_TRUE(Near(photo->At(w / 2 + 20, h / 4), ce::sim::kQuarterColours[1], 40));
  EXPECT_TRUE(Near(photo->At(w / 2 - 20, 3 * h / 4), ce::sim::kQuarterColours[2], 40));
  EXPECT_TRUE(Near(photo->At(w / 2 + 20, 3 * h / 4), ce::sim::kQuarterColours[3], 40));

  // The video player's photo viewer: "Quarters.jpg" around the middle of its picture area,
  // wider zoomed in, a quarter turn clockwise (blue top left, red top right), and the slide
  // show's next photo chosen in the strip (the first slot of its second page, outlined yellow).
  const bool large = size.width == 480;
  const int cx = large ? 180 : 120, cy = large ? 107 : 94;
  const auto viewer = Shot(out, "video_photo");
  ASSERT_TRUE(viewer);
  for (int q = 0; q < 4; ++q) {
    const int x = cx + (q % 2 == 0 ? -20 : 20), y = cy + (q < 2 ? -20 : 20);
    EXPECT_TRUE(Near(viewer->At(x, y), ce::sim::kQuarterColours[q], 40)) << "quarter " << q;
  }
  const int outside = large ? 60 : 20;  // left of the fitted picture
  EXPECT_TRUE(Near(viewer->At(outside, cy - 20), 0x000000, 20));
  const auto zoomed = Shot(out, "video_photo_zoom");
  ASSERT_TRUE(zoomed);
  EXPECT_TRUE(Near(zoomed->At(outside, cy - 20), ce::sim::kQuarterColours[0], 40));
  const auto turned = Shot(out, "video_photo_rotated");
  ASSERT_TRUE(turned);
  EXPECT_TRUE(Near(turned->At(cx - 20, cy - 20), ce::sim::kQuarterColours[2], 40));
  EXPECT_TRUE(Near(turned->At(cx + 20, cy - 20), ce::sim::kQuarterColours[0], 40));
  const auto slides = Shot(out, "video_photo_slides");
  ASSERT_TRUE(slides);
  const int slotTop = large ? 205 : 179, firstSlot = large ? 46 : 31, lastSlot = large ? 301 : 199;
  EXPECT_TRUE(Near(slides->At(firstSlot, slotTop), 0xFFFF00, 40)) << std::hex << slides->At(firstSlot, slotTop);
  EXPECT_TRUE(Near(viewer->At(lastSlot, slotTop), 0xFFFF00, 40)) << std::hex << viewer->At(lastSlot, slotTop);
  EXPECT_FALSE(Near(slides->At(lastSlot, slotTop), 0xFFFF00, 40));

  // The clip plays full screen: across the middle row, the seven bars in their order.
  const auto clip = Shot(out, "video_full_screen");
  ASSERT_TRUE(clip);
  std::vector<int> order;
  for (int x = 0; x < w; ++x) {
    for (int bar = 0; bar < 7; ++bar) {
      if (Near(clip->At(x, h / 2), ce::sim::kBarColours[bar], 30) && (order.empty() || order.back() != bar))
        order.push_back(bar);
    }
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

  // The explorer shows the clips' pictures: some of the bars' colours in its grid.
  const auto explorer = Shot(out, "video_explorer");
  ASSERT_TRUE(explorer);
  int barPixels = 0;
  for (int y = h / 6; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) barPixels += Near(explorer->At(x, y), ce::sim::kBarColours[4], 30) ? 1 : 0;
  EXPECT_GT(barPixels, 20) << "no magenta bar in the explorer's thumbnails";

  CheckVideoControls(out, size);

  // One tile for every screenshot on the contact sheet.
  size_t shots = 0;
  for (const auto& entry : fs::directory_iterator(out))
    shots += entry.path().filename().string() != "contact_sheet.png" && entry.path().extension() == ".png" ? 1 : 0;
  EXPECT_EQ(shots, screens.size());
  std::string error;
  const auto sheet = ce::sim::ReadPng(out / "contact_sheet.png", &error);
  ASSERT_TRUE(sheet) << error;
  const int shrink = size.width == 480 ? 3 : 2;
  const int rows = (static_cast<int>(shots) + 4) / 5;
  EXPECT_EQ(sheet->width, 6 + 5 * (size.width / shrink + 6));
  EXPECT_EQ(sheet->height, 6 + rows * (size.height / shrink + 16 + 6));
}

INSTANTIATE_TEST_SUITE_P(BothScreens, TourTest,
                         ::testing::Values(Size{"480x272", 480, 272, true}, Size{"320x240", 320, 240, false}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.arg); });

}  // namespace
