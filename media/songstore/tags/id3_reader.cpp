#include "media/songstore/tags/id3_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include <zlib.h>

#include "media/songstore/tags/tag_text.h"

namespace songstore {
namespace {

constexpr uint32_t kV1Size = 128;
constexpr uint32_t kV2HeaderSize = 10;
// Frame headers: v2.2 has three-character identifiers and three size bytes, v2.3 and v2.4 four
// of each; two flag bytes follow in v2.3 and v2.4.
constexpr uint32_t kFrameHeaderV22 = 6;
constexpr uint32_t kFrameHeaderV23 = 10;

enum FrameSlot { kTitle, kArtist, kAlbum, kNoSlot };

FrameSlot SlotOf(const char* id, bool v22) {
  if (v22) {
    if (std::strcmp(id, "TT2") == 0) return kTitle;
    if (std::strcmp(id, "TP1") == 0) return kArtist;
    if (std::strcmp(id, "TAL") == 0) return kAlbum;
    return kNoSlot;  // "PIC" and the other identifiers are skipped
  }
  if (std::strcmp(id, "TIT2") == 0) return kTitle;
  if (std::strcmp(id, "TPE1") == 0) return kArtist;
  if (std::strcmp(id, "TALB") == 0) return kAlbum;
  return kNoSlot;  // "APIC" and the other identifiers are skipped
}

uint32_t Byte(const unsigned char* p, int i) { return p[i]; }

// Four size bytes taken whole, seven bits apart (the tag size, and frame sizes of v2.4).
uint64_t SevenBitSize(const unsigned char* p) {
  return ((static_cast<uint64_t>(Byte(p, 0)) * 128 + Byte(p, 1)) * 128 + Byte(p, 2)) * 128 + Byte(p, 3);
}

uint64_t PlainSize(const unsigned char* p) {
  return (Byte(p, 0) << 24) | (Byte(p, 1) << 16) | (Byte(p, 2) << 8) | Byte(p, 3);
}

uint64_t PlainSize24(const unsigned char* p) { return (Byte(p, 0) << 16) | (Byte(p, 1) << 8) | Byte(p, 2); }

// Trailing spaces and zero bytes of a field become zero bytes.
void TrimField(unsigned char* field, int length) {
  for (int i = length - 1; i >= 0 && (field[i] == ' ' || field[i] == 0); --i) field[i] = 0;
}

mfc::CString DecodeFrameText(uint8_t encoding, std::string_view text, uint32_t codePage) {
  switch (encoding) {
    case 1:
      if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE &&
          static_cast<unsigned char>(text[1]) == 0xFF) {
        return DecodeUtf16(text.substr(2), true);
      }
      if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
          static_cast<unsigned char>(text[1]) == 0xFE) {
        return DecodeUtf16(text.substr(2), false);
      }
      return DecodeUtf16(text, false);
    case 2:
      return DecodeUtf16(text, true);
    case 3:
      return DecodeUtf8(text);
    default:
      return DecodeCodePage(codePage, text);
  }
}

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
// An unsynchronised tag before v2.4 is restored in memory up to this size (cover pictures included).
constexpr uint64_t kMaxUnsynchronisedTag = 64u << 20;
// A kept text frame is read up to this size; its text is cut far below it anyway.
constexpr uint32_t kMaxTextFrame = 64u << 10;
// Inflated text is kept up to this size: enough for the longest text kept, and no more memory
// for a frame that claims to inflate to gigabytes.
constexpr uInt kMaxInflated = 4u << 10;

// Undoes unsynchronisation: the zero byte inserted after every 0xFF is dropped.
void Resynchronise(std::string& bytes) {
  size_t to = 0;
  for (size_t from = 0; from < bytes.size(); ++from) {
    bytes[to++] = bytes[from];
    if (static_cast<unsigned char>(bytes[from]) == 0xFF && from + 1 < bytes.size() && bytes[from + 1] == 0) ++from;
  }
  bytes.resize(to);
}

