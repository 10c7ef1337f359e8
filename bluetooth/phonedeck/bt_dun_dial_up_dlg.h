// CBtDunDialUpDlg: the operator profiles of "DunInfo%d.xml" and the dial-up with the chosen
// one; CDunListBox loads and shows the profiles.
#pragma once

#include <array>

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_list_box.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

class CBtConnectDlg;

inline constexpr int kDunProfileSlots = 100;

class CDunListBox : public CLumListBox {
 public:
  // Reads the profiles numbered 0 to 99 of the shell folder; a missing file leaves no gap.
  void Load(DunProfileReader& reader);
  void OnPaint(mfc::CDC* dc) override;
  int Count() const { return count_; }
  int FileNumber(int row) const { return row >= 0 && row < count_ ? files_[static_cast<size_t>(row)] : -1; }
  const DunProfile& Profile(int row) const { return profiles_[static_cast<size_t>(row)]; }

 private:
  std::array<DunProfile, kDunProfileSlots> profiles_{};
  std::array<int, kDunProfileSlots> files_{};
  int count_ = 0;
};

class CBtDunDialUpDlg : public PhonePage {
 public:
  enum Id : ce::UINT {
    kList = 0,
    kStatusLine = 1,
    kHeading = 2,
    kDialUp = 3,
    kRet = 5,
    kPrevItem = 6,
    kNextItem = 7,
    kPrevPage = 8,
    kNextPage = 9,
    kPosition = 10,
  };
  CBtDunDialUpDlg(CBtConnectDlg& owner, PhoneLink& link);
  ce::BOOL OnInitDialog() override;

  void Refresh();
  const CLumButton& Button(Id id) const;
  const CLumCtl& StatusLine() const { return status_; }
  const CLumCtl& Position() const { return position_; }
  CDunListBox& List() { return list_; }
  ce::UINT_PTR RepeatingTimer() const { return repeating_; }

 protected:
  void Draw() override { Refresh(); }
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void DialUp();
  void StartRepeat(ce::UINT id);
  void StopRepeat(ce::UINT id);
  void Move(ce::UINT_PTR timer);
  void UpdatePosition();

  CLumButton ret_, dialUp_, prevItem_, nextItem_, prevPage_, nextPage_;
  CLumCtl status_, heading_, position_;
  CDunListBox list_;
  ce::UINT_PTR repeating_ = 0;
};

}  // namespace phonedeck
