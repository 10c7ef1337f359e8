// The on-screen keyboards: CLumDialPad (4 x 4 phone keys) and CLumKeyPad (six key sets in
// four key groups, the characters from the string table). Both report keys with events 519
// (down) and 520 (up) and hold the key in their own text. They are placed at a point and take
// their keys' looks from fixed template names of the layout table.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/postman.h"

inline constexpr int kDialPadKeys = 16;
inline constexpr char16_t kBackSpace = 8;
inline constexpr char16_t kEnter = 10;

class CLumDialPad : public CLumCtl, public CPostman {
 public:
  // Hidden and accepting input until the owner shows it.
  CLumDialPad() { m_byState = 0; }
  CLumDialPad(const CLumDialPad&) = default;
  CLumDialPad& operator=(const CLumDialPad&) = default;

  bool Create(mfc::CWnd* window, CPostman* owner, ce::UINT id, int x, int y);
  void MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) override;
  void OnPaint(mfc::CDC* dc) override;
  void SetVisible(bool visible, bool repaint) override;
  void OnControlEvent(CLumCtl* key, ce::UINT code) override;
  const CLumButton& Key(int i) const { return m_keys[static_cast<size_t>(i)]; }

 private:
  void GenerateKeyBtns();
  void ArrangeKeyBtns();
  void ChangeCtlSize();
  void HandleKeyDown(const mfc::CString& text);
  void HandleKeyUp(const mfc::CString& text);

  CLumButton m_keys[kDialPadKeys];
};

enum _KEYPAD_ID : int32_t {
  KEYPAD_UPPER = 0,
  KEYPAD_LOWER = 1,
  KEYPAD_DIGITS = 2,
  KEYPAD_EXTRA_UPPER = 3,
  KEYPAD_EXTRA_LOWER = 4,
  KEYPAD_SYMBOLS = 5,
};

inline constexpr int kKeyPadKeys = 106;
inline constexpr int kKeyPadSets = 6;

class CLumKeyPad : public CLumCtl, public CPostman {
 public:
  CLumKeyPad() = default;
  CLumKeyPad(const CLumKeyPad&) = default;
  CLumKeyPad& operator=(const CLumKeyPad&) = default;

  bool Create(mfc::CWnd* window, CPostman* owner, ce::UINT id, int x, int y);
  void MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) override;
  // Paints through a client DC of the window, whatever dc is.
  void OnPaint(mfc::CDC* dc) override;
  // The keys follow the pad's own visible bit (a pad starts visible).
  void SetVisible(bool visible, bool repaint) override;
  void OnControlEvent(CLumCtl* key, ce::UINT code) override;
  void UpdateKeyBtnsContents(int set);

  _KEYPAD_ID GetKeySet() const { return m_curSet; }
  const CLumButton& Key(int i) const { return m_keys[static_cast<size_t>(i)]; }
  const mfc::CString& KeySetString(int set) const { return m_strSets[static_cast<size_t>(set)]; }

 private:
  struct Group {
    int first;  // id of its key 0
    int count;
  };
  static Group GroupOfSet(int set);
  void GenerateKeyBtns();
  void ArrangeKeyBtns();
  void ChangeCtlSize();
  // Keys of the set's group that take characters, and those the set uses with its mode keys.
  int CharacterKeys(int set) const;
  int KeysInUse(int set) const;
  void ShowKeys();
  void HandleKeyDown(const mfc::CString& text);
  void HandleKeyUp(const mfc::CString& text);
  // Key `local` of the group, or null past the group's end.
  CLumButton* GroupKey(const Group& group, int local);

  _KEYPAD_ID m_curSet = KEYPAD_UPPER;
  _KEYPAD_ID m_prevSet = KEYPAD_UPPER;
  mfc::CString m_strSets[kKeyPadSets];
  CLumButton m_keys[kKeyPadKeys];
};