// The start of a zlib stream inflated, as far as it goes (a damaged or cut stream gives what came
// before the damage).
std::string Inflate(std::string_view packed) {
  std::string out(kMaxInflated, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = kMaxInflated;
  inflate(&z, Z_FINISH);
  out.resize(kMaxInflated - z.avail_out);
  inflateEnd(&z);
  return out;
}

// The content of a kept frame from its stored bytes: the additions its format flags announce
// skipped, unsynchronisation undone, compression inflated. False for an encrypted frame.
bool FrameContent(uint8_t version, uint8_t tagFlags, uint8_t format, std::string& data) {
  size_t skip = 0;
  bool unsynchronised = false, compressed = false;
  if (version == 3) {
    if (format & 0x40) return false;  // encrypted
    compressed = (format & 0x80) != 0;
    skip = (compressed ? 4 : 0) + ((format & 0x20) ? 1 : 0);  // inflated size, group
  } else if (version == 4) {
    if (format & 0x04) return false;  // encrypted
    compressed = (format & 0x08) != 0;
    unsynchronised = (format & 0x02) != 0 || (tagFlags & kTagUnsynchronised) != 0;
    skip = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);  // group, data length
  }
  if (skip > data.size()) return false;
  data.erase(0, skip);
  if (unsynchronised) Resynchronise(data);
  if (compressed) data = Inflate(data);
  return true;
}

// The frames from after the header (and the extended header) up to tagEnd.
void WalkFrames(TagSource& source, uint8_t version, uint8_t tagFlags, uint64_t tagEnd, uint32_t codePage,
                TagTexts& out) {
  const bool v22 = version == 2;
  const uint32_t frameHeader = v22 ? kFrameHeaderV22 : kFrameHeaderV23;
  const uint32_t idLength = v22 ? 3 : 4;
  const uint64_t fileSize = source.Size();
  uint64_t offset = kV2HeaderSize;
  if (!v22 && (tagFlags & kTagExtendedHeader)) {
    unsigned char size[4];
    if (source.ReadAt(offset, size, 4) != 4) return;
    offset += version == 3 ? 4 + PlainSize(size) : SevenBitSize(size);  // v2.4 counts its own size bytes
  }

  std::array<std::string, 3> kept;
  std::array<bool, 3> found{};
  while (offset < tagEnd) {
    const uint64_t frameStart = offset;
    unsigned char head[kFrameHeaderV23 + 1];                                     // frame header and the encoding byte
    if (source.ReadAt(offset, head, frameHeader + 1) != frameHeader + 1) break;  // a short header ends the walk
    const unsigned char* sizeBytes = head + idLength;
    const uint64_t size = v22 ? PlainSize24(sizeBytes) : version == 3 ? PlainSize(sizeBytes) : SevenBitSize(sizeBytes);
    const uint8_t encoding = head[frameHeader];
    char id[5] = {};
    std::memcpy(id, head, idLength);
    if (std::strcmp(id, "`") >= 0) break;  // lower case or beyond: not a frame
    if (id[0] == 0) {
      if (size == 0 && encoding == 0) break;  // padding
      offset = frameStart + 1;                // resynchronise
      continue;
    }
    offset = frameStart + frameHeader + size;  // size 0 moves on by the header alone
    const FrameSlot slot = SlotOf(id, v22);
    if (slot == kNoSlot || size <= 1 || found[slot]) continue;
    const uint64_t left = fileSize > frameStart + frameHeader ? fileSize - frameStart - frameHeader : 0;
    std::string data(static_cast<size_t>(std::min<uint64_t>({size, left, kMaxTextFrame})), '\0');
    const uint32_t read = source.ReadAt(frameStart + frameHeader, data.data(), static_cast<uint32_t>(data.size()));
    data.resize(read);
    const uint8_t format = v22 ? 0 : head[9];
    if (!FrameContent(version, tagFlags, format, data) || data.empty()) continue;
    found[slot] = true;
    kept[slot] = std::move(data);
    if (read < std::min<uint64_t>(size, kMaxTextFrame)) break;  // the file ends inside the frame
  }
  mfc::CString* targets[3] = {&out.title, &out.artist, &out.album};
  for (int i = 0; i < 3; ++i) {
    if (!found[i]) continue;
    const uint8_t textEncoding = static_cast<uint8_t>(kept[i][0]);
    *targets[i] = DecodeFrameText(textEncoding, std::string_view(kept[i]).substr(1), codePage);
    CutText(*targets[i], kTagTextLimit);
  }
}

}  // namespace

