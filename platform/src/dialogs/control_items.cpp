/*
 * Edits and reads the item list inside a ControlState that the caller passes in. Adding, inserting
 * and deleting also move the selected index so that it stays on the same item; storing the changed
 * state and repainting are left to the caller.
 */
#include "platform/src/dialogs/control_items.h"

#include <algorithm>

#include "platform/src/text/utf.h"

namespace ce::dialogs {

// WPARAM is unsigned, so -1 becomes a huge value and fails as well.
bool ItemInRange(const ControlState& s, WPARAM index) { return index < s.items.size(); }

size_t AddItem(ControlState& s, const char16_t* text, bool sorted) {
  std::u16string item = text != nullptr ? text : u"";
  auto at = s.items.end();
  if (sorted) {
    const auto less = [](const std::u16string& a, const std::u16string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char16_t x, char16_t y) { return text::FoldChar(x) < text::FoldChar(y); });
    };
    // The search relies on the items already being in this order. Adding "apple" to "Apple",
    // "Pear" gives index 1.
    at = std::upper_bound(s.items.begin(), s.items.end(), item, less);
  }
  const auto index = static_cast<size_t>(at - s.items.begin());
  s.items.insert(at, std::move(item));
  // An item put at or before the selected one pushes it down: selected 1 with an insert at 1
  // becomes 2. No selection (-1) is below every index and stays.
  if (s.selected >= static_cast<int32_t>(index)) ++s.selected;
  return index;
}

std::optional<size_t> InsertItem(ControlState& s, WPARAM wParam, const char16_t* text) {
  const auto index = static_cast<intptr_t>(wParam);
  // An index equal to the item count is allowed and appends.
  if (index != -1 && (index < 0 || static_cast<size_t>(index) > s.items.size())) return std::nullopt;
  const size_t at = index == -1 ? s.items.size() : static_cast<size_t>(index);
  s.items.emplace(s.items.begin() + static_cast<ptrdiff_t>(at), text != nullptr ? text : u"");
  if (s.selected >= static_cast<int32_t>(at)) ++s.selected;
  return at;
}

bool DeleteItem(ControlState& s, WPARAM wParam) {
  if (!ItemInRange(s, wParam)) return false;
  s.items.erase(s.items.begin() + static_cast<ptrdiff_t>(wParam));
  const auto index = static_cast<int32_t>(wParam);
  if (s.selected == index) {
    s.selected = -1;
  } else if (s.selected > index) {
    --s.selected;
  }
  return true;
}

std::optional<size_t> ItemTextLength(const ControlState& s, WPARAM index) {
  if (!ItemInRange(s, index)) return std::nullopt;
  return s.items[index].size();
}

// The buffer's size is not known here: it must hold the text plus one terminator, which the
// returned length leaves out.
std::optional<size_t> CopyItemText(const ControlState& s, WPARAM index, LPARAM lParam) {
  auto* buffer = reinterpret_cast<char16_t*>(lParam);
  if (!ItemInRange(s, index) || buffer == nullptr) return std::nullopt;
  const std::u16string& text = s.items[index];
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return text.size();
}

}  // namespace ce::dialogs
