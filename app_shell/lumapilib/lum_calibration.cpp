// Touch calibration: the registry value, the calibration screen's picture (b.bmp in
// \windows) and the copy of the value in ZUVovud.ini.
#include <cstring>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "ce/devices.h"
#include "ce/dibfile.h"
#include "ce/files.h"
#include "ce/gdi.h"
#include "ce/windows.h"

namespace {

constexpr char16_t kTouchKey[] = u"HARDWARE\\DEVICEMAP\\TOUCH";
constexpr char16_t kCalibrationValue[] = u"CalibrationData";
constexpr ce::DWORD kDefaultCharset = 1;
constexpr uint32_t kHeaderBytes = 58;  // file header, information header and one unused word

bool CalibrationValueExists() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kTouchKey, 0, 0, &key) != 0) return false;
  ce::DWORD size = 0;
  const bool found = ce::RegQueryValueEx(key, kCalibrationValue, nullptr, nullptr, nullptr, &size) == 0;
  ce::RegCloseKey(key);
  return found;
}

void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

ce::BOOL LumCheckIfCalibrated() {
  if (ce::GetAsyncKeyState(ce::VK_SHIFT) != 0) return ce::TRUE;
  return CalibrationValueExists() ? ce::TRUE : ce::FALSE;
}

ce::BOOL LumCheckIfCalibratedHasDate() { return CalibrationValueExists() ? ce::TRUE : ce::FALSE; }

void LumRegistryDeleteCalibrateSetting() {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) != 0) return;
  ce::RegDeleteValue(key.Get(), kCalibrationValue);
}

