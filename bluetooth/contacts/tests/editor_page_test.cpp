// The contact page reached from "BTN_NEW": a typed contact is saved, listed and seen by another
// program; blank names keep the page open; return discards; a database filled meanwhile by
// another program gives the library's refusal in a message box.
#include <algorithm>

#include "bluetooth/contacts/contacts_view_dlg.h"
#include "bluetooth/contacts/tests/contacts_fixture.h"
#include "ce/sim/message_boxes.h"
#include "tools/testsupport/image_items.h"
#include "tools/testsupport/screen_ocr.h"

namespace contacts_test {
namespace {

constexpr ce::POINT kTapNew{438, 66};
constexpr ce::POINT kTapEditSave{421, 20};
constexpr ce::POINT kTapEditReturn{30, 20};

class EditorPageTest : public ::testing::Test {
 protected:
  void Type(const std::u16string& text) {
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      ASSERT_NE(page.ViewPage(), nullptr);
      for (char16_t c : text) page.ViewPage()->OnKey(c);
    });
  }
  void NextItem() {
    dev_.InContacts([](contacts::CContactsListDlg& page) { page.ViewPage()->OnNextItem(); });
  }
  bool PageOpen() {
    bool open = false;
    dev_.InContacts([&](contacts::CContactsListDlg& page) { open = page.ViewPage() != nullptr; });
    return open;
  }
  void OpenNew() {
    dev_.Send(WM_AP_CONTACTS_SHOW, 0);
    dev_.Tap(kTapNew);
    ASSERT_TRUE(dev_.WaitFor([&] { return PageOpen(); }, 2000));
    dev_.Wait(300);
  }
  // The key pad's set now and the centre of the key of the set's group labelled `label`
  // ({-1, -1} when the group shows no such key).
  std::pair<int, ce::POINT> PadKey(const std::u16string& label) {
    int set = -1;
    ce::POINT p{-1, -1};
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      const CLumKeyPad& pad = page.ViewPage()->Pad();
      set = pad.GetKeySet();
      const auto [first, count] = kGroups[set];
      for (int i = first; i < first + count && p.x < 0; ++i) {
        const CLumButton& k = pad.Key(i);
        if (k.GetState(LUMCTL_VISIBLE) && k.GetText().str() == label)
          p = ce::POINT{(k.m_rect.left + k.m_rect.right) / 2, (k.m_rect.top + k.m_rect.bottom) / 2};
      }
    });
    return {set, p};
  }
  // Taps the key of the pad's shown set labelled `label`.
  void TapPadKey(const std::u16string& label) {
    const ce::POINT p = PadKey(label).second;
    ASSERT_GE(p.x, 0) << "no key " << std::string(label.begin(), label.end()) << " in the shown set";
    dev_.Tap(p);
    dev_.Wait(100);
  }
  // The key ids of each set's group: letters, letters, digits, extra letters twice, symbols.
  static constexpr std::pair<int, int> kGroups[] = {{0, 31}, {0, 31}, {93, 13}, {31, 35}, {31, 35}, {66, 27}};

  std::vector<std::u16string> PeerNames(Partner& peer) {
    std::vector<std::u16string> names;
    peer.Run([&] {
      PimContactFields f;
      for (int i = 0; i < LumPimGetItemCount(); ++i)
        if (LumPimGetContact(i, &f))
          names.push_back(std::u16string(f.text[kPimFirstName]) + u"/" + f.text[kPimLastName]);
    });
    return names;
  }

  ce::test::TempDir dir_;
  ContactsDevice dev_{dir_};
};

