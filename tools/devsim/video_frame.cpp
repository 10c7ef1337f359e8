// The engine's picture of a file at a device time.
#include "tools/devsim/video_frame.h"

#include <algorithm>
#include <ostream>

#include "ce/kernel.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/media.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/engine/media_source.h"
#include "media/kinolet/engine/pin_wrapper.h"
#include "media/kinolet/engine/player_engine.h"
#include "platform/plugins/ks_flt_eq/ks_flt_eq.h"
#include "platform/plugins/ks_flt_fr/ks_flt_fr.h"
#include "platform/plugins/ks_flt_vr/ks_flt_vr.h"
#include "tools/devsim/utf_text.h"

namespace kinolet {
namespace {

constexpr char16_t kProgram[] = u"\\ShellDisk\\VideoPlayer\\Kinolet.exe";
constexpr char16_t kFilters[] = u"\\ShellDisk\\VideoPlayer\\Filters\\";
constexpr char16_t kClipFolder[] = u"\\My Documents\\";
constexpr int kMaxSide = 2048;

// A popup window without a frame at the screen's top left corner, made exactly as large as the
// picture, so that capturing it gives the video with no border round it.
ce::HWND VideoWindow(int width, int height) {
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = &ce::DefWindowProc;
  wc.lpszClassName = reinterpret_cast<ce::LPCWSTR>(u"ksVideoFrame");
  ce::RegisterClass(&wc);
  return ce::CreateWindowEx(0, wc.lpszClassName, nullptr, ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, width, height,
                            ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
}

}  // namespace

// Copies the clip to the device, installs the engine's parts, then opens the clip twice: once to
// read the picture's size and once to play it. The size must be known first, because the screen
// and then the window are fitted to it before playing.
std::string WriteVideoFrame(devsim::Session& session, const VideoFrameRequest& request) {
  ce::sim::Device& device = session.Device();
  // The clip goes onto the device under a plain name (no host path reaches the device).
  std::string name = request.file.filename().string();
  // Bytes outside printable ASCII become '_', and so does the backslash, which separates folders
  // on the device. A UTF-8 "é" is two bytes and so gives "__".
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '\\' || c < ' ' || c > '~'; }, '_');
  std::error_code ec;
  const std::filesystem::path folder = device.FileSystemRoot() / "My Documents";
  std::filesystem::create_directories(folder, ec);
  std::filesystem::copy_file(request.file, folder / name, std::filesystem::copy_options::overwrite_existing, ec);
  // ec holds copy_file's result by now; a folder that could not be made shows up as a failed copy.
  if (ec) return "cannot copy " + request.file.string() + ": " + ec.message();
  const std::u16string clip = std::u16string(kClipFolder) + devsim::Utf16(name);

  if (!ce::sim::InstallQuartz(device) || !ks::InstallKsFltFr(device, std::u16string(kFilters) + u"ksFltFR.dll") ||
      !ks::InstallKsFltVr(device, std::u16string(kFilters) + u"ksFltVR.dll") ||
      !ks::InstallKsFltEq(device, std::u16string(kFilters) + u"ksFltEQ.dll")) {
    return "cannot install the filter plug-ins";
  }
  std::shared_ptr<ce::sim::Process> player = device.NewProcess(u"Kinolet.exe");
  ce::sim::SetProgramPath(*player, kProgram);

  int32_t width = 0, height = 0;
  std::string error;
  session.RunInProcess(*player, [&] {
    CPlayerEngine engine;
    if (!engine.OpenPath(clip.c_str())) {
      error = "the player engine cannot open " + request.file.string();
      return;
    }
    if (!engine.HasVideo() || !engine.GetSource()->GetVideoPin()->GetVideoSize(width, height)) {
      error = request.file.string() + " has no picture";
    }
  });
  if (!error.empty()) return error;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return "unusable picture size";
  const ce::SIZE screen = ce::sim::ScreenSize(device);
  // The screen only grows, each side on its own: a 320x400 picture on a 480x272 screen makes it
  // 480x400.
  if (width > screen.cx || height > screen.cy) {
    ce::sim::ConfigureScreen(device, std::max<int>(width, screen.cx), std::max<int>(height, screen.cy));
  }

  std::optional<ce::sim::Image> image;
  int64_t shownAtMs = 0;
  session.RunInProcess(*player, [&] {
    const ce::HWND window = VideoWindow(width, height);
    CPlayerEngine engine;
    engine.SetOwnerWindow(window);
    if (!engine.OpenPath(clip.c_str()) || !engine.Run()) {
      error = "the player engine cannot play " + request.file.string();
    } else {
      // Adding 0.5 rounds to the nearest millisecond: 1.2346 s gives 1234.6 + 0.5, cut to 1235.
      ce::Sleep(static_cast<ce::DWORD>(request.seconds * 1000.0 + 0.5));
      // Pausing first keeps playback from moving on while the window is captured.
      engine.Pause(0, 0);
      shownAtMs = static_cast<int64_t>(request.seconds * 1000.0 + 0.5);
      image = ce::sim::CaptureWindow(device, window);
    }
    // Reached after a failed start too. The engine is closed before the window is destroyed, since
    // it was given that window as its owner.
    engine.Close(0, 0);
    ce::DestroyWindow(window);
  });
  if (!error.empty()) return error;
  if (!image) return "no picture to capture";
  if (!ce::sim::WritePng(request.png, *image, &error)) return error;
  session.Out() << "frame at " << shownAtMs << " ms, " << width << "x" << height << " -> " << request.png.string()
                << "\n";
  return {};
}

}  // namespace kinolet
