// DrawText: "&" prefixes, line breaks, word wrapping, end ellipsis, alignment, measuring, and
// the fitting of a text too large for its rectangle.
#include <algorithm>
#include <memory>
#include <optional>

#include "ce/gdi.h"
#include "platform/src/gdi/text_render.h"

namespace ce {
namespace {

struct Line {
  std::u32string text;
  std::vector<bool> underlined;
};

struct Marked {
  std::u32string text;
  std::vector<bool> underlined;
};

// "&&" is "&", "&x" is an underlined x, a last lone "&" is dropped.
Marked ApplyPrefixes(const std::u32string& in, UINT format) {
  Marked out;
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  const bool show = (format & DT_HIDEPREFIX) == 0;
  for (size_t i = 0; i < in.size(); ++i) {
    bool underline = false;
    if (prefixes && in[i] == U'&') {
      if (i + 1 == in.size()) break;
      ++i;
      underline = in[i] != U'&' && show;
    }
    out.text.push_back(in[i]);
    out.underlined.push_back(underline);
  }
  return out;
}

Line Slice(const Marked& m, size_t begin, size_t end) {
  return Line{m.text.substr(begin, end - begin), std::vector<bool>(m.underlined.begin() + static_cast<ptrdiff_t>(begin),
                                                                   m.underlined.begin() + static_cast<ptrdiff_t>(end))};
}

// Breaks one paragraph between words so that lines fit width; a word wider than the line
// keeps a line of its own, or (break_words) is broken where the line ends, one character at
// least on each line. Spaces at a break are dropped.
void Wrap(gdi::FontFace& face, const Marked& m, size_t begin, size_t end, int width, bool break_words,
          std::vector<Line>& out) {
  const auto& s = m.text;
  size_t pos = begin;
  bool first = true;
  do {
    size_t start = pos;
    if (!first) {
      while (start < end && s[start] == U' ') ++start;
    }
    size_t line_end = start, j = start;
    int used = 0;
    bool any = false;
    while (j < end) {
      size_t word = j;
      while (word < end && s[word] == U' ') ++word;
      size_t word_end = word;
      while (word_end < end && s[word_end] != U' ') ++word_end;
      if (word_end == word) {  // only spaces are left
        j = end;
        break;
      }
      const int w = gdi::MeasureRun(face, s, j, word_end);
      if (any && used + w > width) break;
      if (break_words && w > width) {
        // Alone on its line and still too wide: as much of it as fits, ending after a path's
        // separator where one fits, the rest on the next line.
        size_t fit = word + 1;
        while (fit < word_end && gdi::MeasureRun(face, s, j, fit + 1) <= width) ++fit;
        size_t cut = fit;
        while (cut > word + 1 && s[cut - 1] != U'\\' && s[cut - 1] != U'/') --cut;
        if (cut <= word + 1) cut = fit;  // no separator past the word's first character
        line_end = cut;
        j = cut;
        any = true;
        break;
      }
      used += w;
      line_end = word_end;
      j = word_end;
      any = true;
    }
    out.push_back(Slice(m, start, line_end));
    pos = j;
    first = false;
  } while (pos < end);
}

std::vector<Line> LayOut(gdi::FontFace& face, const Marked& m, UINT format, int width) {
  std::vector<Line> lines;
  if ((format & DT_SINGLELINE) != 0) {
    lines.push_back(Slice(m, 0, m.text.size()));
    return lines;
  }
  size_t begin = 0;
  while (true) {
    size_t end = begin;
    while (end < m.text.size() && m.text[end] != U'\r' && m.text[end] != U'\n') ++end;
    if ((format & DT_WORDBREAK) != 0) {
      Wrap(face, m, begin, end, width, (format & DT_EDITCONTROL) != 0, lines);
    } else {
      lines.push_back(Slice(m, begin, end));
    }
    if (end >= m.text.size()) break;
    begin = end + (m.text[end] == U'\r' && end + 1 < m.text.size() && m.text[end + 1] == U'\n' ? 2 : 1);
  }
  return lines;
}

// Cuts characters off the end until the line and "..." fit width (fewer dots where three do
// not fit at all); `always` adds the dots to a line that fits (the text goes on past it).
void EndEllipsis(gdi::FontFace& face, Line& line, int width, bool always = false) {
  if (!always && gdi::MeasureRun(face, line.text, 0, line.text.size()) <= width) return;
  std::u32string dots = U"...";
  while (!dots.empty() && gdi::MeasureRun(face, dots, 0, dots.size()) > width) dots.pop_back();
  const int dots_width = gdi::MeasureRun(face, dots, 0, dots.size());
  while (!line.text.empty() && gdi::MeasureRun(face, line.text, 0, line.text.size()) + dots_width > width) {
    line.text.pop_back();
    line.underlined.pop_back();
  }
  while (!line.text.empty() && line.text.back() == U' ') {
    line.text.pop_back();
    line.underlined.pop_back();
  }
  line.text += dots;
  line.underlined.resize(line.text.size(), false);
}

// A text too wide or too tall for its rectangle is drawn in a smaller size of its font, down to
// this share of it (and no smaller than kSmallestFitCell); a caption that may break gets a second
// line first. What fits at none of them is cut with "...".
constexpr int kSmallestFitPercent = 70;
constexpr int kSmallestFitCell = 9;

struct Laid {
  std::shared_ptr<gdi::FontFace> held;  // a smaller face than the DC's, when one was taken
  gdi::FontFace* face = nullptr;
  std::vector<Line> lines;
};

// Where the block of n lines starts below the rectangle's top.
int BlockTop(UINT format, int height, int block) {
  if ((format & DT_VCENTER) != 0) return (height - block) / 2;
  if ((format & DT_BOTTOM) != 0) return height - block;
  return 0;
}

// Every line's advance and ink no wider than the rectangle, and the ink of the block inside its
// height.
bool Fits(gdi::FontFace& face, const std::vector<Line>& lines, UINT format, int width, int height) {
  const int line_height = face.Height();
  const int top = BlockTop(format, height, line_height * static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (gdi::MeasureRun(face, l.text, 0, l.text.size()) > width) return false;
    const RECT ink = gdi::InkBox(face, 0, top + static_cast<int>(i) * line_height, l.text, 0, l.text.size());
    if (ink.right <= ink.left) continue;
    if (ink.right - ink.left > width || ink.top < 0 || ink.bottom > height) return false;
  }
  return true;
}

// Moves a line whose ink reaches past a side of the rectangle (a glyph's overhang) back inside
// when the other side leaves room.
int KeepInkInside(gdi::FontFace& face, const Line& l, int x, int left, int right) {
  const RECT ink = gdi::InkBox(face, x, 0, l.text, 0, l.text.size());
  if (ink.right <= ink.left) return x;
  if (ink.left < left && ink.right + (left - ink.left) <= right) return x + (left - ink.left);
  if (ink.right > right && ink.left - (ink.right - right) >= left) return x - (ink.right - right);
  return x;
}

Laid FitToRect(gdi::State& g, const LOGFONT& font, gdi::FontFace& face, const Marked& m, UINT format, int width,
               int height) {
  Laid laid{nullptr, &face, LayOut(face, m, format, width)};
  if (Fits(face, laid.lines, format, width, height)) return laid;
  // A text that asks for an end ellipsis keeps one line.
  const bool may_break = (format & (DT_SINGLELINE | DT_WORDBREAK | DT_END_ELLIPSIS)) == 0;
  auto attempt = [&](gdi::FontFace& f) -> std::optional<std::vector<Line>> {
    std::vector<Line> lines = LayOut(f, m, format, width);
    if (Fits(f, lines, format, width, height)) return lines;
    if (may_break) {
      lines = LayOut(f, m, format | DT_WORDBREAK, width);
      if (Fits(f, lines, format, width, height)) return lines;
    }
    return std::nullopt;
  };
  if (may_break) {
    if (auto lines = attempt(face)) {
      laid.lines = std::move(*lines);
      return laid;
    }
  }
  // Sizes one pixel apart, as the font's height is given (cell or character height).
  const int given = font.lfHeight == 0 ? gdi::kDefaultCellHeight : font.lfHeight;
  const int magnitude = given < 0 ? -given : given;
  const int smallest = std::max(kSmallestFitCell, (magnitude * kSmallestFitPercent + 99) / 100);
  std::shared_ptr<gdi::FontFace> last;
  for (int size = magnitude - 1; size >= smallest; --size) {
    LOGFONT smaller = font;
    smaller.lfHeight = given < 0 ? -size : size;
    std::shared_ptr<gdi::FontFace> f = g.fonts.Resolve(smaller, g.options.test_font_only);
    if (f->Height() >= (last ? last->Height() : face.Height())) continue;  // no smaller face there
    last = f;
    if (auto lines = attempt(*f)) return Laid{f, f.get(), std::move(*lines)};
  }
  // Cut at the smallest size: lines that do not fit end in "...", and the last line that fits
  // below the others ends in "..." when more were to follow.
  if (last) laid = Laid{last, last.get(), LayOut(*last, m, format, width)};
  const int line_height = laid.face->Height();
  const size_t room = static_cast<size_t>(std::max(1, height / std::max(1, line_height)));
  const bool cut_below = laid.lines.size() > 1 && laid.lines.size() > room;
  if (cut_below) laid.lines.resize(room);
  for (size_t i = 0; i < laid.lines.size(); ++i) {
    EndEllipsis(*laid.face, laid.lines[i], width, cut_below && i + 1 == laid.lines.size());
  }
  return laid;
}

}  // namespace

int DrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (rect == nullptr || (text == nullptr && count != 0) || !gdi::Within(rect->left, gdi::kMaxTextCoordinate) ||
      !gdi::Within(rect->top, gdi::kMaxTextCoordinate) || !gdi::Within(rect->right, gdi::kMaxTextCoordinate) ||
      !gdi::Within(rect->bottom, gdi::kMaxTextCoordinate) || count > gdi::kMaxTextCoordinate / 1024) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  gdi::FontFace& dc_face = g.FaceOf(*d->state.font.object);
  const LOGFONT& f = d->state.font.object->font;
  const size_t length = text == nullptr ? 0
                        : count < 0     ? std::char_traits<WCHAR>::length(text)
                                        : static_cast<size_t>(count);
  const Marked marked = ApplyPrefixes(gdi::DecodeUtf16(text, length), format);
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;

