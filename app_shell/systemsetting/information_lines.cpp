#include "app_shell/systemsetting/information_lines.h"

#include <algorithm>

namespace applets {
namespace {

std::u16string Pair(const std::u16string& label, const std::u16string& value) { return label + u" : " + value; }

// The page's panel (the framed area of "information.png": (20,45)-(460,265) at 480x272,
// (10,40)-(310,230) at 320x240) less a small margin: every line stays inside it.
struct Screen {
  int width, bottom, height, minHeight;
  int left, right;  // the panel's inner edges
};

// One row per line from `top` down to the screen's bottom, the rows closer together when
// they do not all fit at the usual pitch.
void FlowRows(std::vector<InfoLine*> lines, int top, int left, int right, const Screen& screen) {
  constexpr int kPitch = 27;
  if (lines.empty()) return;
  const int usual = screen.width == 480 ? kPitch : 21;
  const int pitch = std::min(usual, (screen.bottom - top) / static_cast<int>(lines.size()));
  for (size_t n = 0; n < lines.size(); ++n) {
    ce::RECT& own = lines[n]->rect;
    own = {left, top + static_cast<int32_t>(n) * pitch, right, 0};
    own.bottom = own.top + std::min(screen.height + 4, pitch);
  }
}

// The lines' bands (lines of one top stand side by side) one below the other from `top`, at the
// usual pitch or closer when they do not all fit above `bottom`: no empty band between them.
void SpreadBands(std::vector<InfoLine>& lines, int top, int bottom, int usualPitch, int height) {
  std::vector<int32_t> tops;
  for (const InfoLine& line : lines) tops.push_back(line.rect.top);
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  if (tops.empty()) return;
  const int pitch = std::min(usualPitch, (bottom - top) / static_cast<int>(tops.size()));
  for (InfoLine& line : lines) {
    const auto band = std::lower_bound(tops.begin(), tops.end(), line.rect.top) - tops.begin();
    line.rect.top = top + static_cast<int32_t>(band) * pitch;
    line.rect.bottom = line.rect.top + std::min(height, pitch);
  }
}

std::vector<InfoLine> PlacedLines(const InfoFacts& f, const Screen& screen,
                                  const std::function<int(const std::u16string&)>& width) {
  const std::vector<ce::RECT> rows = InformationRows(f.wideLayout, f.largeScreen);
  const bool uuidShown = f.uuidStyle == 1 || f.uuidStyle == 2;
  const std::u16string model =
      f.modelFailed ? f.modelLabel + u" : Fail to get model name." : Pair(f.modelLabel, f.model);
  std::vector<InfoLine> lines;
  auto indent = [&](ce::RECT r, bool wideModel) {
    if (!uuidShown && !wideModel) r.left += 24;
    return r;
  };
  if (!f.wideLayout) {
    std::vector<std::u16string> texts = {model,
                                         Pair(f.osLabel, f.os),
                                         Pair(f.shellLabel, f.shell),
                                         Pair(f.gpsLabel, f.gps),
                                         Pair(f.serialLabel, f.serial),
                                         u"BootLoader : " + f.bootLoader};
    if (f.bluetooth) texts.push_back(u"BT Version : " + *f.bluetooth);
    if (uuidShown) texts.push_back(u"UUID : " + f.uuid);
    for (size_t i = 0; i < texts.size() && i < rows.size(); ++i) lines.push_back({texts[i], indent(rows[i], false), 4});
    return lines;
  }
  // Wide layout: each line has its row (table order).
  struct Placed {
    std::u16string text;
    size_t row;
  };
  std::vector<Placed> placed = {{model, 0},
                                {Pair(f.osLabel, f.os), 5},
                                {Pair(f.shellLabel, f.shell), 3},
                                {Pair(f.gpsLabel, f.gps), 7},
                                {u"StepLDR : " + f.stepLoader, 1},
                                {u"EBoot : " + f.eboot, 2},
                                {u"VideoPlayer : " + f.videoPlayer, 4}};
  if (f.dtv) placed.push_back({u"DTV : " + *f.dtv, 6});
  placed.push_back({Pair(f.serialLabel, f.serial), f.serialWithBluetoothRow ? size_t{8} : size_t{6}});
  if (f.bluetooth) placed.push_back({u"BT Version : " + *f.bluetooth, 8});
  if (uuidShown) placed.push_back({u"UUID : " + f.uuid, 9});
  for (const Placed& p : placed) lines.push_back({p.text, indent(rows[p.row], p.row == 0), p.row == 0 ? 5u : 4u});
  if (!f.largeScreen) {
    // The wide rows do not fit the small screen: a row each, in the rows' order.
    std::vector<InfoLine*> ordered;
    for (size_t row = 0; row < rows.size(); ++row) {
      for (size_t k = 0; k < placed.size(); ++k) {
        if (placed[k].row == row) ordered.push_back(&lines[k]);
      }
    }
    FlowRows(ordered, 44, 22, screen.right, screen);
    for (size_t k = 1; k < lines.size(); ++k) lines[k].rect = indent(lines[k].rect, false);
    return lines;
  }

  // Two lines of one row stand side by side, the second from the row's middle when the first
  // leaves room for it. When both cannot be read whole there, every line from that row down
  // takes a row of its own. The rows that hold lines are then spread evenly down the panel.
  constexpr int kGap = 12, kPitch = 27, kHeight = 20;
  const int bottom = screen.bottom;
  for (size_t i = 0; i < placed.size(); ++i) {
    size_t j = i + 1;
    while (j < placed.size() && placed[j].row != placed[i].row) ++j;
    if (j == placed.size()) continue;
    const ce::RECT r = lines[i].rect;
    const int first = width(placed[i].text), second = width(placed[j].text);
    if (first + kGap + second <= r.right - r.left) {
      const int middle = (rows[placed[i].row].left + rows[placed[i].row].right) / 2 + (uuidShown ? 0 : 24);
      const int start = std::max<int>(r.left + first + kGap, std::min<int>(middle, r.right - second));
      lines[i].rect.right = start - kGap;
      lines[j].rect.left = start;
      break;
    }
    std::vector<size_t> below;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (placed[k].row >= placed[i].row) below.push_back(k);
    }
    std::stable_sort(below.begin(), below.end(), [&](size_t a, size_t b) { return placed[a].row < placed[b].row; });
    const int top = rows[placed[i].row].top;
    const int pitch = std::min(kPitch, (bottom - top) / static_cast<int>(below.size()));
    for (size_t n = 0; n < below.size(); ++n) {
      ce::RECT& own = lines[below[n]].rect;
      own = indent({screen.left, top + static_cast<int32_t>(n) * pitch, screen.right, 0}, false);
      own.bottom = own.top + std::min(kHeight, pitch);
    }
    break;
  }
  SpreadBands(lines, rows.front().top, bottom, kPitch, kHeight);
  return lines;
}

// A line wider than its row reaches right up to the gap before the next line of its band (or
// the panel's edge). The lines that begin their bands form the page's column: when one of them still does
// not fit, the whole column starts further left, as far as the panel's edge, so that every line
// keeps the one left edge. A line that does not fit even then gets smaller until it does.
void FitLines(std::vector<InfoLine>& lines, const InfoTextWidth& width, const Screen& screen) {
  constexpr int kGap = 12;
  auto sameBand = [](const InfoLine& a, const InfoLine& b) {
    return a.rect.top < b.rect.bottom && b.rect.top < a.rect.bottom;
  };
  std::vector<InfoLine*> column;
  for (InfoLine& line : lines) {
    if (line.flags != 4) continue;
    int right = screen.right;
    bool first = true;
    for (const InfoLine& other : lines) {
      if (&other == &line || !sameBand(other, line)) continue;
      if (other.rect.left >= line.rect.right) right = std::min<int>(right, other.rect.left - kGap);
      if (other.rect.right <= line.rect.left) first = false;
    }
    if (width(line.text, line.height) > line.rect.right - line.rect.left) {
      line.rect.right = std::max<int>(line.rect.right, right);
    }
    // A line that fills its row keeps the gap to the next line of its band: the two never read
    // as one ("1.0.0VideoPlayer").
    line.rect.right = std::min<int>(line.rect.right, right);
    if (first) column.push_back(&line);
  }
  int start = screen.right;
  for (const InfoLine* line : column) start = std::min<int>(start, line->rect.left);
  int wanted = start;
  for (const InfoLine* line : column) {
    wanted = std::min<int>(wanted, line->rect.right - width(line->text, line->height));
  }
  wanted = std::max(wanted, screen.left);
  for (InfoLine* line : column) line->rect.left = std::min<int>(line->rect.left, wanted);
  for (InfoLine& line : lines) {
    while (line.height > screen.minHeight && width(line.text, line.height) > line.rect.right - line.rect.left) {
      --line.height;
    }
  }
}

}  // namespace

