// The frame every page of the phone program shares: a skinned full-screen modeless page with
// its owner, the redraw after input and the close request to the owner.
#pragma once

#include "app_shell/lumguilib/skinned_page.h"
#include "bluetooth/phonedeck/phone_link.h"

namespace phonedeck {

// Dialog templates of the program.
inline constexpr ce::UINT kIddMenu = 102;
inline constexpr ce::UINT kIddConnect = 103;
inline constexpr ce::UINT kIddDial = 104;
inline constexpr ce::UINT kIddSettings = 105;
inline constexpr ce::UINT kIddIncoming = 130;
inline constexpr ce::UINT kIddHistory = 131;
inline constexpr ce::UINT kIddProfile = 138;
inline constexpr ce::UINT kIddDialUp = 140;

// A page runs its first drawing.
inline constexpr ce::UINT kMsgFirstDraw = CSkinnedPage::kMsgFirstDraw;
// Private to the program: a page redraws once the input being handled is done.
inline constexpr ce::UINT kMsgRedraw = 0x8F42;
// Private to the program: the profile page asks the connection page to connect (w: profile).
inline constexpr ce::UINT kMsgProfileRequest = 0x8F41;
// Private to the program: the dial-up page's dial has ended (w: 1 connected).
inline constexpr ce::UINT kMsgDialEnded = 0x8F46;

// A text of the string table by name, in the current language.
inline mfc::CString PageText(const char16_t* name) { return LumPageText(name); }
// The alert box with the string-table text `name` for 2000 ms (the caller's thread waits).
void ShowPageAlert(const char16_t* name);
// 8-bit text (UTF-8 or the ANSI code page) to UTF-16.
mfc::CString FromUtf8(const char* text);
mfc::CString FromAnsi(const char* text);

class PhonePage : public CSkinnedPage {
 public:
  PhonePage(ce::UINT templateId, mfc::CWnd* owner, PhoneLink& link);

  // Creates the window when there is none (parented to the owner unless told otherwise), shows it.
  void Open();
  bool HasWindow() const { return static_cast<bool>(m_hWnd); }
  ce::UINT TemplateId() const { return templateId_; }
  mfc::CWnd* Owner() const { return owner_; }
  // Asks the owner to destroy this page.
  void PostClosed(ce::LPARAM lParam = 1);

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  // Title, full-screen placement and background; then the rows (AddRows) and the first drawing.
  void InitPage(const char16_t* title, const char16_t* background, bool topmost = false);

  bool parentless_ = false;  // the dial and call-history pages have no parent window
  PhoneLink& link_;

 private:
  ce::UINT templateId_;
  mfc::CWnd* owner_;
};

// Shows a control with or without repaint, honouring "not drawn yet".
void ShowCtl(CLumCtl& ctl, bool visible, bool repaint);

}  // namespace phonedeck
