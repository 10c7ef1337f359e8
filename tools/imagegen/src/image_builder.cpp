/*
 * Builds a device image as a folder tree on the host from a manifest, a string list and a layout.
 * Load parses the sources, then Generate walks the manifest in order and writes one or more files
 * or folders per asset, with HostPathOf mapping device paths to host paths. Functions that can
 * fail return an error text, and an empty string means success. BuildImage runs the whole sequence
 * and records the profile and a hash of the sources, while RenderAllPictures draws the pictures
 * into memory only.
 */
#include "tools/imagegen/src/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "app_shell/shellcommon/crc16.h"
#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/orb_model_asset.h"
#include "tools/imagegen/src/picture.h"
#include "tools/imagegen/src/registry_seed.h"
#include "tools/imagegen/src/sound.h"
#include "tools/imagegen/src/string_list.h"
#include "tools/imagegen/src/tables.h"

#ifndef NAV_IMAGEGEN_SOURCE_DIR
#define NAV_IMAGEGEN_SOURCE_DIR ""
#endif

namespace imagegen {
namespace {

// Changes whenever the generator draws or encodes differently.
// Part of every image's fingerprint, so that images cached by devsim are made anew: raise it with
// every change to what the generator's code writes (the sources' own changes count by themselves).
constexpr char kGeneratorVersion[] = "imagegen 2";

namespace fs = std::filesystem;

// A parent folder that cannot be made is not reported on its own: opening the file then fails and
// the stream's state gives false.
bool WriteFile(const fs::path& path, const void* data, size_t size) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

bool WriteFile(const fs::path& path, const Bytes& b) { return WriteFile(path, b.data(), b.size()); }
bool WriteFile(const fs::path& path, const std::string& s) { return WriteFile(path, s.data(), s.size()); }

// Line ends that are already CR LF stay as they are, so "a\nb\r\n" becomes "a\r\nb\r\n" without a
// doubled CR.
std::string ToCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

// Decodes UTF-8 and writes little-endian units after the FF FE mark. The lead byte tells how many
// bytes follow: C3 A9 has one, so 3 from the lead and 0x29 from the next give 0x00E9, stored as E9
// 00. Code points from 0x10000 up would need two units and are written as a single '?'.
Bytes ToUtf16WithBom(const std::string& text) {
  Bytes out{0xFF, 0xFE};
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint32_t cp = b;
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    // Strips the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    if (extra > 0) cp = b & (0x3Fu >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += static_cast<size_t>(extra) + 1;
    PutLe16(out, static_cast<uint16_t>(cp < 0x10000 ? cp : '?'));
  }
  return out;
}

// The 300-byte autorun header: mode, program path, CRC of the program's first 512 bytes,
// CRC of the header's first 298 bytes.
Bytes AutorunHeader(uint8_t mode, const std::string& program, const Bytes& programBytes) {
  Bytes h(300, 0);
  h[0] = mode;
  // The path fills bytes 1 to 294 at most, so byte 295 stays zero and ends even a path that was
  // cut.
  for (size_t i = 0; i < program.size() && i < 294; ++i) h[1 + i] = static_cast<uint8_t>(program[i]);
  const uint16_t programCrc = Crc16(programBytes.data(), std::min<size_t>(programBytes.size(), 512));
  h[296] = static_cast<uint8_t>(programCrc & 0xFF);
  h[297] = static_cast<uint8_t>(programCrc >> 8);
  // Must come after the program's CRC is stored, since bytes 296 and 297 are part of what it
  // covers.
  const uint16_t headerCrc = Crc16(h.data(), 298);
  h[298] = static_cast<uint8_t>(headerCrc & 0xFF);
  h[299] = static_cast<uint8_t>(headerCrc >> 8);
  return h;
}

struct Loaded {
  Manifest manifest;
  StringList strings;
  std::string layout;
};

// Each error text names the source it came from. The manifest and strings are handed over only
// when all three sources have been read.
std::string Load(const ImageSources& sources, Loaded* out) {
  bool ok = false;
  const std::string manifestText = ReadSource(sources, "manifest.txt", &ok);
  if (!ok) return "cannot read " + (sources.dir / "manifest.txt").string();
  std::string error;
  auto manifest = ParseManifest(manifestText, &error);
  if (!manifest) return "manifest.txt " + error;
  const std::string stringText = ReadSource(sources, "strings.txt", &ok);
  if (!ok) return "cannot read strings.txt";
  auto strings = ParseStringList(stringText, &error);
  if (!strings) return error;
  out->layout = ReadSource(sources, "layout.txt", &ok);
  if (!ok) return "cannot read layout.txt";
  out->manifest = std::move(*manifest);
  out->strings = std::move(*strings);
  return {};
}

// The manifest's order matters here: a part draws on a PNG made earlier in the same run, and an
// autorun header reads back a program file already written. The first failure ends the run,
// leaving the files written up to then. Errors carry the manifest line and path through the prefix
// in where.
std::string Generate(const ImageSources& sources, const Loaded& in, const std::string& profile, const fs::path& out,
                     Fonts& fonts) {
  std::string error;
  std::map<std::string, Canvas> pngs;  // the alpha PNGs written so far, by device path, for parts
  for (const Asset& a : in.manifest.assets) {
    if (!a.InProfile(profile)) continue;
    const fs::path target = HostPathOf(out, a.path);
    const std::string where = "manifest line " + std::to_string(a.line) + " (" + a.path + "): ";
    bool written = true;
    if (a.kind == "png" || a.kind == "bmp") {
      auto canvas = RenderPicture(a, fonts, &error);
      if (!canvas) return where + error;
      const bool alpha = a.Get("mode", "alpha") == "alpha";
      written = WriteFile(target, a.kind == "png" ? EncodePng(*canvas, alpha) : EncodeBmp24(*canvas));
      // The key is normalised and in lower case, so a part finds its picture however the path is
      // spelt in case. BMPs and PNGs without alpha are not kept, so no part can be added to them.
      if (a.kind == "png" && alpha) pngs[Lower(NormalisePath(a.path))] = std::move(*canvas);
    } else if (a.kind == "part") {
      const auto base = pngs.find(Lower(NormalisePath(a.path)));
      if (base == pngs.end()) return where + "a part needs an alpha PNG of the same path before it";
      int x = -1, y = -1;
      // x and y start at -1 and both must be read, so a missing or half-written position is
      // refused along with negative ones.
      if (std::sscanf(a.Get("at").c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0) return where + "needs at=X,Y";
      auto part = RenderPicture(a, fonts, &error);
      if (!part) return where + error;
      // A reference into the map, so the change stays there: a second part for the same path is
      // added on top of the first, and the whole PNG is encoded and written again each time.
      Canvas& picture = base->second;
      // A part may touch the right and bottom edges: 20 wide at x 80 fits a picture of 100, at x
      // 81 it does not.
      if (x + part->Width() > picture.Width() || y + part->Height() > picture.Height()) {
        return where + "the part does not fit the picture";
      }
      // Copied, not blended: the part takes an area of its own, where the picture is clear.
      for (int py = 0; py < part->Height(); ++py) {
        for (int px = 0; px < part->Width(); ++px) {
          if (part->At(px, py).a != 0) picture.Set(x + px, y + py, part->At(px, py));
        }
      }
      written = WriteFile(target, EncodePng(picture, true));
    } else if (a.kind == "wav") {
      int freq = 0, ms = 0;
      // Text that is not a number leaves the value at 0. The check is left to Tone, whose empty
      // result brings up the message with the accepted ranges.
      try {
        freq = std::stoi(a.Get("freq", "0"));
        ms = std::stoi(a.Get("ms", "0"));
      } catch (const std::exception&) {}
      const auto samples = Tone(a.Get("shape", "beep"), freq, ms);
      if (samples.empty()) return where + "needs shape=beep|buzz|rise|fall|two, freq=20..10000, ms=1..2000";
      written = WriteFile(target, EncodeWav(samples, kSampleRate));
    } else if (a.kind == "copy") {
      bool ok = false;
      std::string text = ReadSource(sources, "files/" + a.Get("from"), &ok);
      if (!ok || !a.Has("from")) return where + "cannot read files/" + a.Get("from");
      // Must happen before the UTF-16 conversion, because ToCrLf inserts single bytes and would
      // break up two-byte units.
      if (a.Get("eol") == "crlf") text = ToCrLf(text);
      written = a.Get("encoding") == "utf16" ? WriteFile(target, ToUtf16WithBom(text)) : WriteFile(target, text);
    } else if (a.kind == "table") {
      const std::string type = a.Get("type");
      if (type == "shell-strings") {
        written = WriteFile(target, ShellStringTableXml(in.strings));
      } else if (type == "gui-strings") {
        auto xml = GuiStringTableXml(in.strings, &error);
        if (!xml) return where + error;
        written = WriteFile(target, *xml);
      } else if (type == "gui-images" || type == "gui-layout") {
        // Both table types build the complete resources from the same layout and strings, and each
        // writes only its own share. The sheets go with the image table.
        auto res = BuildGuiResources(in.layout, in.strings, fonts, &error);
        if (!res) return where + error;
        if (type == "gui-layout") {
          written = WriteFile(target, res->layoutXml);
        } else {
          written = WriteFile(target, res->imageTableXml);
          for (const auto& [file, sheet] : res->sheets) {
            // After the first failed write the remaining sheets are skipped, and the check at the
            // end of the loop reports it.
            written = written && WriteFile(target.parent_path() / file, EncodePng(sheet, true));
          }
        }
      } else {
        return where + "unknown table type \"" + type + "\"";
      }
    } else if (a.kind == "langfiles") {
      const auto& tags = AllLanguageTags();
      const auto& names = PlayerLanguageNames();
      // The two lists are parallel: names[i] is the file name for the language tags[i], so they
      // must keep the same order and length. The target is a folder here.
      for (size_t i = 0; i < tags.size() && written; ++i) {
        written = WriteFile(target / (names[i] + ".txt"), PlayerLanguageFile(in.strings, tags[i]));
      }
    } else if (a.kind == "regback") {
      // This record and the registry text below come from the same seed values of the profile, so
      // a change to the seed reaches both.
      written = WriteFile(target, RegBackRecord(SeedValues(profile)));
    } else if (a.kind == "registry") {
      written = WriteFile(target, SeedText(SeedValues(profile)));
    } else if (a.kind == "autorun") {
      const std::string program = a.Get("program");
      // Reads the program from the output tree, not from the sources, so the CRC covers the bytes
      // that were really written.
      std::ifstream f(HostPathOf(out, program), std::ios::binary);
      if (program.empty() || !f) return where + "program= must name a file listed earlier";
      const Bytes programBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      written = WriteFile(
          target, AutorunHeader(static_cast<uint8_t>(a.Get("mode", "1") == "2" ? 2 : 1), program, programBytes));
    } else if (a.kind == "orbmodel") {
      Bytes model;
      if (!OrbModelAsset(NAV_IMAGEGEN_ORB_DATA, &model, &error)) return where + error;
      written = WriteFile(target, model);
    } else if (a.kind == "dir") {
      std::error_code ec;
      fs::create_directories(target, ec);
      // Tests the error code and not the return value, which is also false for a folder that
      // already exists.
      written = !ec;
    } else {
      return where + "unknown kind \"" + a.kind + "\"";
    }
    if (!written) return where + "cannot write " + target.string();
  }
  return {};
}

}  // namespace

fs::path DefaultSourceDir() { return fs::path(NAV_IMAGEGEN_SOURCE_DIR); }

// Reads in binary, so line ends arrive unchanged. An empty file and an unreadable one both give an
// empty string; only *ok tells them apart.
std::string ReadSource(const ImageSources& sources, const std::string& name, bool* ok) {
  std::ifstream f(sources.dir / name, std::ios::binary);
  *ok = static_cast<bool>(f);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Maps the card's root to out/card and other absolute paths to out/fs: "\SDMMC\a\b.txt" becomes
// out/card/a/b.txt and "\Windows\x" becomes out/fs/Windows/x. A path without a leading backslash
// goes directly under out.
fs::path HostPathOf(const fs::path& out, const std::string& devicePath) {
  std::string p = NormalisePath(devicePath);
  fs::path base = out;
  if (p.empty() || p[0] != '\\') return out / p;
  p.erase(0, 1);
  // The backslash is part of the comparison, so a folder such as "sdmmc2" stays in the file
  // system. The second test catches the card's root named alone.
  if (Lower(p.substr(0, 6)) == "sdmmc\\" || Lower(p) == "sdmmc") {
    base = out / "card";
    p = p.size() > 6 ? p.substr(6) : "";
  } else {
    base = out / "fs";
  }
  std::replace(p.begin(), p.end(), '\\', '/');
  return p.empty() ? base : base / p;
}

std::string SourceFingerprint(const ImageSources& sources) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(sources.dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), sources.dir, ec).generic_string();
    // Files under tests/ do not count, so editing them leaves the fingerprint unchanged.
    if (!it->is_regular_file() || rel.rfind("tests/", 0) == 0) continue;
    files.push_back(it->path());
  }
  // Directory iteration has no guaranteed order, and the hash depends on order, so the files are
  // sorted first.
  std::sort(files.begin(), files.end());
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    // Closes each string with an extra byte, so that "ab" then "c" does not hash like "a" then
    // "bc".
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  mix(kGeneratorVersion);
  for (const auto& f : files) {
    bool ok = false;
    const std::string rel = fs::relative(f, sources.dir, ec).generic_string();
    // The relative name goes in with the contents: renaming a file changes the result, moving the
    // whole source folder does not.
    mix(rel);
    mix(ReadSource(sources, rel, &ok));
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The profile, sources and fonts are checked before the old output is removed, so a mistake in
// them leaves the previous image in place. After that everything in out is deleted, so it must be
// a folder used for nothing else.
std::string BuildImage(const ImageSources& sources, const std::string& profile, const fs::path& out) {
  if (profile != kProfileFresh && profile != kProfileConfigured)
    return "unknown profile \"" + profile + "\" (fresh or configured)";
  Loaded in;
  if (std::string e = Load(sources, &in); !e.empty()) return e;
  Fonts fonts;
  if (!fonts.regular.Ok() || !fonts.bold.Ok()) return "cannot load the DejaVu fonts (fonts-dejavu-core)";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out / "fs", ec);
  if (ec) return "cannot create " + out.string();
  if (std::string e = Generate(sources, in, profile, out, fonts); !e.empty()) return e;
  // Written last: once the old folder has been cleared, a build that stops in Generate leaves no
  // image.txt behind.
  if (!WriteFile(out / "image.txt", "profile " + profile + "\nsources " + SourceFingerprint(sources) + "\n")) {
    return "cannot write " + (out / "image.txt").string();
  }
  return {};
}

