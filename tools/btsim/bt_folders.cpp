/*
 * Serves a folder of the host's disk as a phone's shared folder, and packs and unpacks the bytes
 * that travel with it. The current place is a root plus a list of entered names, and Enter,
 * Listing and ReadFile all look at it through the same directory scan, so what is not listed can
 * be neither entered nor read. The disk is scanned anew on each of these calls, so changes made
 * meanwhile show up. Free functions cut file contents into framed blocks and turn UTF-16 names
 * into the UTF-8 that lookups compare.
 */
#include "tools/btsim/bt_folders.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace btsim {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  bool folder = false;
  uintmax_t size = 0;
};

// Plain folders and files only: links are not followed out of the phone's folder.
std::vector<Entry> Entries(const fs::path& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  // The error_code overloads keep disk errors from throwing: an unreadable folder gives an empty
  // list, and a failure midway ends the scan with the entries gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    Entry e;
    e.name = it->path().filename().string();
    if (fs::is_directory(st)) {
      e.folder = true;
    } else if (fs::is_regular_file(st)) {
      e.size = it->file_size(ec);
      // A file whose size cannot be read is left out, and the scan goes on because the next
      // increment resets ec.
      if (ec) continue;
    } else {
      continue;
    }
    out.push_back(std::move(e));
  }
  // Directory order is unspecified, so sorting makes listings repeatable: folders first, then by
  // name in byte order.
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.folder != b.folder ? a.folder : a.name < b.name; });
  return out;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall into the
    // control character branch.
    const auto u = static_cast<uint8_t>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (u < 0x20)
          out += "&#" + std::to_string(u) + ";";
        else
          out.push_back(c);
    }
  }
  return out;
}

// Six bits go into each continuation byte: 0x20AC takes the three-byte branch and becomes E2 82
// AC.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

fs::path PhoneFolders::Current() const {
  fs::path p = root_;
  for (const std::string& name : path_) p /= name;
  return p;
}

// Refuses at the root, so the path cannot climb above root_.
bool PhoneFolders::GoUp() {
  if (path_.empty()) return false;
  path_.pop_back();
  return true;
}

// The name must equal a scanned folder's name exactly. ".." and names with separators therefore
// fail, as the scan yields neither.
bool PhoneFolders::Enter(const std::string& utf8Name) {
  for (const Entry& e : Entries(Current()))
    if (e.folder && e.name == utf8Name) {
      path_.push_back(utf8Name);
      return true;
    }
  return false;
}

std::string PhoneFolders::Listing() const {
  std::string doc =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\n"
      "<folder-listing version=\"1.0\">\n";
  if (!AtRoot()) doc += "  <parent-folder/>\n";
  for (const Entry& e : Entries(Current())) {
    if (e.folder)
      doc += "  <folder name=\"" + Escaped(e.name) + "\"/>\n";
    else
      doc += "  <file name=\"" + Escaped(e.name) + "\" size=\"" + std::to_string(e.size) + "\"/>\n";
  }
  return doc + "</folder-listing>\n";
}

// Nothing is returned for a folder, an unknown name or a file that cannot be opened; an empty file
// gives an empty string instead.
std::optional<std::string> PhoneFolders::ReadFile(const std::string& utf8Name) const {
  for (const Entry& e : Entries(Current())) {
    if (e.folder || e.name != utf8Name) continue;
    std::ifstream in(Current() / e.name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return std::nullopt;
}

// Each block is "<f", the kind, a two-byte length with the high byte first, the data and ">". A
// length of 300 is sent as 0x01 0x2C. Empty input yields no blocks.
std::vector<std::string> TransferBlocks(char kind, const std::string& bytes, bool unclosedFirst) {
  std::vector<std::string> blocks;
  for (size_t at = 0; at < bytes.size(); at += PhoneFolders::kBlockSize) {
    const size_t n = std::min(PhoneFolders::kBlockSize, bytes.size() - at);
    std::string b = "<f";
    b.push_back(kind);
    b.push_back(static_cast<char>(n >> 8));
    b.push_back(static_cast<char>(n & 0xFF));
    b.append(bytes, at, n);
    // blocks is empty only while the first block is being built, so unclosedFirst drops the ">" of
    // that one alone.
    if (!(unclosedFirst && blocks.empty())) b.push_back('>');
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Rejects an odd byte count and unpaired surrogates rather than replacing them; empty input gives
// an empty string.
std::optional<std::string> Utf16BigEndianToUtf8(const std::string& bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t u = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]));
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const uint32_t low =
          static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]));
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
      // of i then skips the low half.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(u, &out);
  }
  return out;
}

}  // namespace btsim
