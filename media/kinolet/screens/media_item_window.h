// CWndMediaItem: one cell of the explorer's and the play list's grids. Shows an item (its
// thumbnail or an icon frame and its file name) or a list (an icon and its name), highlight and
// selection colours, a preview state and an in-place rename box. Taps go to the owner as 1144
// (tap), 1145 (double tap) and 1146 (highlighted) with the window as wParam; keys go to the owner.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ce/gdi.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/skin/item_edit.h"
#include "media/kinolet/skin/sip_panel.h"
#include "mfc/cwnd.h"

namespace kinolet {

class CMediaItem;
class CMediaList;
class CSkinImage;

// The icon frame a cell shows when it has no thumbnail: -1 for none.
// Items: raw streams and videos frame 1, or 4 when the thumbnail was set to none and the picture
// has a fifth frame; audio 2; photos 3; others 1. The up entry 4 (0 without a fifth frame);
// a list 0.
int32_t MediaItemIconFrame(const CMediaItem* item, bool hasList, bool upEntry, int32_t frameCount);

// Name fitting. `measure` gives a text's width in pixels.
using TextWidthFn = std::function<int32_t(const std::u16string&)>;
// The text within `limit`: shortened with one ellipsis ("…"), which follows no dot or space.
// A name keeps its extension of up to five characters after the ellipsis while at least three
// characters fit before it ("Quar….bmp"); otherwise it is cut from its end ("Quarters.b…").
std::u16string FitWithEllipsis(const std::u16string& text, int32_t limit, const TextWidthFn& measure);
// Two lines: the longest beginning within `firstLimit`, the rest fitted to `secondLimit`.
struct TwoLines {
  std::u16string first;
  std::u16string second;
};
TwoLines SplitTwoLines(const std::u16string& text, int32_t firstLimit, int32_t secondLimit, const TextWidthFn& measure);

// The area of a cell the preview plug-in plays in: black until the first picture; its taps and
// the plug-in's end message go on to the cell.
class CWndMediaItem;
class CPreviewPane : public mfc::CWnd {
 public:
  bool Create(CWndMediaItem* cell, const ce::RECT& area);
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;

 private:
  CWndMediaItem* cell_ = nullptr;
};

class CWndMediaItem : public mfc::CWnd, public CListener {
 public:
  static constexpr ce::UINT kMsgTap = 1144;
  static constexpr ce::UINT kMsgDoubleTap = 1145;
  static constexpr ce::UINT kMsgHighlighted = 1146;
  static constexpr ce::UINT kMsgPreviewStarted = 1155;
  static constexpr ce::UINT kMsgPreviewEnded = 1156;
  static constexpr ce::UINT kMsgPreviewStopped = 1157;
  static constexpr ce::UINT kMsgRenamed = 1158;  // the name typed in the cell was taken
  static constexpr ce::UINT kControlId = 1001;
  static constexpr ce::COLORREF kSelectionBack = 0xFF0000;  // blue
  static constexpr ce::COLORREF kSelectionText = 0xFFFFFF;
  static constexpr ce::COLORREF kTransparentKey = 0xFF00FF;

  // Text format: low four bits horizontal (0 centre, 1 left, other right), next four vertical
  // (0 centre, other bottom).
  static constexpr uint32_t kAlignCentre = 0x00;
  static constexpr uint32_t kAlignLeft = 0x01;
  static constexpr uint32_t kAlignRight = 0x02;
  static constexpr uint32_t kAlignBottom = 0x10;

  // The owner gets the tap messages; it is the parent unless Create is given another.
  explicit CWndMediaItem(mfc::CWnd* owner);
  ~CWndMediaItem() override;

  virtual bool Create(int32_t x, int32_t y, int32_t width, int32_t height);
  bool Create(mfc::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  // A copy of part of the owner's background; the window owns it.
  virtual void SetBackground(ce::HBITMAP bitmap);
  // Not owned; shared by the cells of a grid.
  virtual void SetIconImage(const CSkinImage* image);
  virtual void SetIconRect(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void SetPreviewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void SetTextRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format);
  virtual void SetTextPreviewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void SetEditRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // The font is not owned.
  virtual void SetTextFont(ce::HFONT font, ce::COLORREF colour);
  virtual void SetList(CMediaList* list);
  virtual void SetItem(CMediaItem* item);
  virtual void SetHighlight(bool on);
  virtual bool IsHighlighted() const { return highlighted_; }
  virtual void SetUpEntry(bool on);
  virtual bool IsUpEntry() const { return upEntry_; }
  virtual void SetCaption(const std::u16string& text);
  virtual void BeginEdit(bool show);
  ce::BOOL DestroyWindow() override;

  CMediaItem* GetItem() const { return item_; }
  CMediaList* GetList() const { return list_; }
  bool IsPreviewing() const { return previewing_; }
  const ce::RECT& GetPreviewRect() const { return previewRect_; }
  // The window the preview plays in: the preview area's own window when the skin gives the area,
  // else the whole cell.
  ce::HWND PreviewWindow() const { return pane_.m_hWnd ? pane_.m_hWnd : m_hWnd; }
  // True when a tap now is the second of a double tap whose first reached the cell itself (the
  // first tap's preview shows the pane, which takes the second).
  bool IsSecondTap() const;
  const std::u16string& GetCaption() const { return caption_; }
  bool IsEditing() const;
  CItemEdit* EditBox() { return edit_.m_hWnd ? &edit_ : nullptr; }
  // The text the cell shows as its name (empty for the up entry).
  std::u16string DisplayName() const;
  // Helper for owners: a copy of `area` of a bitmap (null when it cannot be made).
  static ce::HBITMAP CutBitmap(ce::HBITMAP source, const ce::RECT& area);

  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;

 private:
  void StopFollowing();
  void Redraw();
  void Draw(ce::HDC dc, const ce::RECT& client);
  void DrawPicture(ce::HDC dc);
  void DrawName(ce::HDC dc, const ce::RECT& client);
  void EndOfEdit();
  void EndEditBeforeChange(const CMediaList* list, const CMediaItem* item);
  void PlaceInputPanel();
  void Tell(ce::UINT msg);

  mfc::CWnd* owner_;
  ce::HBITMAP background_{};
  const CSkinImage* icon_ = nullptr;
  ce::RECT iconRect_{};
  ce::RECT previewRect_{};
  ce::RECT textRect_{};
  ce::RECT textPreviewRect_{};
  ce::RECT editRect_{};
  uint32_t textFormat_ = 0;
  ce::HFONT font_{};
  ce::COLORREF textColour_ = 0;
  CMediaItem* item_ = nullptr;
  CMediaList* list_ = nullptr;
  bool highlighted_ = false;
  bool previewing_ = false;
  bool upEntry_ = false;
  bool tapPending_ = false;  // a first tap whose second may follow
  ce::DWORD tapMs_ = 0;
  std::u16string caption_;
  CItemEdit edit_;
  CSipPanel sip_;
  CPreviewPane pane_;
};

}  // namespace kinolet
