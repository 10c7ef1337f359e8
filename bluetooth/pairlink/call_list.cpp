/*
 * Keeps a short list of phone numbers in fixed slots, newest first, and mirrors it to a text file
 * in the settings folder. Open sets the path and fills the slots from the file through Load and
 * ParseText; Add reorders the slots and rewrites the whole file through Save and FileText. Until
 * Open has set a path, Save and Clear return false and touch no file.
 */
#include "bluetooth/pairlink/call_list.h"

#include <cstring>

#include "bluetooth/pairlink/bt_store.h"
#include "ce/code_page_text.h"

namespace pairlink {

namespace {
// Nineteen characters and the terminator fit a 22-byte slot.
constexpr size_t kMaxLine = 19;
}

bool CCallList::GetItem(int i, char* buffer, int length) const {
  if (i < 0 || i >= count_ || buffer == nullptr || length <= 0) return false;
  const size_t n = strnlen(slots_[static_cast<size_t>(i)].data(), kSlotBytes);
  // The terminator needs a byte too: 12 digits require a length of 13.
  if (n >= static_cast<size_t>(length)) return false;
  std::memcpy(buffer, slots_[static_cast<size_t>(i)].data(), n);
  buffer[n] = 0;
  return true;
}

std::string CCallList::Item(int i) const {
  if (i < 0 || i >= count_) return {};
  return std::string(slots_[static_cast<size_t>(i)].data(), strnlen(slots_[static_cast<size_t>(i)].data(), kSlotBytes));
}

void CCallList::Open(std::string_view name) {
  count_ = 0;
  slots_ = {};
  std::u16string path = BtDataPath(ce::WidenText(name));
  if (path.size() >= 256) return;
  path_ = std::move(path);
  Load();
}

void CCallList::Load() {
  auto data = ReadDeviceFile(path_, 4096);
  if (!data || data->empty()) return;
  ParseText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void CCallList::ParseText(std::string_view text) {
  count_ = 0;
  slots_ = {};
  std::string line;
  for (char c : text) {
    if (count_ >= kSlots) break;
    if (c == '\r' || c == '\n') {
      if (line.empty()) continue;
      CopyField(slots_[static_cast<size_t>(count_)].data(), kSlotBytes, line);
      ++count_;
      line.clear();
    } else if (line.size() < kMaxLine) {
      line.push_back(c);
    }
  }
}

void CCallList::Add(std::string_view number) {
  if (number.size() > kMaxNumber) return;
  int found = -1;
  for (int i = 0; i < count_; ++i)
    if (Item(i) == number) {
      found = i;
      break;
    }
  // A known number at index 3 lets slots 0 to 2 move down over it; a new number in a full list
  // starts at index 11, so the oldest drops out.
  const int moveFrom = found >= 0 ? found : (count_ < kSlots ? count_ : kSlots - 1);
  for (int i = moveFrom; i > 0; --i) slots_[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i - 1)];
  CopyField(slots_[0].data(), kSlotBytes, number);
  if (found < 0 && count_ < kSlots) ++count_;
  Save();
}

std::string CCallList::FileText() const {
  std::string text;
  for (int i = 0; i < count_; ++i) {
    std::string item = Item(i);
    for (char& c : item)
      if (c == '|' || c == '\r' || c == '\n') c = ' ';
    text += item;
    // ParseText counts a line only once it has ended, so the last item needs its CR as well.
    text += '\r';
  }
  return text;
}

bool CCallList::Save() const {
  if (path_.empty()) return false;
  const std::string text = FileText();
  return WriteDeviceFile(path_, text.data(), text.size());
}

bool CCallList::Clear() {
  count_ = 0;
  slots_ = {};
  return !path_.empty() && DeleteDeviceFile(path_);
}

}  // namespace pairlink
