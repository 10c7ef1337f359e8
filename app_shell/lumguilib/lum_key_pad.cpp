/*
 * Runs a keyboard of six character sets that share four groups of buttons lying over each other.
 * GenerateKeyBtns loads the characters, ArrangeKeyBtns gives the keys templates and places, and
 * UpdateKeyBtnsContents fits one set into its group: characters first, then the mode keys that
 * change the set or type a blank. m_curSet decides which group gets messages and is painted. The
 * pad is the broker of its keys, and a key's text, even when hidden, tells HandleKeyDown and
 * HandleKeyUp what the key does.
 */
#include <algorithm>

#include "app_shell/lumguilib/lum_pads.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/lumguilib/pad_paint.h"
#include "ce/windows.h"

namespace {

// The four key groups in id order, with their grids and the templates of their keys.
struct KeyGroupLayout {
  // Index of the group's first key in m_keys. The groups follow each other without a gap, at 0,
  // 31, 66 and 93, and end after 106 keys.
  int first;
  // Equals characterKeys plus the filled entries of further, as 26 + 5 = 31 for the letters; a
  // larger count would make ArrangeGroup look up a null name or read past the array.
  int count;
  int columns;
  const char16_t* characterKey;
  int characterKeys;
  const char16_t* further[5];  // templates of the keys after the character keys
};

constexpr KeyGroupLayout kLetters = {0,
                                     31,
                                     8,
                                     u"BTN_ITEM_PAD32",
                                     26,
                                     {u"BTN_ITEM_58X36_123", u"BTN_ITEM_58X36_LTA", u"BTN_ITEM_58X36_SYM",
                                      u"BTN_ITEM_58X36_B2S", u"BTN_ITEM_116X36_SPC"}};
constexpr KeyGroupLayout kExtraLetters = {
    31, 35, 9, u"BTN_ITEM_PAD36", 32, {u"BTN_ITEM_52X36_ABC", u"BTN_ITEM_52X36_B2S", u"BTN_ITEM_104X36_SPC"}};
constexpr KeyGroupLayout kSymbols = {66, 27, 7, u"BTN_ITEM_PAD28", 25, {u"BTN_ITEM_67X36_ABC", u"BTN_ITEM_134X36_SPC"}};
constexpr KeyGroupLayout kDigits = {93, 13, 3, u"BTN_ITEM_PAD16", 11, {u"BTN_ITEM_116X36_SPC", u"BTN_ITEM_116X36_ABC"}};
constexpr const KeyGroupLayout* kGroupsInOrder[] = {&kLetters, &kExtraLetters, &kSymbols, &kDigits};

// The key texts that select the sets, by set.
constexpr const char16_t* kSetKeyTexts[kKeyPadSets] = {u"ABC", u"abc", u"123", u"LTA", u"lta", u"SYM"};

// Gives the group's keys their templates and grid places from the pad's top-left corner;
// false when a template is missing.
bool ArrangeGroup(CLumButton* keys, const mfc::CRect& pad, const KeyGroupLayout& group) {
  for (int i = 0; i < group.count; ++i) {
    const char16_t* name = i < group.characterKeys ? group.characterKey : group.further[i - group.characterKeys];
    const CLumButton* layout = LumLayoutTemplate<CLumButton>(name);
    if (layout == nullptr) return false;
    CLumButton& key = keys[group.first + i];
    // This assignment replaces the state bits as well, so visibility, disabling and hidden text
    // must be set again afterwards; the key's text survives.
    key = layout;
    const int w = key.m_rect.Width(), h = key.m_rect.Height();
    // The address is compared, so callers have to pass kDigits itself and not a copy.
    if (&group == &kDigits && i == 12) {
      key.MoveTo(pad.left + 4 * w, pad.top + 4 * h);
    } else {
      // A place is counted in the key's own size: letter key 26 goes to column 2, row 3.
      key.MoveTo(pad.left + w * (i % group.columns), pad.top + h * (i / group.columns));
    }
  }
  return true;
}

// The letter keys of the group that starts at key `first`: the keys before its mode keys.
int LetterKeys(int first) {
  for (const KeyGroupLayout* layout : kGroupsInOrder) {
    if (layout->first == first) return layout->characterKeys;
  }
  return 0;
}

}  // namespace

