#include "app_shell/systemsetting/information_lines.h"

#include <algorithm>

namespace applets {
namespace {

std::u16string Pair(const std::u16string& label, const std::u16string& value) { return label + u" : " + value; }

struct Screen {
  int width, bottom, height, minHeight;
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
    FlowRows(ordered, 44, 22, 318, screen);
    for (size_t k = 1; k < lines.size(); ++k) lines[k].rect = indent(lines[k].rect, false);
    return lines;
  }

  // Two lines of one row stand side by side, the second from the row's middle when the first
  // leaves room for it. When both cannot be read whole there, every line from that row down
  // takes a row of its own, the rows closer together, down to the screen's bottom.
  constexpr int kGap = 12, kBottom = 272, kPitch = 27, kHeight = 20;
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
      return lines;
    }
    std::vector<size_t> below;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (placed[k].row >= placed[i].row) below.push_back(k);
    }
    std::stable_sort(below.begin(), below.end(), [&](size_t a, size_t b) { return placed[a].row < placed[b].row; });
    const int top = rows[placed[i].row].top;
    const int pitch = std::min(kPitch, (kBottom - top) / static_cast<int>(below.size()));
    for (size_t n = 0; n < below.size(); ++n) {
      ce::RECT& own = lines[below[n]].rect;
      own = indent({0, top + static_cast<int32_t>(n) * pitch, 480, 0}, false);
      own.bottom = own.top + std::min(kHeight, pitch);
    }
    return lines;
  }
  return lines;
}

// A line wider than its row reaches right up to the next line of its band (or the screen's
// edge), then gets smaller until it fits.
void FitLines(std::vector<InfoLine>& lines, const InfoTextWidth& width, const Screen& screen) {
  constexpr int kGap = 12;
  for (InfoLine& line : lines) {
    int room = line.rect.right - line.rect.left;
    if (width(line.text, line.height) <= room) continue;
    if (line.flags == 4) {
      int right = screen.width - 2;
      for (const InfoLine& other : lines) {
        const bool sameBand = other.rect.top < line.rect.bottom && line.rect.top < other.rect.bottom;
        if (&other != &line && sameBand && other.rect.left >= line.rect.right) {
          right = std::min<int>(right, other.rect.left - kGap);
        }
      }
      line.rect.right = std::max<int>(line.rect.right, right);
      room = line.rect.right - line.rect.left;
    }
    while (line.height > screen.minHeight && width(line.text, line.height) > room) --line.height;
  }
}

}  // namespace

std::vector<ce::RECT> InformationRows(bool wideLayout, bool largeScreen) {
  if (wideLayout) {
    return {{0, 47, 480, 67},   {0, 74, 240, 94},   {240, 74, 480, 94}, {0, 101, 240, 121}, {240, 101, 480, 121},
            {0, 128, 480, 148}, {0, 155, 480, 175}, {0, 182, 480, 202}, {0, 209, 480, 229}, {0, 235, 480, 249}};
  }
  if (largeScreen) {
    return {{65, 47, 420, 67},   {65, 74, 440, 94},   {65, 101, 440, 121}, {65, 128, 440, 148},
            {65, 155, 440, 175}, {65, 182, 440, 202}, {65, 209, 440, 229}, {65, 236, 440, 256}};
  }
  return {{22, 63, 310, 79},   {22, 84, 318, 100},  {22, 105, 318, 121}, {22, 126, 318, 142},
          {22, 147, 318, 163}, {22, 168, 318, 184}, {22, 189, 318, 205}, {22, 210, 318, 226}};
}

std::vector<InfoLine> InformationLines(const InfoFacts& f, const InfoTextWidth& width) {
  const Screen screen = f.largeScreen ? Screen{480, 272, 20, 14} : Screen{320, 238, 16, 11};
  std::vector<InfoLine> lines =
      PlacedLines(f, screen, [&](const std::u16string& text) { return width(text, screen.height); });
  for (InfoLine& line : lines) line.height = screen.height;
  FitLines(lines, width, screen);
  return lines;
}

}  // namespace applets
