// The registry tree of one device, its open keys and its text form.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ce/types.h"
#include "platform/src/kernel/handle_table.h"

namespace ce::sim {

class Registry {
 public:
  explicit Registry(IdSource& ids);
  ~Registry();

  // The operations behind the Reg* functions, with their result codes. Names are
  // case-insensitive; sub-key paths use '\' between keys.
  LONG CreateKey(HKEY parent, std::u16string_view sub_key, DWORD owner, HKEY* result, DWORD* disposition);
  LONG OpenKey(HKEY parent, std::u16string_view sub_key, DWORD owner, HKEY* result);
  LONG CloseKey(HKEY key);
  LONG QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
  LONG SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(HKEY key, std::u16string_view name);
  LONG DeleteKey(HKEY key, std::u16string_view sub_key);
  LONG EnumKey(HKEY key, DWORD index, WCHAR* name, DWORD* name_size);
  LONG EnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* name_size, DWORD* type, BYTE* data, DWORD* size);
  LONG QueryInfo(HKEY key, DWORD* sub_keys, DWORD* max_sub_key_len, DWORD* values, DWORD* max_value_name_len,
                 DWORD* max_value_len);
  void CloseAllOf(DWORD owner);

  // Text form, as in .reg files:
  //   [HKEY_LOCAL_MACHINE\Drivers\Key]   key (created);  [-HKEY_...\Key]  key deleted
  //   "Name"="text"   @="default"   "N"=dword:0000001e   "B"=hex:01,ff
  //   "M"=multi_sz:"one","two"   "X"=hex(7):...   "Name"=-  (value deleted)   ; comment
  // Lines that cannot be read are skipped; the result lists one message per skipped line.
  std::vector<std::string> LoadText(std::string_view text);
  // Every key and open handle dropped and the registry made anew from text, in one step for
  // other threads.
  std::vector<std::string> ReplaceWithText(std::string_view text);
  std::string SaveText() const;

  struct Key;

 private:
  std::shared_ptr<Key> Resolve(HKEY key) const;

  IdSource& ids_;
  mutable std::mutex mu_;
  std::shared_ptr<Key> local_machine_;
  std::shared_ptr<Key> current_user_;
  struct Open {
    std::shared_ptr<Key> key;
    DWORD owner;
  };
  std::unordered_map<uint32_t, Open> open_;
};

}  // namespace ce::sim