CLumKeyPad::Group CLumKeyPad::GroupOfSet(int set) {
  switch (set) {
    case KEYPAD_DIGITS:
      return {kDigits.first, kDigits.count};
    case KEYPAD_EXTRA_UPPER:
    case KEYPAD_EXTRA_LOWER:
      return {kExtraLetters.first, kExtraLetters.count};
    case KEYPAD_SYMBOLS:
      return {kSymbols.first, kSymbols.count};
    default:
      return {kLetters.first, kLetters.count};
  }
}

CLumButton* CLumKeyPad::GroupKey(const Group& group, int local) {
  // Null for an index outside the group lets UpdateKeyBtnsContents address mode keys at n and
  // beyond without checking the range itself.
  if (local < 0 || local >= group.count) return nullptr;
  return &m_keys[group.first + local];
}

bool CLumKeyPad::Create(mfc::CWnd* window, CPostman* owner, ce::UINT id, int x, int y) {
  CLumCtl::Create(window, owner, id);
  m_rect.SetRect(x, y, x, y);
  m_nBkImg = owner ? owner->GetbackgroundImgIdx() : -1;
  GenerateKeyBtns();
  ArrangeKeyBtns();
  ChangeCtlSize();
  UpdateKeyBtnsContents(KEYPAD_UPPER);
  return true;
}

void CLumKeyPad::GenerateKeyBtns() {
  const int contents = LumTextNameToIndex(u"KEYPAD_CONTENTS");
  for (int set = 0; set < kKeyPadSets; ++set) {
    const char16_t* text = LumGetText(contents, set);
    // Each set gets a blank at its end, so even a missing text leaves one character.
    m_strSets[set] = mfc::CString(text ? text : u"") + u" ";
  }
  for (int i = 0; i < kKeyPadKeys; ++i) m_keys[i].Create(m_pWnd, this, static_cast<ce::UINT>(i));
}

void CLumKeyPad::ArrangeKeyBtns() {
  for (const KeyGroupLayout* group : kGroupsInOrder) {
    if (!ArrangeGroup(m_keys, m_rect, *group)) break;
  }
  ShowKeys();
}

void CLumKeyPad::ChangeCtlSize() {
  const CLumButton& symbol = m_keys[kSymbols.first];
  m_rect.right = m_rect.left + 7 * symbol.m_rect.Width();
  m_rect.bottom = m_rect.top + 4 * symbol.m_rect.Height();
}

int CLumKeyPad::CharacterKeys(int set) const {
  if (set < 0 || set >= kKeyPadSets) return 0;
  const mfc::CString& chars = m_strSets[set];
  // The upper, lower and digit sets leave out the appended blank; the other three keep it as their
  // last key, which disableBlank turns off. For 26 letters and the blank this gives 27 - 1 = 26.
  const int usable = set <= KEYPAD_DIGITS ? chars.GetLength() - 1 : chars.GetLength();
  // A set longer than the group's letter keys is cut there: the mode keys keep their places.
  return std::min(usable, LetterKeys(GroupOfSet(set).first));
}

int CLumKeyPad::KeysInUse(int set) const {
  const int count = GroupOfSet(set).count;
  const int n = CharacterKeys(set);
  if (n == count || set < 0 || set >= kKeyPadSets) return count;
  // Mode keys per set, in set order. Ten digits use 10 + 2 = 12 of the 13 keys, so the last one is
  // left over and hidden.
  static constexpr int kModeKeys[kKeyPadSets] = {5, 5, 2, 3, 3, 2};
  return std::min(count, n + kModeKeys[set]);
}

