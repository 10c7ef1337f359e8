// CBtDialListDlg: the most recent calls of the connected phone; a tap dials one again.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_list_item.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

class CBtDialDlg;

class CBtDialListDlg : public PhonePage {
 public:
  enum Id : ce::UINT { kCaption = 0, kRet = 1, kList = 2 };
  CBtDialListDlg(CBtDialDlg& dial, PhoneLink& link);
  ce::BOOL OnInitDialog() override;
  const CLumListItem& List() const { return list_; }

 protected:
  void Draw() override;

 private:
  void Choose();
  CBtDialDlg& dial_;
  CLumCtl caption_;
  CLumButton ret_;
  CLumListItem list_;
};

}  // namespace phonedeck