std::vector<ce::RECT> InformationRows(bool wideLayout, bool largeScreen) {
  // The wide rows span the screen from edge to edge in two columns: here they span the panel,
  // whose frame starts 20 pixels in from either edge.
  if (wideLayout) {
    return {{24, 47, 456, 67},   {24, 74, 240, 94},   {240, 74, 456, 94},  {24, 101, 240, 121}, {240, 101, 456, 121},
            {24, 128, 456, 148}, {24, 155, 456, 175}, {24, 182, 456, 202}, {24, 209, 456, 229}, {24, 235, 456, 249}};
  }
  if (largeScreen) {
    return {{65, 47, 420, 67},   {65, 74, 440, 94},   {65, 101, 440, 121}, {65, 128, 440, 148},
            {65, 155, 440, 175}, {65, 182, 440, 202}, {65, 209, 440, 229}, {65, 236, 440, 256}};
  }
  // The small screen's rows end at the panel's inner edge (306), not 8 pixels past its frame.
  return {{22, 63, 306, 79},   {22, 84, 306, 100},  {22, 105, 306, 121}, {22, 126, 306, 142},
          {22, 147, 306, 163}, {22, 168, 306, 184}, {22, 189, 306, 205}, {22, 210, 306, 226}};
}

std::vector<InfoLine> InformationLines(const InfoFacts& f, const InfoTextWidth& width) {
  const Screen screen = f.largeScreen ? Screen{480, 263, 20, 14, 24, 456} : Screen{320, 228, 16, 11, 14, 306};
  std::vector<InfoLine> lines =
      PlacedLines(f, screen, [&](const std::u16string& text) { return width(text, screen.height); });
  for (InfoLine& line : lines) line.height = screen.height;
  FitLines(lines, width, screen);
  return lines;
}

}  // namespace applets
