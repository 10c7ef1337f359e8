// CConfirmDlg: the modal full-screen box "WynConfirmBox" with Yes and No, or OK, buttons.
// Ends with 6 (Yes or OK), 7 (No) or 2 (time-out, or the shell's close request).
#pragma once

#include "app_shell/lumapilib/boxes/image_button.h"
#include "mfc/cdc.h"
#include "mfc/cwnd.h"

inline constexpr ce::UINT WM_AP_DIALOG_KEY = 1163;
inline constexpr ce::UINT WM_AP_CLOSE_APP = 37130;

class CConfirmDlg : public mfc::CDialog {
 public:
  CConfirmDlg(int32_t mode, int32_t timeoutSeconds);

  void SetMessage(const char16_t* text) { m_message = text; }

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  ce::BOOL OnInitDialog() override;

 protected:
  ce::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT kind) override;

 private:
  void SetUpButton(CImageButton& button, int pair, ce::COLORREF key, const char16_t* caption, const ce::RECT& rect,
                   ce::UINT wParam);

  mfc::CBitmap m_background;
  mfc::CBitmap m_buttonPictures[6];  // (normal, pressed) for Yes, No and OK
  int32_t m_mode;
  int32_t m_timeout;
  CImageButton m_buttons[3];  // Yes, No, OK
  mfc::CString m_message;
  ce::RECT m_messageRect{};
  ce::RECT m_messageRoom{};  // the inside of the box a long message may take
  ce::RECT m_yesRect{};
  ce::RECT m_noRect{};
  ce::RECT m_okRect{};
  int32_t m_textHeight = 16;
};
