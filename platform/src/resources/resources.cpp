/*
 * Looks up strings, dialogs, bitmaps and icons by number in tables registered per device under a
 * module's file name. RegisterResources stores a table; the lookup functions turn a module handle
 * into its path, reduce that to a folded file name and search the matching table. A module must
 * therefore be registered on the device before its resources can be found. A missing table and a
 * missing id look the same to the caller: both set ERROR_RESOURCE_NAME_NOT_FOUND.
 */
#include "ce/resources.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/common/guest_context.h"
#include "platform/src/text/utf.h"

namespace ce {

namespace {

// The mutex guards the map, not the use of a table afterwards. TableOf hands out a pointer past
// the unlock, which relies on std::map keeping its elements in place when others are added.
struct ResourceRegistry {
  explicit ResourceRegistry(sim::DeviceState&) {}
  std::mutex mu;
  std::map<std::u16string, ResourceTable> tables;  // by folded file name
};

std::u16string FileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The table of a loaded module of the calling process, or of its program for null.
const ResourceTable* TableOf(HINSTANCE module) {
  char16_t path[MAX_PATH] = {};
  if (GetModuleFileName(module, path, MAX_PATH) == 0) return nullptr;
  auto& registry = sim::DeviceExtension<ResourceRegistry>(*sim::Guest().device);
  std::lock_guard<std::mutex> lock(registry.mu);
  const auto it = registry.tables.find(text::Fold(FileNameOf(path)));
  return it == registry.tables.end() ? nullptr : &it->second;
}

// A linear search; if an id occurs twice, the first entry wins.
template <class Entry>
const Entry* FindById(std::span<const Entry> entries, UINT id) {
  const auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  return it == entries.end() ? nullptr : &*it;
}

}  // namespace

int LoadString(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Done before the lookup, so the caller has a terminated empty string even when the id is not
  // found.
  buffer[0] = u'\0';
  const ResourceTable* table = TableOf(module);
  const StringResource* s = table ? FindById(table->strings, id) : nullptr;
  if (s == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // Leaves room for the terminator: with bufferMax 4, "Hello" is cut to "Hel" and 3 is returned.
  const size_t n = std::min(s->text.size(), static_cast<size_t>(bufferMax - 1));
  std::copy_n(s->text.begin(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id) {
  const ResourceTable* table = TableOf(module);
  const DialogResource* d = table ? FindById(table->dialogs, id) : nullptr;
  if (d == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return d ? d->dialog : nullptr;
}

std::u16string_view FindBitmapResource(HINSTANCE module, UINT id) {
  const ResourceTable* table = TableOf(module);
  const BitmapResource* b = table ? FindById(table->bitmaps, id) : nullptr;
  if (b == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return b ? b->devicePath : std::u16string_view();
}

std::u16string_view FindIconResource(HINSTANCE module, UINT id) {
  const ResourceTable* table = TableOf(module);
  const IconResource* i = table ? FindById(table->icons, id) : nullptr;
  if (i == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return i ? i->devicePath : std::u16string_view();
}

}  // namespace ce

namespace ce::sim {

// Give a bare file name: it is folded but not stripped of a path, while TableOf looks up the bare
// name. Registering a name again replaces its table. The table's lists are spans, so the entries
// behind them must outlive their use.
void RegisterResources(Device& device, std::u16string_view moduleFileName, const ResourceTable& table) {
  auto& registry = DeviceExtension<ResourceRegistry>(device);
  std::lock_guard<std::mutex> lock(registry.mu);
  registry.tables[text::Fold(moduleFileName)] = table;
}

}  // namespace ce::sim
