/*
 * Draws one grid cell in a memory bitmap and turns taps, keys, renames and preview events into
 * messages for the screen around it. A cell follows either one list or one item as a listener, so
 * a change of name or content repaints it and a destroyed object is forgotten. The rename box and
 * the preview pane are child windows made on demand; the pane passes taps and the plug-in's end
 * message back to the cell. Free functions choose the icon frame and shorten names through a
 * measuring callback. The owner creates the window first, then sets the preview area, and hands
 * over the background bitmap for good.
 */
#include "media/kinolet/screens/media_item_window.h"

#include <algorithm>

#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/cdc.h"

namespace kinolet {
namespace {

constexpr char16_t kEllipsis[] = u"\u2026";  // one character: "…"

ce::RECT Rect(int32_t x, int32_t y, int32_t width, int32_t height) { return ce::RECT{x, y, x + width, y + height}; }
// A default, all-zero rectangle counts as empty, which is how the drawing code recognises an area
// that was not set.
bool IsEmpty(const ce::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Together with VerticalFormat, 0x12 gives right and bottom: the low four bits are 2, the next
// four are 1.
ce::UINT HorizontalFormat(uint32_t format) {
  switch (format & 0x0Fu) {
    case 0:
      return ce::DT_CENTER;
    case 1:
      return ce::DT_LEFT;
    default:
      return ce::DT_RIGHT;
  }
}

ce::UINT VerticalFormat(uint32_t format) { return ((format >> 4) & 0x0Fu) == 0 ? ce::DT_VCENTER : ce::DT_BOTTOM; }

// The result depends on the font selected in `dc`, so the font must be in place before any fitting
// is done.
int32_t TextWidth(ce::HDC dc, const std::u16string& text) {
  ce::SIZE size{};
  if (text.empty()) return 0;
  ce::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// DT_NOPREFIX keeps an "&" in a file name from turning into an underline; DT_SINGLELINE is what
// makes vertical centring and bottom alignment work in DrawText. `rect` is a copy because DrawText
// takes it as writable.
void DrawLine(ce::HDC dc, const std::u16string& text, ce::RECT rect, ce::UINT format) {
  if (text.empty()) return;
  ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | ce::DT_SINGLELINE | ce::DT_NOPREFIX);
}

}  // namespace

// An item decides before the up entry, and the up entry before a list. A frame the picture lacks
// becomes -1: a photo wants frame 3, so a picture of three frames (0 to 2) shows nothing for it.
int32_t MediaItemIconFrame(const CMediaItem* item, bool hasList, bool upEntry, int32_t frameCount) {
  int32_t frame = -1;
  if (item != nullptr) {
    switch (item->GetMediaType()) {
      case kMediaRaw:
      case kMediaVideo:
        frame = (item->HasThumbnailFlag() == 0 && frameCount > 4) ? 4 : 1;
        break;
      case kMediaAudio:
        frame = 2;
        break;
      case kMediaPhoto:
        frame = 3;
        break;
      default:
        frame = 1;
        break;
    }
  } else if (upEntry) {
    frame = frameCount > 4 ? 4 : 0;
  } else if (hasList) {
    frame = 0;
  }
  return frame >= 0 && frame < frameCount ? frame : -1;
}

std::u16string FitWithEllipsis(const std::u16string& text, int32_t limit, const TextWidthFn& measure) {
  if (measure(text) <= limit) return text;
  // The longest beginning of `stem` that fits before the ellipsis and `tail`; the beginning
  // never ends in a dot or a space, which would read as part of the ellipsis or vanish.
  const auto fit = [&](const std::u16string& stem, const std::u16string& tail, size_t fewest) {
    // `keep` runs from one less than the stem's length down to `fewest`, so at least one character
    // is dropped. `fewest` must be 1 or more, or stem[keep - 1] would read before the start. With
    // "Quarters" and 3 the tries go from "Quarter" to "Qua".
    for (size_t keep = stem.size(); keep-- > fewest;) {
      if (stem[keep - 1] == u'.' || stem[keep - 1] == u' ') continue;
      std::u16string shortened = stem.substr(0, keep) + kEllipsis + tail;
      if (measure(shortened) <= limit) return shortened;
    }
    return std::u16string{};
  };
  // A name's extension tells apart names that begin alike ("Quarters.bmp", "Quarters.png"): it
  // stays while a few characters of the name still fit before it.
  constexpr size_t kFewestBeforeExtension = 3;
  constexpr size_t kLongestExtension = 5;
  const size_t dot = text.rfind(u'.');
  // The dot must have at least three characters before it and one to five after it. A name such as
  // "abc.bmp" passes this test, but its stem has nothing to spare above three characters, so `fit`
  // returns empty and the plain cut below takes over.
  if (dot != std::u16string::npos && dot >= kFewestBeforeExtension && text.size() - dot - 1 >= 1 &&
      text.size() - dot - 1 <= kLongestExtension) {
    std::u16string kept = fit(text.substr(0, dot), text.substr(dot), kFewestBeforeExtension);
    if (!kept.empty()) return kept;
  }
  std::u16string kept = fit(text, u"", 1);
  // When not even one character fits, the bare ellipsis is returned, even if it is wider than the
  // limit.
  return kept.empty() ? std::u16string(kEllipsis) : kept;
}

// The break falls at any character, not at a word. With 10 pixels a character and both limits 50,
// "Holiday.mp4" gives "Holid" and "ay.m…": the rest, "ay.mp4", has only two characters before its
// dot, so its extension is not kept. If the first character is already too wide, the whole text
// goes to the second line.
TwoLines SplitTwoLines(const std::u16string& text, int32_t firstLimit, int32_t secondLimit,
                       const TextWidthFn& measure) {
  size_t n = text.size();
  while (n > 0 && measure(text.substr(0, n)) > firstLimit) --n;
  TwoLines lines{text.substr(0, n), {}};
  if (n < text.size()) lines.second = FitWithEllipsis(text.substr(n), secondLimit, measure);
  return lines;
}

// Made without WS_VISIBLE, so the pane stays hidden until the cell receives kMsgPreviewStarted.
bool CPreviewPane::Create(CWndMediaItem* cell, const ce::RECT& area) {
  cell_ = cell;
  return CreateEx(0, nullptr, u"MediaPreview", ce::WS_CHILD, area, cell, CWndMediaItem::kControlId) != ce::FALSE;
}

ce::LRESULT CPreviewPane::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_LBUTTONDOWN:
      // The system pairs taps per window. When the first tap went to the cell and its preview
      // brought up this pane, the second arrives here as a plain press and is turned into the
      // double tap it completes.
      if (cell_ != nullptr && cell_->IsSecondTap()) msg = ce::WM_LBUTTONDBLCLK;
      [[fallthrough]];
    case ce::WM_LBUTTONUP:
    case ce::WM_LBUTTONDBLCLK:
    case ce::WM_MOUSEMOVE:
    case CWndMediaItem::kMsgPreviewEnded: {
      const ce::HWND cell = ce::GetParent(m_hWnd);
      if (!cell) break;
      // Tap positions are moved from the pane's origin to the cell's: a tap at (5, 5) in a pane
      // placed at (20, 10) becomes (25, 15). The end message carries no position, so its lParam
      // goes on unchanged.
      if (msg != CWndMediaItem::kMsgPreviewEnded) {
        ce::RECT area{};
        GetWindowRect(&area);
        ce::RECT cellArea{};
        ce::GetWindowRect(cell, &cellArea);
        lParam = ce::MAKELPARAM(ce::GET_X_LPARAM(lParam) + area.left - cellArea.left,
                                ce::GET_Y_LPARAM(lParam) + area.top - cellArea.top);
      }
      return ce::SendMessage(cell, msg, wParam, lParam);
    }
    default:
      break;
  }
  return mfc::CWnd::WindowProc(msg, wParam, lParam);
}

