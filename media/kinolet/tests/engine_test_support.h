// A player device with the graph runtime and the filter plug-ins installed, clips made with
// the ffmpeg command, and a listener that records the engine's notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/sim/media.h"
#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "platform/plugins/ks_flt_eq/ks_flt_eq.h"
#include "platform/plugins/ks_flt_fr/ks_flt_fr.h"
#include "platform/plugins/ks_flt_vr/ks_flt_vr.h"

namespace kinolet::test {

inline constexpr const char16_t* kFilterDir = u"\\ShellDisk\\VideoPlayer\\Filters\\";

// Runs a shell command; its standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class EngineDevice : public PlayerDevice {
 public:
  EngineDevice() {
    EXPECT_TRUE(ce::sim::InstallQuartz(device()));
    EXPECT_TRUE(ks::InstallKsFltFr(device(), std::u16string(kFilterDir) + u"ksFltFR.dll"));
    EXPECT_TRUE(ks::InstallKsFltVr(device(), std::u16string(kFilterDir) + u"ksFltVR.dll"));
    EXPECT_TRUE(ks::InstallKsFltEq(device(), std::u16string(kFilterDir) + u"ksFltEQ.dll"));
  }
  // The samples of the newest audio-log session (44.1 kHz stereo), empty when there is none.
  std::vector<int16_t> LoggedSamples() const {
    std::filesystem::path wav;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir()->path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("media", 0) == 0 && e.path().extension() == ".wav" &&
          (wav.empty() || name > wav.filename().string())) {
        wav = e.path();
      }
    }
    std::vector<int16_t> out;
    if (wav.empty()) return out;
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
  }
  // Makes "SDMMC/<name>" with the ffmpeg command's arguments between input and output.
  std::string Clip(const std::string& name, const std::string& args) {
    const auto path = Host("SDMMC/" + name);
    std::filesystem::create_directories(path.parent_path());
    Shell("ffmpeg -v error -y " + args + " '" + path.string() + "' 2>&1");
    EXPECT_TRUE(std::filesystem::exists(path)) << args;
    return path.string();
  }
  // A clip of the test pattern (size, frames per second, seconds) with a 1-kHz tone.
  std::string VideoClip(const std::string& name, int seconds = 2, const std::string& size = "160x120",
                        const std::string& codec = "-c:v mpeg4 -q:v 2 -g 5 -c:a aac") {
    return Clip(name, "-f lavfi -i testsrc=size=" + size + ":rate=10:duration=" + std::to_string(seconds) +
                          " -f lavfi -i sine=frequency=1000:duration=" + std::to_string(seconds) +
                          " -pix_fmt yuv420p " + codec + " -shortest");
  }
  std::string SongClip(const std::string& name, int seconds = 2, const std::string& filter = "sine=frequency=1000") {
    return Clip(name, "-f lavfi -i " + filter + ":duration=" + std::to_string(seconds) +
                          " -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k");
  }
};

class RecordingListener : public CListener {
 public:
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
    codes.push_back(code);
    return CListener::OnNotify(code, sender, value);
  }
  int Count(int32_t code) const {
    int n = 0;
    for (int32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }
  // The codes other than state changes, in order.
  std::vector<int32_t> WithoutStates() const {
    std::vector<int32_t> out;
    for (int32_t c : codes) {
      if (c != kNotifyGraphState) out.push_back(c);
    }
    return out;
  }
  std::vector<int32_t> codes;
};

// On a guest thread: handles graph events every 50 ms of device time until `code` was
// notified or `maxMs` passed; whether it came.
inline bool WaitForCode(CPlayerEngine& engine, const RecordingListener& listener, int32_t code, int maxMs) {
  for (int waited = 0; waited <= maxMs; waited += 50) {
    engine.HandleGraphEvents();
    if (listener.Count(code) > 0) return true;
    ce::Sleep(50);
  }
  return false;
}

}  // namespace kinolet::test