  if ((format & DT_CALCRECT) != 0) {
    const std::vector<Line> lines = LayOut(dc_face, marked, format, width);
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, gdi::MeasureRun(dc_face, l.text, 0, l.text.size()));
    const int block = dc_face.Height() * static_cast<int>(lines.size());
    rect->right = rect->left + widest;
    rect->bottom = rect->top + block;
    return block;
  }

  const bool fit = (format & (DT_NOCLIP | DT_NOFIT)) == 0 && width > 0 && height > 0;
  Laid laid = fit ? FitToRect(g, f, dc_face, marked, format, width, height)
                  : Laid{nullptr, &dc_face, LayOut(dc_face, marked, format, width)};
  gdi::FontFace& face = *laid.face;
  std::vector<Line>& lines = laid.lines;
  const int line_height = face.Height();
  const int block = line_height * static_cast<int>(lines.size());

  if ((format & DT_END_ELLIPSIS) != 0) {
    for (Line& l : lines) EndEllipsis(face, l, width);
  }
  const int top = rect->top + BlockTop(format, height, block);

  gdi::Target t = gdi::TargetOf(g, *d);
  const RECT shown = gdi::BoundsOf(t.clip);
  gdi::RectList clip = t.clip;
  if ((format & DT_NOCLIP) == 0) {
    clip = gdi::IntersectRects(clip, gdi::ToSurface(t, *rect));
  }
  gdi::RunStyle style;
  style.argb = gdi::ArgbFromColorref(d->state.text_colour);
  style.underline = f.lfUnderline != 0;
  style.strike_out = f.lfStrikeOut != 0;
  gdi::TextMark mark;
  int y = top;
  for (const Line& l : lines) {
    const int w = gdi::MeasureRun(face, l.text, 0, l.text.size());
    int x = rect->left;
    if ((format & DT_CENTER) != 0) {
      x = rect->left + (width - w) / 2;
    } else if ((format & DT_RIGHT) != 0) {
      x = rect->right - w;
    }
    if (fit) x = KeepInkInside(face, l, x, rect->left, rect->right);
    if (d->state.bk_mode == OPAQUE && w > 0) {
      const RECT cell{x + t.origin.x, y + t.origin.y, x + w + t.origin.x, y + line_height + t.origin.y};
      const uint32_t bk = gdi::ArgbFromColorref(d->state.bk_colour);
      for (const RECT& c : clip) {
        const RECT r = gdi::Intersection(c, cell);
        for (LONG py = r.top; py < r.bottom; ++py) {
          for (LONG px = r.left; px < r.right; ++px) t.surface->Set(px, py, bk);
        }
      }
    }
    style.underlined = &l.underlined;
    gdi::DrawRun(t, clip, face, x, y, l.text, 0, l.text.size(), style);
    const RECT ink = gdi::ToSurface(t, gdi::InkBox(face, x, y, l.text, 0, l.text.size()));
    if (ink.right > ink.left) {
      mark.ink = mark.ink.right > mark.ink.left ? gdi::BoundsOf({mark.ink, ink}) : ink;
      if (!mark.text.empty()) mark.text += "\n";
      mark.text += gdi::Utf8(l.text);
    }
    y += line_height;
  }
  // The texts that clip themselves on purpose (a scrolling line) have the DC's clip as frame.
  mark.frame = (format & (DT_NOCLIP | DT_NOFIT)) == 0 ? gdi::ToSurface(t, *rect) : shown;
  mark.ink = gdi::Intersection(mark.ink, shown);
  t.surface->marks.Add(std::move(mark), *t.surface);
  return (format & (DT_VCENTER | DT_BOTTOM)) != 0 ? top - rect->top + block : block;
}

}  // namespace ce