// Appends to *out, and pictures added before an error stay there. Assets are taken whatever their
// profile, and part assets are not drawn in, so a PNG appears here as it is before its parts.
std::string RenderAllPictures(const ImageSources& sources, std::vector<NamedPicture>* out) {
  Loaded in;
  if (std::string e = Load(sources, &in); !e.empty()) return e;
  Fonts fonts;
  std::string error;
  for (const Asset& a : in.manifest.assets) {
    if (a.kind != "png" && a.kind != "bmp") continue;
    auto canvas = RenderPicture(a, fonts, &error);
    if (!canvas) return error;
    out->push_back({a.path, a.Get("mode", "alpha"), std::move(*canvas)});
  }
  // A second pass puts the sheets after all the manifest's own pictures. Each gets the folder of
  // its table, the same place where Generate writes it.
  for (const Asset& a : in.manifest.assets) {
    if (a.kind != "table" || a.Get("type") != "gui-images") continue;
    auto res = BuildGuiResources(in.layout, in.strings, fonts, &error);
    if (!res) return error;
    const std::string folder = a.path.substr(0, a.path.find_last_of('\\') + 1);
    for (auto& [file, sheet] : res->sheets) out->push_back({folder + file, "alpha", std::move(sheet)});
  }
  return {};
}

}  // namespace imagegen