bool ReadId3v1(TagSource& source, uint32_t codePage, TagTexts& out) {
  const uint64_t size = source.Size();
  if (size <= kV1Size) return false;
  // One byte more than the record: a field without a zero byte runs on to the record's end, no further.
  std::array<unsigned char, kV1Size + 1> record{};
  if (source.ReadAt(size - kV1Size, record.data(), kV1Size) != kV1Size) return false;
  if (std::memcmp(record.data(), "TAG", 3) != 0) return false;
  const bool anyByte =
      std::any_of(record.begin() + 3, record.begin() + 127, [](unsigned char b) { return b != ' ' && b != 0; });
  if (!anyByte) return false;
  TrimField(record.data() + 3, 30);
  TrimField(record.data() + 33, 30);
  TrimField(record.data() + 63, 30);
  auto field = [&](int start) {
    mfc::CString text = DecodeCodePage(codePage, std::string_view(reinterpret_cast<const char*>(record.data()) + start,
                                                                  kV1Size - static_cast<size_t>(start)));
    CutText(text, kTagTextLimit);
    CutText(text, kId3v1TextLimit);
    return text;
  };
  out.title = field(3);
  out.artist = field(33);
  out.album = field(63);
  return true;
}

bool ReadId3v2(TagSource& source, uint32_t codePage, TagTexts& out) {
  unsigned char header[kV2HeaderSize];
  if (source.ReadAt(0, header, kV2HeaderSize) != kV2HeaderSize || std::memcmp(header, "ID3", 3) != 0) return false;
  const uint8_t flags = header[5];
  if (flags & 1) return false;
  const uint8_t version = header[3];
  const bool v22 = version == 2;
  if (v22 && (flags & 0x40)) return false;  // v2.2 compression: no scheme was ever defined
  const uint64_t tagSize = SevenBitSize(header + 6);
  if ((flags & kTagUnsynchronised) && version < 4) {
    // Before v2.4 the whole tag after its header is unsynchronised: walk it restored.
    const uint64_t available = source.Size() > kV2HeaderSize ? source.Size() - kV2HeaderSize : 0;
    std::string tag(reinterpret_cast<const char*>(header), kV2HeaderSize);
    std::string body(static_cast<size_t>(std::min({tagSize, available, kMaxUnsynchronisedTag})), '\0');
    body.resize(source.ReadAt(kV2HeaderSize, body.data(), static_cast<uint32_t>(body.size())));
    Resynchronise(body);
    tag += body;
    MemoryTagSource restored(tag);
    WalkFrames(restored, version, flags, kV2HeaderSize + body.size(), codePage, out);
  } else {
    WalkFrames(source, version, flags, tagSize, codePage, out);
  }
  return true;
}

bool ReadId3Tags(TagSource& source, uint32_t codePage, TagTexts& out) {
  out = TagTexts{};
  bool found = ReadId3v1(source, codePage, out) && out.AnyText();
  if (!found) {
    out = TagTexts{};
    found = ReadId3v2(source, codePage, out) && out.AnyText();
  }
  DoubleAmpersands(out.title);
  DoubleAmpersands(out.artist);
  DoubleAmpersands(out.album);
  return found;
}

bool GetId3Tags(mfc::CString& title, mfc::CString& artist, mfc::CString& album, const char16_t* path,
                uint32_t codePage) {
  title.Empty();
  artist.Empty();
  album.Empty();
  FileTagSource source(path);
  if (!source.IsOpen()) return false;
  TagTexts texts;
  const bool found = ReadId3Tags(source, codePage, texts);
  title = texts.title;
  artist = texts.artist;
  album = texts.album;
  return found;
}

}  // namespace songstore
