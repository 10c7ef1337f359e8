// The equalizer profile in the registry, the photo viewer's selection and strip, and the
// properties screen's texts.
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "ce/registry.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/screens/equalizer_page.h"
#include "media/kinolet/screens/equalizer_profile.h"
#include "media/kinolet/screens/photo_selection.h"
#include "media/kinolet/screens/property_texts.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::Narrow;
using test::PlayerDevice;

// Empty means that the key is absent, the value is absent or the value is longer than 64 bytes, as
// the query then fails. The two values read here take 52 and 40 bytes, so the tests check the size
// before they trust the offsets.
std::vector<uint8_t> ReadBinary(const char16_t* name) {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Equalizer", 0, ce::KEY_READ, &key) != 0) return {};
  std::vector<uint8_t> data(64);
  ce::DWORD type = 0;
  ce::DWORD size = static_cast<ce::DWORD>(data.size());
  const bool ok = ce::RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) == 0;
  ce::RegCloseKey(key);
  data.resize(ok ? size : 0);
  return data;
}

// Reads four bytes, lowest first: FB FF FF FF gives -5. The top byte is made unsigned before the
// shift because 0xFF << 24 does not fit a signed int. The caller must know that at + 4 bytes are
// there.
int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

TEST(EqualizerProfileTest, SliderMoveWritesAtOnceAndCancelRestoresTheStoredGains) {
  PlayerDevice dev;
  dev.Run([] {
    // Made before the first Save so that its signal is not missed. The event resets itself when a
    // wait succeeds, so each wait with timeout 0 uses up one signal, and the later wait proves
    // that ApplySettings signalled again.
    ce::HANDLE changed = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EQSettingsChanged");
    CEqualizerProfile stored;
    EXPECT_EQ(stored.GetProfile(), 0) << "no values yet: flat";
    stored.SetProfile(4);
    ASSERT_TRUE(stored.Save());
    EXPECT_EQ(ce::WaitForSingleObject(changed, 0), 0u);
    // The gain of band i lies at 8 + 4 * i: band 0 at 8, band 2 at 16, band 9 at 44. "EQCustomer"
    // holds just the ten gains, 10 * 4 = 40 bytes, with band i at 4 * i.
    std::vector<uint8_t> settings = ReadBinary(u"EQSettings");
    ASSERT_EQ(settings.size(), 52u);
    EXPECT_EQ(Int32At(settings, 0), 1);
    EXPECT_EQ(Int32At(settings, 4), 0);
    EXPECT_EQ(Int32At(settings, 8), 8);    // 31 Hz of profile 4
    EXPECT_EQ(Int32At(settings, 44), 11);  // 16 kHz
    EXPECT_EQ(ReadBinary(u"EQCustomer").size(), 40u);
    // Profile 4 puts the 31 Hz slider at 12 and the 16 kHz slider at 9.
    EXPECT_EQ(SliderOfGain(stored.GetBandGains(4)[0]), 12);
    EXPECT_EQ(SliderOfGain(stored.GetBandGains(4)[9]), 9);

    // The settings screen: its own profile object as loaded, a slider moved to position 5.
    CEqualizerProfile screen;
    EXPECT_EQ(screen.GetProfile(), 4);
    EqualizerSettings working;
    working.gains = screen.GetBandGains(4);
    working.gains[2] = GainOfSlider(5);
    // Writes the working copy to the registry but leaves the profile inside the object as it was
    // loaded. The cancel step below depends on that: a plain Save brings the 125 Hz gain back from
    // 15 to -5.
    ASSERT_TRUE(screen.ApplySettings(working));
    EXPECT_EQ(ce::WaitForSingleObject(changed, 0), 0u);
    settings = ReadBinary(u"EQSettings");
    EXPECT_EQ(Int32At(settings, 16), 15) << "125 Hz now +15";
    const auto bytes = working.ToBytes();
    const std::vector<uint8_t> expected(bytes.begin(), bytes.end());
    // Compares the whole block, so the bytes not checked one by one above are covered too.
    EXPECT_EQ(settings, expected);
    // Cancel: the profile as loaded is saved again.
    ASSERT_TRUE(screen.Save());
    EXPECT_EQ(Int32At(ReadBinary(u"EQSettings"), 16), -5);
    ce::CloseHandle(changed);
  });
}

