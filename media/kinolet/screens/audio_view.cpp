/*
 * Paints the page from cached state: two text lines and an array of band levels, changed by timers
 * and engine notices and read by OnPaint. Notices enter through OnNotify, which starts or stops
 * the timers; their ticks lead to ShowTagText, ShowLyric, ReadBandLevels or ScrollLine, which
 * invalidate just the area they changed. New text passes through SetLineText, which decides
 * whether the line has to scroll. Timers need a window, so SetEngine or a notice before Create
 * starts none.
 */
#include "media/kinolet/screens/audio_view.h"

#include <algorithm>

#include "ce/windows.h"
#include "mfc/cdc.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {
namespace {

// Text ids of the tag labels; UpdateLanguage fills labels_ in this order, and kRotationLabel picks
// from it.
constexpr int32_t kLabelIds[4] = {2004, 2005, 2006, 2007};
// Rotation index -> (label, tag text 1..4).
constexpr int32_t kRotationLabel[4] = {0, 2, 1, 3};

ce::LPCWSTR W(const char16_t* s) { return reinterpret_cast<ce::LPCWSTR>(s); }

ce::RECT NodeRect(const SkinNode& n) { return ce::RECT{n.x, n.y, n.x + n.width, n.y + n.height}; }

}  // namespace

// The listener is removed first, so that the engine cannot notify a half-destroyed page. The fonts
// go last, when no window can paint with them.
CWndAudioView::~CWndAudioView() {
  if (engine_ != nullptr) engine_->RemoveListener(this);
  if (m_hWnd) DestroyWindow();
  for (Line* line : {&tag_, &lyric_}) {
    if (line->font) ce::DeleteObject(line->font);
    line->font = ce::HFONT{};
  }
}

bool CWndAudioView::Create(mfc::CWnd* parent, const ce::RECT& rect, ce::DWORD style) {
  // A loaded label ends in ": " and so is never empty; an empty first label means the texts were
  // not fetched yet.
  if (labels_[0].empty()) UpdateLanguage();
  return CreateEx(0, nullptr, u"AudioWindow", style, rect, parent, kControlId) != ce::FALSE;
}

ce::BOOL CWndAudioView::DestroyWindow() {
  if (!m_hWnd) return ce::FALSE;
  // Must run while the window still exists, because StopTimer calls KillTimer only with a window
  // handle.
  for (ce::UINT_PTR id = kTagTimer; id <= kLyricScrollTimer; ++id) StopTimer(id);
  return mfc::CWnd::DestroyWindow();
}

// Null detaches the page. The old engine is left before the new one is joined, so the page listens
// to one engine at a time.
void CWndAudioView::SetEngine(CPlayerEngine* engine) {
  if (engine_ != nullptr) engine_->RemoveListener(this);
  engine_ = engine;
  if (engine_ != nullptr) engine_->AddListener(this);
  StartTimers();
}

void CWndAudioView::ApplyLine(const SkinNode* node, Line& line) {
  // A skin without this node leaves the line's place, colour and font as they were.
  if (node == nullptr) return;
  line.rect = NodeRect(*node);
  line.colour = node->textColor;
  if (line.font) ce::DeleteObject(line.font);
  line.font = ce::HFONT{};
  CreateSkinFont(line.font, node->fontName.empty() ? nullptr : node->fontName.c_str(), node->fontSize, node->fontWeight,
                 node->italic != 0, 1, 1);
}

void CWndAudioView::ApplySkin(const CSkinFile& skin, const std::u16string& dir) {
  if (const SkinNode* n = skin.FindNode(u"PictureEQView")) eqArea_ = NodeRect(*n);
  if (const SkinNode* n = skin.FindNode(u"PictureEQIcon"); n != nullptr && !n->imageFile.empty()) {
    bar_.Load((dir + n->imageFile).c_str(), -1, 1);
  }
  // This node is no rectangle: its width is the distance from bar to bar and its height that of
  // one segment.
  if (const SkinNode* n = skin.FindNode(u"PictureEQParam")) {
    barX_ = n->x;
    barY_ = n->y;
    barPitch_ = n->width;
    segmentHeight_ = n->height;
  }
  ApplyLine(skin.FindNode(u"StaticID3Text"), tag_);
  ApplyLine(skin.FindNode(u"StaticLyric"), lyric_);
  if (m_hWnd) Invalidate(ce::TRUE);
}