ce::BOOL CPreviewPane::OnEraseBkgnd(mfc::CDC*) { return ce::TRUE; }

void CPreviewPane::OnPaint() {
  mfc::CPaintDC paint(this);
  ce::RECT client{};
  GetClientRect(&client);
  const ce::HBRUSH black = ce::CreateSolidBrush(0);
  ce::FillRect(paint.m_hDC, &client, black);
  ce::DeleteObject(black);
}

CWndMediaItem::CWndMediaItem(mfc::CWnd* owner) : owner_(owner) {}

CWndMediaItem::~CWndMediaItem() {
  // Unhooking the box first keeps its closing from calling back into a cell that is being torn
  // down. The bitmap test at the end covers a cell without a window, since DestroyWindow frees and
  // clears the handle itself.
  edit_.RemoveListener(this);
  StopFollowing();
  if (m_hWnd) DestroyWindow();
  if (background_) ce::DeleteObject(background_);
}

bool CWndMediaItem::Create(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Create(owner_, x, y, width, height);
}

// `parent` only places the window; taps still go to `owner_`. The cell starts hidden, and the
// owner has to show it.
bool CWndMediaItem::Create(mfc::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (parent == nullptr || !parent->m_hWnd) return false;
  return CreateEx(0, nullptr, u"MediaItem", ce::WS_CHILD, Rect(x, y, width, height), parent, kControlId) != ce::FALSE;
}