TEST_F(EditorPageTest, ATypedContactIsSavedListedAndSeenElsewhere) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, {{u"Anna", u"Arndt", u"0111"}});
  dev_.Start();
  OpenNew();
  // Blank names: the page stays and nothing is stored.
  Type(u"   ");
  dev_.Tap(kTapEditSave);
  dev_.Wait(1500);
  EXPECT_TRUE(PageOpen());
  EXPECT_EQ(dev_.Count(), 1);
  // Blanks around a name are kept as typed.
  Type(u"Zed ");
  NextItem();
  Type(u"Ziegler");
  dev_.Tap(kTapEditSave);
  ASSERT_TRUE(dev_.WaitFor([&] { return !PageOpen(); }, 2000));
  EXPECT_EQ(dev_.Count(), 2);
  ASSERT_TRUE(dev_.WaitFor([&] { return PeerNames(peer).size() == 2; }, 2000));
  EXPECT_EQ(PeerNames(peer), (std::vector<std::u16string>{u"   Zed /Ziegler", u"Anna/Arndt"}))
      << "stored with its blanks, which sort first";

  OpenNew();
  Type(u"Nobody");
  dev_.Tap(kTapEditReturn);
  ASSERT_TRUE(dev_.WaitFor([&] { return !PageOpen(); }, 2000));
  EXPECT_EQ(dev_.Count(), 2) << "return discards";
}

// Tapping the key pad's set keys shows the new set alone: no key of the set before stays.
TEST_F(EditorPageTest, TheKeyPadShowsOnlyTheCurrentSet) {
  dev_.Start();
  OpenNew();
  auto keyAt = [&](const std::u16string& label) {
    ce::POINT p{-1, -1};
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      const CLumKeyPad& pad = page.ViewPage()->Pad();
      for (int i = 0; i < kKeyPadKeys && p.x < 0; ++i) {
        const CLumButton& k = pad.Key(i);
        if (k.GetState(LUMCTL_VISIBLE) && k.GetText().str() == label)
          p = ce::POINT{(k.m_rect.left + k.m_rect.right) / 2, (k.m_rect.top + k.m_rect.bottom) / 2};
      }
    });
    return p;
  };
  ce::RECT area{};
  dev_.InContacts([&](contacts::CContactsListDlg& page) {
    const CLumKeyPad& pad = page.ViewPage()->Pad();
    area = ce::RECT{pad.m_rect.left, pad.m_rect.top, pad.m_rect.right, pad.m_rect.bottom};
  });
  for (const char16_t* setKey : {u"123", u"ABC", u"SYM", u"ABC"}) {
    SCOPED_TRACE(std::string(setKey, setKey + std::char_traits<char16_t>::length(setKey)));
    const ce::POINT p = keyAt(setKey);
    ASSERT_GE(p.x, 0) << "no such key";
    dev_.Tap(p);
    dev_.Wait(200);
    const auto [shown, fresh] = dev_.ShownAndRepainted(area, u"Contacts Edit");
    EXPECT_EQ(shown.argb, fresh.argb);
  }
}

// Every set is reached by taps on its mode keys and left again, the two accented cases both
// ways: each set's keys, mode keys and all, answer, and only the key of the appended blank is
// disabled.
TEST_F(EditorPageTest, EverySetOfTheKeyPadIsReachedAndLeftByTaps) {
  dev_.Start();
  OpenNew();
  struct Step {
    const char16_t* tap;
    int set;
    const char16_t* first;  // the label of the group's key 0
  };
  const Step steps[] = {
      {u"abc", KEYPAD_LOWER, u"a"},       {u"LTA", KEYPAD_EXTRA_UPPER, u"À"}, {u"lta", KEYPAD_EXTRA_LOWER, u"à"},
      {u"LTA", KEYPAD_EXTRA_UPPER, u"À"}, {u"lta", KEYPAD_EXTRA_LOWER, u"à"}, {u"ABC", KEYPAD_UPPER, u"A"},
      {u"LTA", KEYPAD_EXTRA_UPPER, u"À"}, {u"ABC", KEYPAD_UPPER, u"A"},       {u"123", KEYPAD_DIGITS, u"1"},
      {u"ABC", KEYPAD_UPPER, u"A"},       {u"SYM", KEYPAD_SYMBOLS, u"!"},     {u"ABC", KEYPAD_UPPER, u"A"},
      {u"abc", KEYPAD_LOWER, u"a"},       {u"123", KEYPAD_DIGITS, u"1"},      {u"ABC", KEYPAD_UPPER, u"A"},
      {u"abc", KEYPAD_LOWER, u"a"},       {u"SYM", KEYPAD_SYMBOLS, u"!"},     {u"ABC", KEYPAD_UPPER, u"A"},
      {u"abc", KEYPAD_LOWER, u"a"},       {u"ABC", KEYPAD_UPPER, u"A"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.tap, step.tap + std::char_traits<char16_t>::length(step.tap)) + " to set " +
                 std::to_string(step.set));
    TapPadKey(step.tap);
    ASSERT_EQ(PadKey(u"").first, step.set);
    EXPECT_GE(PadKey(step.first).second.x, 0) << "the set's first character";
    int disabled = 0, blank = -1;
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      const CLumKeyPad& pad = page.ViewPage()->Pad();
      const auto [first, count] = kGroups[step.set];
      for (int i = first; i < first + count; ++i) {
        if (!pad.Key(i).GetState(LUMCTL_DISABLED)) continue;
        ++disabled;
        blank = i - first;
      }
    });
    const bool blankKey = step.set >= KEYPAD_EXTRA_UPPER;
    EXPECT_EQ(disabled, blankKey ? 1 : 0);
    if (blankKey) {
      EXPECT_EQ(blank, step.set == KEYPAD_EXTRA_UPPER ? 29 : step.set == KEYPAD_EXTRA_LOWER ? 30 : 24);
    }
  }
}

