// DrawText: "&" prefixes, line breaks, word wrapping, end ellipsis, alignment and measuring.
#include <algorithm>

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

// Cuts characters off the end until the line and "..." fit width.
void EndEllipsis(gdi::FontFace& face, Line& line, int width) {
  if (gdi::MeasureRun(face, line.text, 0, line.text.size()) <= width) return;
  const std::u32string dots = U"...";
  const int dots_width = gdi::MeasureRun(face, dots, 0, dots.size());
  while (!line.text.empty() && gdi::MeasureRun(face, line.text, 0, line.text.size()) + dots_width > width) {
    line.text.pop_back();
    line.underlined.pop_back();
  }
  line.text += dots;
  line.underlined.resize(line.text.size(), false);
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
  gdi::FontFace& face = g.FaceOf(*d->state.font.object);
  const size_t length = text == nullptr ? 0
                        : count < 0     ? std::char_traits<WCHAR>::length(text)
                                        : static_cast<size_t>(count);
  const Marked marked = ApplyPrefixes(gdi::DecodeUtf16(text, length), format);
  const int width = rect->right - rect->left;
  std::vector<Line> lines = LayOut(face, marked, format, width);
  const int line_height = face.Height();
  const int block = line_height * static_cast<int>(lines.size());

  if ((format & DT_CALCRECT) != 0) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, gdi::MeasureRun(face, l.text, 0, l.text.size()));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + block;
    return block;
  }

  if ((format & DT_END_ELLIPSIS) != 0) {
    for (Line& l : lines) EndEllipsis(face, l, width);
  }
  int top = rect->top;
  if ((format & DT_VCENTER) != 0) {
    top = rect->top + (rect->bottom - rect->top - block) / 2;
  } else if ((format & DT_BOTTOM) != 0) {
    top = rect->bottom - block;
  }

  gdi::Target t = gdi::TargetOf(g, *d);
  gdi::RectList clip = t.clip;
  if ((format & DT_NOCLIP) == 0) {
    clip = gdi::IntersectRects(clip, gdi::ToSurface(t, *rect));
  }
  const LOGFONT& f = d->state.font.object->font;
  gdi::RunStyle style;
  style.argb = gdi::ArgbFromColorref(d->state.text_colour);
  style.underline = f.lfUnderline != 0;
  style.strike_out = f.lfStrikeOut != 0;
  int y = top;
  for (const Line& l : lines) {
    const int w = gdi::MeasureRun(face, l.text, 0, l.text.size());
    int x = rect->left;
    if ((format & DT_CENTER) != 0) {
      x = rect->left + (width - w) / 2;
    } else if ((format & DT_RIGHT) != 0) {
      x = rect->right - w;
    }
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
    y += line_height;
  }
  return (format & (DT_VCENTER | DT_BOTTOM)) != 0 ? top - rect->top + block : block;
}

}  // namespace ce