ce::BOOL CWndMediaItem::DestroyWindow() {
  // With the listener gone before the box is destroyed, an unfinished rename is dropped instead of
  // being stored.
  edit_.RemoveListener(this);
  StopFollowing();
  if (background_) ce::DeleteObject(background_);
  background_ = ce::HBITMAP{};
  if (edit_.m_hWnd && edit_.IsWindowVisible()) sip_.Show(false);
  if (edit_.m_hWnd) edit_.DestroyWindow();
  if (pane_.m_hWnd) pane_.DestroyWindow();
  return mfc::CWnd::DestroyWindow();
}

void CWndMediaItem::SetBackground(ce::HBITMAP bitmap) {
  // Setting the same handle again must not delete it, as the cell goes on using it.
  if (background_ && background_ != bitmap) ce::DeleteObject(background_);
  background_ = bitmap;
  Redraw();
}

void CWndMediaItem::SetIconImage(const CSkinImage* image) {
  icon_ = image;
  Redraw();
}

void CWndMediaItem::SetIconRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  iconRect_ = Rect(x, y, width, height);
}

// The pane can only be made once the cell has a window. Called before Create, this just stores the
// area, and PreviewWindow then answers with the whole cell. An empty area removes an existing
// pane.
void CWndMediaItem::SetPreviewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  previewRect_ = Rect(x, y, width, height);
  if (!m_hWnd) return;
  if (IsEmpty(previewRect_)) {
    if (pane_.m_hWnd) pane_.DestroyWindow();
  } else if (pane_.m_hWnd) {
    pane_.MoveWindow(x, y, width, height, ce::FALSE);
  } else {
    pane_.Create(this, previewRect_);
  }
}

void CWndMediaItem::SetTextRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
  textRect_ = Rect(x, y, width, height);
  textFormat_ = format;
}

void CWndMediaItem::SetTextPreviewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  textPreviewRect_ = Rect(x, y, width, height);
}

void CWndMediaItem::SetEditRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  editRect_ = Rect(x, y, width, height);
}

void CWndMediaItem::SetTextFont(ce::HFONT font, ce::COLORREF colour) {
  font_ = font;
  textColour_ = colour;
  Redraw();
}

// Both pointers are cleared together, which keeps the cell on one list or one item at most.
void CWndMediaItem::StopFollowing() {
  if (list_ != nullptr) list_->RemoveListener(this);
  if (item_ != nullptr) item_->RemoveListener(this);
  list_ = nullptr;
  item_ = nullptr;
}

