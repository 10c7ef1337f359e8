/*
 * Edits one contact in memory and hands it to the library only on save. Open creates the window,
 * and OnInitDialog then loads editor_ and ties the buttons and key pad to the handlers. A handler
 * changes editor_ first and then copies its captions or text to the labels. Save and return both
 * end in PostClosed, which tells the owner and leaves closing the page to it.
 */
#include "bluetooth/contacts/contacts_view_dlg.h"

#include <memory>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/namebook/namebook_exports.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace contacts {
namespace {
constexpr ce::DWORD kAlertMs = 1000;
constexpr int kPadX = 6;
constexpr int kPadY = 127;
}  // namespace

CContactsViewDlg::CContactsViewDlg(mfc::CWnd* owner) : ContactsPage(kIddView), owner_(owner) {
  icon_.Create(this, this, kIcon, u"ICON_CONTACTS");
  caption_.Create(this, this, kCaption, u"CAPTION_EDIT_CONTACTS");
  return_.Create(this, this, kReturn, u"BTN_RETURN");
  prevCategory_.Create(this, this, kPrevCategory, u"BTN_EDIT_PREV_CATEGORY");
  nextCategory_.Create(this, this, kNextCategory, u"BTN_EDIT_NEXT_CATEGORY");
  prevItem_.Create(this, this, kPrevItem, u"BTN_EDIT_PREV_ITEM");
  nextItem_.Create(this, this, kNextItem, u"BTN_EDIT_NEXT_ITEM");
  save_.Create(this, this, kSave, u"BTN_EDIT_SAVE");
  editBox_.Create(this, this, kEditBox, u"EDITBOX_ITEM");
  categoryName_.Create(this, this, kCategoryName, u"LABEL_CATEGORY_NAME");
  itemName_.Create(this, this, kItemName, u"LABEL_ITEM_NAME");
  keyInData_.Create(this, this, kKeyInData, u"KEY_IN_DATA1");
  backSpace_.Create(this, this, kBackSpaceButton, u"BTN_BACK_SPACE");
  pad_.Create(this, this, kPad, kPadX, kPadY);
}

void CContactsViewDlg::Open() {
  // A repeated call only shows the existing window, so OnInitDialog does not run again and editor_
  // keeps what was typed.
  if (!m_hWnd) Create(kIddView, owner_);
  ShowWindow(ce::SW_SHOW);
}

ce::BOOL CContactsViewDlg::OnInitDialog() {
  SetWindowText(u"Contacts Edit");
  PlaceFullScreen(true);
  SetBackgroundImg(u"BGND_WITH_EDIT");
  AddWayBack(kReturn, [this](CLumCtl*) { OnReturn(); });
  AddRow(kSave, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnSave(); });
  // Backspace travels as character 8 through the same path as typed keys.
  AddRow(kBackSpaceButton, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnKey(8); });
  AddRow(kPrevCategory, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnPrevCategory(); });
  AddRow(kNextCategory, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnNextCategory(); });
  AddRow(kPrevItem, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnPrevItem(); });
  AddRow(kNextItem, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnNextItem(); });
  AddRow(kPad, LUMCTL_EVENT_KEYUP, [this](CLumCtl* pad) {
    const mfc::CString& key = pad->GetText();
    // An empty or longer text types nothing; the length test also guards the index.
    if (key.GetLength() == 1) OnKey(key.GetString()[0]);
  });
  auto fields = std::make_unique<PimContactFields>();
  *fields = PimContactFields{};
  // A negative position_ means a new contact, which starts from the zeroed fields.
  if (position_ >= 0) LumPimGetContact(position_, fields.get());
  editor_ = ContactEditor(fields.get());
  ShowCaptions();
  StartFirstDrawing();
  return ce::TRUE;
}

ce::LRESULT CContactsViewDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // A close request from the shell counts as return: the edit is dropped and the base class never
  // sees the message.
  if (msg == shell::WM_AP_CLOSE_APP) {
    OnReturn();
    return 0;
  }
  return ContactsPage::WindowProc(msg, wParam, lParam);
}

void CContactsViewDlg::Draw() {
  if (drawn_) return;
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&icon_, &caption_, &return_, &prevCategory_, &nextCategory_,
                                                    &prevItem_, &nextItem_, &save_, &editBox_, &categoryName_,
                                                    &itemName_, &keyInData_, &backSpace_, &pad_}) {
    c->SetVisible(true, false);
  }
}

void CContactsViewDlg::ShowCaptions() {
  categoryName_.SetTextId(editor_.CategoryCaption(), drawn_);
  itemName_.SetTextId(editor_.ItemCaption(), drawn_);
  // Each move selects another field, so the text must change along with the captions.
  ShowText();
}

// ShownText gives just the field's last line; earlier lines stay stored in the editor.
void CContactsViewDlg::ShowText() { keyInData_.SetText(editor_.ShownText().c_str(), drawn_); }

void CContactsViewDlg::OnPrevCategory() {
  editor_.PrevCategory();
  ShowCaptions();
}
void CContactsViewDlg::OnNextCategory() {
  editor_.NextCategory();
  ShowCaptions();
}
void CContactsViewDlg::OnPrevItem() {
  editor_.PrevItem();
  ShowCaptions();
}
void CContactsViewDlg::OnNextItem() {
  editor_.NextItem();
  ShowCaptions();
}

void CContactsViewDlg::OnKey(char16_t key) {
  // Type returns false when nothing changed, as for a 128th character or a backspace on an empty
  // field.
  if (editor_.Type(key)) ShowText();
}

void CContactsViewDlg::OnSave() {
  if (!editor_.CanSave()) {
    LumUiShowAlertDlg(u"Contacts data can not be saved when both first name and last name are empty");
    // Blocks this thread while the alert shows; the page then stays open with its text.
    ce::Sleep(kAlertMs);
    LumUiHideAlertDlg();
    return;
  }
  auto fields = std::make_unique<PimContactFields>();
  editor_.Fill(fields.get());
  if (position_ < 0) {
    // After a refused add, as with 400 contacts stored, the page still closes once the box is
    // answered.
    if (!LumPimAddContact(fields.get())) MessageBox(u"LumPimAddContact FAIL");
  } else {
    LumPimUpdateContact(position_, fields.get());
  }
  LumPimSaveDatabase();
  PostClosed(1);
}

void CContactsViewDlg::PostClosed(ce::LPARAM result) {
  // Posted, not sent, so the calling handler need not wait for the owner. The result is 1 after a
  // save, 2 after a return.
  if (owner_ != nullptr && owner_->m_hWnd) owner_->PostMessage(shell::WM_AP_PAGE_CLOSED, kIddView, result);
}

}  // namespace contacts
