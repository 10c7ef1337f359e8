/*
 * Builds an install card on the host from a device image. For each package it gathers placeholder
 * program files and the image's own files, then writes a cabinet with a manifest and a CRC list,
 * and adds a section to the text of Deployer.ini. The ini and the card's own programs are written
 * after the last cabinet, because the ini needs every cabinet's CRC. The first failure ends the
 * build with its message, and what was written before it stays in the output folder.
 */
#include "install/cardgen/card_builder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app_shell/shellcommon/crc16.h"
#include "install/cabinet/cabinet.h"

namespace cardgen {
namespace {

namespace fs = std::filesystem;

// One package of the card. `folder` is used three times: as the source folder in the image, as the
// target folder on the device and as the section name in Deployer.ini, so it must match what
// install::SectionName returns.
struct PackageSpec {
  const char* cab;
  const char* list;
  const char* folder;  // under ShellDisk
  std::vector<const char*> programs;
};
const PackageSpec kPackages[] = {
    {"shell.cab",
     "shell_crc.txt",
     "Shell",
     {"WynShell.exe", "Igniter.exe",    "Warden.exe",    "Tracewatch.exe", "LumCursor.exe",   "Startdeck.exe",
      "Unplug.exe",   "Cautionbox.exe", "Callbar.exe",   "Phonedeck.exe",  "Contacts.exe",    "Alertpop.exe",
      "Filewalk.exe", "Chargeview.exe", "Pictarn.exe",   "Tunedeck.exe",   "Volume.exe",      "Information.exe",
      "Language.exe", "Reset.exe",      "Meridian.exe",  "Brightness.exe", "Calibration.exe", "Tvbridge.exe",
      "Positor.exe",  "LumApi.dll",     "LumGuiLib.dll", "Airwave.dll",    "Songstore.dll",   "Pairlink.dll",
      "Namebook.dll", "Dunwriter.dll",  "Serialshim.dll"}},
    {"dtv.cab", "dtv_crc.txt", "DTV", {"Dtvtuner.exe"}},
    {"video.cab", "video_crc.txt", "VideoPlayer", {"Kinolet.exe"}}};

std::vector<uint8_t> ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteHost(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
bool WriteHost(const fs::path& p, const std::string& text) {
  return WriteHost(p, std::vector<uint8_t>(text.begin(), text.end()));
}

uint16_t CrcOf(const std::vector<uint8_t>& b) { return Crc16(b.data(), b.size()); }

}  // namespace

// Copies the text line by line with line ends kept, and changes at most one place. Only the first
// Version line found inside [Shell] is replaced; the same key in another section is left alone.
std::vector<uint8_t> WithShellVersion(const std::vector<uint8_t>& bytes, const std::string& version) {
  const std::string text(bytes.begin(), bytes.end());
  const std::string line = "Version=" + version + "\r\n";
  std::string out;
  bool inShell = false, done = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // `end` lies just past the line break, or at the end of the text when the last line has none,
    // so `at` moves forward in each round.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string current = text.substr(at, end - at);
    std::string bare = current;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    if (!bare.empty() && bare.front() == '[') {
      // A new section starts and [Shell] had no Version line, so the line goes in just before this
      // header. With version 2.0, "[Shell] A=1 [X]" (one item a line) becomes "[Shell] A=1
      // Version=2.0 [X]".
      if (inShell && !done) {
        out += line;
        done = true;
      }
      inShell = bare == "[Shell]";
    } else if (inShell && !done && bare.rfind("Version=", 0) == 0) {
      current = line;
      done = true;
    }
    out += current;
    at = end;
  }
  // Reached without a Version line when [Shell] is the last section or is missing. An unfinished
  // last line is closed first so that the new text doesn't run into it. Empty input gives just the
  // header and the Version line.
  if (!done) {
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    if (!inShell) out += "[Shell]\r\n";
    out += line;
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A program file of the card: its name, padded so that the autorun check has 512 bytes.
std::vector<uint8_t> ProgramFile(const std::string& name, const std::string& version) {
  std::string text = name + " " + version + " (built-in deliverable)\n";
  // Sets the size to exactly 1024 bytes: a shorter text is filled with spaces, a longer one cut.
  text.resize(1024, ' ');
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Layout: byte 0 the mode, bytes 1 to 294 the path, 295 always zero so that even a path of full
// length is terminated, 296 and 297 the program's CRC, 298 and 299 the header's CRC. Both CRCs are
// stored low byte first: 0x1234 becomes 34 12.
std::vector<uint8_t> AutorunHeader(uint8_t mode, const std::string& programPath, const std::vector<uint8_t>& program) {
  std::vector<uint8_t> h(300, 0);
  h[0] = mode;
  std::copy_n(programPath.begin(), std::min<size_t>(programPath.size(), 294), h.begin() + 1);
  const uint16_t programCrc = Crc16(program.data(), std::min<size_t>(program.size(), 512));
  h[296] = static_cast<uint8_t>(programCrc & 0xFF);
  h[297] = static_cast<uint8_t>(programCrc >> 8);
  // Must come after the program's CRC is stored, since these 298 bytes include it.
  const uint16_t headerCrc = Crc16(h.data(), 298);
  h[298] = static_cast<uint8_t>(headerCrc & 0xFF);
  h[299] = static_cast<uint8_t>(headerCrc >> 8);
  return h;
}

std::string BuildCard(const CardOptions& o) {
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (ec) return "cannot create " + o.out.string() + ": " + ec.message();
  std::string ini;
  for (const PackageSpec& p : kPackages) {
    const fs::path source = o.imageFs / "ShellDisk" / p.folder;
    std::vector<fs::path> files;
    // An error ends the walk, not the build: if the folder can't be opened, the package holds only
    // the programs, the manifest and the hook.
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && !it->is_symlink()) files.push_back(it->path());
    }
    // Directory iteration has no fixed order. Sorting makes the member numbers, the lists and the
    // order in the cabinet repeatable for the same image.
    std::sort(files.begin(), files.end());
    std::vector<cabinet::Member> members;
    std::vector<cabinet::Placement> placements;
    std::string list;
    // The programs and libraries are code, not image files: the package carries a file for
    // each (the shell's entry program included, which Deployer deletes before installing).
    for (const char* program : p.programs) {
      // A program present in the image folder is packed by the file loop below with its real
      // bytes; adding it here too would place two members at one device path.
      if (program == nullptr || fs::exists(source / program, ec)) continue;
      const std::vector<uint8_t> bytes = ProgramFile(program, o.version);
      const std::string devicePath = std::string("\\ShellDisk\\") + p.folder + "\\" + program;
      char crc[8];
      std::snprintf(crc, sizeof crc, "%04x", CrcOf(bytes));
      list += std::string(crc) + " " + devicePath + "\n";
      // The "p_" prefix keeps these names apart from the numbered image files and from the hook
      // "Setup.dll".
      const std::string member = std::string("p_") + program;
      placements.push_back({member, devicePath});
      members.push_back({member, bytes});
    }
    for (size_t i = 0; i < files.size(); ++i) {
      // Taken relative to the image root, not the package folder, so the path keeps its
      // "ShellDisk" part: ShellDisk/DTV/version.ini becomes \ShellDisk\DTV\version.ini.
      std::string rel = fs::relative(files[i], o.imageFs, ec).generic_string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      const std::string devicePath = "\\" + rel;
      std::vector<uint8_t> bytes = ReadHost(files[i]);
      // Both version replacements come before the CRC is taken, so the list describes the bytes
      // that are packed, not those in the image.
      if (std::string(p.folder) == "DTV" && files[i].filename() == "version.ini") {
        const std::string text = "[version]\r\nDTV=" + o.version + "\r\n";
        bytes.assign(text.begin(), text.end());
      }
      if (std::string(p.folder) == "Shell" && files[i].filename() == "ZUVovud.ini") {
        bytes = WithShellVersion(bytes, o.version);
      }
      char name[32];
      // Numbered names keep files with the same name in different subfolders apart; the manifest
      // holds the real path. Index 3 gives "f0003.bin".
      std::snprintf(name, sizeof name, "f%04zu.bin", i);
      char crc[8];
      std::snprintf(crc, sizeof crc, "%04x", CrcOf(bytes));
      list += std::string(crc) + " " + devicePath + "\n";
      placements.push_back({name, devicePath});
      members.push_back({name, std::move(bytes)});
    }
    // Formatted once all placements are known. The manifest itself and the hook get no placement
    // and no line in the CRC list.
    const std::string manifest = cabinet::FormatManifest(placements);
    members.push_back({std::string(cabinet::kManifestName), std::vector<uint8_t>(manifest.begin(), manifest.end())});
    const std::vector<uint8_t> hook = ProgramFile("Setup.dll", o.version);
    members.push_back({std::string(cabinet::kSetupName), hook});
    std::vector<uint8_t> cab;
    std::string error;
    if (!cabinet::WriteCabinet(members, cab, &error)) return std::string(p.cab) + ": " + error;
    if (!WriteHost(o.out / p.cab, cab) || !WriteHost(o.out / p.list, list)) return "cannot write " + o.out.string();
    ini += std::string("[") + p.folder + "]\r\nCabPath=" + p.cab + "\r\n";
    if (std::string(p.folder) == "Shell") ini += "NonShell=0\r\nFormatPart01=0\r\n";
    // This CRC covers the whole cabinet and is written in decimal, as Deployer reads it with
    // ProfileGetInt; the list files use four hex digits per member. A CRC of 0x00ff is "255" here
    // and "00ff" there.
    ini += "CRC=" + std::to_string(CrcOf(cab)) + "\r\nCRCLISTPath=\\SDMMC\\" + p.list + "\r\n";
  }
  // The same bytes go into Deployer.exe and into the autorun header, whose CRC must match the
  // program on the card.
  const std::vector<uint8_t> deployer = ProgramFile("Deployer.exe", o.version);
  if (!WriteHost(o.out / "Deployer.ini", ini) || !WriteHost(o.out / "Deployer.exe", deployer) ||
      !WriteHost(o.out / "Tallywise.exe", ProgramFile("Tallywise.exe", o.version)) ||
      !WriteHost(o.out / "Setup.dll", ProgramFile("Setup.dll", o.version)) ||
      !WriteHost(o.out / "AUTORUN.INF", AutorunHeader(1, "\\SDMMC\\Deployer.exe", deployer))) {
    return "cannot write " + o.out.string();
  }
  return {};
}

}  // namespace cardgen