// A name editor open on one entry ends before the window shows another, so the name goes to
// the entry it was typed for.
void CWndMediaItem::EndEditBeforeChange(const CMediaList* list, const CMediaItem* item) {
  // Has to run before StopFollowing, because EndOfEdit gives the typed name to whatever `list_` or
  // `item_` holds at that moment. Setting the same entry again leaves the editor open.
  if ((list != list_ || item != item_) && IsEditing()) edit_.EndEdit();
}

void CWndMediaItem::SetList(CMediaList* list) {
  EndEditBeforeChange(list, nullptr);
  StopFollowing();
  list_ = list;
  if (list_ != nullptr) list_->AddListener(this);
  Redraw();
}

// `upEntry_` is not touched here: a cell that was the up entry needs SetUpEntry(false) as well, or
// DisplayName stays empty.
void CWndMediaItem::SetItem(CMediaItem* item) {
  EndEditBeforeChange(nullptr, item);
  StopFollowing();
  item_ = item;
  if (item_ != nullptr) item_->AddListener(this);
  Redraw();
}

void CWndMediaItem::SetHighlight(bool on) {
  if (highlighted_ != on) {
    highlighted_ = on;
    Redraw();
  }
  // Sent on every call with true, even if the cell was highlighted already; switching off tells
  // the owner nothing.
  if (on) Tell(kMsgHighlighted);
}

void CWndMediaItem::SetUpEntry(bool on) {
  upEntry_ = on;
  // SetList(nullptr) lets go of an item too, through StopFollowing.
  if (on) SetList(nullptr);
  Redraw();
}

void CWndMediaItem::SetCaption(const std::u16string& text) {
  caption_ = text;
  Redraw();
}

bool CWndMediaItem::IsEditing() const { return edit_.m_hWnd && edit_.IsWindowVisible(); }

std::u16string CWndMediaItem::DisplayName() const {
  if (upEntry_) return {};
  if (list_ != nullptr) return list_->GetName();
  if (item_ != nullptr) {
    // "\Music\a.mp3" shows as "a.mp3", extension included, while the rename box starts from
    // GetName instead.
    const std::u16string& path = item_->GetPath();
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
  }
  return {};
}

ce::HBITMAP CWndMediaItem::CutBitmap(ce::HBITMAP source, const ce::RECT& area) {
  if (!source || IsEmpty(area)) return ce::HBITMAP{};
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::HDC from = ce::CreateCompatibleDC(screen);
  const ce::HDC to = ce::CreateCompatibleDC(screen);
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would have no colours. The caller owns the piece.
  const ce::HBITMAP piece = ce::CreateCompatibleBitmap(screen, width, height);
  if (piece) {
    const ce::HGDIOBJ oldFrom = ce::SelectObject(from, source);
    const ce::HGDIOBJ oldTo = ce::SelectObject(to, piece);
    ce::BitBlt(to, 0, 0, width, height, from, area.left, area.top, ce::SRCCOPY);
    ce::SelectObject(to, oldTo);
    ce::SelectObject(from, oldFrom);
  }
  ce::DeleteDC(to);
  ce::DeleteDC(from);
  ce::ReleaseDC(ce::HWND{}, screen);
  return piece;
}

void CWndMediaItem::Redraw() {
  if (m_hWnd) Invalidate(ce::FALSE);
}

void CWndMediaItem::Tell(ce::UINT msg) {
  if (owner_ != nullptr && owner_->m_hWnd) {
    // SendMessage returns after the owner has handled the message, so the cell may already have a
    // new state when the next statement runs.
    ce::SendMessage(owner_->m_hWnd, msg, reinterpret_cast<ce::WPARAM>(this), 0);
  }
}

int32_t CWndMediaItem::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  if (code == kNotifyDestroyed) {
    // The sender is on its way out, so the pointer is just cleared, without RemoveListener, and
    // before the repaint could use it.
    if (sender == item_) item_ = nullptr;
    if (sender == list_) list_ = nullptr;
    CListener::OnNotify(code, sender, value);
    Redraw();
    return 1;
  }
  if (code == kNotifyEditFocusLost) {
    EndOfEdit();
    return 1;
  }
  if (code == kNotifyItemChanged || code == kNotifyListName) Redraw();
  return 0;
}

