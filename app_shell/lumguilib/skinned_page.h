// The frame of a full-screen page built of skinned controls: a dialog that is also the broker
// of its controls, a table binding control events to handlers, the first drawing run as a
// message of the page's own thread, and the background painted under the controls.
#pragma once

#include <array>
#include <functional>

#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/postman.h"
#include "mfc/cstring.h"
#include "mfc/cwnd.h"

// A text of the string table by name, in the current language ("" when it has none).
mfc::CString LumPageText(const char16_t* name);

class CSkinnedPage : public mfc::CDialog, public CPostman {
 public:
  // Private to the page: it runs its first drawing.
  static constexpr ce::UINT kMsgFirstDraw = 0x8F40;
  static constexpr int kMaxTableRows = 24;

  explicit CSkinnedPage(ce::UINT templateId) : mfc::CDialog(templateId) {}
  ~CSkinnedPage() override;

  void OnControlEvent(CLumCtl* control, ce::UINT code) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  bool Drawn() const { return drawn_; }

 protected:
  using Handler = std::function<void(CLumCtl*)>;
  // Binds a control's event to a handler; rows past the table's size are ignored.
  void AddRow(ce::UINT id, ce::UINT code, Handler handler);
  // Binds the click of the control that leaves the page. While the page's tables could not be
  // read (no controls, or none to be seen), a tap anywhere on the page says so and leaves it.
  void AddWayBack(ce::UINT id, Handler handler);
  void StartFirstDrawing() { PostMessage(kMsgFirstDraw); }
  // Sets the controls' states; repaints single controls once the page was drawn.
  virtual void Draw() = 0;
  // Draw, then on the first drawing paint every control at once.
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
  // The alert and the way back of a page without its tables; false when the page has none.
  bool LeaveWithoutTables();

  std::array<Row, kMaxTableRows> rows_{};
  int rowCount_ = 0;
  ce::UINT wayBack_ = 0;
  bool hasWayBack_ = false;
};