void LumCreateCalibrationBMP(mfc::CString picturePath) {
  const ce::HBITMAP picture = ce::SHLoadDIBitmap(picturePath.GetString());
  if (!picture) return;  // nothing is known of its size: no file
  ce::BITMAP info{};
  ce::GetObject(picture, sizeof info, &info);
  const int w = info.bmWidth;
  const int h = info.bmHeight;
  ce::BITMAPINFO dibInfo{};
  dibInfo.bmiHeader.biSize = sizeof(ce::BITMAPINFOHEADER);
  dibInfo.bmiHeader.biWidth = w;
  dibInfo.bmiHeader.biHeight = h;
  dibInfo.bmiHeader.biPlanes = 1;
  dibInfo.bmiHeader.biBitCount = 24;
  dibInfo.bmiHeader.biCompression = ce::BI_RGB;
  void* bits = nullptr;
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::HBITMAP dib = ce::CreateDIBSection(screen, &dibInfo, ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
  const ce::HDC source = ce::CreateCompatibleDC(screen);
  const ce::HDC target = ce::CreateCompatibleDC(screen);
  const ce::HGDIOBJ oldSource = ce::SelectObject(source, picture);
  const ce::HGDIOBJ oldTarget = ce::SelectObject(target, dib);
  ce::BitBlt(target, 0, 0, w, h, source, 0, 0, ce::SRCCOPY);

  const int sw = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int sh = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  const bool wide = sw == 480;
  // The touch driver puts its crosses at the middle and at 200/1024 of the screen in from each
  // corner, and takes a tap up to 16 pixels off: the text keeps to the band between the top
  // crosses and the middle one, where no cross lies.
  const int reach = 16;
  ce::RECT area{8, sh * 200 / 1024 + reach, sw - 8, sh / 2 - reach};
  ce::SetTextColor(target, ce::RGB(255, 255, 255));
  ce::SetBkMode(target, ce::TRANSPARENT);
  XmlResource& strings = Lum_Strings();
  std::u16string text = strings.GetString(u"CALIBRATION_LINE1", -1);
  text += u"\n";
  text += strings.GetString(u"CALIBRATION_LINE2", -1);
  // A language whose lines wrap beyond the band gets a smaller font, down to 10 pixels.
  constexpr ce::UINT kFormat = ce::DT_CENTER | ce::DT_WORDBREAK;
  const int band = area.bottom - area.top;
  int spare = 0;
  ce::HFONT font{};
  ce::HGDIOBJ oldFont{};
  for (int height = wide ? 20 : 16; height >= 10; --height) {
    if (font) {
      ce::SelectObject(target, oldFont);
      ce::DeleteObject(font);
    }
    font = ce::CreateFont(height, 0, 0, 0, ce::FW_BOLD, 0, 0, 0, kDefaultCharset, 0, 0, ce::CLEARTYPE_QUALITY, 0,
                          u"Tahoma");
    oldFont = ce::SelectObject(target, font);
    ce::RECT measured = area;
    ce::DrawText(target, text.c_str(), -1, &measured, kFormat | ce::DT_CALCRECT);
    spare = band - (measured.bottom - measured.top);
    if (spare >= 0) break;
  }
  if (spare > 0) area.top += spare / 2;
  ce::DrawText(target, text.c_str(), -1, &area, kFormat);
  ce::SelectObject(target, oldFont);
  ce::DeleteObject(font);

  // Rows of a 24-bit bitmap are padded to four bytes; the file keeps them so.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3u + 3u) & ~3u;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  Lum_Store_Le32(&file[2], kHeaderBytes + pixelBytes);
  Lum_Store_Le32(&file[10], kHeaderBytes);
  Lum_Store_Le32(&file[14], 40);
  Lum_Store_Le32(&file[18], static_cast<uint32_t>(w));
  Lum_Store_Le32(&file[22], static_cast<uint32_t>(h));
  PutLe16(file, 26, 1);
  PutLe16(file, 28, 24);
  if (bits != nullptr) {
    const auto* p = static_cast<const uint8_t*>(bits);
    file.insert(file.end(), p, p + pixelBytes);
  }
  const ce::HANDLE out = ce::CreateFile(u"\\windows\\b.bmp", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                        ce::FILE_ATTRIBUTE_NORMAL, ce::HANDLE{});
  if (out != ce::INVALID_HANDLE_VALUE) {
    ce::DWORD written = 0;
    ce::WriteFile(out, file.data(), static_cast<ce::DWORD>(file.size()), &written, nullptr);
    ce::CloseHandle(out);
  }
  ce::SelectObject(target, oldTarget);
  ce::SelectObject(source, oldSource);
  ce::DeleteDC(target);
  ce::DeleteDC(source);
  ce::DeleteObject(dib);
  ce::DeleteObject(picture);
  ce::ReleaseDC(ce::HWND{}, screen);
}

ce::BOOL LumCalibrate() {
  LumCreateCalibrationBMP(ce::GetSystemMetrics(ce::SM_CXSCREEN) == 480
                              ? u"\\ShellDisk\\Shell\\ZOVORad\\480X272\\calibration480.bmp"
                              : u"\\ShellDisk\\Shell\\ZOVORad\\320X240\\calibration320.bmp");
  return ce::TouchCalibrate();
}

void LumSetCalibrationData2INI() {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) != 0) return;
  char16_t value[261] = {};  // 520 bytes and room for a terminator
  ce::DWORD size = 520;
  if (ce::RegQueryValueEx(key.Get(), kCalibrationValue, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(value), &size) !=
      0) {
    return;
  }
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  const std::u16string path = folder.str() + u"ZUVovud.ini";
  if (!ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL)) return;  // no file: none is made
  ProfileWriteString(u"Calibration", u"CalData", value, path.c_str());
}

void LumSetINI2CalibrationData(const char16_t* text) {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) != 0) return;
  // Up to the terminator, in a zeroed 260-byte value.
  char16_t value[130] = {};
  for (size_t i = 0; text != nullptr && i + 1 < 130 && text[i] != u'\0'; ++i) value[i] = text[i];
  ce::RegSetValueEx(key.Get(), kCalibrationValue, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(value),
                    sizeof value);
}