// Light pixels (a label or a symbol; a bare face has none) in a rectangle of the image.
int LightPixels(const ce::sim::Image& image, const ce::RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = image.At(x, y);
      if (((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) > 200) ++n;
    }
  }
  return n;
}

// The program hides the texts of the mode and space keys: their pictures show them, in every set.
TEST_F(EditorPageTest, TheKeyPadsModeKeysShowTheirLabels) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  dev_.Start();
  OpenNew();
  struct Seen {
    std::string label;
    ce::RECT rect;
    ce::sim::Image screen;
  };
  std::vector<Seen> seen;
  for (const char16_t* tap : {u"", u"abc", u"LTA", u"lta", u"ABC", u"123", u"ABC", u"SYM"}) {
    if (*tap != u'\0') TapPadKey(tap);
    const ce::sim::Image screen = ce::sim::CaptureScreen(dev_.Device(), nullptr);
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      const CLumKeyPad& pad = page.ViewPage()->Pad();
      const auto [first, count] = kGroups[pad.GetKeySet()];
      for (int i = first; i < first + count; ++i) {
        const CLumButton& k = pad.Key(i);
        if (!k.GetState(LUMCTL_VISIBLE) || !k.GetState(LUMCTL_TEXTHIDDEN)) continue;
        const std::u16string text = k.GetText().str();
        seen.push_back({std::string(text.begin(), text.end()),
                        ce::RECT{k.m_rect.left, k.m_rect.top, k.m_rect.right, k.m_rect.bottom}, screen});
      }
    });
  }
  ASSERT_EQ(seen.size(), 5u + 5u + 3u + 3u + 5u + 2u + 5u + 2u);
  for (const Seen& key : seen) {
    SCOPED_TRACE("key \"" + key.label + "\"");
    EXPECT_GE(LightPixels(key.screen, key.rect), 20);
    if (key.label == " ") continue;  // the space key's symbol
    const auto read =
        testsupport::OcrText(key.screen, {key.rect.left, key.rect.top, key.rect.right, key.rect.bottom}, 3, true);
    ASSERT_TRUE(read);
    // A bold sans-serif "l" and "I" are one shape.
    auto folded = [](std::string t) {
      std::replace(t.begin(), t.end(), 'I', 'l');
      return t;
    };
    EXPECT_EQ(folded(read->substr(0, read->find_last_not_of(" \n") + 1)), folded(key.label));
  }
}

