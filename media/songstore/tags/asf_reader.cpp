/*
 * Walks the child objects of an ASF header one after another and pulls title, artist and album out
 * of two of them. GetWmaTags opens the file and hands it to ReadAsfTags, which checks the leading
 * identifier, steps forward by the stored object sizes and passes a cursor standing just past an
 * object's head to the matching description reader. Failure is sticky in the cursor, so several
 * values can be read in a row and tested once. Texts gathered before a failed read are still
 * handed out, next to a false result.
 */
#include "media/songstore/tags/asf_reader.h"

#include <cstring>
#include <string>

#include "media/songstore/tags/tag_text.h"

namespace songstore {
namespace {

using Guid = unsigned char[16];

// {75B22630-668E-11CF-A6D9-00AA0062CE6C} and its neighbours, as stored (first three fields little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// A 16-byte identifier and an 8-byte size. The stored size counts this head too.
constexpr uint64_t kObjectHeadSize = 24;
// The header object's own head (24), its object count (4) and two reserved bytes: 24 + 4 + 2 = 30.
constexpr uint64_t kFirstObject = 30;

// Sequential little-endian reads; any short read sets failed.
class Cursor {
 public:
  Cursor(TagSource& source, uint64_t offset) : source_(source), offset_(offset) {}
  bool failed() const { return failed_; }

  uint16_t Word() {
    unsigned char b[2] = {};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint64_t Qword() {
    unsigned char b[8] = {};
    Bytes(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  // n bytes; UTF-16 text in them ends at a zero unit or at their end (an odd last byte is dropped).
  std::string Block(uint32_t n) {
    std::string out(n, '\0');
    Bytes(out.data(), n);
    return out;
  }
  // Once failed, later calls leave the target untouched, which is why Word and Qword zero their
  // buffers first.
  void Bytes(void* to, uint32_t n) {
    if (failed_) return;
    if (source_.ReadAt(offset_, to, n) != n) failed_ = true;
    offset_ += n;
  }

 private:
  TagSource& source_;
  uint64_t offset_;
  bool failed_ = false;
};

// The five strings of a content description object; false on a short read.
bool ReadContentDescription(Cursor c, TagTexts& out) {
  uint16_t lengths[5];
  // The five lengths stand together ahead of the first text, so they have to be read before any of
  // the texts.
  for (uint16_t& n : lengths) n = c.Word();
  std::string texts[5];
  for (int i = 0; i < 5 && !c.failed(); ++i) texts[i] = c.Block(lengths[i]);
  if (c.failed()) return false;
  out.title = DecodeUtf16(texts[0], false);
  out.artist = DecodeUtf16(texts[1], false);
  return true;
}

// The cursor is a copy, so reading here does not move the caller's walk. If several entries carry
// the album name, the last one wins.
bool ReadExtendedContentDescription(Cursor c, TagTexts& out) {
  static constexpr char16_t kAlbumName[] = u"WM/AlbumTitle";
  const uint16_t count = c.Word();
  for (uint16_t i = 0; i < count && !c.failed(); ++i) {
    const uint16_t nameLength = c.Word();
    const std::string name = c.Block(nameLength);
    const uint16_t type = c.Word();
    uint32_t valueLength = c.Word();
    // These types have a fixed width that replaces the stored length, so the cursor lands on the
    // next entry's name.
    if (type == 2 || type == 3)
      valueLength = 4;
    else if (type == 4)
      valueLength = 8;
    else if (type == 5)
      valueLength = 2;
    const std::string value = c.Block(valueLength);
    if (c.failed()) break;
    if (DecodeUtf16(name, false) == kAlbumName) out.album = DecodeUtf16(value, false);
  }
  return !c.failed();
}

}  // namespace

bool ReadAsfTags(TagSource& source, TagTexts& out) {
  out = TagTexts{};
  Cursor head(source, 0);
  unsigned char guid[16];
  head.Bytes(guid, 16);
  if (head.failed() || std::memcmp(guid, kHeaderObject, 16) != 0) return false;
  head.Qword();
  unsigned char rest[6];
  head.Bytes(rest, 6);  // object count and the two reserved bytes
  if (head.failed()) return false;

  bool result = true;
  bool haveContent = false;
  bool haveExtended = false;
  const uint64_t fileSize = source.Size();
  uint64_t offset = kFirstObject;
  for (;;) {
    Cursor object(source, offset);
    object.Bytes(guid, 16);
    const uint64_t size = object.Qword();
    if (object.failed()) break;
    // A size below 24 could stall the walk. The last test wants more than another object head
    // behind this object: one at 30 of size 100 needs a file longer than 154 bytes. Stopping here
    // leaves the result true.
    if (size < kObjectHeadSize || size > 0xFFFFFFFFu || offset + size + kObjectHeadSize >= fileSize) break;
    if (std::memcmp(guid, kContentDescription, 16) == 0) {
      if (!ReadContentDescription(object, out)) {
        result = false;
        break;
      }
      haveContent = true;
      // The two descriptions may come in either order; whichever is second ends the walk.
      if (haveExtended) break;
    } else if (std::memcmp(guid, kExtendedContentDescription, 16) == 0) {
      if (!ReadExtendedContentDescription(object, out)) {
        result = false;
        break;
      }
      haveExtended = true;
      if (haveContent) break;
    }
    offset += size;
  }
  DoubleAmpersands(out.title);
  DoubleAmpersands(out.artist);
  DoubleAmpersands(out.album);
  return result;
}

bool GetWmaTags(mfc::CString& title, mfc::CString& artist, mfc::CString& album, const char16_t* path) {
  title.Empty();
  artist.Empty();
  album.Empty();
  FileTagSource source(path);
  if (!source.IsOpen()) return false;
  TagTexts texts;
  const bool result = ReadAsfTags(source, texts);
  title = texts.title;
  artist = texts.artist;
  album = texts.album;
  return result;
}

}  // namespace songstore
