// CPhoneListBox: the list of phones of the connection page, as the paired list or the
// search view; row i shows record i.
#pragma once

#include <array>

#include "app_shell/lumguilib/lum_list_box.h"
#include "bluetooth/phonedeck/phone_link.h"

namespace phonedeck {

inline constexpr int kPhoneListSize = 20;

class CPhoneListBox : public CLumListBox {
 public:
  void OnPaint(mfc::CDC* dc) override;

  void FillPaired(PhoneLink& link);
  void FillSearchView(PhoneLink& link);
  void RepaintConnected(PhoneLink& link);
  void Empty(bool repaint);

  const PhoneData& Record(int i) const { return records_[static_cast<size_t>(i)]; }
  // The selected row, -1 when none.
  int SelectedRow() const;

 private:
  std::array<PhoneData, kPhoneListSize> records_{};
};

}  // namespace phonedeck
