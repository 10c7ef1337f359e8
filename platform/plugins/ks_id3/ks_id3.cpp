// The tag plug-in: the whole file through the callbacks (up to a limit), then TagLib's MPEG
// reader on the bytes; the ID3v2 texts (else the ID3v1 ones) and the first SYLT frame's lines.
#include "platform/plugins/ks_id3/ks_id3.h"

#include <memory>
#include <string>
#include <vector>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tstring.h>

namespace ks {
namespace {

constexpr int64_t kMaxFile = 64 << 20;  // tags are read from files up to 64 MB
constexpr int32_t kOk = 0;
constexpr int32_t kFail = -1;
constexpr int32_t kReadMode = 1;

struct Line {
  uint32_t timeMs;
  std::u16string text;
};

// The result of one parse, in the order title, artist, album, genre. ksID3GetParameter hands out
// pointers into these strings instead of copies, so a pointer it gave stays good only until the
// next ksID3ParseFile or ksID3Uninit on the same handle.
struct Id3Handle {
  std::u16string texts[4];
  bool present[4] = {false, false, false, false};
  std::vector<Line> lyrics;
  bool hasLyrics = false;
};

std::u16string Wide(const TagLib::String& s) {
  std::u16string out;
  for (auto c : s) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Once the file is open, the close callback runs on success and failure alike. An empty file
// succeeds with no read at all.
bool ReadAll(const char16_t* path, const Id3FileIo* io, std::vector<char>& bytes) {
  void* file = io->open(path, kReadMode);
  if (file == nullptr) return false;
  uint32_t high = 0;
  const int32_t low = io->size(file, &high);
  // A negative low half counts as a failed size call. Otherwise the halves are joined: high 1 and
  // low 0 give 4294967296, which the limit then refuses.
  const int64_t size = low < 0 ? -1 : (static_cast<int64_t>(high) << 32) | static_cast<uint32_t>(low);
  bool ok = size >= 0 && size <= kMaxFile;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      int32_t got = 0;
      // At most 1 MB is asked for at a time, and a short read just continues from done.
      const auto want = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 20));
      io->read(file, bytes.data() + done, want, &got);
      // The count decides, not the callback's return value. A count of zero before the end fails
      // the whole read, which also keeps the loop from running forever.
      ok = got > 0;
      done += ok ? static_cast<size_t>(got) : 0;
    }
  }
  io->close(file);
  return ok;
}

int32_t ksID3Init(void** handle) {
  if (handle == nullptr) return kFail;
  *handle = new Id3Handle();
  return kOk;
}

int32_t ksID3Uninit(void* handle) {
  delete static_cast<Id3Handle*>(handle);
  return kOk;
}

// Bad arguments leave the earlier results alone. Past that check the handle is emptied first, so a
// file that fails to parse leaves no texts of the previous one.
int32_t ksID3ParseFile(void* handle, const char16_t* path, const Id3FileIo* io) {
  auto* h = static_cast<Id3Handle*>(handle);
  if (h == nullptr || path == nullptr || io == nullptr || io->open == nullptr || io->read == nullptr ||
      io->size == nullptr || io->close == nullptr) {
    return kFail;
  }
  *h = Id3Handle();
  std::vector<char> bytes;
  if (!ReadAll(path, io, bytes)) return kFail;
  TagLib::ByteVector data(bytes.data(), static_cast<unsigned int>(bytes.size()));
  TagLib::ByteVectorStream stream(data);
  // The last argument skips the audio properties, as only tags are wanted. The file works on the
  // stream and must be destroyed before it, which the order of declaration ensures.
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid()) return kFail;
  // TagLib may return a tag object even when the file holds no such tag, so the choice below looks
  // at the texts and not just at the pointer.
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
  const TagLib::ID3v1::Tag* old = file.ID3v1Tag(false);
  // A song with only the old 128-byte tag at its end gives that tag's texts (and no lyrics).
  const auto hasTexts = [](const TagLib::Tag* t) {
    return t != nullptr &&
           !(t->title().isEmpty() && t->artist().isEmpty() && t->album().isEmpty() && t->genre().isEmpty());
  };
  // One tag gives all four texts; they are never mixed. If ID3v2 has only a title, an artist in
  // ID3v1 is not used. With no texts in either, an ID3v2 tag is still taken, so that its lyrics
  // can be read.
  const TagLib::Tag* texts = hasTexts(tag)   ? static_cast<const TagLib::Tag*>(tag)
                             : hasTexts(old) ? static_cast<const TagLib::Tag*>(old)
                                             : tag;
  if (texts == nullptr) return kFail;
  const TagLib::String values[4] = {texts->title(), texts->artist(), texts->album(), texts->genre()};
  for (int i = 0; i < 4; ++i) {
    h->present[i] = !values[i].isEmpty();
    h->texts[i] = Wide(values[i]);
  }
  if (tag == nullptr) return kOk;
  const auto& frames = tag->frameListMap()["SYLT"];
  for (TagLib::ID3v2::Frame* frame : frames) {
    auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(frame);
    // Line times are later compared with milliseconds, so a frame timed in another unit is passed
    // over and the next one tried.
    if (sylt == nullptr || sylt->timestampFormat() != TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds) {
      continue;
    }
    for (const auto& line : sylt->synchedText()) h->lyrics.push_back(Line{line.time, Wide(line.text)});
    h->hasLyrics = true;
    break;
  }
  return kOk;
}

int32_t ksID3SetParameter(void*, uint32_t, void*) { return kFail; }  // nothing to set

int32_t ksID3GetParameter(void* handle, uint32_t id, void* value) {
  auto* h = static_cast<Id3Handle*>(handle);
  if (h == nullptr || value == nullptr) return kFail;
  if (id >= kId3Title && id <= kId3Genre) {
    // The four ids are consecutive: 0x60000003 gives index 2, the album.
    const uint32_t i = id - kId3Title;
    if (!h->present[i]) return kFail;
    *static_cast<const char16_t**>(value) = h->texts[i].c_str();
    return kOk;
  }
  if (id == kId3Lyric) {
    if (!h->hasLyrics) return kFail;
    auto* query = static_cast<Id3LyricQuery*>(value);
    // Before the first line's time the call succeeds with an empty text, not a null one.
    query->text = u"";
    // The last line whose time has come.
    for (const Line& line : h->lyrics) {
      // The sign is tested before the cast, since -1 would become 4294967295 and match every line.
      // With lines at 1000 and 5000, a time of 4200 gives the first.
      if (query->timeMs >= 0 && line.timeMs <= static_cast<uint32_t>(query->timeMs)) query->text = line.text.c_str();
    }
    return kOk;
  }
  return kFail;
}

}  // namespace

ce::sim::ModuleSpec KsId3Module() {
  return ce::sim::ModuleSpec{"ksID3.Dll",
                             nullptr,
                             {CE_EXPORT(ksID3Init), CE_EXPORT(ksID3ParseFile), CE_EXPORT(ksID3Uninit),
                              CE_EXPORT(ksID3SetParameter), CE_EXPORT(ksID3GetParameter)}};
}

bool InstallKsId3(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, KsId3Module());
}

}  // namespace ks
