// CBtDunDialUpDlg: the operator profiles of "DunInfo%d.xml" and the dial-up with the chosen
// one; CDunListBox loads and shows the profiles.
#pragma once

#include <array>

#include "app_shell/lumguilib/list_pager.h"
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
  ~CBtDunDialUpDlg() override;
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

  void Refresh();
  const CLumButton& Button(Id id) const;
  const CLumCtl& StatusLine() const { return status_; }
  const CLumCtl& Position() const { return position_; }
  CDunListBox& List() { return list_; }
  ce::UINT_PTR RepeatingTimer() const { return pager_.Held(); }

 protected:
  void Draw() override { Refresh(); }
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void DialUp();
  void DialEnded(bool connected);
  static ce::DWORD DialThread(void* self);
  void StartRepeat(ce::UINT id);
  void StopRepeat(ce::UINT id);
  void UpdatePosition();

  CLumButton ret_, dialUp_, prevItem_, nextItem_, prevPage_, nextPage_;
  CLumCtl status_, heading_, position_;
  CDunListBox list_;
  CListPager pager_{*this, list_};
  // The dial runs on its own thread, so the page keeps answering taps; it ends in a message.
  ce::HANDLE dialThread_{};
  int dialFile_ = -1;
  bool ended_ = false;  // the dial's outcome is on the screen; the page leaves shortly
};

}  // namespace phonedeck