void CWndMediaItem::EndOfEdit() {
  mfc::CString text;
  edit_.GetWindowText(text);
  const std::u16string name(text.GetString(), static_cast<size_t>(text.GetLength()));
  // An empty box keeps the old name. If the entry was destroyed during the edit, both pointers are
  // null and the text is discarded.
  if (!name.empty()) {
    if (list_ != nullptr) {
      list_->SetName(name);
    } else if (item_ != nullptr) {
      item_->SetName(name);
    }
  }
  sip_.Show(false);
  Redraw();
  // Comes last so that the owner finds the new name in place; it is sent even when the text was
  // left as it was.
  if (!name.empty() && (list_ != nullptr || item_ != nullptr)) Tell(kMsgRenamed);
}

void CWndMediaItem::BeginEdit(bool show) {
  if (!m_hWnd) return;
  if (!edit_.m_hWnd) {
    if (!edit_.Create(this)) return;
    // The box is created once and kept, so the listener is added here and not on each edit.
    edit_.AddListener(this);
  }
  const ce::RECT& r = IsEmpty(editRect_) ? textRect_ : editRect_;
  edit_.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, ce::FALSE);
  std::u16string name;
  if (list_ != nullptr) {
    name = list_->GetName();
  } else if (item_ != nullptr) {
    name = item_->GetName();
  }
  edit_.SetWindowText(name.c_str());
  if (!show) {
    edit_.ShowWindow(ce::SW_HIDE);
    return;
  }
  edit_.ShowWindow(ce::SW_SHOW);
  sip_.Show(true);
  PlaceInputPanel();
  // Focus is given once the box is visible and the panel is placed; losing it is what later ends
  // the edit, through kNotifyEditFocusLost.
  ce::SetFocus(edit_.m_hWnd);
}

void CWndMediaItem::PlaceInputPanel() {
  const ce::HWND panel = CSipPanel::FindSipWindow();
  if (!panel) return;
  ce::RECT panelRect{};
  ce::RECT mine{};
  ce::RECT parentRect{};
  ce::GetWindowRect(panel, &panelRect);
  GetWindowRect(&mine);
  const ce::HWND parent = ce::GetParent(m_hWnd);
  if (parent) {
    ce::GetWindowRect(parent, &parentRect);
  } else {
    parentRect = mine;
  }
  const int32_t width = panelRect.right - panelRect.left;
  const int32_t height = panelRect.bottom - panelRect.top;
  // Centred under the cell, then held inside the parent's right edge, then at 0 or more. For a
  // cell from 240 to 320, a panel 240 wide and a parent ending at 320, 160 becomes 80.
  int32_t x = (mine.left + mine.right) / 2 - width / 2;
  x = std::min(x, static_cast<int32_t>(parentRect.right) - width);
  x = std::max<int32_t>(x, 0);
  int32_t y = mine.bottom;
  // Without room below, the panel goes above the cell: cell from 150 to 210, panel 80 high, parent
  // bottom 240, so 290 is too low and y becomes 70.
  if (y + height > parentRect.bottom) y = mine.top - height;
  ce::SetWindowPos(panel, ce::HWND_TOP, x, y, 0, 0, ce::SWP_NOSIZE | ce::SWP_NOACTIVATE);
}

