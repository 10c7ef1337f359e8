/*
 * Wraps C stdio so that a failure comes back as null, 0 or -1. The path-based calls build a local
 * OrbFile, which opens the file, then chain seek and transfer on it; its destructor closes the
 * file on each way out, so no handle outlives the call. Versions without an opener pass an empty
 * OrbFileOpener, which leads to std::fopen.
 */
#include "engine/orb/orb_file.h"

std::FILE* Orb_File_Open(const OrbFileOpener& opener, const char* path, int mode) {
  static constexpr const char* kModes[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};
  if (path == nullptr || path[0] == '\0' || mode < 0 || mode > 5) {
    return nullptr;
  }
  return opener.open != nullptr ? opener.open(opener.user, path, kModes[mode]) : std::fopen(path, kModes[mode]);
}

std::FILE* Orb_File_Open(const char* path, int mode) { return Orb_File_Open(OrbFileOpener{}, path, mode); }

void Orb_File_Close(std::FILE* file) {
  if (file != nullptr) {
    std::fclose(file);
  }
}

int Orb_File_Read(std::FILE* file, void* block, long size) {
  if (file == nullptr || size < 0) {
    return 0;
  }
  // A short read counts as failure, though the bytes that did arrive stay in block. A size of 0
  // succeeds, since fread then returns 0, which equals size.
  return std::fread(block, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size) ? 1 : 0;
}

int Orb_File_Write(std::FILE* file, const void* block, long size) {
  if (file == nullptr || size < 0) {
    return 0;
  }
  return std::fwrite(block, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size) ? 1 : 0;
}

int Orb_File_Seek(std::FILE* file, long offset) {
  return file != nullptr && offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0 ? 1 : 0;
}

long Orb_File_Size(std::FILE* file) {
  if (file == nullptr) {
    return -1;
  }
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long size = std::ftell(file);
  // Measuring moved the position to the end; put it back so a caller in mid-file carries on where
  // it was.
  std::fseek(file, here, SEEK_SET);
  return size;
}

int Orb_File_Read_At(const char* path, long offset, void* block, long size) {
  OrbFile f(path, kOrbRead);
  return f && Orb_File_Seek(f.get(), offset) && Orb_File_Read(f.get(), block, size) ? 1 : 0;
}

int Orb_File_Write_At(const char* path, long offset, const void* block, long size) {
  return Orb_File_Write_At(OrbFileOpener{}, path, offset, block, size);
}

int Orb_File_Write_At(const OrbFileOpener& opener, const char* path, long offset, const void* block, long size) {
  // Update mode is "r+b": the file must already exist, and bytes outside the block are kept, where
  // "wb" would truncate it.
  OrbFile f(opener, path, kOrbUpdate);
  return f && Orb_File_Seek(f.get(), offset) && Orb_File_Write(f.get(), block, size) ? 1 : 0;
}

long Orb_File_Size_Of(const char* path) { return Orb_File_Size_Of(OrbFileOpener{}, path); }

long Orb_File_Size_Of(const OrbFileOpener& opener, const char* path) {
  OrbFile f(opener, path, kOrbRead);
  return Orb_File_Size(f.get());
}
