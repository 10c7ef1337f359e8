#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "engine/config/kor_config.h"

bool Cfg_Read_File(KorConfig* cfg, const char* module_dir) {
  static constexpr char kFileName[] = "kor.cfg";
  size_t dir_len = std::strlen(module_dir);
  size_t path_len = dir_len + sizeof kFileName - 1;
  if (path_len + 1 > kCfgPathMax) return false;

  char16_t path[kCfgPathMax];
  for (size_t i = 0; i < dir_len; ++i) path[i] = static_cast<char16_t>(static_cast<unsigned char>(module_dir[i]));
  for (size_t i = 0; i < sizeof kFileName - 1; ++i) path[dir_len + i] = static_cast<char16_t>(kFileName[i]);
  path[path_len] = u'\0';

  ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING,
                                   ce::FILE_ATTRIBUTE_NORMAL, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;

  CfgLineReader reader;
  Cfg_Reader_Start(&reader);
  char chunk[512];
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    Cfg_Reader_Feed(cfg, &reader, chunk, got);
  }
  Cfg_Reader_Finish(cfg, &reader);
  ce::CloseHandle(file);
  return true;
}