ce::LRESULT CWndMediaItem::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_LBUTTONDOWN:
      // Time and flag are recorded before Tell, since the owner may start a preview inside that
      // call and IsSecondTap then relies on them.
      tapPending_ = true;
      tapMs_ = ce::GetTickCount();
      if (IsEditing()) edit_.EndEdit();
      Tell(kMsgTap);
      break;
    case ce::WM_LBUTTONDBLCLK:
      tapPending_ = false;  // a third tap starts a new pair
      Tell(kMsgDoubleTap);
      return 0;
    case ce::WM_KEYDOWN:
    case ce::WM_KEYUP:
      // The grid's keys belong to the screen, also while a cell has the focus.
      if (owner_ != nullptr && owner_->m_hWnd) return ce::SendMessage(owner_->m_hWnd, msg, wParam, lParam);
      break;
    case kMsgPreviewStarted:
      previewing_ = true;
      if (pane_.m_hWnd) pane_.ShowWindow(ce::SW_SHOW);
      Redraw();
      return 0;
    case kMsgPreviewEnded: {
      // An end posted before the preview was stopped, or a second one, moves nothing on.
      if (!previewing_) return 0;
      previewing_ = false;
      if (pane_.m_hWnd) pane_.ShowWindow(ce::SW_HIDE);
      Redraw();
      const ce::HWND parent = ce::GetParent(m_hWnd);
      // Posted, so the parent moves on only after this handler has returned. It goes to the parent
      // window, whereas Tell addresses the owner.
      if (parent) ce::PostMessage(parent, kMsgPreviewEnded, 0, 0);
      return 0;
    }
    case kMsgPreviewStopped:
      previewing_ = false;
      if (pane_.m_hWnd) pane_.ShowWindow(ce::SW_HIDE);
      Redraw();
      return 0;
    default:
      break;
  }
  return mfc::CWnd::WindowProc(msg, wParam, lParam);
}

bool CWndMediaItem::IsSecondTap() const {
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  return tapPending_ && ce::GetTickCount() - tapMs_ <= ce::GetDoubleClickTime();
}

ce::BOOL CWndMediaItem::OnEraseBkgnd(mfc::CDC*) { return ce::TRUE; }

void CWndMediaItem::OnPaint() {
  mfc::CPaintDC paint(this);
  ce::RECT client{};
  GetClientRect(&client);
  if (IsEmpty(client)) return;
  const ce::HDC memory = ce::CreateCompatibleDC(paint.m_hDC);
  const ce::HBITMAP canvas = ce::CreateCompatibleBitmap(paint.m_hDC, client.right, client.bottom);
  // If the memory bitmap cannot be made, the cell is painted straight to the screen, with possible
  // flicker but complete.
  if (!memory || !canvas) {
    if (canvas) ce::DeleteObject(canvas);
    if (memory) ce::DeleteDC(memory);
    Draw(paint.m_hDC, client);
    return;
  }
  const ce::HGDIOBJ old = ce::SelectObject(memory, canvas);
  Draw(memory, client);
  ce::BitBlt(paint.m_hDC, 0, 0, client.right, client.bottom, memory, 0, 0, ce::SRCCOPY);
  // The canvas must leave the DC before it is deleted, as a selected bitmap cannot be freed.
  ce::SelectObject(memory, old);
  ce::DeleteObject(canvas);
  ce::DeleteDC(memory);
}

void CWndMediaItem::Draw(ce::HDC dc, const ce::RECT& client) {
  if (background_) {
    const ce::HDC source = ce::CreateCompatibleDC(dc);
    const ce::HGDIOBJ old = ce::SelectObject(source, background_);
    ce::BitBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, ce::SRCCOPY);
    ce::SelectObject(source, old);
    ce::DeleteDC(source);
  }
  DrawPicture(dc);
  // Selected before DrawName, which measures the text with this same font.
  const ce::HGDIOBJ oldFont = font_ ? ce::SelectObject(dc, font_) : ce::HGDIOBJ{};
  // The caption lies across the icon's height over the full cell width, and gives way to a
  // thumbnail.
  if (!caption_.empty() && !(item_ != nullptr && item_->GetThumbnail())) {
    ce::SetBkMode(dc, ce::TRANSPARENT);
    ce::SetTextColor(dc, 0xFFFFFF);
    DrawLine(dc, caption_, ce::RECT{0, iconRect_.top, client.right, iconRect_.bottom}, ce::DT_CENTER | ce::DT_VCENTER);
  }
  DrawName(dc, client);
  if (font_) ce::SelectObject(dc, oldFont);
  if (previewing_) {
    // The preview's area, or without one the cell's width and three quarters of it in height.
    const ce::RECT area = IsEmpty(previewRect_) ? ce::RECT{0, 0, client.right, client.right * 3 / 4} : previewRect_;
    const ce::HBRUSH black = ce::CreateSolidBrush(0);
    ce::FillRect(dc, &area, black);
    ce::DeleteObject(black);
  }
}

