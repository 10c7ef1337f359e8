// Test support: the module's files through an opener whose writes stop at one operation, as a
// power cut stops them. An operation is a truncating open or a block write; the cut operation
// does not happen (an open) or keeps a prefix of its bytes (a write), and nothing after it
// reaches the files.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbtest {

struct CutFiles {
  int ops = 0;
  int cut = -1;                    // -1: no cut
  bool half = false;               // the cut write keeps half of its bytes
  std::optional<size_t> keep;      // or this many (none and not half: nothing)
  std::vector<std::string> names;  // each operation, for the messages
  std::vector<size_t> sizes;       // each operation's bytes (0 for an open)
  std::optional<size_t> kept;      // what the cut write kept
};

struct CutCookie {
  std::FILE* real;
  CutFiles* cut;
  std::string name;
};

inline ssize_t CutRead(void* c, char* buffer, size_t size) {
  return static_cast<ssize_t>(std::fread(buffer, 1, size, static_cast<CutCookie*>(c)->real));
}

inline ssize_t CutWrite(void* c, const char* buffer, size_t size) {
  CutCookie& k = *static_cast<CutCookie*>(c);
  const int op = k.cut->ops++;
  k.cut->names.push_back(k.name + " write of " + std::to_string(size) + " bytes");
  k.cut->sizes.push_back(size);
  if (k.cut->cut >= 0 && op >= k.cut->cut) {
    if (op == k.cut->cut) {
      const size_t kept = k.cut->half ? size / 2 : std::min(size, k.cut->keep.value_or(0));
      std::fwrite(buffer, 1, kept, k.real);
      std::fflush(k.real);
      k.cut->kept = kept;
    }
    return 0;
  }
  const size_t put = std::fwrite(buffer, 1, size, k.real);
  std::fflush(k.real);
  return static_cast<ssize_t>(put);
}

inline int CutSeek(void* c, off64_t* offset, int whence) {
  std::FILE* f = static_cast<CutCookie*>(c)->real;
  if (fseeko(f, *offset, whence) != 0) {
    return -1;
  }
  *offset = ftello(f);
  return 0;
}

inline int CutClose(void* c) {
  CutCookie* k = static_cast<CutCookie*>(c);
  std::fclose(k->real);
  delete k;
  return 0;
}

// An OrbFileOpener's open: `user` is the CutFiles.
inline std::FILE* CutOpen(void* user, const char* path, const char* mode) {
  CutFiles& cut = *static_cast<CutFiles*>(user);
  const std::string name = std::filesystem::path(path).filename().string();
  if (mode[0] == 'w') {
    const int op = cut.ops++;
    cut.names.push_back(name + " emptied");
    cut.sizes.push_back(0);
    if (cut.cut >= 0 && op >= cut.cut) {
      return nullptr;
    }
  }
  std::FILE* real = std::fopen(path, mode);
  if (real == nullptr || std::string(mode) == "rb") {
    return real;  // a file only read keeps its buffer
  }
  auto* cookie = new CutCookie{real, &cut, name};
  std::FILE* f = fopencookie(cookie, mode, cookie_io_functions_t{CutRead, CutWrite, CutSeek, CutClose});
  if (f == nullptr) {
    CutClose(cookie);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);  // one operation per block
  return f;
}

}  // namespace orbtest
