// File layer of the module: every access opens its file, moves one block at a fixed
// offset and closes it again.
#pragma once

#include <cstdint>
#include <cstdio>

enum OrbFileMode : int {
  kOrbRead = 0,
  kOrbWrite = 1,
  kOrbAppend = 2,
  kOrbUpdate = 3,
  kOrbCreateUpdate = 4,
  kOrbAppendRead = 5
};

// Where the module's files live: without an opener the C library's files (paths as they
// stand); the engine program sets one that opens the device's files.
struct OrbFileOpener {
  std::FILE* (*open)(void* user, const char* path, const char* mode) = nullptr;
  void* user = nullptr;
};

// Opens with mode 0 "rb", 1 "wb", 2 "ab", 3 "r+b", 4 "w+b", 5 "a+b"; null for another
// mode, an empty path or a failed open.
std::FILE* Orb_File_Open(const char* path, int mode);
std::FILE* Orb_File_Open(const OrbFileOpener& opener, const char* path, int mode);
void Orb_File_Close(std::FILE* file);
// 1 when the whole block moved.
int Orb_File_Read(std::FILE* file, void* block, long size);
int Orb_File_Write(std::FILE* file, const void* block, long size);
// Absolute seek; 1 on success.
int Orb_File_Seek(std::FILE* file, long offset);
// Size of an open file, -1 on failure (the position is kept).
long Orb_File_Size(std::FILE* file);
// Opens, seeks, reads or writes size bytes and closes; 1 on success.
int Orb_File_Read_At(const char* path, long offset, void* block, long size);
int Orb_File_Write_At(const char* path, long offset, const void* block, long size);
int Orb_File_Write_At(const OrbFileOpener& opener, const char* path, long offset, const void* block, long size);
// Size of a file, -1 when it does not open.
long Orb_File_Size_Of(const char* path);
long Orb_File_Size_Of(const OrbFileOpener& opener, const char* path);

// Scoped FILE that closes itself.
class OrbFile {
 public:
  OrbFile(const char* path, int mode) : file_(Orb_File_Open(path, mode)) {}
  OrbFile(const OrbFileOpener& opener, const char* path, int mode) : file_(Orb_File_Open(opener, path, mode)) {}
  ~OrbFile() { Orb_File_Close(file_); }
  OrbFile(const OrbFile&) = delete;
  OrbFile& operator=(const OrbFile&) = delete;
  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

 private:
  std::FILE* file_;
};