// Around its rounded buttons and keys the page shows its own background, in every set.
TEST_F(EditorPageTest, ButtonsAndKeysStandOnThePagesOwnBackground) {
  const auto background =
      testsupport::ImageItemPixels(dir_.path() / "device/fs/ShellDisk/Shell/resources", "BGND_WITH_EDIT");
  ASSERT_TRUE(background);
  dev_.Start();
  OpenNew();
  for (const char16_t* tap : {u"", u"LTA", u"lta", u"ABC", u"SYM"}) {
    SCOPED_TRACE(std::string(tap, tap + std::char_traits<char16_t>::length(tap)));
    if (*tap != u'\0') TapPadKey(tap);
    std::vector<ce::RECT> rects;
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      contacts::CContactsViewDlg& view = *page.ViewPage();
      auto add = [&](const CLumCtl& c) {
        if (c.GetState(LUMCTL_VISIBLE)) rects.push_back({c.m_rect.left, c.m_rect.top, c.m_rect.right, c.m_rect.bottom});
      };
      for (int i = 0; i < view.m_nCtlCount; ++i) {
        if (const auto* button = dynamic_cast<const CLumButton*>(view.m_ctlList[static_cast<size_t>(i)])) add(*button);
      }
      const auto [first, count] = kGroups[view.Pad().GetKeySet()];
      for (int i = first; i < first + count; ++i) add(view.Pad().Key(i));
    });
    ASSERT_GT(rects.size(), 20u);
    const ce::sim::Image screen = ce::sim::CaptureScreen(dev_.Device(), nullptr);
    int differ = 0;
    for (const ce::RECT& r : rects) {
      for (const ce::POINT p : {ce::POINT{r.left, r.top}, ce::POINT{r.right - 1, r.top},
                                ce::POINT{r.left, r.bottom - 1}, ce::POINT{r.right - 1, r.bottom - 1}}) {
        differ += (screen.At(p.x, p.y) & 0xFFFFFF) != (background->At(p.x, p.y) & 0xFFFFFF);
      }
    }
    EXPECT_EQ(differ, 0) << "corners of " << rects.size() << " controls";
  }
}

// A name with accented lower-case letters typed on the key pad by taps alone, and saved.
TEST_F(EditorPageTest, TheKeyPadTypesAccentedNames) {
  Partner peer(dev_.Device(), u"Peer", true);
  dev_.Start();
  OpenNew();
  for (const char16_t* key : {u"J", u"abc", u"o", u"s", u"LTA", u"lta", u"é", u"ABC", u" ", u"M", u"LTA", u"lta", u"ü",
                              u"ABC", u"abc", u"l", u"l", u"e", u"r"}) {
    TapPadKey(key);
  }
  std::u16string typed;
  dev_.InContacts([&](contacts::CContactsListDlg& page) { typed = page.ViewPage()->Editor().ShownText(); });
  EXPECT_EQ(typed, u"José Müller");
  // The edit line in the device's fonts, read back; the screen stays for a look.
  ce::sim::SetDrawingOptions(dev_.Device(), ce::sim::DrawingOptions{});
  const ce::RECT whole{0, 0, 480, 272};
  const ce::sim::Image screen = dev_.ShownAndRepainted(whole, u"Contacts Edit").second;
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / "contacts_keypad_typed.png", screen, &error))
      << error;
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  const auto line = testsupport::OcrText(screen, {180, 84, 425, 120}, 4, true, "eng+deu");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->substr(0, line->find_last_not_of(" \n") + 1), "José Müller");
  dev_.Tap(kTapEditSave);
  ASSERT_TRUE(dev_.WaitFor([&] { return !PageOpen(); }, 2000));
  ASSERT_TRUE(dev_.WaitFor([&] { return PeerNames(peer).size() == 1; }, 2000));
  EXPECT_EQ(PeerNames(peer), (std::vector<std::u16string>{u"José Müller/"}));
}

TEST_F(EditorPageTest, ADatabaseFilledMeanwhileRefusesTheNewContact) {
  Partner peer(dev_.Device(), u"Peer", true);
  std::vector<Person> many;
  for (int i = 0; i < 399; ++i) many.push_back({u"P", u"Q", u"1"});
  Seed(peer, many);
  dev_.Start();
  OpenNew();
  Seed(peer, {{u"Last", u"One", u"2"}});  // another program takes the 400th place
  ASSERT_TRUE(dev_.WaitFor([&] { return dev_.Count() == 400; }, 3000));
  ce::sim::MessageBoxScript boxes(dev_.Device(), [](const ce::sim::MessageBoxRecord&) {});
  boxes.Expect(ce::IDOK, 100);
  Type(u"Late");
  dev_.Tap(kTapEditSave);
  ASSERT_TRUE(dev_.WaitFor([&] { return !PageOpen(); }, 3000)) << "the page still closes";
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"LumPimAddContact FAIL");
  EXPECT_EQ(dev_.Count(), 400);
}

}  // namespace
}  // namespace contacts_test
