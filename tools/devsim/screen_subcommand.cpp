/*
 * Runs a device for a stretch of device time and saves its screen as PNG files. The option
 * callbacks fill one shared state, prepare sizes the screen from it, and run then works in a fixed
 * order: the demonstration page, the timed shots by rising time, the live view or the plain rest
 * of the run, and last the final shot. A shot that cannot be written ends the run with code 1.
 */
#include "tools/devsim/screen_subcommand.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/live_view.h"
#include "ce/sim/screen.h"

namespace devsim {
namespace {

struct Shot {
  double at = 0;  // device seconds from the start of the run
  std::filesystem::path file;
};

// One instance is shared by the option, prepare and run callbacks. The area counts only when
// has_area is set, and an empty final_shot means no picture at the end.
struct ScreenState {
  int width = 480, height = 272;
  std::vector<Shot> shots;
  std::filesystem::path final_shot;
  bool has_area = false;
  ce::RECT area{};
  bool demo = false;
  bool live = false;
  int scale = 2;
};

// Appends to out and leaves what it has read so far there on failure. An empty text succeeds with
// no numbers, so callers must check the count as well as the result.
bool ParseInts(const std::string& text, char separator, std::vector<int>& out) {
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) {
    try {
      size_t used = 0;
      out.push_back(std::stoi(part, &used));
      // stoi stops quietly at the first character it cannot use: "48a" reads 48 with used 2 of 3,
      // and is refused here.
      if (used != part.size()) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

// A page that shows the drawing layer at work: fills, keyed and blended pictures, text.
void DrawDemo(int width, int height) {
  using namespace ce;
  // A null window gives the device context of the whole screen.
  const HDC screen = GetDC(nullptr);
  const RECT all{0, 0, width, height};
  FillRect(screen, &all, CreateSolidBrush(RGB(16, 32, 72)));
  SelectObject(screen, CreateFont(18, 0, 0, 0, FW_BOLD, 0, 0, 0, 1, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma"));
  SetTextColor(screen, RGB(255, 255, 255));
  SetBkMode(screen, TRANSPARENT);
  RECT title{0, 8, width, 40};
  DrawText(screen, u"&Navigation", -1, &title, DT_CENTER | DT_SINGLELINE);
  SelectObject(screen, CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, CLEARTYPE_QUALITY, 0, u"Arial"));
  RECT body{16, 48, width - 16, height - 16};
  DrawText(screen,
           u"Turn right onto the main road, then keep left at the fork and follow the signs to the "
           u"harbour. The route avoids toll roads and ferries.",
           -1, &body, DT_WORDBREAK | DT_END_ELLIPSIS);
  BITMAPINFO info{};
  // The negative height makes the rows run from the top down, so row y starts at word y * 64; at
  // 32 bits a pixel the rows need no padding.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP glass = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* words = static_cast<uint32_t*>(bits);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // Runs from 0 to (63 + 63) * 2 = 252, so it fits a byte. Premultiplied colour must not
      // exceed its alpha: red equals a and green is half of it, so the last pixel is 0xFCFC7E00.
      const uint32_t a = (x + y) * 2;  // premultiplied orange
      words[y * 64 + x] = (a << 24) | (a << 16) | ((a / 2) << 8);
    }
  }
  const HDC memory = CreateCompatibleDC(nullptr);
  SelectObject(memory, glass);
  // Stretches the 64x64 picture to 120x90. On a 480x272 screen its corner lies at 340,162. The
  // constant 255 leaves the blending to the pixels' own alpha.
  AlphaBlend(screen, width - 140, height - 110, 120, 90, memory, 0, 0, 64, 64,
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The context goes first, because GDI does not delete a bitmap that is still selected into one.
  DeleteDC(memory);
  DeleteObject(glass);
  ReleaseDC(nullptr, screen);
}

// A null area captures the whole screen. On failure the message is already printed, so the caller
// only has to return its exit code.
bool WriteShot(Session& session, const ScreenState& s, const std::filesystem::path& file) {
  const ce::sim::Image image = ce::sim::CaptureScreen(session.Device(), s.has_area ? &s.area : nullptr);
  std::string error;
  if (!ce::sim::WritePng(file, image, &error)) {
    session.Err() << "devsim screen: " << error << "\n";
    return false;
  }
  session.Out() << "screenshot " << file.string() << " " << image.width << "x" << image.height << "\n";
  return true;
}

}  // namespace

Subcommand ScreenSubcommand(DeviceSettings&) {
  auto s = std::make_shared<ScreenState>();
  Subcommand sub;
  sub.name = "screen";
  sub.summary = "the device's screen: PNG screenshots, a demonstration page, the live view";
  sub.options = {
      {"--size", "WxH", "screen size, 480x272 (default) or 320x240",
       [s](const std::string& v, std::string& error) {
         std::vector<int> wh;
         // The two sizes are tested as pairs, so a mix such as 480x240 is refused.
         if (!ParseInts(v, 'x', wh) || wh.size() != 2 ||
             !((wh[0] == 480 && wh[1] == 272) || (wh[0] == 320 && wh[1] == 240))) {
           error = "--size takes 480x272 or 320x240";
           return false;
         }
         s->width = wh[0];
         s->height = wh[1];
         return true;
       }},
      {"--shot", "FILE", "write the screen as PNG at the end of the run",
       [s](const std::string& v, std::string&) {
         s->final_shot = v;
         return true;
       }},
      {"--shot-at", "SECONDS:FILE", "write the screen as PNG at this device time; may repeat",
       [s](const std::string& v, std::string& error) {
         // Splitting at the first colon lets the file name hold colons too: "2.5:C:\a.png" gives
         // 2.5 and "C:\a.png".
         const size_t colon = v.find(':');
         try {
           size_t used = 0;
           const double at = colon == std::string::npos ? -1 : std::stod(v.substr(0, colon), &used);
           // used must reach the colon, so "2s:a.png" is refused. Throwing here sends these cases
           // down the same error path as a number stod cannot read.
           if (colon == std::string::npos || used != colon || at < 0 || colon + 1 == v.size()) throw std::exception();
           s->shots.push_back(Shot{at, v.substr(colon + 1)});
         } catch (const std::exception&) {
           error = "--shot-at takes SECONDS:FILE";
           return false;
         }
         return true;
       }},
      {"--area", "L,T,R,B", "screenshots of this rectangle only (a window's)",
       [s](const std::string& v, std::string& error) {
         std::vector<int> r;
         // Requiring right > left and bottom > top keeps an empty or inverted rectangle out of the
         // captures.
         if (!ParseInts(v, ',', r) || r.size() != 4 || r[2] <= r[0] || r[3] <= r[1]) {
           error = "--area takes L,T,R,B with R > L and B > T";
           return false;
         }
         s->has_area = true;
         s->area = ce::RECT{r[0], r[1], r[2], r[3]};
         return true;
       }},
      {"--demo", "", "draw a demonstration page first",
       [s](const std::string&, std::string&) {
         s->demo = true;
         return true;
       }},
      {"--live", "", "show the screen in a window (builds with NAV_LIVE_VIEW); runs until it is closed",
       [s](const std::string&, std::string&) {
         s->live = true;
         return true;
       }},
      {"--scale", "N", "live view scale, 1 to 8 (default 2)",
       [s](const std::string& v, std::string& error) {
         std::vector<int> n;
         if (!ParseInts(v, ',', n) || n.size() != 1 || n[0] < 1 || n[0] > 8) {
           error = "--scale takes 1 to 8";
           return false;
         }
         s->scale = n[0];
         return true;
       }},
  };
  sub.prepare = [s](Session& session) -> std::string {
    ce::sim::ConfigureScreen(session.Device(), s->width, s->height);
    return {};
  };
  sub.run = [s](Session& session) -> int {
    if (s->demo) session.RunAsGuest([&] { DrawDemo(s->width, s->height); });
    // Options may come in any order, but device time runs only forward.
    std::sort(s->shots.begin(), s->shots.end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
    double now = 0;
    for (const Shot& shot : s->shots) {
      // RunFor takes a length, not a moment: shots at 2 and 5 s run 2 s and then 3 s.
      session.RunFor(shot.at - now);
      now = std::max(now, shot.at);
      if (!WriteShot(session, *s, shot.file)) return 1;
    }
    const double seconds = session.Settings().seconds;
    if (s->live) {
      int64_t frames = 0;
      // 0 means no time limit, so the view runs until its window is closed. With 10 s set and the
      // last shot at 4 s, the limit is 6 s.
      const double limit = seconds > now ? seconds - now : 0;
      std::string error;
      const bool shown = ce::sim::RunLiveView(
          session.Device(), s->scale,
          [&session](const ce::sim::StylusEvent& e) {
            // Indexed by the event's kind, so this order must match the values of that
            // enumeration.
            static constexpr const char* kNames[] = {"down", "move", "up"};
            std::ostringstream line;
            line << "stylus " << kNames[e.kind] << " " << e.x << "," << e.y;
            session.Out() << line.str() << "\n";
          },
          [&] {
            // Each call moves the device on by 16 ms and returns false once the limit is reached:
            // 6 s take about 375 frames.
            session.RunFor(0.016);
            ++frames;
            return limit <= 0 || frames * 0.016 < limit;
          },
          &error);
      if (!shown) {
        session.Err() << "devsim screen: " << error << "\n";
        return 1;
      }
      now += static_cast<double>(frames) * 0.016;
    } else {
      session.RunFor(seconds - now);
    }
    if (!s->final_shot.empty() && !WriteShot(session, *s, s->final_shot)) return 1;
    return 0;
  };
  return sub;
}

}  // namespace devsim
