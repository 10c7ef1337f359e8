// CContactsViewDlg: the contact page, the editor of a new contact. It shows one field at a
// time by category and item, types on the key pad and saves into the library.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_pads.h"
#include "bluetooth/contacts/contact_editor.h"
#include "bluetooth/contacts/contacts_page.h"

namespace contacts {

class CContactsViewDlg : public ContactsPage {
 public:
  enum Id : ce::UINT {
    kIcon = 2000,
    kCaption = 2001,
    kReturn = 2002,
    kPrevCategory = 2005,
    kNextCategory = 2006,
    kPrevItem = 2007,
    kNextItem = 2008,
    kSave = 2009,
    kEditBox = 2010,
    kCategoryName = 2011,
    kItemName = 2012,
    kKeyInData = 2013,
    kBackSpaceButton = 2014,
    kPad = 2015,
  };

  explicit CContactsViewDlg(mfc::CWnd* owner);
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

  // Creates the window, parented to the owner, and shows it.
  void Open();
  const ContactEditor& Editor() const { return editor_; }
  const CLumCtl& KeyInData() const { return keyInData_; }
  const CLumCtl& CategoryName() const { return categoryName_; }
  const CLumCtl& ItemName() const { return itemName_; }
  const CLumKeyPad& Pad() const { return pad_; }

  // The handlers, also reached by taps.
  void OnKey(char16_t key);
  void OnSave();
  void OnReturn() { PostClosed(2); }
  void OnPrevCategory();
  void OnNextCategory();
  void OnPrevItem();
  void OnNextItem();

 protected:
  void Draw() override;

 private:
  void ShowCaptions();
  void ShowText();
  void PostClosed(ce::LPARAM result);

  mfc::CWnd* owner_;
  int position_ = -1;
  ContactEditor editor_{nullptr};
  CLumCtl icon_, caption_, editBox_, categoryName_, itemName_, keyInData_;
  CLumButton return_, prevCategory_, nextCategory_, prevItem_, nextItem_, save_, backSpace_;
  CLumKeyPad pad_;
};

}  // namespace contacts