void CLumKeyPad::ShowKeys() {
  // The keys of the shown group that its set leaves over would lie under its moved mode keys.
  const Group group = GroupOfSet(m_curSet);
  const int end = group.first + KeysInUse(m_curSet);
  for (int i = 0; i < kKeyPadKeys; ++i) {
    // Keys of the other groups get the visible bit too; they stay out of play because MessageIn
    // and OnPaint reach only the current group.
    const bool leftOver = i >= end && i < group.first + group.count;
    m_keys[i].SetVisible(GetState(LUMCTL_VISIBLE) && !leftOver, false);
  }
}

void CLumKeyPad::SetVisible(bool visible, bool repaint) {
  SetBit(LUMCTL_VISIBLE, visible);
  ShowKeys();
  if (repaint) OnPaint(nullptr);
}

void CLumKeyPad::UpdateKeyBtnsContents(int set) {
  m_prevSet = m_curSet;
  m_curSet = static_cast<_KEYPAD_ID>(set);
  ChangeCtlSize();
  if (set < 0 || set >= kKeyPadSets) return;
  const Group group = GroupOfSet(set);
  // The other set of the group moved, restyled and disabled keys: start from the arranged looks.
  for (const KeyGroupLayout* layout : kGroupsInOrder) {
    if (layout->first == group.first) ArrangeGroup(m_keys, m_rect, *layout);
  }
  // Measured after the rearranging: restyle places mode keys in units of this first key, whatever
  // their own width.
  const int w0 = m_keys[group.first].m_rect.Width(), h0 = m_keys[group.first].m_rect.Height();
  const int left = m_rect.left, top = m_rect.top;
  const mfc::CString& chars = m_strSets[set];
  const int n = CharacterKeys(set);
  for (int i = 0; i < n; ++i) m_keys[group.first + i].SetText(chars[i], false);

  // A key that takes a mode key's text in place also takes its template, whose face shows the text.
  auto label = [&](int local, const char16_t* text, const char16_t* name = nullptr) {
    CLumButton* key = GroupKey(group, local);
    if (key == nullptr) return;
    if (const CLumButton* layout = name ? LumLayoutTemplate<CLumButton>(name) : nullptr) {
      const mfc::CPoint at = key->m_rect.TopLeft();
      *key = layout;
      key->MoveTo(at.x, at.y);
    }
    key->SetText(text, false);
    // Hidden but not cleared, since HandleKeyUp still compares this text. It comes after the
    // template, which would overwrite the bit.
    key->SetDisableText(true);
  };
  auto restyle = [&](int local, const char16_t* name, int column) {
    CLumButton* key = GroupKey(group, local);
    if (key == nullptr) return;
    // The template overwrites the hidden-text bit here too, so a label call for the same key has
    // to follow.
    if (const CLumButton* layout = LumLayoutTemplate<CLumButton>(name)) *key = layout;
    key->MoveTo(left + column * w0, top + 3 * h0);
  };
  auto disableBlank = [&] {  // the key of the appended blank, unless the set was cut before it
    // A set of 31 characters plus the blank fills 32 keys, and key 31 is the blank. With 35
    // characters n is still 32, below the length of 36, and key 31 holds a real character that
    // must stay enabled.
    if (n < chars.GetLength()) return;
    if (CLumButton* key = GroupKey(group, n - 1)) key->SetDisabled(true, false);
  };
  switch (set) {
    case KEYPAD_UPPER:
    case KEYPAD_LOWER: {
      const bool upper = set == KEYPAD_UPPER;
      // With n = 26 these three keep columns 2 to 4 of the bottom row, after the last two letters;
      // the key for the other case takes column 5 and the blank starts at 6.
      label(n, u"123", u"BTN_ITEM_58X36_123");
      label(n + 1, u"LTA", u"BTN_ITEM_58X36_LTA");
      label(n + 2, u"SYM", u"BTN_ITEM_58X36_SYM");
      restyle(n + 3, upper ? u"BTN_ITEM_58X36_B2S" : u"BTN_ITEM_58X36_S2B", 5);
      label(n + 3, upper ? u"abc" : u"ABC");
      restyle(n + 4, u"BTN_ITEM_116X36_SPC", 6);
      if (upper) label(n + 4, u" ");
      // restyle overwrote the bit, and for the lower set no label call hides the text again.
      if (CLumButton* key = GroupKey(group, n + 4)) key->SetDisableText(true);
      break;
    }
    case KEYPAD_DIGITS:
      restyle(n, u"BTN_ITEM_116X36_SPC", 2);
      label(n, u" ");
      restyle(n + 1, u"BTN_ITEM_116X36_ABC", 3);
      label(n + 1, u"ABC");
      break;
    case KEYPAD_EXTRA_UPPER:
    case KEYPAD_EXTRA_LOWER: {
      const bool upper = set == KEYPAD_EXTRA_UPPER;
      disableBlank();
      label(n, u"ABC", u"BTN_ITEM_52X36_ABC");
      restyle(n + 1, upper ? u"BTN_ITEM_52X36_B2S" : u"BTN_ITEM_52X36_S2B", 6);
      label(n + 1, upper ? u"lta" : u"LTA");
      restyle(n + 2, u"BTN_ITEM_104X36_SPC", 7);
      label(n + 2, u" ");
      break;
    }
    default:  // symbols
      disableBlank();
      label(n, u"ABC", u"BTN_ITEM_67X36_ABC");
      restyle(n + 1, u"BTN_ITEM_134X36_SPC", 5);
      label(n + 1, u" ");
      break;
  }
  // Has to come last, since the templates applied above overwrote the visible bits.
  ShowKeys();
}

