// Drawing per frame on one core at 480x272: a full-screen per-pixel alpha blend, and a
// full-screen page of anti-aliased text (DejaVu Sans through the "Tahoma" face map, word
// wrapped). Reports frames per second of wall time (goal: at least 60 for each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/gdi.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"

namespace {

using namespace ce;

// Owns a simulated device in a temporary folder of its own, with one process on it, for the length
// of a benchmark.
class BenchDevice {
 public:
  BenchDevice() {
    // mkdtemp writes the unique name over the X characters in place, so the string must be
    // writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "gdi-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    sim::DeviceOptions options;
    options.root = root_ / "device";
    device_ = std::make_unique<sim::Device>(options);
    process_ = device_->NewProcess(u"bench");
  }
  ~BenchDevice() {
    // The process goes before the device that made it, and the folder is removed only after both.
    process_.reset();
    device_.reset();
    // With an error code, remove_all reports file errors there and does not throw out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  sim::Process& process() { return *process_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<sim::Device> device_;
  std::shared_ptr<sim::Process> process_;
};

// Runs the frame loop on a guest thread and reports frames per second.
template <class Setup>
void RunFrames(benchmark::State& state, Setup setup) {
  BenchDevice device;
  device.process().Run([&] {
    // Setup runs on the same guest thread as the frames but before the clock starts, so creating
    // bitmaps and fonts is not counted. 600 frames in 5 seconds give 120 fps.
    auto frame = setup();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = static_cast<double>(state.iterations()) / seconds;
  });
}

void BM_FullScreenAlphaBlend(benchmark::State& state) {
  RunFrames(state, [] {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, with the first word at the top left.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 480, -272, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* words = static_cast<uint32_t*>(bits);
    for (uint32_t i = 0; i < 480u * 272u; ++i) {
      const uint32_t a = i % 256;  // premultiplied grey ramp
      // Premultiplied colour must not exceed its alpha, which the divisions ensure: alpha 200
      // gives 100, 66 and 50.
      words[i] = (a << 24) | (a / 2 << 16) | (a / 3 << 8) | (a / 4);
    }
    const HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, picture);
    const HDC screen = GetDC(nullptr);
    // Captured by value, because the locals of setup are gone when the frames run.
    return [=] {
      // A constant alpha of 255 leaves the blending to the per-pixel alpha alone.
      AlphaBlend(screen, 0, 0, 480, 272, memory, 0, 0, 480, 272, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    };
  });
}
BENCHMARK(BM_FullScreenAlphaBlend)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FullScreenTextPage(benchmark::State& state) {
  RunFrames(state, [] {
    const HDC screen = GetDC(nullptr);
    SelectObject(screen, CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma"));
    SetTextColor(screen, RGB(255, 255, 255));
    SetBkMode(screen, TRANSPARENT);
    std::u16string page;
    // The sentence has 80 characters, so the loop stops after 38 copies, at 3040.
    while (page.size() < 3000) {
      page += u"Turn right onto the main road, then keep left at the fork and follow the signs. ";
    }
    const HBRUSH background = CreateSolidBrush(RGB(0, 0, 80));
    return [=] {
      const RECT all{0, 0, 480, 272};
      // Repainted each frame; with a transparent text background, the smoothed edges would
      // otherwise build up over the previous frame.
      FillRect(screen, &all, background);
      RECT text = all;
      DrawText(screen, page.c_str(), static_cast<int>(page.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
    };
  });
}
BENCHMARK(BM_FullScreenTextPage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
