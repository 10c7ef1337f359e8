/*
 * Gathers device facts from an ini file, kernel controls, the registry and files on disk, and
 * draws them as lines of text. DrawContent reads the facts afresh, lets InformationLines place
 * them with a callback that measures text on the same DC, then draws the result. A source that
 * fails leaves a failure text, an empty value or an absent line, so the other facts still appear.
 */
#include "app_shell/systemsetting/information_page.h"

#include <array>
#include <cstring>
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/profile_int.h"
#include "app_shell/systemsetting/information_text.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/registry.h"

namespace applets {
namespace {

std::u16string Ini(const std::u16string& file, const char16_t* section, const char16_t* key) {
  char16_t buffer[261] = {};
  // One element less than the buffer holds is passed, so the zeroed last one ends the text. A
  // missing key gives an empty string.
  ProfileGetString(section, key, u"", buffer, 260, file.c_str());
  return buffer;
}

// A UTF-16 text from a kernel control; nothing when the call fails.
std::optional<std::u16string> KernelText(ce::DWORD code, ce::DWORD bytes) {
  // The extra unit lies beyond the size passed to the call: 520 bytes give 261 units, so the
  // length search below finds a terminator.
  std::u16string buffer(bytes / 2 + 1, u'\0');
  ce::DWORD returned = 0;
  if (!ce::KernelIoControl(code, nullptr, 0, buffer.data(), bytes, &returned)) return std::nullopt;
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

template <size_t N>
bool KernelBytes(ce::DWORD code, std::array<uint8_t, N>& out) {
  ce::DWORD returned = 0;
  return ce::KernelIoControl(code, nullptr, 0, out.data(), static_cast<ce::DWORD>(N), &returned) != ce::FALSE;
}

// SKU record: the third word is non-zero when Bluetooth hardware is fitted.
bool BluetoothFitted() {
  std::array<uint8_t, 32> record{};
  if (!KernelBytes(0x01012304, record)) return false;
  // Bytes 8 to 11 are the third 32-bit word; OR-ing them tests for non-zero whatever the byte
  // order.
  return (record[8] | record[9] | record[10] | record[11]) != 0;
}

std::u16string VideoPlayerVersion() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Kestova\\corvelStudio\\Setting", 0, 0, &key) ==
      ce::ERROR_SUCCESS) {
    ce::DWORD value = 0, size = sizeof value, type = 0;
    const bool read = ce::RegQueryValueEx(key, u"Version", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value),
                                          &size) == ce::ERROR_SUCCESS;
    ce::RegCloseKey(key);
    // A zero value counts as not set, and the search moves on to the player's registry script.
    if (read && value != 0) {
      const std::string text = std::to_string(value);
      return std::u16string(text.begin(), text.end());
    }
  }
  const ce::HANDLE file = ce::CreateFile(u"\\ShellDisk\\VideoPlayer\\corvelPlayer.reg", ce::GENERIC_READ,
                                         ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  // Without the file the line still shows, with nothing after its label.
  if (file == ce::INVALID_HANDLE_VALUE) return {};
  std::string content;
  // The whole file is collected before the search, since the version line could straddle two
  // 4096-byte chunks.
  char chunk[4096];
  ce::DWORD got = 0;
  while (ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) content.append(chunk, got);
  ce::CloseHandle(file);
  const std::string version = VideoVersionFromReg(content);
  return std::u16string(version.begin(), version.end());
}

std::u16string DtvVersion() {
  const std::u16string file = u"version.ini";
  const std::u16string path = u"\\ShellDisk\\DTV\\" + file;
  // A missing file gives "No version.ini", while a file without the key gives an empty value.
  if (ce::GetFileAttributes(path.c_str()) == ce::INVALID_FILE_ATTRIBUTES) return u"No " + file;
  return Ini(path, u"version", u"DTV");
}

}  // namespace