void CLumKeyPad::OnControlEvent(CLumCtl* key, ce::UINT code) {
  if (code == LUMCTL_EVENT_CLICKED) HandleKeyUp(key->GetText());
  if (code == LUMCTL_EVENT_MOVEOVER) HandleKeyDown(key->GetText());
}

// Texts of set keys such as 123 are neither special nor one character long, so they raise no
// key-down.
void CLumKeyPad::HandleKeyDown(const mfc::CString& text) {
  if (text == u"<-") {
    SetText(kBackSpace, false);
  } else if (text == u"ENTER") {
    SetText(kEnter, false);
  } else if (text.GetLength() == 1) {
    SetText(text, false);
  } else {
    return;
  }
  SendEvent(LUMCTL_EVENT_KEYDOWN);
}

void CLumKeyPad::HandleKeyUp(const mfc::CString& text) {
  if (text == u"<-") {
    SetText(kBackSpace, false);
    SendEvent(LUMCTL_EVENT_KEYUP);
    return;
  }
  for (int set = 0; set < kKeyPadSets; ++set) {
    if (text == kSetKeyTexts[set]) {
      UpdateKeyBtnsContents(set);
      OnPaint(nullptr);
      // The new set's key under the stylus must not take the same button-up.
      StopBroadcaseMessage();
      return;
    }
  }
  SetText(text == u"ENTER" ? mfc::CString(kEnter) : text, false);
  SendEvent(LUMCTL_EVENT_KEYUP);
}

void CLumKeyPad::MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) {
  if (message != ce::WM_MOUSEMOVE && message != ce::WM_LBUTTONDOWN && message != ce::WM_LBUTTONUP) return;
  int& skips = CurrentLumGuiInput().keyPadMoveSkips;
  if (message == ce::WM_MOUSEMOVE && skips > 0) {
    --skips;
    return;
  }
  const Group group = GroupOfSet(m_curSet);
  m_bStopMsg = false;
  for (int i = 0; i < group.count; ++i) {
    m_keys[group.first + i].MessageIn(message, wParam, lParam);
    // The group was fixed before the loop, so after a change of set the remaining keys may no
    // longer be the shown ones.
    if (m_bStopMsg) {
      m_bStopMsg = false;
      return;
    }
  }
}

void CLumKeyPad::OnPaint(mfc::CDC*) {
  const Group group = GroupOfSet(m_curSet);
  PaintPadKeys(*this, *this, nullptr, &m_keys[group.first], group.count);
}
