/*
 * Sets the time zone from a map dragged sideways and the daylight hour from a switch. InitApplet
 * reads the system's zone and turns its index into a map offset; a drag turns the offset back into
 * an index, and ApplyZone sends the result to the system, the registry and the clock. committed_
 * is the offset at the start of a drag and current_ the one on screen; they meet again on release.
 */
#include "app_shell/systemsetting/meridian_page.h"

#include <algorithm>
#include <cstdlib>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/time_zone_record.h"
#include "app_shell/systemsetting/zone_table.h"
#include "ce/registry.h"

namespace applets {
namespace {

constexpr char16_t kClockKey[] = u"Software\\Microsoft\\Clock";
constexpr ce::COLORREF kMapKey = 0xFF0FFF;
// Between the caption's area and the offset's.
constexpr int kCaptionGap = 4;

ce::DWORD ReadAutoDst() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kClockKey, 0, 0, &key) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD value = 0, size = sizeof value, type = 0;
  if (ce::RegQueryValueEx(key, u"AutoDST", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) !=
          ce::ERROR_SUCCESS ||
      type != ce::REG_DWORD) {
    // The query may have filled the variable from a value of another type, so it is cleared on any
    // failure.
    value = 0;
  }
  ce::RegCloseKey(key);
  return value;
}

// The key is opened, never created.
void WriteAutoDst(ce::DWORD value) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kClockKey, 0, 0, &key) != ce::ERROR_SUCCESS) return;
  ce::RegSetValueEx(key, u"AutoDST", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  ce::RegCloseKey(key);
}

// The record the registry backup collects (HKLM\Time), as the system keeps it.
void StoreZoneRecord(const ce::TIME_ZONE_INFORMATION& zone) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Time", 0, 0, &key) != ce::ERROR_SUCCESS) return;
  uint8_t bytes[172];
  Time_Zone_Encode(zone, bytes);
  ce::RegSetValueEx(key, u"MeridianInformation", 0, ce::REG_BINARY, bytes, sizeof bytes);
  ce::RegCloseKey(key);
}

}  // namespace

MeridianLayout MakeMeridianLayout(bool large) {
  MeridianLayout l;
  if (large) {
    l.map = {25, 34, 455, 272};
    // Map columns per zone: in this layout index 3 stands at offset 36.
    l.step = 12;
    l.offsetText = {330, 0, 470, 35};
    l.daylight = {37, 211, 119, 248};
    l.lens = {25, 34, 455, 272};
  } else {
    l.map = {0, 41, 320, 230};
    l.step = 9;
    l.offsetText = {214, 0, 314, 34};
    l.daylight = {123, 199, 197, 232};
    l.lens = {70, 32, 250, 100};
  }
  return l;
}

CMeridianPage::CMeridianPage() : AppletPage(u"TIME_STRING_TZ", {true, true}) {}

void CMeridianPage::InitApplet() {
  layout_ = MakeMeridianLayout(Geometry().large);
  // The offset shares the title bar: the caption keeps to its left.
  ce::RECT caption = Geometry().caption;
  // In the large layout this gives min(420, 330 - 4) = 326, in the small one min(275, 214 - 4) =
  // 210.
  caption.right = std::min(caption.right, layout_.offsetText.left - kCaptionGap);
  SetCaptionArea(caption);
  SetBackground(Picture(u"TZMapBKG.png", true));
  map_ = Picture(u"TZMap.png");
  lens_ = Picture(u"TZCircle.png");
  daylightOn_ = Picture(u"TZdlon.png");
  daylightOff_ = Picture(u"TZdloff.png");
  // Read before the next line overwrites the value. AutoDST is 1 only around the SetDaylightTime
  // call; afterwards the setting read here is written back as 0 or 1.
  daylight_ = ReadAutoDst() != 0 ? 1 : 0;
  WriteAutoDst(1);
  ce::SetDaylightTime(daylight_);
  WriteAutoDst(daylight_);
  ce::GetTimeZoneInformation(&zone_);
  index_ = ZoneIndexOfBias(zone_.Bias);
  // Places the map on the system's zone, so the first drag starts from there.
  committed_ = current_ = index_ * layout_.step;
}