void CWndAudioView::UpdateLanguage() {
  CLanguageText& texts = TheLanguageText();
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i] = std::u16string(texts.GetText(kLabelIds[i])) + u": ";
}

// The range check comes first because the id, less 301, indexes timers_.
bool CWndAudioView::TimerRunning(ce::UINT_PTR id) const {
  return id >= kTagTimer && id <= kLyricScrollTimer && timers_[id - kTagTimer];
}

// The id must lie in 301..305. A running timer keeps its phase, so repeated calls do no harm, and
// a failed SetTimer leaves the flag false, so that a later call tries again.
void CWndAudioView::StartTimer(ce::UINT_PTR id, ce::UINT ms) {
  if (!m_hWnd || timers_[id - kTagTimer]) return;
  timers_[id - kTagTimer] = SetTimer(id, ms) != 0;
}

void CWndAudioView::StopTimer(ce::UINT_PTR id) {
  if (m_hWnd && timers_[id - kTagTimer]) KillTimer(id);
  timers_[id - kTagTimer] = false;
}

void CWndAudioView::StartTimers() {
  StartTimer(kTagTimer, kTagMs);
  StartTimer(kLyricTimer, kLyricMs);
}

// The levels are cleared without a repaint; the bars on screen drop with the next paint.
void CWndAudioView::StopTimers() {
  ClearBandLevels();
  for (ce::UINT_PTR id : {kTagTimer, kTagScrollTimer, kLyricTimer, kLyricScrollTimer, kEqualizerTimer}) StopTimer(id);
}

void CWndAudioView::ClearBandLevels() { levels_.fill(0); }

void CWndAudioView::SetBandLevels(const std::array<int32_t, kBands>& levels) {
  for (size_t i = 0; i < levels.size(); ++i) levels_[i] = std::clamp(levels[i], 0, 100);
  // No background erase is asked for: DrawBars itself paints black above the segments, which
  // spares the bars a flicker at 25 updates a second.
  if (m_hWnd) InvalidateRect(&eqArea_, ce::FALSE);
}

void CWndAudioView::ReadBandLevels() {
  CEqualizerFilter* eq = engine_ != nullptr ? engine_->GetEqualizerFilter() : nullptr;
  std::array<int32_t, kBands> read{};
  // Without the filter the bars keep their last levels.
  if (eq == nullptr || !eq->GetBandLevels(read.data())) return;
  SetBandLevels(read);
}

void CWndAudioView::OnEngineState(int32_t state) {
  // Emptying the text here makes SetLineText see a change, so the lyric is measured afresh and
  // scrolls from its start even when the same words come back.
  lyric_.text.clear();
  lyric_.offset = 0;
  if (state == kGraphRunning) {
    StartTimer(kLyricTimer, kLyricMs);
    StartTimer(kEqualizerTimer, kEqualizerMs);
    ShowTagText();
    ShowLyric();
  } else {
    StopTimer(kLyricTimer);
    StopTimer(kEqualizerTimer);
    // Other states, such as a pause, keep the last levels on screen.
    if (state == kGraphStopped || state == kGraphCued) ClearBandLevels();
  }
  if ((state == kGraphRunning || state == kGraphStopped || state == kGraphCued) && m_hWnd) Invalidate(ce::TRUE);
}

void CWndAudioView::SetMedia(const std::u16string& path) {
  // The same path again neither parses the file anew nor disturbs a scrolling line.
  if (path == path_) return;
  path_ = path;
  if (tags_ == nullptr) tags_ = std::make_unique<CId3Reader>();
  if (!path_.empty())
    tags_->ParseFile(path_.c_str());
  else
    tags_ = std::make_unique<CId3Reader>();
  ShowTagText();
  if (m_hWnd) Invalidate(ce::TRUE);
}

