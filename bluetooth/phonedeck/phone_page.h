// The frame every page of the phone program shares: a full-screen modeless dialog that is
// also the broker of its skinned controls, a table binding control events to handlers, the
// first drawing and the close request to the owner.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/postman.h"
#include "bluetooth/phonedeck/phone_link.h"
#include "mfc/cstring.h"
#include "mfc/cwnd.h"

namespace phonedeck {

// Dialog templates of the program.
inline constexpr ce::UINT kIddMenu = 102;
inline constexpr ce::UINT kIddConnect = 103;
inline constexpr ce::UINT kIddDial = 104;
inline constexpr ce::UINT kIddSettings = 105;
inline constexpr ce::UINT kIddIncoming = 130;
inline constexpr ce::UINT kIddHistory = 131;
inline constexpr ce::UINT kIddProfile = 138;
inline constexpr ce::UINT kIddDialUp = 140;

// Private to the program: a page runs its first drawing.
inline constexpr ce::UINT kMsgFirstDraw = 0x8F40;
// Private to the program: a page redraws once the input being handled is done.
inline constexpr ce::UINT kMsgRedraw = 0x8F42;
// Private to the program: the profile page asks the connection page to connect (w: profile).
inline constexpr ce::UINT kMsgProfileRequest = 0x8F41;

// A text of the string table by name, in the current language.
mfc::CString PageText(const char16_t* name);
// 8-bit text (UTF-8 or the ANSI code page) to UTF-16.
mfc::CString FromUtf8(const char* text);
mfc::CString FromAnsi(const char* text);

inline constexpr int kMaxTableRows = 12;

class PhonePage : public mfc::CDialog, public CPostman {
 public:
  PhonePage(ce::UINT templateId, mfc::CWnd* owner, PhoneLink& link);
  ~PhonePage() override;

  // Creates the window when there is none (parented to the owner unless told otherwise), shows it.
  void Open();
  bool HasWindow() const { return static_cast<bool>(m_hWnd); }
  ce::UINT TemplateId() const { return templateId_; }
  mfc::CWnd* Owner() const { return owner_; }
  // Asks the owner to destroy this page.
  void PostClosed(ce::LPARAM lParam = 1);

  void OnControlEvent(CLumCtl* control, ce::UINT code) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  using Handler = std::function<void(CLumCtl*)>;
  void AddRow(ce::UINT id, ce::UINT code, Handler handler);
  // Title, full-screen placement and background; then the rows (AddRows) and the first drawing.
  void InitPage(const char16_t* title, const char16_t* background, bool topmost = false);
  void StartFirstDrawing();
  // Sets control states; full: paint all of them at once afterwards.
  virtual void Draw() = 0;
  void RunDraw();
  // The page's own frame: repaints every control.
  void PaintAll();

  ce::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT type) override;
  void OnPaint() override;

  bool parentless_ = false;  // the dial and call-history pages have no parent window
  bool fullRedraw_ = false;
  bool drawn_ = false;
  PhoneLink& link_;

 private:
  struct Row {
    ce::UINT id = 0;
    ce::UINT code = 0;
    Handler handler;
  };
  ce::UINT templateId_;
  mfc::CWnd* owner_;
  std::array<Row, kMaxTableRows> rows_{};
  int rowCount_ = 0;
};

// Shows a control with or without repaint, honouring "not drawn yet".
void ShowCtl(CLumCtl& ctl, bool visible, bool repaint);

}  // namespace phonedeck
