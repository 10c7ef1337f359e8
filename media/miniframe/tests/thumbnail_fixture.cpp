/*
 * Builds a simulated device whose files live on the host, so one clip has two names: ffmpeg writes
 * it through the host path from CardFile, and the library opens it as \SDMMC\name. MakeClip has to
 * run before Get, which loads the library inside the player process, calls ksGetThumbnail and
 * copies the pixels out. The two decode helpers run ffmpeg again on the host path to give the
 * reference picture a test compares with.
 */
#include "media/miniframe/tests/thumbnail_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "media/miniframe/miniframe.h"

namespace miniframe::test {

namespace {
constexpr char16_t kPluginFolder[] = u"\\ShellDisk\\VideoPlayer\\Filters\\";

// Succeeds only with exit status 0 and the full byte count, since a frame index past the end can
// give a clean exit with no output. Once the pipe is open, out has the expected size even on
// failure, with zeros where nothing was read.
bool ReadAll(const std::string& command, std::vector<uint8_t>& out, size_t expected) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  out.assign(expected, 0);
  const size_t got = std::fread(out.data(), 1, expected, pipe);
  const int status = pclose(pipe);
  return status == 0 && got == expected;
}
}  // namespace

bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

ThumbnailDevice::ThumbnailDevice() {
  device_ = std::make_unique<ce::sim::Device>(ce::test::Options(dir_));
  InstallMiniframe(*device_);
  InstallThumbnailPlugins(*device_, kPluginFolder);
  // ffmpeg does not create missing folders, so the card's folder must exist before the first
  // MakeClip.
  std::filesystem::create_directories(device_->FileSystemRoot() / "SDMMC");
  process_ = device_->NewProcess(u"Kinolet.exe");
  ce::sim::SetProgramPath(*process_, u"\\ShellDisk\\VideoPlayer\\Kinolet.exe");
}

ThumbnailDevice::~ThumbnailDevice() = default;

std::filesystem::path ThumbnailDevice::CardFile(const std::string& name) const {
  return device_->FileSystemRoot() / "SDMMC" / name;
}

bool ThumbnailDevice::MakeClip(const std::string& name, const std::string& args) {
  // args stays unquoted so that the shell splits it into options and honours quotes inside it.
  const std::string cmd = "ffmpeg -y -loglevel error " + args + " '" + CardFile(name).string() + "' < /dev/null";
  return std::system(cmd.c_str()) == 0;
}

bool ThumbnailDevice::RemovePlugin(const std::string& name) {
  return std::filesystem::remove(device_->FileSystemRoot() / "ShellDisk" / "VideoPlayer" / "Filters" / name);
}

uint32_t ThumbnailDevice::Get(const std::string& name, int32_t width, int32_t height, uint32_t fill, int32_t frame,
                              Thumbnail* out) {
  // Widens char by char, which is right for ASCII names only.
  const std::u16string path = u"\\SDMMC\\" + std::u16string(name.begin(), name.end());
  uint32_t result = 0;
  process_->Run([&] {
    const ce::HMODULE module = ce::LoadLibrary(kMiniframePath.data());
    auto get = module ? reinterpret_cast<GetThumbnailProc>(ce::GetProcAddress(module, "ksGetThumbnail")) : nullptr;
    if (get == nullptr) return;
    result = get(path.c_str(), width, height, fill, frame);
    if (result != 0 && out != nullptr) {
      ce::DIBSECTION dib{};
      // A return of the full DIBSECTION size tells a DIB section from a plain bitmap, for which
      // GetObject fills only the smaller BITMAP.
      if (ce::GetObject(ce::HGDIOBJ(result), sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits != nullptr) {
        out->width = dib.dsBm.bmWidth;
        out->height = dib.dsBm.bmHeight;
        out->headerSize = static_cast<int32_t>(dib.dsBmih.biSize);
        out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
        for (int32_t y = 0; y < out->height; ++y) {
          // Copied row by row because DIB rows are padded to 4 bytes: a width of 99 takes 198
          // bytes in a row of 200, while Thumbnail keeps rows unpadded.
          std::memcpy(out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out->width),
                      static_cast<const uint8_t*>(dib.dsBm.bmBits) +
                          static_cast<size_t>(y) * static_cast<size_t>(dib.dsBm.bmWidthBytes),
                      static_cast<size_t>(out->width) * 2);
        }
      }
    }
    // The bitmap is gone when Get returns, so callers can only compare the result with 0.
    if (result != 0) ce::DeleteObject(ce::HGDIOBJ(result));
    ce::FreeLibrary(module);
  });
  return result;
}

bool FfmpegDecodeYuv(const std::filesystem::path& file, int index, int width, int height, std::vector<uint8_t>& yuv,
                     bool fullRange) {
  const std::string cmd = "ffmpeg -loglevel error -i '" + file.string() + "' -vf 'select=eq(n\\," +
                          std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt " +
                          (fullRange ? "yuvj420p" : "yuv420p") + " - < /dev/null";
  // A full Y plane, then U and V at a quarter each: 176 x 144 gives 25344 + 6336 + 6336 = 38016
  // bytes.
  return ReadAll(cmd, yuv, static_cast<size_t>(width * height * 3 / 2));
}

bool FfmpegDecodeRgb565(const std::filesystem::path& file, int index, int width, int height,
                        std::vector<uint16_t>& rgb) {
  const std::string cmd = "ffmpeg -loglevel error -i '" + file.string() + "' -vf 'select=eq(n\\," +
                          std::to_string(index) +
                          ")' -frames:v 1 -sws_flags neighbor -f rawvideo -pix_fmt rgb565le - < /dev/null";
  std::vector<uint8_t> bytes;
  if (!ReadAll(cmd, bytes, static_cast<size_t>(width * height * 2))) return false;
  rgb.resize(bytes.size() / 2);
  std::memcpy(rgb.data(), bytes.data(), bytes.size());
  return true;
}

}  // namespace miniframe::test