void CMeridianPage::DrawDaylight(ce::HDC dc) {
  const ce::RECT& d = layout_.daylight;
  BlendBitmap(dc, daylight_ ? daylightOn_ : daylightOff_, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, 255);
}

void CMeridianPage::DrawContent(ce::HDC page) {
  const ce::RECT& r = layout_.map;
  const int x0 = r.left, w = MapWidth(), h = r.bottom - r.top, m = current_;
  if (map_) {
    // The map turns right as the offset grows: its last m columns wrap to the left edge.
    const ce::HDC src = ce::CreateCompatibleDC(page);
    const ce::HGDIOBJ old = ce::SelectObject(src, map_);
    // The picture is read at the same coordinates as the page, so it must hold the map at its page
    // position. With a width of 430 and m = 36, columns 0 to 393 are drawn 36 further right, and
    // the next call puts 394 to 429 at the left edge.
    ce::TransparentImage(page, x0 + m, r.top, w - m, h, src, x0, r.top, w - m, h, kMapKey);
    if (m > 0) ce::TransparentImage(page, x0, r.top, m, h, src, x0 + w - m, r.top, m, h, kMapKey);
    ce::SelectObject(src, old);
    ce::DeleteDC(src);
  }
  const ce::RECT& lens = layout_.lens;
  BlendBitmap(page, lens_, lens.left, lens.top, lens.right - lens.left, lens.bottom - lens.top, 0, 0, 255);
  // At the right end of the title bar, clear of the lens and its meridian.
  TextStyle style;
  style.height = 18;
  style.weight = 600;
  style.flags = ce::DT_RIGHT | ce::DT_VCENTER | ce::DT_SINGLELINE;
  DrawPageText(page, ZoneOffsetText(kZoneBiases[static_cast<size_t>(index_)]), layout_.offsetText, style);
  DrawDaylight(page);
}

void CMeridianPage::ApplyZone() {
  zone_.Bias = kZoneBiases[static_cast<size_t>(index_)];
  ce::SYSTEMTIME local{};
  // The local time is taken before the zone changes and set again at the end; otherwise the
  // displayed clock would jump by the difference between the zones.
  ce::GetLocalTime(&local);
  WriteAutoDst(daylight_);
  // Both biases get the same value, so the hour counts whichever period the system considers
  // current. A Bias of -60 with the switch on totals -120, two hours ahead of UTC.
  zone_.StandardBias = daylight_ ? -60 : 0;
  zone_.DaylightBias = daylight_ ? -60 : 0;
  ce::SetMeridianInformation(&zone_);
  StoreZoneRecord(zone_);
  ce::SetLocalTime(&local);
}

void CMeridianPage::OnPagePress(ce::POINT p) {
  down_ = p;
  // Remembered for the whole gesture: OnPageMove leaves the map alone when the press began on the
  // switch.
  pressInSwitch_ = Contains(layout_.daylight, p);
  if (pressInSwitch_) {
    PlayClick();
    daylight_ = daylight_ ? 0 : 1;
    DrawDaylight(PageDC());
    CopyToWindow(layout_.daylight);
    ApplyZone();
  }
}

void CMeridianPage::OnPageMove(ce::POINT p) {
  const int dx = p.x - down_.x;
  // More than 5 pixels sideways make a drag, and it stays one until release, even if the finger
  // returns to its starting point.
  if (std::abs(dx) > 5) dragging_ = true;
  if (p.y <= layout_.map.top || Contains(layout_.daylight, p)) return;
  if (!dragging_ || pressInSwitch_) return;
  // Computed from the committed offset and the full distance since the press, so rounding or
  // skipped moves do not accumulate.
  current_ = WrapMapOffset(committed_, dx, MapWidth());
  index_ = ZoneIndexOfOffset(current_, layout_.step);
  ApplyZone();
  ShowPage();
}

void CMeridianPage::OnPageRelease(ce::POINT) {
  // Makes the shown offset the origin of the next drag, which would otherwise jump back to the old
  // position.
  if (dragging_) committed_ = current_;
  dragging_ = false;
}

}  // namespace applets
