// A key of the registry tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ce/types.h"
#include "platform/src/registry/registry.h"
#include "platform/src/text/utf.h"

namespace ce::sim {

struct RegValue {
  std::u16string name;  // empty: the key's default value
  DWORD type;
  std::vector<BYTE> data;
};

struct Registry::Key {
  std::u16string name;
  Key* parent = nullptr;
  bool deleted = false;
  std::vector<std::shared_ptr<Key>> children;  // in creation order
  std::vector<RegValue> values;                // in creation order

  std::shared_ptr<Key> Find(std::u16string_view child) const {
    for (const auto& c : children) {
      if (text::EqualNoCase(c->name, child)) return c;
    }
    return nullptr;
  }
  RegValue* FindValue(std::u16string_view value_name) {
    for (auto& v : values) {
      if (text::EqualNoCase(v.name, value_name)) return &v;
    }
    return nullptr;
  }
};

using RegKey = Registry::Key;

}  // namespace ce::sim