void CWndMediaItem::DrawPicture(ce::HDC dc) {
  if (IsEmpty(iconRect_)) return;
  ce::HBITMAP picture{};
  int32_t width = 0;
  int32_t height = 0;
  if (item_ != nullptr && item_->GetThumbnail()) {
    // The bitmap stays the item's property and is not deleted here.
    picture = item_->GetThumbnail();
    ce::BITMAP info{};
    ce::GetObject(picture, sizeof(info), &info);
    width = info.bmWidth;
    height = info.bmHeight;
  } else if (icon_ != nullptr) {
    const int32_t frame = MediaItemIconFrame(item_, list_ != nullptr, upEntry_, icon_->GetFrameCount());
    if (frame < 0 || (item_ == nullptr && list_ == nullptr && !upEntry_)) return;
    picture = icon_->GetFrameBitmap(frame);
    width = icon_->GetFrameWidth();
    height = icon_->GetHeight();
  }
  if (!picture || width <= 0 || height <= 0) return;
  const ce::HDC source = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(source, picture);
  // The whole picture is stretched to the icon area, whatever its proportions, and pixels of the
  // key colour are left out, in thumbnails as well as icons.
  ce::TransparentImage(dc, iconRect_.left, iconRect_.top, iconRect_.right - iconRect_.left,
                       iconRect_.bottom - iconRect_.top, source, 0, 0, width, height, kTransparentKey);
  ce::SelectObject(source, old);
  ce::DeleteDC(source);
}

void CWndMediaItem::DrawName(ce::HDC dc, const ce::RECT& client) {
  const std::u16string name = DisplayName();
  if (name.empty()) return;
  const ce::RECT rect = previewing_ && !IsEmpty(textPreviewRect_) ? textPreviewRect_ : textRect_;
  if (IsEmpty(rect)) return;
  if (highlighted_ || (item_ != nullptr && item_->IsChecked())) {
    // Opaque mode colours only the ground behind the characters, not the whole text area.
    ce::SetBkMode(dc, ce::OPAQUE);
    ce::SetBkColor(dc, kSelectionBack);
    ce::SetTextColor(dc, kSelectionText);
  } else {
    ce::SetBkMode(dc, ce::TRANSPARENT);
    ce::SetTextColor(dc, textColour_);
  }
  ce::TEXTMETRIC metrics{};
  ce::GetTextMetrics(dc, &metrics);
  const int32_t lineHeight = metrics.tmHeight;
  const TextWidthFn measure = [dc](const std::u16string& text) { return TextWidth(dc, text); };
  const ce::UINT horizontal = HorizontalFormat(textFormat_);
  const int32_t fitLimit = rect.right - 7;
  // Two lines need twice the font's height: with a height of 16, an area of 31 gets one line and
  // 32 gets two.
  if (rect.bottom - rect.top < 2 * lineHeight) {
    DrawLine(dc, FitWithEllipsis(name, fitLimit, measure), rect, horizontal | VerticalFormat(textFormat_));
    return;
  }
  const TwoLines lines = SplitTwoLines(name, client.right - 14, fitLimit, measure);
  const int32_t middle = (rect.top + rect.bottom) / 2;
  // The lines meet at the middle of the area, so the vertical bits of the format play no part
  // here. A name that fits the first line leaves the lower half blank.
  DrawLine(dc, lines.first, ce::RECT{rect.left, rect.top, rect.right, middle}, horizontal | ce::DT_BOTTOM);
  DrawLine(dc, lines.second, ce::RECT{rect.left, middle, rect.right, rect.bottom}, horizontal | ce::DT_TOP);
}

}  // namespace kinolet
