#include "media/songstore/tags/id3_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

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
  if (header[5] & 1) return false;
  const uint8_t version = header[3];
  const bool v22 = version == 2;
  if (v22 && (header[5] & 0x40)) return false;  // v2.2 compression: no scheme was ever defined
  const uint32_t frameHeader = v22 ? kFrameHeaderV22 : kFrameHeaderV23;
  const uint32_t idLength = v22 ? 3 : 4;
  const uint64_t tagSize = SevenBitSize(header + 6);
  const uint64_t fileSize = source.Size();

  std::array<std::unique_ptr<char[]>, 3> kept;
  std::array<uint32_t, 3> keptLength{};
  std::array<uint8_t, 3> keptEncoding{};
  uint64_t offset = kV2HeaderSize;
  while (offset < tagSize) {
    const uint64_t frameStart = offset;
    unsigned char head[kFrameHeaderV23 + 1];                                     // frame header and the encoding byte
    if (source.ReadAt(offset, head, frameHeader + 1) != frameHeader + 1) break;  // a short header ends the walk
    offset += frameHeader + 1;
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
    const FrameSlot slot = SlotOf(id, v22);
    if (slot != kNoSlot && size > 1 && !kept[slot]) {
      const uint64_t left = fileSize > offset ? fileSize - offset : 0;
      const auto length = static_cast<uint32_t>(std::min<uint64_t>(size - 1, left));
      kept[slot].reset(new (std::nothrow) char[length + 2]());
      if (!kept[slot]) break;
      const uint32_t read = source.ReadAt(offset, kept[slot].get(), length);
      keptLength[slot] = read;
      keptEncoding[slot] = encoding;
      offset += read;
      if (read < length) break;
    } else {
      offset = frameStart + frameHeader + size;  // size 0 moves on by the header alone
    }
  }
  mfc::CString* targets[3] = {&out.title, &out.artist, &out.album};
  for (int i = 0; i < 3; ++i) {
    if (!kept[i]) continue;
    *targets[i] = DecodeFrameText(keptEncoding[i], std::string_view(kept[i].get(), keptLength[i]), codePage);
    CutText(*targets[i], kTagTextLimit);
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