TEST(EqualizerProfileTest, CustomGainsAndDamagedValues) {
  PlayerDevice dev;
  dev.Run([] {
    CEqualizerProfile profile;
    BandGains custom{};
    // Gives -5 for band 0 up to 4 for band 9. All ten differ, so a swapped or shifted band would
    // show.
    for (int32_t i = 0; i < kEqualizerBands; ++i) custom[i] = i - 5;
    profile.SetCustomGains(custom);
    profile.SetProfile(kCustomProfile);
    ASSERT_TRUE(profile.Save());
    const std::vector<uint8_t> stored = ReadBinary(u"EQCustomer");
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_EQ(Int32At(stored, 0), -5);
    EXPECT_EQ(Int32At(ReadBinary(u"EQSettings"), 8 + 9 * 4), 4);
    CEqualizerProfile again;
    EXPECT_EQ(again.GetProfile(), kCustomProfile);
    EXPECT_EQ(again.GetBandGains(kCustomProfile), custom);
    EXPECT_EQ(again.GetBandGains(9), BandGains{}) << "outside 1..7: flat";
    // A short "EQSettings" is not taken: flat with the on-flag.
    ce::HKEY key{};
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Equalizer", 0, ce::KEY_ALL_ACCESS, &key), 0);
    // Eight bytes end where the first gain would start, against the 52 of a whole value.
    const uint8_t shortValue[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ce::RegSetValueEx(key, u"EQSettings", 0, ce::REG_BINARY, shortValue, 8);
    ce::RegCloseKey(key);
    // "EQCustomer" still holds the gains -5 to 4 from the Save above, yet neither they nor the
    // custom profile are picked up when "EQSettings" is refused.
    CEqualizerProfile damaged;
    EXPECT_EQ(damaged.GetProfile(), 0);
    EXPECT_EQ(damaged.GetSettings().on, 1);
    EXPECT_EQ(damaged.GetSettings().gains, BandGains{});
  });
}

TEST(EqualizerPageTest, SliderMoveIsCustomCancelRestoresOkStores) {
  PlayerDevice dev;
  dev.Run([] {
    {
      // The inner block ends this object before the page is made, so the page can know of profile
      // 4 only through the registry.
      CEqualizerProfile stored;
      stored.SetProfile(4);
      ASSERT_TRUE(stored.Save());
    }
    CEqualizerPage page;
    EXPECT_EQ(page.SelectedProfile(), 4);
    EXPECT_EQ(page.SliderPositions()[0], 12);
    EXPECT_EQ(page.SliderPositions()[9], 9);
    page.MoveSlider(5, 8);  // 1 kHz to +12
    EXPECT_EQ(page.SelectedProfile(), kCustomProfile);
    std::vector<uint8_t> settings = ReadBinary(u"EQSettings");
    EXPECT_EQ(Int32At(settings, 8 + 5 * 4), 12) << "written at once";
    EXPECT_EQ(Int32At(settings, 8), 8) << "the other sliders keep profile 4's gains";
    // Brings back what the page found when it was made. Moving the slider had already overwritten
    // "EQSettings", so cancelling has to write again and not merely forget the change.
    ASSERT_TRUE(page.Restore());
    EXPECT_EQ(Int32At(ReadBinary(u"EQSettings"), 8 + 5 * 4), 4) << "profile 4's 1 kHz again";
    // Choosing a profile writes its gains; OK with the custom profile stores the sliders.
    CEqualizerPage again;
    again.ChooseProfile(1);
    EXPECT_EQ(Int32At(ReadBinary(u"EQSettings"), 8 + 9 * 4), 9);
    again.MoveSlider(0, 40);
    // Stores all ten sliders and not just the moved one: band 0 is 20 - 40 = -20, while band 9
    // keeps the 9 that came with profile 1.
    ASSERT_TRUE(again.SaveProfile());
    const std::vector<uint8_t> custom = ReadBinary(u"EQCustomer");
    EXPECT_EQ(Int32At(custom, 0), -20);
    EXPECT_EQ(Int32At(custom, 9 * 4), 9);
    EXPECT_EQ(Int32At(ReadBinary(u"EQSettings"), 8), -20);
    EXPECT_EQ(CEqualizerProfile().GetProfile(), kCustomProfile);
  });
}

TEST(EqualizerPageTest, SlideTimeStopsAtTwoAndFiftyNine) {
  SlideTimeField field{3};
  field.Minus();
  EXPECT_EQ(field.value, 2);
  EXPECT_FALSE(field.minusEnabled);
  EXPECT_TRUE(field.plusEnabled);
  // Set directly, so the button flags still stand as Minus left them, with minus disabled. The
  // Plus that follows has to enable minus again as well as disable itself at 59.
  field.value = 58;
  field.Plus();
  EXPECT_EQ(field.value, 59);
  EXPECT_FALSE(field.plusEnabled);
  EXPECT_TRUE(field.minusEnabled);
  EXPECT_EQ(SlideTimeField{1}.Stored(), 2) << "edited down to 1 by other means";
  EXPECT_EQ(SlideTimeField{7}.Stored(), 7);
}

// Makes an item with the path \SDMMC\Photo\p<i>.jpg and puts it into the list. The tests count on
// items standing in the order of the calls, and use the returned pointer only while the list
// lives.
CMediaItem* AddPhoto(CMediaList& list, int i, int32_t type = kMediaPhoto) {
  auto* item = new CMediaItem(&list);
  item->SetPath(u"\\SDMMC\\Photo\\p" + test::Wide(std::to_string(i)) + u".jpg");
  item->SetMediaType(type);
  list.InsertItem(item, -1);
  return item;
}

// The strip as photo indexes, one for each slot; an empty slot comes out as -1.
std::vector<int32_t> Strip(const CPhotoSelection& s) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < s.StripSlots(); ++k) out.push_back(s.IndexOf(s.SlotPhoto(k)));
  return out;
}

