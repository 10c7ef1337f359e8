// The FM key pad: a modal page over the dimmed volume page where a new transmitter frequency
// is typed; OK stores it when it lies in the band of the device's region. Built for the
// 480x272 screen; on another screen its page is scaled to fit.
#pragma once

#include <array>

#include "app_shell/systemsetting/fm_entry.h"
#include "mfc/cwnd.h"

namespace applets {

inline constexpr ce::UINT_PTR kTimerFmAlert = 19;
inline constexpr int kKeyPadResultStored = 5;

struct PadKey {
  char16_t key = 0;  // '0'..'9', '.', 'D' delete, 'K' OK
  ce::POINT at{};
  ce::UINT normal = 0, pressed = 0;  // bitmap resources
};
// The thirteen keys in hit-test order.
const std::array<PadKey, 13>& PadKeys();

class CFmKeyPad : public mfc::CDialog {
 public:
  explicit CFmKeyPad(bool fmOn);
  ~CFmKeyPad() override;
  ce::BOOL OnInitDialog() override;

  const FmEntry& Entry() const { return entry_; }

 protected:
  void OnPaint() override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;

 private:
  ce::POINT ToPad(mfc::CPoint point) const;
  ce::RECT KeyRect(size_t i) const;
  int KeyAt(ce::POINT p) const;
  void Compose();
  void DrawKey(size_t i, bool pressed);
  void DrawEntry();
  void Present();
  void Act(size_t i);
  void Confirm();
  void Release();

  bool fmOn_;
  FmEntry entry_{};
  int screenW_ = 480, screenH_ = 272;
  ce::HDC padDC_{};
  ce::HBITMAP padBitmap_{}, backdrop_{}, panel_{};
  ce::HGDIOBJ padPrevious_{};
  std::array<ce::HBITMAP, 26> keyImages_{};
  std::array<ce::HBITMAP, 2> fmImages_{};
  std::u16string folder_;
  int pressedKey_ = -1;
  bool pressed_ = false;
};

}  // namespace applets
