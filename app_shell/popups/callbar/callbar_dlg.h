// CCallbarDlg: the mini pad's window and the broker of its three buttons.
#pragma once

#include <array>

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/postman.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "mfc/cwnd.h"

namespace callbar {

inline constexpr ce::UINT kIddCallbar = 102;
inline constexpr ce::UINT kIdHangUp = 1000;
inline constexpr ce::UINT kIdMute = 1001;    // shown while muted; tapping unmutes
inline constexpr ce::UINT kIdUnmute = 1002;  // shown while not muted; tapping mutes
inline constexpr ce::UINT_PTR kTimerRelease = 1;
inline constexpr ce::UINT_PTR kTimerFindPhone = 2;
// A hung phone program does not freeze the pad.
inline constexpr ce::UINT kRequestTimeoutMs = 2000;

class CCallbarDlg : public mfc::CDialog, public CPostman {
 public:
  CCallbarDlg();
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnControlEvent(CLumCtl* control, ce::UINT code) override;

  const CLumButton& HangUpButton() const { return hangUp_; }
  const CLumButton& MuteButton() const { return mute_; }
  const CLumButton& UnmuteButton() const { return unmute_; }
  bool Touched() const { return touched_; }

 protected:
  ce::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT type) override;
  void OnPaint() override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  using Handler = void (CCallbarDlg::*)();
  struct Entry {
    ce::UINT id;
    ce::UINT code;
    Handler handler;
  };
  void AddEntry(ce::UINT id, ce::UINT code, Handler handler);
  void OnPadCommand(ce::WPARAM w, ce::LPARAM l);
  void Touch() { touched_ = true; }
  void HangUp();
  void Unmute();
  void Mute();
  void Request(ce::WPARAM w);
  void ReleaseSlidPress();

  std::array<Entry, 64> table_{};
  int count_ = 0;
  bool touched_ = false;
  ce::HWND phone_{};
  ce::POINT lastPen_{};  // screen position of the last pen message
  CLumButton hangUp_, mute_, unmute_;
};

}  // namespace callbar
