// Tunedeck's windowless skin controls on the photo album's skin-control kit: the kit's panel
// keeps a dialog's controls and feeds them pen messages, its image strip holds the bitmaps.
// Here: the control base with its cached background, the image button / toggle with its click
// sound, the text label that shortens or scrolls, and the slider. A dialog paints them into the
// DC it composes its screen in.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "media/pictarn/skin/image_strip.h"
#include "media/pictarn/skin/skin_control.h"
#include "mfc/cstring.h"

namespace tunedeck {

using media::CImageStrip;

class CSkinControl;

enum SkinNotify : int32_t { kNotifyPressed = 0, kNotifyReleased = 1, kNotifyClicked = 2, kNotifyChanged = 3 };

// A bitmap of the strip drawn at (x, y) of dc, with the key colour transparent or opaque.
void DrawImage(const CImageStrip& strip, int32_t index, ce::HDC dc, int32_t x, int32_t y, bool transparent);
// The size of a bitmap of the strip; -1, -1 when there is none at index.
ce::SIZE ImageSize(const CImageStrip& strip, int32_t index);

// The dialog that owns Tunedeck's controls: the kit's panel, whose four notifications (pressed,
// released, clicked, changed) arrive as one call with the code, and the redraw a control asks for.
class CSkinOwner : public media::CSkinPanel {
 public:
  virtual void OnSkinNotify(media::CSkinControl* control, int32_t code) = 0;
  virtual void RedrawControl(CSkinControl* control) = 0;

  void OnSkinControlDown(media::CSkinControl* control) final { OnSkinNotify(control, kNotifyPressed); }
  void OnSkinControlRelease(media::CSkinControl* control) final { OnSkinNotify(control, kNotifyReleased); }
  void OnSkinControlClick(media::CSkinControl* control) final { OnSkinNotify(control, kNotifyClicked); }
  void OnSkinControlNotify(media::CSkinControl* control) final { OnSkinNotify(control, kNotifyChanged); }
};

class CSkinControl : public media::CSkinControl {
 public:
  CSkinControl(CSkinOwner& owner, const ce::RECT& rect, int32_t margin = 0);
  ~CSkinControl() override;

  virtual void OnPenUp(int32_t, int32_t) {}
  virtual void OnPenDown(int32_t, int32_t) {}
  virtual void OnPenMove(int32_t, int32_t) {}
  // Paints the control at its place in dc (window coordinates).
  virtual void DrawFace(ce::HDC dc) = 0;

  // The kit's pen slots and face drawing (at the DC's origin).
  void OnLButtonUp(ce::POINT* p) override { OnPenUp(p->x, p->y); }
  void OnLButtonDown(ce::POINT* p) override { OnPenDown(p->x, p->y); }
  void OnMouseMove(ce::POINT* p) override { OnPenMove(p->x, p->y); }
  void Draw(mfc::CDC* dc) override { DrawShifted(dc->GetSafeHdc(), m_rect.left, m_rect.top); }

  const ce::RECT& Rect() const { return m_rect; }
  void Move(int32_t x, int32_t y);
  bool Visible() const { return m_visible; }
  void Show(bool shown) { m_visible = shown; }
  void Redraw() { m_owner.RedrawControl(this); }

  // The owner's background picture (index into its strip) that shows under the control.
  void SetBackground(const CImageStrip* strip, int32_t index);
  // The background under the control is copied again on the next redraw.
  void MarkBackgroundDirty() { m_cacheDirty = true; }
  // With the flag clear a redraw shows only the background.
  void SetDrawContent(bool draw) { m_drawContent = draw; }
  bool DrawContent() const { return m_drawContent; }
  // Composes the control over its cached background (or over `fill` when given) in a memory
  // bitmap of its size and copies that to the window, or to `dc`, at the control's place.
  void RedrawOn(ce::HWND window, const ce::COLORREF* fill = nullptr);
  void RedrawInto(ce::HDC dc, const ce::COLORREF* fill = nullptr);
  // How often the background under the control was copied (a cache that works copies it once).
  int32_t BackgroundCopies() const { return m_backgroundCopies; }

  // A visible control under the point (its margin included).
  bool InHit(int32_t x, int32_t y) const;

 protected:
  CSkinOwner& m_owner;
  int32_t m_margin;
  bool m_visible = true;

 private:
  bool FillBackground(ce::HDC mem, const ce::COLORREF* fill);
  void DrawShifted(ce::HDC dc, int32_t dx, int32_t dy);
  const CImageStrip* m_backgroundStrip = nullptr;
  int32_t m_backgroundIndex = -1;
  ce::HBITMAP m_cache{};  // 24-bit copy of the background under the control
  bool m_cacheDirty = true;
  bool m_drawContent = true;
  int32_t m_backgroundCopies = 0;
};

// The colour under a control that has no background picture.
inline constexpr ce::COLORREF kSkinBackgroundColour = 0x00969696;

class CSkinButton : public CSkinControl {
 public:
  enum : uint32_t { kInside = 1, kPressed = 2, kDisabled = 4, kFourth = 8 };
  // normal, pressed, disabled: indices into the strip (-1: none; disabled falls back to normal).
  CSkinButton(CSkinOwner& owner, const CImageStrip& strip, int32_t x, int32_t y, int32_t normal, int32_t pressed,
              int32_t disabled, bool toggle, const mfc::CString& soundFolder);
  void DrawFace(ce::HDC dc) override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void SetCheck(bool checked);
  bool GetCheck() const { return m_checked; }
  void Enable(bool enabled);
  bool Enabled() const { return (m_state & kDisabled) == 0; }
  void SetImages(int32_t normal, int32_t pressed, int32_t disabled);
  bool Pressed() const { return (m_state & kPressed) != 0; }
  // Shows the button pressed or released without a pen (a key that acts as the button).
  void ShowPressed(bool pressed);

 protected:
  const CImageStrip& m_strip;
  int32_t m_images[3];
  bool m_toggle;
  bool m_checked = false;
  uint32_t m_state = 0;
  mfc::CString m_soundFolder;
};

class CSkinLabel : public CSkinControl {
 public:
  CSkinLabel(CSkinOwner& owner, const ce::RECT& rect, int32_t height, int32_t weight, ce::COLORREF colour,
             ce::UINT format, bool shorten, bool scroll);
  void DrawFace(ce::HDC dc) override;
  void SetText(const mfc::CString& text);
  const mfc::CString& Text() const { return m_text; }
  bool Overflow() const { return m_overflow; }
  int32_t ScrollOffset() const { return m_offset; }

 private:
  mfc::CString m_text;
  int32_t m_height, m_weight;
  ce::COLORREF m_colour;
  ce::UINT m_format;
  bool m_shorten, m_scroll;
  int32_t m_offset = 0;
  bool m_overflow = false;
};

class CSkinSlider : public CSkinButton {
 public:
  // track: the background image; thumbs: normal and pressed.
  CSkinSlider(CSkinOwner& owner, const CImageStrip& strip, const ce::RECT& rect, int32_t track, int32_t thumb,
              int32_t thumbPressed, const mfc::CString& soundFolder);
  void DrawFace(ce::HDC dc) override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void SetPos(int32_t pos);
  int32_t GetPos() const { return m_pos; }
  int32_t Range() const { return m_range; }

 private:
  int32_t PosAt(int32_t x) const;
  void DrawTrack(ce::HDC dc) const;
  int32_t m_track;
  int32_t m_thumbWidth;
  int32_t m_range;
  int32_t m_pos = 0;
  int32_t m_lastX = -1;
};

}  // namespace tunedeck
