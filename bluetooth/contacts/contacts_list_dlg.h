// CContactsListDlg: the contacts program's main page. It lists the contacts, deletes the
// selected ones, calls one through the phone program, imports the phone book, exports vCards
// to the storage card and serves other programs as a contact picker.
#pragma once

#include <memory>

#include "app_shell/lumguilib/list_pager.h"
#include "app_shell/lumguilib/lum_button.h"
#include "bluetooth/contacts/contacts_list_box.h"
#include "bluetooth/contacts/contacts_page.h"
#include "bluetooth/contacts/transfer_state.h"

namespace contacts {

class CContactsViewDlg;

// Private messages of the page: worker threads ask the page's own thread to act.
inline constexpr ce::UINT kMsgReload = 0x8F43;      // item count and position text
inline constexpr ce::UINT kMsgRefresh = 0x8F44;     // w: card state
inline constexpr ce::UINT kMsgPhoneState = 0x8F45;  // the poll saw the connection change

enum ListTimer : ce::UINT_PTR {
  // 1 to 4: the list's move buttons (CListPager).
  kTimerDownloadEnd = 5,
  kTimerCallOutDone = 6,
};

class CContactsListDlg : public ContactsPage {
 public:
  enum Id : ce::UINT {
    kIcon = 2000,
    kCaption = 2001,
    kPageInfo = 2001,
    kReturn = 2002,
    kCallOut = 2003,
    kSync = 2004,
    kSet = 2005,
    kNew = 2006,
    kDelete = 2007,
    kList = 2009,
    kPrev = 2010,
    kNext = 2011,
    kTop = 2012,
    kBottom = 2016,
    kExport = 2013,
    kSelectAll = 2014,
    kInvertSelect = 2015,
  };

  CContactsListDlg();
  ~CContactsListDlg() override;
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

  int Mode() const { return mode_; }
  bool CardPresent() const { return card_; }
  const CContactsListBox& List() const { return list_; }
  CContactsListBox& List() { return list_; }
  const CLumButton& Button(Id id) const;
  const CLumCtl& PageInfo() const { return pageInfo_; }
  TransferState& Transfer() { return transfer_; }
  CContactsViewDlg* ViewPage() const { return view_.get(); }

  // The handlers of the buttons, also reached by taps.
  void OnReturn() { Finish(); }
  void OnSet();
  void OnNew();
  void OnDelete();
  void OnCallOut();
  void OnSync();
  void OnExport();

 protected:
  void Draw() override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void Show(int mode);
  void Finish();
  void StopWork();
  void Refresh(int cardState);
  void ApplyPhoneButtons(bool repaint);
  void Reload();
  void PositionText();
  void OnUsbCable(ce::WPARAM w);
  void OnStorageCard(ce::WPARAM w);
  void OnPageClosed(ce::WPARAM id, ce::LPARAM result);
  void OnDownloadState(int state);
  void PagingPressed(CListPager::Step step);
  void PagingReleased(CListPager::Step step);
  ce::HWND PhoneWindow();
  void StopExportThread();

  static ce::DWORD PollThread(void* self);
  static ce::DWORD ImportThread(void* self);

  int mode_ = 0;
  int cardState_ = 3;
  bool card_ = false;
  bool massStorage_ = false;
  std::atomic<bool> selected_{false};
  bool dialUp_ = false;  // the phone is connected for dial-up networking
  std::unique_ptr<CContactsViewDlg> view_;
  TransferState transfer_;
  ce::HANDLE pollStop_{};
  ce::HANDLE pollThread_{};
  ce::HANDLE importThread_{};
  ce::HANDLE exportThread_{};

  CLumCtl icon_, caption_, pageInfo_;
  CLumButton return_, callOut_, sync_, set_, new_, delete_, prev_, next_, top_, bottom_, export_, selectAll_, invert_;
  CContactsListBox list_;
  CListPager pager_{*this, list_};
};

}  // namespace contacts
