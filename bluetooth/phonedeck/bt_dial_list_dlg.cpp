/*
 * Shows the phone's call list and hands the chosen number to the dial page, which dials it. Draw
 * fills the rows from the link, and both ways out end in a closed message, on which the dial page
 * frees this one.
 */
#include "bluetooth/phonedeck/bt_dial_list_dlg.h"

#include "bluetooth/phonedeck/bt_dial_dlg.h"

namespace phonedeck {
namespace {
constexpr int kAllCalls = 3;
}

CBtDialListDlg::CBtDialListDlg(CBtDialDlg& dial, PhoneLink& link) : PhonePage(kIddHistory, &dial, link), dial_(dial) {
  parentless_ = true;
  caption_.Create(this, this, kCaption, u"CAPTION_CONTACTS_HISTORY");
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  list_.Create(this, this, kList, u"LIST_HISTORY_ITEMS");
}

ce::BOOL CBtDialListDlg::OnInitDialog() {
  InitPage(u"Bluetooth DialList", u"BGND_WITH_TITLE3");
  AddWayBack(kRet, [this](CLumCtl*) {
    drawn_ = false;
    PostClosed(1);
  });
  AddRow(kList, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { Choose(); });
  StartFirstDrawing();
  return ce::TRUE;
}

void CBtDialListDlg::Draw() {
  for (int i = 0; i < kListItemCells; ++i) {
    char entry[20] = {};
    if (link_.GetCallListItem(kAllCalls, i, entry, sizeof entry)) {
      // Guarantees a terminator, so at most 19 characters of an entry are shown.
      entry[sizeof entry - 1] = 0;
      list_.SetItemText(i, FromAnsi(entry), false);
      list_.SetItemDisabled(i, false, false);
    } else {
      list_.SetItemText(i, u"", false);
      // Rows without an entry are emptied and disabled, so old text can't be picked.
      list_.SetItemDisabled(i, true, false);
    }
  }
  caption_.SetVisible(true, drawn_);
  ret_.SetVisible(true, drawn_);
  list_.SetVisible(true, drawn_);
}

void CBtDialListDlg::Choose() {
  const mfc::CString number = list_.GetText();
  StopBroadcaseMessage();
  // Dialling comes before the closed message, while this page still exists.
  if (!number.IsEmpty()) dial_.DialChosen(number);
  drawn_ = false;
  PostClosed(1);
}

}  // namespace phonedeck
