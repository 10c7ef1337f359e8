#include "media/miniframe/miniframe.h"

#include <string>

#include "media/kinolet/io/format_sniffer.h"
#include "media/miniframe/plugin_loader.h"
#include "media/miniframe/reader/reader_wrapper.h"
#include "plugins/ks_ccrr.h"
#include "plugins/ks_reader.h"
#include "plugins/ks_video_dec.h"
#include "plugins/media_object.h"

namespace miniframe {

namespace {

ce::BOOL Entry(ce::HINSTANCE module, ce::DWORD, ce::LPVOID) {
  SetLibraryModule(module);
  return ce::TRUE;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

uint32_t ksGetThumbnail(const char16_t* path, int32_t width, int32_t height, uint32_t fill, int32_t frame) {
  if (path == nullptr) return 0;
  std::unique_ptr<CReaderWrapper> reader = CreateReaderWrapper(DetectMediaFileFormat(path, false));
  if (reader == nullptr) return 0;
  uint32_t result = 0;
  if (reader->Open(path)) result = reader->GetThumbnail(width, height, fill, frame);
  reader->Close();
  return result;
}

ce::sim::ModuleSpec MiniframeModule() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Miniframe.Dll";
  spec.entry = &Entry;
  spec.exports = {CE_EXPORT(ksGetThumbnail)};
  return spec;
}

bool InstallMiniframe(ce::sim::Device& device) {
  return ce::sim::InstallModule(device, kMiniframePath, MiniframeModule());
}

bool InstallThumbnailPlugins(ce::sim::Device& device, std::u16string_view folder) {
  std::vector<ce::sim::ModuleSpec> specs;
  for (auto c : {ksreader::Container::kMp4, ksreader::Container::kAsf, ksreader::Container::kAvi,
                 ksreader::Container::kReal, ksreader::Container::kMpeg}) {
    specs.push_back(ksreader::KsReaderModule(c));
  }
  for (auto c : {ksvdec::Codec::kH264, ksvdec::Codec::kH263, ksvdec::Codec::kMpeg4, ksvdec::Codec::kMpeg2,
                 ksvdec::Codec::kMjpeg, ksvdec::Codec::kWmv9, ksvdec::Codec::kDivX3, ksvdec::Codec::kRealVideo}) {
    specs.push_back(ksvdec::KsVideoDecModule(c));
  }
  specs.push_back(ksccrr::KsCcrrModule("ksCCRRR.Dll"));
  specs.push_back(ksccrr::KsCcrrModule("ksCCRRRS.Dll"));
  for (ce::sim::ModuleSpec& spec : specs) {
    const std::u16string path = std::u16string(folder) + Widen(spec.fileName);
    if (!ce::sim::InstallModule(device, path, std::move(spec))) return false;
  }
  return ce::sim::InstallModule(device, u"\\Windows\\WMVDMOD.dll", wmvdmo::WmvDmoModule());
}

}  // namespace miniframe
