/*
 * Keeps a registry in memory as a tree of keys under two fixed roots, with a table that maps open
 * handles to keys. Calls that take a handle lock the registry, turn the handle into a key, walk
 * any path below it and copy results out by shared size rules. Handles share ownership of their
 * keys, so a deleted key stays in memory, marked as deleted, until its last handle is closed.
 * Replacing the content builds a second registry and swaps it in.
 */
#include "platform/src/registry/registry.h"

#include <algorithm>
#include <cstring>

#include "ce/registry.h"
#include "platform/src/registry/registry_key.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// Counted in UTF-16 units without the terminator, for one part of a path and not the whole.
constexpr size_t kMaxNameLength = 255;

// An empty name passes, which SetValue needs for a key's unnamed default value.
bool ValidName(std::u16string_view name) {
  if (name.size() > kMaxNameLength) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20; });
}

// Splits "A\B\C" into its keys; empty parts are skipped. False for an invalid name.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>* parts) {
  size_t start = 0;
  // The start moves one past each separator: "A\B" gives "A" from 0, "B" from 2, then stops at 4.
  // An empty path gives no parts and so means the parent key itself.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (!part.empty()) {
      if (!ValidName(part)) return false;
      parts->emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

LONG CopyName(const std::u16string& name, WCHAR* out, DWORD* size) {
  if (out == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // The size counts the terminator on the way in but not on success: "Run" needs 4 and reports 3.
  // When the buffer is too small, the needed 4 is reported.
  if (*size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data by the Reg* rules: data null only asks for the size.
LONG CopyData(const std::vector<BYTE>& value, BYTE* data, DWORD* size) {
  if (data == nullptr) {
    if (size != nullptr) *size = static_cast<DWORD>(value.size());
    return ERROR_SUCCESS;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  if (*size < value.size()) {
    *size = static_cast<DWORD>(value.size());
    return ERROR_MORE_DATA;
  }
  if (!value.empty()) std::memcpy(data, value.data(), value.size());
  *size = static_cast<DWORD>(value.size());
  return ERROR_SUCCESS;
}

// Marks the whole subtree, since handles may still hold any key in it. The mark also keeps such a
// key's raw parent pointer, which may be stale by then, from being followed.
void MarkDeleted(RegKey& key) {
  key.deleted = true;
  for (auto& child : key.children) MarkDeleted(*child);
  key.children.clear();
  key.values.clear();
}

}  // namespace

Registry::Registry(IdSource& ids)
    : ids_(ids), local_machine_(std::make_shared<RegKey>()), current_user_(std::make_shared<RegKey>()) {
  local_machine_->name = u"HKEY_LOCAL_MACHINE";
  current_user_->name = u"HKEY_CURRENT_USER";
}

Registry::~Registry() = default;

std::vector<std::string> Registry::ReplaceWithText(std::string_view text) {
  // The text is loaded into a separate registry without this one's lock, so other threads see
  // either the old content or the new, not a mixture.
  Registry fresh(ids_);
  std::vector<std::string> messages = fresh.LoadText(text);
  std::lock_guard lock(mu_);
  std::swap(local_machine_, fresh.local_machine_);
  std::swap(current_user_, fresh.current_user_);
  // The open handles go with the old tree, so using one afterwards gives ERROR_INVALID_HANDLE;
  // only the two root handles carry over.
  std::swap(open_, fresh.open_);
  return messages;  // the old keys go with fresh, after the lock is let go
}

// The caller must hold mu_. The roots are matched by their fixed handles and have no place in
// open_.
std::shared_ptr<RegKey> Registry::Resolve(HKEY key) const {
  if (key == HKEY_LOCAL_MACHINE) return local_machine_;
  if (key == HKEY_CURRENT_USER) return current_user_;
  const auto it = open_.find(key.value);
  return it == open_.end() ? nullptr : it->second.key;
}

// Looks the parent up; a deleted key gives ERROR_KEY_DELETED.
#define CE_RESOLVE(var, hkey)                               \
  auto var = Resolve(hkey);                                 \
  if (!var) return static_cast<LONG>(ERROR_INVALID_HANDLE); \
  if (var->deleted) return static_cast<LONG>(ERROR_KEY_DELETED)

LONG Registry::CreateKey(HKEY parent, std::u16string_view sub_key, DWORD owner, HKEY* result, DWORD* disposition) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, parent);
  std::vector<std::u16string> parts;
  // The whole path is checked before the first key is made, so an invalid part leaves nothing half
  // created.
  if (result == nullptr || !SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
  bool created = false;
  for (const auto& part : parts) {
    auto child = key->Find(part);
    if (!child) {
      child = std::make_shared<RegKey>();
      child->name = part;
      // A raw pointer, because the parent owns the child and a shared one would form a cycle.
      child->parent = key.get();
      key->children.push_back(child);
      created = true;
    }
    key = child;
  }
  // Each open gets its own handle, even for the same key, and each is closed separately.
  const HKEY h{ids_.Next()};
  open_.emplace(h.value, Open{key, owner});
  *result = h;
  // One new part is enough: "A\B" with only "A" present counts as created.
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG Registry::OpenKey(HKEY parent, std::u16string_view sub_key, DWORD owner, HKEY* result) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, parent);
  std::vector<std::u16string> parts;
  if (result == nullptr || !SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
  for (const auto& part : parts) {
    key = key->Find(part);
    if (!key) return ERROR_FILE_NOT_FOUND;
  }
  const HKEY h{ids_.Next()};
  open_.emplace(h.value, Open{key, owner});
  *result = h;
  return ERROR_SUCCESS;
}

LONG Registry::CloseKey(HKEY key) {
  std::lock_guard lock(mu_);
  // The roots are not counted as open, so closing them does nothing and succeeds.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  return open_.erase(key.value) == 1 ? ERROR_SUCCESS : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

void Registry::CloseAllOf(DWORD owner) {
  std::lock_guard lock(mu_);
  // Removes the handles one owner left open; the keys themselves stay in the tree.
  std::erase_if(open_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

LONG Registry::QueryValue(HKEY hkey, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  const RegValue* value = key->FindValue(name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  // Set before the copy, so the type is known even when the data does not fit.
  if (type != nullptr) *type = value->type;
  return CopyData(value->data, data, size);
}

LONG Registry::SetValue(HKEY hkey, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  if (!ValidName(name) || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> bytes(data, data + (data == nullptr ? 0 : size));
  if (RegValue* value = key->FindValue(name)) {
    // An existing value keeps its place and the spelling of its name; only type and data change.
    value->type = type;
    value->data = std::move(bytes);
  } else {
    key->values.push_back(RegValue{std::u16string(name), type, std::move(bytes)});
  }
  return ERROR_SUCCESS;
}

LONG Registry::DeleteValue(HKEY hkey, std::u16string_view name) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  const auto it = std::find_if(key->values.begin(), key->values.end(),
                               [&](const RegValue& v) { return text::EqualNoCase(v.name, name); });
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  key->values.erase(it);
  return ERROR_SUCCESS;
}

LONG Registry::DeleteKey(HKEY hkey, std::u16string_view sub_key) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  std::vector<std::u16string> parts;
  // An empty path is refused, so a key cannot be deleted through its own handle. It also means the
  // key found below has a parent, which the roots lack.
  if (!SplitPath(sub_key, &parts) || parts.empty()) return ERROR_INVALID_PARAMETER;
  for (const auto& part : parts) {
    key = key->Find(part);
    if (!key) return ERROR_FILE_NOT_FOUND;
  }
  RegKey* parent = key->parent;
  auto& siblings = parent->children;
  // The local key still holds a reference after this, so MarkDeleted works on a live object. Keys
  // below it are deleted along with it.
  siblings.erase(std::find(siblings.begin(), siblings.end(), key));
  MarkDeleted(*key);
  return ERROR_SUCCESS;
}

LONG Registry::EnumKey(HKEY hkey, DWORD index, WCHAR* name, DWORD* name_size) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  // The index is a position in the list, so deleting key 0 moves key 1 into its place; a caller
  // that deletes while counting up would skip keys.
  if (index >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  return CopyName(key->children[index]->name, name, name_size);
}

LONG Registry::EnumValue(HKEY hkey, DWORD index, WCHAR* name, DWORD* name_size, DWORD* type, BYTE* data, DWORD* size) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = key->values[index];
  const LONG name_result = CopyName(value.name, name, name_size);
  // A name that does not fit ends the call before type and data are touched, so the same index can
  // be asked for again.
  if (name_result != ERROR_SUCCESS) return name_result;
  if (type != nullptr) *type = value.type;
  return CopyData(value.data, data, size);
}

LONG Registry::QueryInfo(HKEY hkey, DWORD* sub_keys, DWORD* max_sub_key_len, DWORD* values, DWORD* max_value_name_len,
                         DWORD* max_value_len) {
  std::lock_guard lock(mu_);
  CE_RESOLVE(key, hkey);
  size_t max_key = 0;
  size_t max_name = 0;
  size_t max_data = 0;
  for (const auto& child : key->children) max_key = std::max(max_key, child->name.size());
  for (const auto& value : key->values) {
    max_name = std::max(max_name, value.name.size());
    max_data = std::max(max_data, value.data.size());
  }
  if (sub_keys != nullptr) *sub_keys = static_cast<DWORD>(key->children.size());
  // Name lengths leave out the terminator, so a buffer for EnumKey needs one more; max_value_len
  // is in bytes.
  if (max_sub_key_len != nullptr) *max_sub_key_len = static_cast<DWORD>(max_key);
  if (values != nullptr) *values = static_cast<DWORD>(key->values.size());
  if (max_value_name_len != nullptr) *max_value_name_len = static_cast<DWORD>(max_name);
  if (max_value_len != nullptr) *max_value_len = static_cast<DWORD>(max_data);
  return ERROR_SUCCESS;
}

#undef CE_RESOLVE

}  // namespace ce::sim
