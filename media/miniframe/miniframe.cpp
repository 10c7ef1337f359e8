/*
 * Packs the thumbnail library as a loadable module and installs it, with its plug-ins, on a
 * simulated device. The thumbnail entry picks a reader by the detected file format, and that
 * reader does the work between Open and Close. The module also exports members of CRegMng as plain
 * functions, so a caller that looks entries up by name can build, use and destroy such an object
 * in its own memory.
 */
#include "media/miniframe/miniframe.h"

#include <new>
#include <string>

#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/services/reg_mng.h"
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

// Widens byte by byte, so it is right only for ASCII names.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// CRegMng's members by name: "CRegMng::Name" is a plain entry that takes the object first, then
// the member's own arguments; the constructors build in the caller's memory of sizeof(CRegMng).
template <auto Member>
struct RegMember;

// Return and argument types are deduced from the member, so a caller must cast the export to that
// exact signature with the object pointer in front: GetIntValue by number is int32_t (*)(CRegMng*,
// int32_t, int32_t). A null object gives a value-initialised result.
template <typename R, typename... A, R (CRegMng::*Member)(A...)>
struct RegMember<Member> {
  static R Call(CRegMng* object, A... args) { return object != nullptr ? (object->*Member)(args...) : R(); }
};

template <auto Member>
ce::sim::ModuleExport RegMemberExport(const char* name) {
  return {std::string("CRegMng::") + name, reinterpret_cast<ce::FARPROC>(&RegMember<Member>::Call)};
}

template <typename Fn>
ce::sim::ModuleExport RegExport(const char* name, Fn* fn) {
  return {std::string("CRegMng::") + name, reinterpret_cast<ce::FARPROC>(fn)};
}

// The memory stays the caller's: Construct only builds in it, and Destruct later ends the object
// without freeing anything.
CRegMng* Construct(void* memory) { return memory != nullptr ? new (memory) CRegMng() : nullptr; }
CRegMng* CopyConstruct(void* memory, const CRegMng* other) {
  return memory != nullptr && other != nullptr ? new (memory) CRegMng(*other) : nullptr;
}
void Destruct(CRegMng* object) {
  if (object != nullptr) object->~CRegMng();
}
CRegMng* Assign(CRegMng* object, const CRegMng* other) {
  if (object != nullptr && other != nullptr) *object = *other;
  return object;
}
CRegMng* SharedInstance() { return &CRegMng::gRegMng(); }

using IntByNumber = int32_t (CRegMng::*)(int32_t, int32_t);
using IntBySection = int32_t (CRegMng::*)(const char16_t*, const char16_t*, int32_t);

// Each cast picks one overload of GetIntValue, and the two need different export names because a
// lookup by name cannot tell overloads apart. GetRootKey and LookUp are static, so they go out
// without an object argument.
std::vector<ce::sim::ModuleExport> RegMngExports() {
  return {
      RegExport("CRegMng", &Construct),
      RegExport("CRegMng(const CRegMng&)", &CopyConstruct),
      RegExport("~CRegMng", &Destruct),
      RegExport("operator=", &Assign),
      RegExport("gRegMng", &SharedInstance),
      RegMemberExport<static_cast<IntByNumber>(&CRegMng::GetIntValue)>("GetIntValue"),
      RegMemberExport<static_cast<IntBySection>(&CRegMng::GetIntValue)>("GetIntValue(section)"),
      RegMemberExport<&CRegMng::SetIntValue>("SetIntValue"),
      RegMemberExport<&CRegMng::GetTextValue>("GetTextValue"),
      RegMemberExport<&CRegMng::SetTextValue>("SetTextValue"),
      RegMemberExport<&CRegMng::GetSDCardName>("GetSDCardName"),
      RegMemberExport<&CRegMng::GetRegValueByKey>("GetRegValueByKey"),
      RegMemberExport<&CRegMng::SetRegValueByKey>("SetRegValueByKey"),
      RegMemberExport<&CRegMng::DeleteKey>("DeleteKey"),
      RegExport("GetRootKey", &CRegMng::GetRootKey),
      RegExport("LookUp", &CRegMng::LookUp),
  };
}

}  // namespace

uint32_t ksGetThumbnail(const char16_t* path, int32_t width, int32_t height, uint32_t fill, int32_t frame) {
  if (path == nullptr) return 0;
  std::unique_ptr<CReaderWrapper> reader = CreateReaderWrapper(DetectMediaFileFormat(path, false));
  if (reader == nullptr) return 0;
  uint32_t result = 0;
  // Close runs even when Open has failed. The bitmap handle outlives the reader and is the
  // caller's to delete; 0 means no thumbnail.
  if (reader->Open(path)) result = reader->GetThumbnail(width, height, fill, frame);
  reader->Close();
  return result;
}

ce::sim::ModuleSpec MiniframeModule() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Miniframe.Dll";
  spec.entry = &Entry;
  spec.exports = {CE_EXPORT(ksGetThumbnail)};
  for (ce::sim::ModuleExport& e : RegMngExports()) spec.exports.push_back(std::move(e));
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
    // The path must be built before the spec is moved from, since it needs fileName. The folder is
    // joined as it stands and so must end in a backslash.
    const std::u16string path = std::u16string(folder) + Widen(spec.fileName);
    // A failure stops here and leaves the modules installed so far in place.
    if (!ce::sim::InstallModule(device, path, std::move(spec))) return false;
  }
  return ce::sim::InstallModule(device, u"\\Windows\\WMVDMOD.dll", wmvdmo::WmvDmoModule());
}

}  // namespace miniframe