// Measures in the line's own font. Without a window the width is 0, so no line counts as too wide.
int32_t CWndAudioView::TextWidth(const Line& line, std::u16string_view text) const {
  if (!m_hWnd || text.empty()) return 0;
  const ce::HDC dc = ce::GetDC(m_hWnd);
  const ce::HGDIOBJ old = line.font ? ce::SelectObject(dc, line.font) : ce::HGDIOBJ{};
  ce::SIZE size{};
  ce::GetTextExtentPoint32(dc, W(text.data()), static_cast<int>(text.size()), &size);
  // The font must leave the context before it is released, as ApplyLine may delete it later.
  if (line.font) ce::SelectObject(dc, old);
  ce::ReleaseDC(m_hWnd, dc);
  return size.cx;
}

void CWndAudioView::SetLineText(Line& line, std::u16string text, ce::UINT_PTR scrollTimer) {
  // ShowLyric comes here every 500 ms with mostly unchanged text; without this return each poll
  // would throw the scrolling back to 0.
  if (text == line.text) return;
  StopTimer(scrollTimer);
  line.offset = 0;
  line.text = std::move(text);
  if (TextWidth(line, line.text) > line.rect.right - line.rect.left) StartTimer(scrollTimer, kScrollMs);
  if (m_hWnd) InvalidateRect(&line.rect, ce::TRUE);
}

// Measures the tail from the current offset. With 15 characters of 10 pixels in a place of 100,
// the offsets 0 to 4 leave more than 100 and step on; at 5 the tail fits and the next offset is 0.
// The timer runs on, so the scrolling repeats.
void CWndAudioView::ScrollLine(Line& line, ce::UINT_PTR scrollTimer) {
  const size_t from = std::min(static_cast<size_t>(line.offset), line.text.size());
  const std::u16string_view visible = std::u16string_view(line.text).substr(from);
  line.offset = NextScrollOffset(line.offset, TextWidth(line, visible) > line.rect.right - line.rect.left);
  (void)scrollTimer;
  if (m_hWnd) InvalidateRect(&line.rect, ce::TRUE);
}

void CWndAudioView::ShowTagText() {
  std::u16string text;
  if (tags_ != nullptr && tags_->IsParsed()) {
    // Labels and tag texts are ordered differently: tagIndex_ 1 takes label 2 (text id 2006) with
    // tag text 2.
    const int32_t label = kRotationLabel[tagIndex_];
    text = labels_[static_cast<size_t>(label)] + tags_->GetText(tagIndex_ + 1);
    tagShowsTags_ = true;
  } else {
    text = CFileUtil::GetFileName(path_);
    tagShowsTags_ = false;
  }
  SetLineText(tag_, std::move(text), kTagScrollTimer);
}

void CWndAudioView::ShowLyric() {
  std::u16string text;
  if (tags_ != nullptr && tags_->HasLyrics()) {
    int64_t position = 0;
    if (engine_ != nullptr) engine_->GetCurrentPosition(position);
    // Positions count 10000 units to the millisecond, so 25000000 asks for the lyric at 2500 ms.
    // Without an engine the position stays 0.
    text = tags_->GetLyricAt(static_cast<int32_t>(position / 10000));
  } else {
    // Without lyrics there is nothing to follow, so the poll ends itself; the next running state
    // or built source starts it again.
    StopTimer(kLyricTimer);
    if (!path_.empty()) text = TheLanguageText().GetText(kTextNoLyric);
  }
  SetLineText(lyric_, std::move(text), kLyricScrollTimer);
}

void CWndAudioView::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTagTimer:
      tagIndex_ = (tagIndex_ + 1) % 4;
      ShowTagText();
      return;
    case kLyricTimer:
      ShowLyric();
      return;
    case kEqualizerTimer:
      ReadBandLevels();
      return;
    case kTagScrollTimer:
      ScrollLine(tag_, kTagScrollTimer);
      return;
    case kLyricScrollTimer:
      ScrollLine(lyric_, kLyricScrollTimer);
      return;
    default:
      Default();
  }
}

