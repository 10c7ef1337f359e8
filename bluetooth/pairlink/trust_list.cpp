#include "bluetooth/pairlink/trust_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_store.h"
#include "ce/code_page_text.h"

namespace pairlink {

namespace {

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

std::u16string SlotName(int i) { return ce::WidenText(std::to_string(i)); }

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

// The parts of a whole line: the address (12 hexadecimal digits), the name (at most 64
// characters), the profile characters (at most 2) and the last-profile character (at most 1),
// with exactly three bars between them.
constexpr size_t kAddressDigits = sizeof(PhoneData::address) - 1;
constexpr size_t kNameChars = sizeof(PhoneData::name) - 1;
constexpr size_t kProfileChars = sizeof(PhoneData::profiles) - 1;

struct TrustLineFields {
  std::string_view address, name, profiles, lastProfile;
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

constexpr std::string_view kLastProfileChars = "023568";

// The first entry of `line` and what follows it: nothing, or the next entry when a line feed
// was lost or bent into another character. False when the line does not start with a whole
// entry (a damaged address, a field too long, a line cut short).
bool SplitTrustEntry(std::string_view line, TrustLineFields* out, std::string_view* rest) {
  std::string_view parts[3];
  for (int k = 0; k < 3; ++k) {
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos) return false;
    parts[k] = line.substr(0, bar);
    line = line.substr(bar + 1);
  }
  if (parts[0].size() != kAddressDigits || !std::all_of(parts[0].begin(), parts[0].end(), IsHexDigit)) return false;
  if (parts[1].size() > kNameChars || parts[2].size() > kProfileChars) return false;
  for (const std::string_view part : parts) {
    if (part.find('\0') != std::string_view::npos) return false;
  }
  *out = {parts[0], parts[1], parts[2], {}};
  const auto lastProfileOk = [](std::string_view p) {
    return p.empty() || (p.size() == 1 && kLastProfileChars.find(p[0]) != std::string_view::npos);
  };
  if (line.size() <= 1) {
    if (!lastProfileOk(line)) return false;
    out->lastProfile = line;
    *rest = {};
    return true;
  }
  // Two lines run together: the last-profile character (or none), the lost line feed's place
  // (a bent character, or nothing), then a whole entry. At most one place can start an entry.
  const bool kept = lastProfileOk(line.substr(0, 1));
  for (const size_t at : {size_t{0}, size_t{1}, size_t{2}}) {
    if (at == 2 && !kept) continue;
    const std::string_view next = line.substr(at);
    TrustLineFields following;
    std::string_view after;
    if (!SplitTrustEntry(next, &following, &after)) continue;
    out->lastProfile = at > 0 && kept ? line.substr(0, 1) : std::string_view{};
    *rest = next;
    return true;
  }
  return false;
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
    // A line the file ends in without its line feed is one whose save was cut short.
    if (end == text.size()) break;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    TrustLineFields fields;
    // An empty line, or one that is no whole entry, is left out.
    while (n < kTrustListSize && SplitTrustEntry(line, &fields, &line)) {
      PhoneData& p = list->slots[static_cast<size_t>(n++)];
      CopyField(p.address, sizeof p.address, fields.address);
      CopyField(p.name, sizeof p.name, fields.name);
      CopyField(p.profiles, sizeof p.profiles, fields.profiles);
      p.lastProfile = fields.lastProfile.empty() ? 0 : fields.lastProfile[0];
    }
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
      const std::u16string w = ce::WidenText(used ? text : std::string_view{});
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
