// The frame of the contacts program's pages: a full-screen dialog that is also the broker of
// its skinned controls, a table binding control events to handlers, the first drawing run as
// a message of the page's own thread, and the background painted under the controls.
#pragma once

#include <array>
#include <functional>

#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/postman.h"
#include "mfc/cstring.h"
#include "mfc/cwnd.h"

namespace contacts {

// Dialog templates of the program.
inline constexpr ce::UINT kIddList = 102;
inline constexpr ce::UINT kIddView = 130;

// Private to the program: a page runs its first drawing.
inline constexpr ce::UINT kMsgFirstDraw = 0x8F40;

// A text of the string table by name, in the current language.
mfc::CString PageText(const char16_t* name);

inline constexpr int kMaxTableRows = 24;

class ContactsPage : public mfc::CDialog, public CPostman {
 public:
  explicit ContactsPage(ce::UINT templateId) : mfc::CDialog(templateId) {}
  ~ContactsPage() override;

  void OnControlEvent(CLumCtl* control, ce::UINT code) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  bool Drawn() const { return drawn_; }

 protected:
  using Handler = std::function<void(CLumCtl*)>;
  void AddRow(ce::UINT id, ce::UINT code, Handler handler);
  // Full screen at (0, 0); topmost or not; the background.
  void PlaceFullScreen(bool topmost);
  void StartFirstDrawing() { PostMessage(kMsgFirstDraw); }
  // Sets the controls' states; repaints single controls once the page was drawn.
  virtual void Draw() = 0;
  void RunDraw();
  void PaintAll();

  ce::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT type) override;
  void OnPaint() override;

  bool fullRedraw_ = false;
  bool drawn_ = false;

 private:
  struct Row {
    ce::UINT id = 0;
    ce::UINT code = 0;
    Handler handler;
  };
  std::array<Row, kMaxTableRows> rows_{};
  int rowCount_ = 0;
};

}  // namespace contacts