TEST(PhotoSelectionTest, StripOfFiveOverTwelvePhotos) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList folder(u"Photo");
    std::vector<CMediaItem*> photos;
    // Put in first on purpose: if it were counted, every photo index below would be one too high.
    AddPhoto(folder, 99, kMediaVideo);  // not a photo: never taken
    for (int i = 0; i < 12; ++i) photos.push_back(AddPhoto(folder, i));
    CPhotoSelection s(5);
    // The strip shows whole pages and does not centre the photo: with 5 slots, photo 7 is on the
    // page starting at 5, in slot 7 - 5 = 2. Photo 10 starts the last page, which has only two
    // photos and three empty slots.
    ASSERT_TRUE(s.SetPhotoList(&folder, photos[7], true));
    EXPECT_EQ(s.CurrentIndex(), 7);
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(s.SelectedSlot(), 2);
    s.Next();
    s.Next();
    s.Next();  // 9 -> 10
    EXPECT_EQ(s.CurrentIndex(), 10);
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{10, 11, -1, -1, -1}));
    EXPECT_EQ(s.SelectedSlot(), 0);
    s.Previous();  // 10 -> 9
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(s.SelectedSlot(), 4);
    s.Next();
    s.Next();
    s.Next();  // 11 wraps to 0
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    s.Previous();  // wraps to the last photo: its page is shown
    EXPECT_EQ(s.CurrentIndex(), 11);
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{10, 11, -1, -1, -1}));
    EXPECT_EQ(s.SelectedSlot(), 1);
    // Taps are ignored while the plug-in decodes, and on empty slots.
    s.SetBusy(true);
    EXPECT_FALSE(s.TapSlot(0));
    s.SetBusy(false);
    EXPECT_FALSE(s.TapSlot(3));
    EXPECT_TRUE(s.TapSlot(0));
    EXPECT_EQ(s.CurrentIndex(), 10);
    // Slide changes match paths exactly.
    EXPECT_FALSE(s.SlideChanged(u"\\SDMMC\\PHOTO\\p3.jpg"));
    EXPECT_EQ(s.CurrentIndex(), 10);
    EXPECT_TRUE(s.SlideChanged(u"\\SDMMC\\Photo\\p3.jpg"));
    EXPECT_EQ(Strip(s), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(s.SelectedSlot(), 3);
    // The slide show gets every path whole, even a long one.
    CMediaList longFolder(u"Long");
    CMediaItem* deep = AddPhoto(longFolder, 1);
    // 7 units for the folder, 300 for the name and 4 for the extension make 311, well past the
    // usual 260-unit path buffer.
    deep->SetPath(u"\\SDMMC\\" + std::u16string(300, u'd') + u".jpg");
    ASSERT_TRUE(s.SetPhotoList(&longFolder, deep, true));
    EXPECT_EQ(s.SlideShowPaths().at(0).size(), 311u);
  });
}

TEST(PhotoSelectionTest, CheckedPhotosRotationAndNoPhotos) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList folder(u"Photo");
    CMediaItem* a = AddPhoto(folder, 0);
    CMediaItem* b = AddPhoto(folder, 1);
    CMediaItem* c = AddPhoto(folder, 2);
    CPhotoSelection s(3);
    // With false as the last argument only checked photos are taken. The call fails when there are
    // none, and no list is left set.
    EXPECT_FALSE(s.SetPhotoList(&folder, a, false)) << "nothing checked";
    EXPECT_FALSE(s.HasList());
    a->SetChecked(true);
    c->SetChecked(true);
    ASSERT_TRUE(s.SetPhotoList(&folder, c, false));
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.CurrentIndex(), 1);
    EXPECT_EQ(s.IndexOf(b), -1);
    // A braced list is evaluated from left to right, so the turns happen in the order written: 90,
    // 180, 270, then a further 270, which is 540 - 360 = 180.
    const int32_t sent[] = {s.Rotate90(), s.Rotate90(), s.Rotate90(), s.Rotate270()};
    EXPECT_EQ(std::vector<int32_t>(std::begin(sent), std::end(sent)), (std::vector<int32_t>{90, 180, 270, 180}));
    s.Next();
    EXPECT_EQ(s.Angle(), 180) << "the angle survives moving on";
    ASSERT_TRUE(s.SetPhotoList(&folder, a, true));
    EXPECT_EQ(s.Angle(), 0);
    // A strip without slots shows nothing and selects nothing.
    CPhotoSelection none(0);
    ASSERT_TRUE(none.SetPhotoList(&folder, a, true));
    EXPECT_EQ(none.SelectedSlot(), -1);
    EXPECT_EQ(none.SlotPhoto(0), nullptr);
    none.Next();
    EXPECT_EQ(none.CurrentIndex(), 1);
  });
}

