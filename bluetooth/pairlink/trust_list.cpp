#include "bluetooth/pairlink/trust_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_store.h"

namespace pairlink {

namespace {

constexpr size_t kMaxLine = 79;
constexpr char16_t kTrustKey[] = u"Platform\\BtTrustList\\";

std::string Field(const char* f, size_t size) {
  std::string s(f, strnlen(f, size));
  for (char& c : s)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  return s;
}

std::u16string Key(std::u16string_view leaf) {
  std::u16string k = kTrustKey;
  k += leaf;
  return k;
}

std::u16string SlotName(int i) { return WidenAnsi(std::to_string(i)); }

std::string ReadString(std::u16string_view leaf, int i) {
  auto v = GetHklmValue(Key(leaf), SlotName(i), 200);
  if (!v) return {};
  std::string out;
  for (size_t k = 0; k + 1 < v->size(); k += 2) {
    const char16_t u = static_cast<char16_t>((*v)[k] | ((*v)[k + 1] << 8));
    if (u == 0) break;
    out.push_back(u < 0x100 ? static_cast<char>(u) : '?');
  }
  return out;
}

}  // namespace

std::string TrustListFileText(const TrustList& list) {
  std::string text;
  for (int i = 0; i < list.count && i < kTrustListSize; ++i) {
    const PhoneData& p = list.slots[static_cast<size_t>(i)];
    text += Field(p.address, sizeof p.address) + "|" + Field(p.name, sizeof p.name) + "|" +
            Field(p.profiles, sizeof p.profiles) + "|" + Field(&p.lastProfile, 1) + "\n";
  }
  return text;
}

void ParseTrustListText(std::string_view text, TrustList* list) {
  list->slots = {};
  int n = 0;
  size_t pos = 0;
  while (pos < text.size() && n < kTrustListSize) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, std::min(end - pos, kMaxLine));
    pos = end + 1;
    if (line.empty()) continue;
    std::string_view parts[4];
    for (int k = 0; k < 3; ++k) {
      const size_t bar = line.find('|');
      if (bar == std::string_view::npos) {
        parts[k] = line;
        line = {};
        break;
      }
      parts[k] = line.substr(0, bar);
      line = line.substr(bar + 1);
    }
    parts[3] = line;
    PhoneData& p = list->slots[static_cast<size_t>(n++)];
    CopyField(p.address, sizeof p.address, parts[0]);
    CopyField(p.name, sizeof p.name, parts[1]);
    CopyField(p.profiles, sizeof p.profiles, parts[2]);
    p.lastProfile = parts[3].empty() ? 0 : parts[3][0];
  }
  list->count = n;
}

bool LoadTrustListFile(TrustList* list) {
  auto data = ReadDeviceFile(BtDataPath(u"pairedlist"), 16384);
  if (!data) {
    list->slots = {};
    list->count = 0;
    return false;
  }
  ParseTrustListText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), list);
  return true;
}

bool SaveTrustListFile(const TrustList& list) {
  const std::string text = TrustListFileText(list);
  return WriteDeviceFile(BtDataPath(u"pairedlist"), text.data(), text.size());
}

void WriteTrustListRegistry(const TrustList& list) {
  for (int i = 0; i < kTrustListSize; ++i) {
    const PhoneData& p = list.slots[static_cast<size_t>(i)];
    const bool used = i < list.count;
    auto put = [&](std::u16string_view leaf, std::string_view text) {
      const std::u16string w = WidenAnsi(used ? text : std::string_view{});
      SetHklmString(Key(leaf), SlotName(i), w, static_cast<uint32_t>(w.size() * 2));
    };
    put(u"Address", std::string_view(p.address, strnlen(p.address, sizeof p.address)));
    put(u"name", std::string_view(p.name, strnlen(p.name, sizeof p.name)));
    put(u"profile", std::string_view(p.profiles, strnlen(p.profiles, sizeof p.profiles)));
    put(u"LatestConProf", std::string_view(&p.lastProfile, p.lastProfile != 0 ? 1 : 0));
    const uint8_t one = 1;
    SetHklmBinary(Key(u"paired"), SlotName(i), &one, 1);
  }
}

void ReadTrustListRegistry(TrustList* list) {
  int count = 0;
  bool leading = true;
  for (int i = 0; i < kTrustListSize; ++i) {
    PhoneData& p = list->slots[static_cast<size_t>(i)];
    const std::string address = ReadString(u"Address", i);
    if (address.empty()) leading = false;
    if (leading) ++count;
    CopyField(p.address, sizeof p.address, address);
    CopyField(p.name, sizeof p.name, ReadString(u"name", i));
    CopyField(p.profiles, sizeof p.profiles, ReadString(u"profile", i));
    const std::string last = ReadString(u"LatestConProf", i);
    p.lastProfile = last.empty() ? 0 : last[0];
    p.lastProfileEnd = 0;
    auto paired = GetHklmValue(Key(u"paired"), SlotName(i), 1);
    p.paired = paired && !paired->empty() ? (*paired)[0] : 0;
  }
  list->count = count;
}

char LastProfileChar(int32_t profileId) {
  switch (profileId) {
    case 0:
      return '0';
    case 1:
    case 2:
      return '2';
    case 3:
      return '3';
    case 5:
      return '5';
    case 6:
      return '6';
    case 8:
      return '8';
    default:
      return 0;
  }
}

}  // namespace pairlink
