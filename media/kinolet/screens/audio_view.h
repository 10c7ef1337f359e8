// CWndAudioView: the player's page for media without video. A tag line rotates through the
// file's tag texts (or shows its name), a lyric line follows the play time, and ten equalizer
// bars move with the levels the equalizer filter reports. Lines too wide for their place
// scroll one character at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ce/gdi.h"
#include "media/kinolet/io/id3_reader.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/skin/skin_file.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/cwnd.h"

namespace kinolet {

class CPlayerEngine;
class CEqualizerFilter;

// Bar segments shown for a band level: one per 6 points, at most 16 (levels clamped to 0..100).
constexpr int32_t EqualizerSegments(int32_t level) {
  const int32_t clamped = level < 0 ? 0 : level > 100 ? 100 : level;
  return clamped / 6 < 16 ? clamped / 6 : 16;
}

// One scroll step: the offset grows while the text from it is still wider than its place,
// and starts again at 0 once the tail fits.
constexpr int32_t NextScrollOffset(int32_t offset, bool tailStillWider) { return tailStillWider ? offset + 1 : 0; }

class CWndAudioView : public mfc::CWnd, public CListener {
 public:
  static constexpr ce::UINT kControlId = 5002;
  static constexpr ce::UINT_PTR kTagTimer = 301;
  static constexpr ce::UINT kTagMs = 2000;
  static constexpr ce::UINT_PTR kLyricTimer = 302;
  static constexpr ce::UINT kLyricMs = 500;
  static constexpr ce::UINT_PTR kEqualizerTimer = 303;
  static constexpr ce::UINT kEqualizerMs = 40;
  static constexpr ce::UINT_PTR kTagScrollTimer = 304;
  static constexpr ce::UINT_PTR kLyricScrollTimer = 305;
  static constexpr ce::UINT kScrollMs = 500;
  static constexpr int32_t kBands = 10;
  static constexpr int32_t kMaxSegments = 16;
  static constexpr int32_t kTextNoLyric = 2008;

  CWndAudioView() = default;
  ~CWndAudioView() override;

  bool Create(mfc::CWnd* parent, const ce::RECT& rect, ce::DWORD style);

  virtual void SetEngine(CPlayerEngine* engine);
  // Areas, fonts and the bar picture from the player's skin; pictures from dir.
  virtual void ApplySkin(const CSkinFile& skin, const std::u16string& dir);
  virtual void SetMedia(const std::u16string& path);
  virtual void UpdateLanguage();
  virtual void StartTimers();
  virtual void StopTimers();
  virtual void OnEngineState(int32_t state);
  virtual void ShowTagText();
  virtual void ShowLyric();

  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override;
  ce::BOOL DestroyWindow() override;

  const std::u16string& TagText() const { return tag_.text; }
  int32_t TagOffset() const { return tag_.offset; }
  bool TagShowsTags() const { return tagShowsTags_; }
  const std::u16string& LyricText() const { return lyric_.text; }
  int32_t LyricOffset() const { return lyric_.offset; }
  const std::array<int32_t, kBands>& BandLevels() const { return levels_; }
  // Levels as the equalizer filter would report them (clamped), then a repaint.
  void SetBandLevels(const std::array<int32_t, kBands>& levels);
  bool TimerRunning(ce::UINT_PTR id) const;

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  struct Line {
    ce::RECT rect{};
    ce::HFONT font{};
    ce::COLORREF colour = 0xFFFFFF;
    std::u16string text;
    int32_t offset = 0;
  };

  void ApplyLine(const SkinNode* node, Line& line);
  // The stored text changes: scrolling starts again from the first character.
  void SetLineText(Line& line, std::u16string text, ce::UINT_PTR scrollTimer);
  void ScrollLine(Line& line, ce::UINT_PTR scrollTimer);
  int32_t TextWidth(const Line& line, std::u16string_view text) const;
  void StartTimer(ce::UINT_PTR id, ce::UINT ms);
  void StopTimer(ce::UINT_PTR id);
  void ReadBandLevels();
  void ClearBandLevels();
  void DrawLine(ce::HDC dc, const Line& line, ce::UINT format) const;
  void DrawBars(ce::HDC dc) const;

  CPlayerEngine* engine_ = nullptr;
  std::unique_ptr<CId3Reader> tags_;
  std::array<bool, 5> timers_{};  // 301..305
  int32_t tagIndex_ = 0;
  ce::COLORREF back_ = 0;
  ce::RECT eqArea_{};
  CSkinImage bar_;
  int32_t barX_ = 0;
  int32_t barY_ = 0;
  int32_t barPitch_ = 0;
  int32_t segmentHeight_ = 0;
  std::array<int32_t, kBands> levels_{};
  std::array<std::u16string, 4> labels_;
  Line tag_;
  Line lyric_;
  std::u16string path_;
  bool tagShowsTags_ = false;
};

}  // namespace kinolet