TEST(PropertyTextsTest, FiguresAndCodecNames) {
  struct Case {
    uint32_t ms;
    const char* text;
  };
  // Milliseconds are cut, not rounded, so 59999 stays at 59 seconds. 3725000 ms is 1 hour, 2
  // minutes and 5 seconds, and hours may grow to three digits.
  for (const Case& c :
       {Case{0, "00:00:00"}, Case{3725000, "01:02:05"}, Case{360000000, "100:00:00"}, Case{59999, "00:00:59"}}) {
    EXPECT_EQ(Narrow(FormatDuration(c.ms)), c.text);
  }
  EXPECT_EQ(Narrow(FormatFrameRate(2997)), "29.97");
  EXPECT_EQ(Narrow(FormatFrameRate(2500)), "25.00");
  struct Codec {
    uint32_t code;
    const char* name;
  };
  // Codes are matched whole and not bit by bit: 0x30000 contains AAC's 0x10000 and is still
  // "Unknown".
  for (const Codec& c :
       {Codec{1, "H264"}, Codec{16, "MPEG4"}, Codec{2048, "RV"}, Codec{0x10000, "AAC"}, Codec{0x900000, "OGG"},
        Codec{0x80000000u, "AC3"}, Codec{0, "Unknown"}, Codec{0x30000, "Unknown"}}) {
    EXPECT_STREQ(Narrow(CodecName(c.code)).c_str(), c.name) << c.code;
  }
}

TEST(PropertyTextsTest, RowsForPhotoVideoAndAudioOnly) {
  const std::vector<PropertyRow> photo = PhotoPropertyRows(u"\\SDMMC\\Photo\\bars.jpg", 640, 480, 1048576);
  EXPECT_EQ(photo, (std::vector<PropertyRow>{
                       {2012, u"bars.jpg"}, {2013, u"\\SDMMC\\Photo"}, {2014, u"640 X 480"}, {2015, u"1MB"}}));
  EXPECT_EQ(PhotoPropertyRows(u"\\x.jpg", 0, 0, -1).back().value, u"-1") << "size not queried";
  MediaFileProperties audio;
  audio.firstText = u"song.mp3";
  audio.durationMs = 61000;
  audio.fileSize = 1023;
  audio.audioPresent = true;
  audio.audioCodec = 0x200000;
  audio.audioFigure1 = 44100;
  audio.audioFigure2 = 2;
  std::vector<int32_t> labels;
  // Only the label ids are compared here, which fixes the order of the rows. With no video present
  // the three picture rows are left out.
  for (const PropertyRow& r : MediaPropertyRows(audio)) labels.push_back(r.labelId);
  EXPECT_EQ(labels, (std::vector<int32_t>{2012, 2013, 2016, 2015, 2019, 2020, 2021}));
  EXPECT_EQ(MediaPropertyRows(audio)[3].value, u"1023");
  MediaFileProperties video = audio;
  video.videoPresent = true;
  video.videoCodec = 16;
  video.videoWidth = 320;
  video.videoHeight = 240;
  video.frameRate = 2997;
  video.fileSize = 1024;
  // The video rows 2017, 2018 and 2089 go in after the size row, making 7 + 3 = 10 rows and moving
  // the audio rows to index 7. The size changes unit at 1024: 1023 is shown as it is, 1024 as
  // "1KB".
  const std::vector<PropertyRow> rows = MediaPropertyRows(video);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[3].value, u"1KB");
  EXPECT_EQ(rows[4], (PropertyRow{2017, u"MPEG4"}));
  EXPECT_EQ(rows[5], (PropertyRow{2018, u"320 X 240"}));
  EXPECT_EQ(rows[6], (PropertyRow{2089, u"29.97"}));
  EXPECT_EQ(rows[7], (PropertyRow{2019, u"MP3"}));
}

}  // namespace
}  // namespace kinolet