InfoFacts ReadInformationFacts(const std::u16string& folder, bool largeScreen,
                               const std::function<std::u16string(const char16_t*)>& text) {
  InfoFacts f;
  const ce::DWORD project = LumRegistryGetFlag(u"Project_Define");
  const ce::DWORD sku = LumRegistryGetFlag(u"HW_Sku");
  const std::u16string model = folder + u"ZUVovud.ini";
  f.wideLayout = project == 5 || project == 501 || project == 502 || project == 503;
  f.largeScreen = largeScreen;
  {
    char16_t style[261] = {};
    ProfileGetString(u"CustomizeAbout", u"UUIDStyle", u"", style, 260, model.c_str());
    f.uuidStyle = shell::WideToInt(style);
  }
  f.modelLabel = text(u"INFO_MODEL");
  if (f.wideLayout) {
    const auto name = KernelText(0x01012068, 520);
    // The flag is set in this layout alone; in the other one a missing key leaves an empty model.
    f.modelFailed = !name;
    if (name) f.model = *name;
  } else {
    f.model = Ini(model, u"Shell", largeScreen ? u"ModelZQ7" : u"ModelZQ6");
  }
  f.osLabel = text(u"INFO_STRING_OS");
  {
    char16_t rom[161] = {};
    LumSysGetRomVersion(rom, 160);
    f.os = rom;
  }
  f.shellLabel = text(u"INFO_AP_VERSION");
  f.shell = Ini(model, u"Shell", u"Version");
  f.gpsLabel = text(u"INFO_GPS_VERSION");
  {
    char16_t gps[64] = {};
    if (LumGpsGetVersion(gps)) f.gps = gps;
  }
  f.stepLoader = KernelText(0x01012264, 160).value_or(u"Fail to get StepLoader version");
  f.eboot = KernelText(0x01012274, 160).value_or(u"Fail to get EBoot version");
  f.videoPlayer = VideoPlayerVersion();
  // Setting the optional is what makes the line appear. With sku 1, project 5 is enough; project
  // 501 needs ENABLE_ENT_DTV.
  if ((sku == 1 && project == 5) || LumRegistryGetFlag(u"ENABLE_ENT_DTV") != 0) f.dtv = DtvVersion();
  f.serialLabel = text(u"INFO_SERIAL_NO");
  {
    char serial[37] = {};
    if (LumSysGetSerialNo(serial, 36)) f.serial = SerialText(serial, 36);
  }
  f.serialWithBluetoothRow = sku == 1;
  {
    std::array<uint8_t, 4> word{};
    f.bootLoader = KernelBytes(0x01012318, word) ? BootLoaderText(word) : u"Fail to get ATP version!";
  }
  // Needs both the ini switch and the hardware; the kernel is not asked when the switch is off.
  if (ProfileGetInt(u"Initial", u"EnableBluetooth", 0, model.c_str()) == 1 && BluetoothFitted()) {
    char16_t firmware[51] = {};
    GetStrFromHKLM(firmware, u"Platform", u"BtFirmWare", 100);
    f.bluetooth = std::u16string(firmware);
  }
  // The line layout shows the UUID for these same two styles, so both tests must change together.
  if (f.uuidStyle == 1 || f.uuidStyle == 2) {
    std::array<uint8_t, 16> id{};
    f.uuid = KernelBytes(0x01010034, id) ? UuidText(id, f.uuidStyle) : u"Fail to get UUID!";
  }
  return f;
}

CInformationPage::CInformationPage() : AppletPage(u"SHELL_SYS_CAPTION_INFO", {false, false}) {}

void CInformationPage::InitApplet() { SetBackground(Picture(u"information.png", true)); }

void CInformationPage::DrawContent(ce::HDC page) {
  const InfoFacts facts =
      ReadInformationFacts(Folder(), Geometry().large, [this](const char16_t* name) { return Text(name); });
  TextStyle style;
  const auto width = [&](const std::u16string& text, int height) {
    style.height = height;
    return PageTextWidth(page, text, style);
  };
  for (const InfoLine& line : InformationLines(facts, width)) {
    // Measuring uses this same style object and leaves its last height there, so each line sets
    // its own before drawing.
    style.height = line.height;
    style.flags = line.flags;
    DrawPageText(page, line.text, line.rect, style);
  }
}

}  // namespace applets
