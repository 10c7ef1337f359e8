/*
 * Builds the device's registry seed as one list of values and turns that list into two outputs:
 * registry text and a fixed-size binary record. SeedValues makes the list, and SeedText and
 * RegBackRecord each take it as input, so a value edited in the table reaches the text and, where
 * the record has a slot for it, the record too. SeedText depends on the order of the rows, while
 * RegBackRecord finds rows by exact key and name. A row renamed in the table must therefore be
 * renamed in the record's lookups as well.
 */
#include "tools/imagegen/src/registry_seed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace imagegen {
namespace {

// SYSTEMTIME of a yearly rule: month, week-of-month (5 = last), hour.
void PutRule(Bytes& b, uint16_t month, uint16_t week, uint16_t hour) {
  // Year 0 marks a rule that repeats yearly, in which the day field holds the week number instead
  // of a calendar day. The eight 16-bit words must keep SYSTEMTIME order.
  PutLe16(b, 0);      // year
  PutLe16(b, month);  // month
  PutLe16(b, 0);      // Sunday
  PutLe16(b, week);
  PutLe16(b, hour);
  PutLe16(b, 0);
  PutLe16(b, 0);
  PutLe16(b, 0);
}

// Fills exactly 32 UTF-16 units whatever the name's length, because the fields after it sit at
// fixed offsets. "GMT Standard Time" has 17 characters, so 15 zeros follow; a name of 32 or more
// would have no terminator.
void PutName32(Bytes& b, const std::string& name) {
  for (size_t i = 0; i < 32; ++i) PutLe16(b, i < name.size() ? static_cast<uint16_t>(name[i]) : 0);
}

void PutI32(Bytes& b, int32_t v) { PutLe32(b, static_cast<uint32_t>(v)); }

// First match wins and the comparison is case-sensitive. The pointer refers into the caller's
// vector, so it lasts only while that vector is unchanged.
const SeedValue* Find(const std::vector<SeedValue>& values, const std::string& key, const std::string& name) {
  for (const auto& v : values) {
    if (v.key == key && v.name == name) return &v;
  }
  return nullptr;
}

// Overwrites four bytes in place, low byte first, where the Put helpers append. The caller must
// keep offset + 4 within the record. 882 (0x372) is stored as 72 03 00 00.
void Store32(Bytes& record, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) record[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Backslash is the escape character in registry text, so it has to be doubled, and an inner quote
// would otherwise end the string early.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::string DefaultCalibrationText() { return "512,512 200,200 824,200 824,824 200,824"; }

Bytes GmtMeridianInformation() {
  Bytes b;
  // Biases are minutes with UTC = local time + bias, so the -60 below puts summer time an hour
  // ahead. The sizes add up to 4 + 64 + 16 + 4 + 64 + 16 + 4 = 172 bytes.
  PutI32(b, 0);
  PutName32(b, "GMT Standard Time");
  // Each change is given in the local time in force just before it: 02:00 summer time in October
  // and 01:00 standard time in March are both 01:00 UTC.
  PutRule(b, 10, 5, 2);
  PutI32(b, 0);
  PutName32(b, "GMT Daylight Time");
  PutRule(b, 3, 5, 1);
  PutI32(b, -60);
  return b;
}

Bytes GmtTzi() {
  Bytes b;
  // Same rules as GmtMeridianInformation but without names and with the three biases first: 12 + 2
  // * 16 = 44 bytes. Change both functions together.
  PutI32(b, 0);    // bias
  PutI32(b, 0);    // standard bias
  PutI32(b, -60);  // daylight bias
  PutRule(b, 10, 5, 2);
  PutRule(b, 3, 5, 1);
  return b;
}

std::vector<SeedValue> SeedValues(const std::string& profile) {
  using T = SeedValue;
  const std::string vol = "HKCU\\ControlPanel\\Volume", light = "HKCU\\ControlPanel\\Backlight",
                    lang = "HKCU\\ControlPanel\\Language",
                    power = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
  // Each row fills key, name, type, dword, text, binary, and the type decides which of the last
  // three SeedText writes. Keep rows of one key together, since SeedText starts a new section
  // whenever the key changes.
  std::vector<SeedValue> v{
      {vol, "Volume", T::Dword, 0x99999999u, {}, {}},
      {vol, "Key", T::Dword, 0x10002, {}, {}},
      {vol, "Screen", T::Dword, 0x10002, {}, {}},
      {vol, "Mute", T::Dword, 0, {}, {}},
      {vol, "FMTrans", T::Dword, 0, {}, {}},
      {vol, "FMTransFreq", T::Dword, 882, {}, {}},
      {vol, "PhoneMute", T::Dword, 0, {}, {}},
      {light, "BatteryTimeout", T::Dword, 60, {}, {}},
      {light, "ACTimeout", T::Dword, 0, {}, {}},
      {light, "UseBattery", T::Dword, 1, {}, {}},
      {light, "UseExt", T::Dword, 0, {}, {}},
      // The brightness the backlight gets (LumApi's table value), not the level: the model's
      // level 4 on the 480x272 screen.
      {light, "BattBrightness", T::Dword, 80, {}, {}},
      {light, "ACBrightness", T::Dword, 80, {}, {}},
      {light, "TurnOnByTapping", T::Dword, 1, {}, {}},
      {light, "AutoChageBrightness", T::Dword, 0, {}, {}},
      {lang, "Text", T::Dword, 0, {}, {}},
      {lang, "Voice", T::Dword, 0, {}, {}},
      {lang, "ShellLang", T::Dword, 0, {}, {}},
      {power, "ACUserIdle", T::Dword, 0, {}, {}},
      {power, "BattUserIdle", T::Dword, 60, {}, {}},
      {power, "ACSystemIdle", T::Dword, 0, {}, {}},
      {power, "ACSuspend", T::Dword, 0, {}, {}},
      {power, "BattSystemIdle", T::Dword, 120, {}, {}},
      {power, "BattSuspend", T::Dword, 300, {}, {}},
      {"HKLM\\Time", "MeridianInformation", T::Binary, 0, {}, GmtMeridianInformation()},
      {"HKLM\\Time Zones\\GMT Standard Time", "TZI", T::Binary, 0, {}, GmtTzi()},
      {"HKLM\\Time Zones\\GMT Standard Time", "Dlt", T::Text, 0, "GMT Daylight Time", {}},
      {"HKLM\\Time Zones\\GMT Standard Time", "Std", T::Text, 0, "GMT Standard Time", {}},
      {"HKLM\\nls\\overrides", "TimeStyle", T::Dword, 24, {}, {}},
      {"HKLM\\nls\\overrides", "DateStyle", T::Text, 0, "dd/MM/yyyy", {}},
      {"HKLM\\Software\\Microsoft\\Clock", "AutoDST", T::Dword, 1, {}, {}},
      {"HKLM\\HARDWARE\\DEVICEMAP\\TOUCH", "", T::Dword, 0, {}, {}},
      {"HKLM\\Drivers\\USB\\FunctionDrivers", "DefaultClientDriver", T::Text, 0, "Serial_Class", {}},
      {"HKLM\\System\\StorageManager\\Profiles\\SDMemory", "Folder", T::Text, 0, "SDMMC", {}},
      {"HKLM\\Software\\Vero\\Contacts", "Reset", T::Text, 0, "", {}},
  };
  // Only this exact word adds calibration; any other profile string gives the list without it. The
  // row lands at the end, away from the other TOUCH row, so the text shows that section twice.
  if (profile == "configured") {
    v.push_back({"HKLM\\HARDWARE\\DEVICEMAP\\TOUCH", "CalibrationData", T::Text, 0, DefaultCalibrationText(), {}});
  }
  return v;
}

std::string SeedText(const std::vector<SeedValue>& values) {
  std::string out = "; Registry seed of the default device image (loaded at a cold boot).\n";
  std::string current;
  for (const auto& v : values) {
    if (v.key != current) {
      out += "\n[" + v.key + "]\n";
      current = v.key;
    }
    // Tested after the header is written, so a nameless row still creates its key.
    if (v.name.empty()) continue;
    out += Quote(v.name) + "=";
    // The longest content is "dword:" plus eight digits, 14 characters and a terminator. 60
    // becomes dword:0000003c.
    char buf[16];
    switch (v.type) {
      case SeedValue::Dword:
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        out += buf;
        break;
      case SeedValue::Text:
        out += Quote(v.text);
        break;
      case SeedValue::Binary:
        out += "hex:";
        for (size_t i = 0; i < v.binary.size(); ++i) {
          // The comma goes before every byte but the first, so none trails. A bias of -60 reads
          // c4,ff,ff,ff.
          std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.binary[i]);
          out += buf;
        }
        break;
    }
    out += "\n";
  }
  return out;
}

Bytes RegBackRecord(const std::vector<SeedValue>& values) {
  // Starts zeroed, so offsets that no step below writes, such as 204 and 260, stay 0.
  Bytes r(kRegBackSize, 0);
  // A missing value reads as 0, just like a stored 0, so a misspelt key or name raises no error.
  auto dword = [&](const std::string& key, const std::string& name) {
    const SeedValue* v = Find(values, key, name);
    return v != nullptr ? v->dword : 0u;
  };
  // Calibration text as the registry holds it: UTF-16 with its terminator.
  if (const SeedValue* cal = Find(values, "HKLM\\HARDWARE\\DEVICEMAP\\TOUCH", "CalibrationData")) {
    Bytes text;
    for (char c : cal->text) PutLe16(text, static_cast<uint8_t>(c));
    PutLe16(text, 0);
    // The cap keeps the text out of the length field at offset 200. The default text has 39
    // characters, so with its terminator 80 bytes are copied and 80 is stored. Without calibration
    // data both stay zero.
    const size_t n = std::min<size_t>(text.size(), 200);
    std::memcpy(r.data(), text.data(), n);
    Store32(r, 200, static_cast<uint32_t>(n));
  }
  // These paths must match the ones in SeedValues letter for letter.
  const std::string vol = "HKCU\\ControlPanel\\Volume", light = "HKCU\\ControlPanel\\Backlight";
  const std::string power = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
  Store32(r, 208, dword(vol, "FMTransFreq"));
  Store32(r, 212, dword(vol, "Volume"));
  Store32(r, 216, dword(vol, "Key"));
  Store32(r, 220, dword(vol, "Screen"));
  Store32(r, 224, dword(vol, "Mute"));
  Store32(r, 228, dword(vol, "FMTrans"));
  Store32(r, 232, dword(light, "BatteryTimeout"));
  Store32(r, 236, dword(light, "ACTimeout"));
  Store32(r, 240, dword(light, "UseBattery"));
  Store32(r, 244, dword(light, "UseExt"));
  Store32(r, 248, dword(light, "BattBrightness"));
  Store32(r, 252, dword(light, "ACBrightness"));
  Store32(r, 256, dword(light, "TurnOnByTapping"));
  Store32(r, 264, dword(power, "ACUserIdle"));
  Store32(r, 268, dword(power, "BattUserIdle"));
  Store32(r, 284, dword("HKCU\\ControlPanel\\Language", "Text"));
  Store32(r, 288, dword("HKCU\\ControlPanel\\Language", "Voice"));
  Store32(r, 292, dword("HKCU\\ControlPanel\\Language", "ShellLang"));
  if (const SeedValue* tz = Find(values, "HKLM\\Time", "MeridianInformation")) {
    // 324 + 172 = 496, so the cap stops a longer value from running into TimeStyle.
    std::memcpy(r.data() + 324, tz->binary.data(), std::min<size_t>(tz->binary.size(), 172));
  }
  Store32(r, 496, dword("HKLM\\nls\\overrides", "TimeStyle"));
  if (const SeedValue* ds = Find(values, "HKLM\\nls\\overrides", "DateStyle")) {
    Bytes text;
    for (char c : ds->text) PutLe16(text, static_cast<uint8_t>(c));
    // No terminator is appended here: at most 98 bytes are copied, so the zero fill at 598 and 599
    // ends even the longest text before AutoDST at 600.
    std::memcpy(r.data() + 500, text.data(), std::min<size_t>(text.size(), 98));
  }
  Store32(r, 600, dword("HKLM\\Software\\Microsoft\\Clock", "AutoDST"));
  return r;
}

}  // namespace imagegen
