// CBtConnectDlg: searching, pairing, connecting, disconnecting and deleting phones; and
// CBtConnectProfDlg, the small page that picks the profile of a connection.
#pragma once

#include <memory>

struct _CPDialogUserProcData;

#include "app_shell/lumguilib/lum_button.h"
#include "bluetooth/phonedeck/phone_list_box.h"
#include "bluetooth/phonedeck/phone_page.h"

class CProgressDlg;

namespace phonedeck {

class CBtMenuDlg;
class CBtDunDialUpDlg;
class CBtConnectProfDlg;

// Status values beyond the hands-free states.
inline constexpr int kStatusIdle = 997;
inline constexpr int kStatusConnecting = 998;
inline constexpr int kStatusSearching = 999;
inline constexpr int kStatusRefresh = 1000;
inline constexpr int kStatusDunDropped = 1001;

inline constexpr ce::UINT_PTR kTimerConnectLimit = 1;
inline constexpr ce::UINT_PTR kTimerSearchLimit = 2;
inline constexpr ce::UINT kConnectLimitMs = 30000;
inline constexpr ce::UINT kSearchLimitMs = 120000;

class CBtConnectDlg : public PhonePage {
 public:
  enum Id : ce::UINT {
    kRet = 1,
    kSearch = 2,
    kConnect = 3,
    kDisconnect = 4,
    kDelete = 5,
    kPrev = 6,
    kNext = 7,
    kList = 8,
    kStatusLine = 9,
    kCaption = 10,
  };
  explicit CBtConnectDlg(CBtMenuDlg& menu);
  ~CBtConnectDlg() override;
  ce::BOOL OnInitDialog() override;

  void Status(int t);
  void DunState(int v);
  void LinkLostWhileConnecting();
  void DeviceNameFound();
  void SearchComplete();
  void ProfileList();
  void TrustListChanged();
  void Leave();
  // The profile request (2 hands-free, 8 dial-up, 3 audio); returns 1.
  ce::LRESULT ProfileRequest(int profile);
  void OpenDialUpPage();
  // Leaves the page; true when it may be freed now. While a connection's progress box runs
  // (the page's own modal loop) the connection is stopped instead, and once the box has ended
  // the page asks its owner to close the pages again; false then.
  bool Close();

  // For tests and the owner.
  const CLumCtl& StatusLine() const { return status_; }
  const CLumCtl& Caption() const { return caption_; }
  const CLumButton& Button(Id id) const;
  CPhoneListBox& List() { return list_; }
  bool Searching() const { return searching_; }
  bool CursorShown() const { return cursor_; }
  CBtConnectProfDlg* ProfilePage() const { return profile_.get(); }
  CBtDunDialUpDlg* DialUpPage() const { return dialUp_.get(); }
  // Set by the connect procedure's limit (or a test) to end the wait.
  ce::HANDLE ConnectDone() const { return connectDone_; }

 protected:
  void Draw() override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  int LinkState();
  bool Connected() { return LinkState() >= 3; }
  bool RowTrusted(int row);
  void SetStatusText(const mfc::CString& text);
  void ShowCursor(bool on);
  void SetSearchEnabled(bool enabled);
  void Redraw();
  void RefillList();
  void DropDialUp();
  void OnSearch();
  void OnConnect();
  void OnDisconnect();
  void OnDelete();
  void OnSubPageClosed(ce::WPARAM id, ce::LPARAM l);
  static bool ConnectProcedure(::_CPDialogUserProcData* data);

  CLumCtl status_;
  CLumCtl caption_;
  CLumButton ret_, search_, connect_, disconnect_, delete_, prev_, next_;
  CPhoneListBox list_;
  int profile_id_ = PROFILE_HFP;
  bool searching_ = false;
  bool searchView_ = false;
  bool cursor_ = false;
  bool timedOut_ = false;
  bool linkLost_ = false;            // the module reported no link while the connection was set up
  bool searchOutcomeShown_ = false;  // the status line says how the last search ended
  std::unique_ptr<CBtConnectProfDlg> profile_;
  std::unique_ptr<CBtDunDialUpDlg> dialUp_;
  ce::HANDLE connectDone_{};
  CProgressDlg* progress_ = nullptr;  // the running connection's box
  bool closeAsked_ = false;
};

class CBtConnectProfDlg : public PhonePage {
 public:
  enum Id : ce::UINT { kCaption = 0, kRet = 1, kHf = 2, kDun = 3, kA2dp = 4 };
  CBtConnectProfDlg(CBtConnectDlg& owner, PhoneLink& link);
  ce::BOOL OnInitDialog() override;
  void SetEnabled(bool hf, bool dun, bool a2dp) {
    enabled_[0] = hf;
    enabled_[1] = dun;
    enabled_[2] = a2dp;
  }
  const CLumButton& Button(Id id) const;

 protected:
  void Draw() override {}

 private:
  void Choose(int profile);
  CLumCtl caption_;
  CLumButton ret_, hf_, dun_, a2dp_;
  bool enabled_[3] = {false, false, false};
  ce::HWND connectWindow_{};
};

}  // namespace phonedeck
