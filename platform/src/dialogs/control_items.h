// The item lists of the list box and the combo box: adding, inserting, deleting and reading an
// item's text, with the selection kept on its item. Both controls answer these alike.
#pragma once

#include <optional>
#include <vector>

#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

bool ItemInRange(const ControlState& state, WPARAM index);
// LB_ADDSTRING / CB_ADDSTRING: the end, or the item's place in order (case ignored, after the
// equal ones). The selection stays on its item. Returns the new item's index.
size_t AddItem(ControlState& state, const char16_t* text, bool sorted);
// LB_INSERTSTRING / CB_INSERTSTRING: at index, -1 for the end; none for an index past the end.
std::optional<size_t> InsertItem(ControlState& state, WPARAM index, const char16_t* text);
// LB_DELETESTRING / CB_DELETESTRING: false for an index outside the items. The deleted item's
// selection is cleared.
bool DeleteItem(ControlState& state, WPARAM index);
// LB_GETTEXTLEN / CB_GETLBTEXTLEN.
std::optional<size_t> ItemTextLength(const ControlState& state, WPARAM index);
// LB_GETTEXT / CB_GETLBTEXT: copies the text and its terminator into buffer (lParam).
std::optional<size_t> CopyItemText(const ControlState& state, WPARAM index, LPARAM buffer);

}  // namespace ce::dialogs
