// The frame of the contacts program's pages: a skinned full-screen page placed at (0, 0).
#pragma once

#include "app_shell/lumguilib/skinned_page.h"

namespace contacts {

// Dialog templates of the program.
inline constexpr ce::UINT kIddList = 102;
inline constexpr ce::UINT kIddView = 130;

// A page runs its first drawing.
inline constexpr ce::UINT kMsgFirstDraw = CSkinnedPage::kMsgFirstDraw;

// A text of the string table by name, in the current language.
inline mfc::CString PageText(const char16_t* name) { return LumPageText(name); }

class ContactsPage : public CSkinnedPage {
 public:
  using CSkinnedPage::CSkinnedPage;

 protected:
  // Full screen at (0, 0); topmost or not.
  void PlaceFullScreen(bool topmost);
};

}  // namespace contacts
