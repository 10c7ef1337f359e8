// Binding and calls of the tag plug-in.
#include "media/kinolet/io/id3_reader.h"

#include <algorithm>

#include "ce/loader.h"
#include "media/kinolet/services/app_path.h"

namespace kinolet {
namespace {

// The text ids are consecutive: ParseFile asks for this value plus 0 to 3, and GetText(1) returns
// the first of them.
constexpr uint32_t kFirstText = 0x60000001;
constexpr uint32_t kLyric = 0x60000007;

// Passed to the plug-in as an untyped pointer, so the field order and types are part of its
// interface. The time goes in and the text pointer comes back.
struct LyricQuery {
  int32_t timeMs;
  const char16_t* text;
};

// Static, so that GetText can return a reference that stays valid after the call.
const std::u16string& Empty() {
  static const std::u16string empty;
  return empty;
}

}  // namespace

CId3Reader::CId3Reader() : io_(BufferedFileIo()) {
  const std::u16string dir = CAppPath::GetAppDir();
  for (const std::u16string& path : {dir + u"\\ksID3.Dll", dir + u"\\Filters\\ksID3.Dll"}) {
    module_ = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
    if (module_ != ce::HMODULE{}) break;
  }
  if (module_ == ce::HMODULE{}) return;
  init_ = reinterpret_cast<InitProc>(ce::GetProcAddress(module_, "ksID3Init"));
  parse_ = reinterpret_cast<ParseProc>(ce::GetProcAddress(module_, "ksID3ParseFile"));
  uninit_ = reinterpret_cast<UninitProc>(ce::GetProcAddress(module_, "ksID3Uninit"));
  set_ = reinterpret_cast<ParamProc>(ce::GetProcAddress(module_, "ksID3SetParameter"));
  get_ = reinterpret_cast<ParamProc>(ce::GetProcAddress(module_, "ksID3GetParameter"));
}

CId3Reader::~CId3Reader() {
  FreeTexts();
  // The handle must be released while the library is still loaded, because uninit_ points into it.
  if (handle_ != nullptr && uninit_ != nullptr) uninit_(handle_);
  if (module_ != ce::HMODULE{}) ce::FreeLibrary(module_);
}

void CId3Reader::FreeTexts() {
  for (auto& t : texts_) {
    delete t;
    t = nullptr;
  }
  parsed_ = lyrics_ = false;
}

bool CId3Reader::ParseFile(const char16_t* path) {
  if (module_ == ce::HMODULE{} || init_ == nullptr) return false;
  // The old handle and texts go before the new parse starts, so a failure below does not leave
  // texts of the previous file.
  if (handle_ != nullptr && uninit_ != nullptr) uninit_(handle_);
  handle_ = nullptr;
  FreeTexts();
  if (init_(&handle_) != 0 || handle_ == nullptr || parse_ == nullptr || get_ == nullptr || path == nullptr)
    return false;
  // The plug-in gets the address of the member io_, which lives as long as the handle does.
  if (parse_(handle_, path, &io_) != 0) return false;
  for (int32_t i = 0; i < kTextCount; ++i) {
    const char16_t* text = nullptr;
    const bool got = get_(handle_, kFirstText + static_cast<uint32_t>(i), static_cast<void*>(&text)) == 0;
    // Only the first text is required; a later one that fails is stored as an empty string.
    if (i == 0 && !got) {
      FreeTexts();
      return false;
    }
    texts_[i] = new std::u16string(got && text != nullptr ? text : u"");
  }
  // Only the success of this query at time 0 counts; a returned text is ignored.
  LyricQuery probe{0, nullptr};
  lyrics_ = get_(handle_, kLyric, &probe) == 0;
  parsed_ = true;
  return true;
}

const std::u16string& CId3Reader::GetText(int32_t index) const {
  if (index < 1 || index > kTextCount || texts_[index - 1] == nullptr) return Empty();
  return *texts_[index - 1];
}

const char16_t* CId3Reader::GetLyricAt(int32_t timeMs) {
  // Clearing the whole buffer supplies the terminator, since the loop below stops at 511
  // characters. The returned pointer refers to this member, so the next call overwrites the line.
  std::fill(std::begin(lyric_), std::end(lyric_), u'\0');
  if (handle_ == nullptr || get_ == nullptr) return lyric_;
  LyricQuery query{timeMs, nullptr};
  if (get_(handle_, kLyric, &query) == 0 && query.text != nullptr) {
    for (size_t i = 0; i < kLyricChars - 1 && query.text[i] != 0; ++i) lyric_[i] = query.text[i];
  }
  return lyric_;
}

}  // namespace kinolet