int32_t CWndAudioView::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  switch (code) {
    case kNotifyGraphState:
      // The value is a pointer to the state, not the state itself; null is read as state 0.
      OnEngineState(value != 0 ? *reinterpret_cast<const int*>(value) : 0);
      return 1;
    case kNotifySourceRelease:
      StopTimers();
      return 1;
    case kNotifySourceBuilt:
      StartTimers();
      return 1;
    default:
      // Code 0 from the engine itself drops the pointer, so neither a timer nor the destructor
      // uses it afterwards.
      if (code == 0 && sender == engine_) engine_ = nullptr;
      return CListener::OnNotify(code, sender, value);
  }
}

ce::BOOL CWndAudioView::OnEraseBkgnd(mfc::CDC* dc) {
  ce::RECT rc{};
  GetClientRect(&rc);
  if (dc != nullptr) dc->FillSolidRect(&rc, back_);
  return ce::TRUE;
}

void CWndAudioView::DrawLine(ce::HDC dc, const Line& line, ce::UINT format) const {
  // The offset is held within the text, since substr throws for a start past the end.
  const size_t from = std::min(static_cast<size_t>(line.offset), line.text.size());
  const std::u16string visible = line.text.substr(from);
  if (visible.empty()) return;
  const ce::HGDIOBJ old = line.font ? ce::SelectObject(dc, line.font) : ce::HGDIOBJ{};
  ce::SetTextColor(dc, line.colour);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::RECT rc = line.rect;
  // DT_NOPREFIX keeps an ampersand in a title or lyric from turning into an underline.
  ce::DrawText(dc, W(visible.c_str()), static_cast<int>(visible.size()), &rc,
               format | ce::DT_VCENTER | ce::DT_SINGLELINE | ce::DT_NOPREFIX | ce::DT_NOFIT);
  if (line.font) ce::SelectObject(dc, old);
}

// Bars grow upwards from a common foot. Level 50 gives 50 / 6 = 8 segments: black covers the upper
// 8 places, and the picture is drawn at places 8 to 15. Level 100 fills all 16. Without a picture
// only the black part is drawn.
void CWndAudioView::DrawBars(ce::HDC dc) const {
  if (segmentHeight_ <= 0 || barPitch_ <= 0) return;
  const ce::HBITMAP picture = bar_.GetFrameCount() > 0 ? bar_.GetFrameBitmap(0) : ce::HBITMAP{};
  const ce::HDC src = picture ? ce::CreateCompatibleDC(dc) : ce::HDC{};
  const ce::HGDIOBJ old = src ? ce::SelectObject(src, picture) : ce::HGDIOBJ{};
  const ce::HBRUSH black = ce::CreateSolidBrush(0);
  for (int32_t i = 0; i < kBands; ++i) {
    const int32_t x = barX_ + i * barPitch_;
    const int32_t n = EqualizerSegments(levels_[static_cast<size_t>(i)]);
    const ce::RECT empty{x, barY_, x + barPitch_, barY_ + (kMaxSegments - n) * segmentHeight_};
    ce::FillRect(dc, &empty, black);
    for (int32_t s = 0; s < n && src; ++s) {
      const int32_t y = barY_ + (kMaxSegments - n + s) * segmentHeight_;
      ce::BitBlt(dc, x, y, bar_.GetFrameWidth(), segmentHeight_, src, 0, 0, ce::SRCCOPY);
    }
  }
  ce::DeleteObject(black);
  if (src) {
    // The bitmap belongs to bar_, so it is taken out of the context before the context is deleted.
    ce::SelectObject(src, old);
    ce::DeleteDC(src);
  }
}

void CWndAudioView::OnPaint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  // Tag texts start at the left, while a file name standing in for them is centred.
  DrawLine(dc, tag_, tagShowsTags_ ? ce::DT_LEFT : ce::DT_CENTER);
  DrawLine(dc, lyric_, ce::DT_CENTER);
  DrawBars(dc);
  ce::EndPaint(m_hWnd, &ps);
}

}  // namespace kinolet
