// Loading and saving the non-volatile image as the file "nvqgps.dat".
// A save writes a temporary file beside the store and renames it over the old
// one, so an interrupted save leaves the previous file whole.
#pragma once

#include <cstdint>

#include "engine/store/nv_image.h"

// Open modes of the store's file services.
enum NvOpenMode : int {
  kNvOpenExisting = 0,  // fails when the file is missing
  kNvOpenAlways = 1,    // creates when missing
  kNvOpenTruncate = 2,  // creates or empties
};

// File services the store uses (absolute offsets; 0 for success, -1 for failure).
struct NvFileOps {
  void* user;
  int (*open)(void* user, const char* path, int mode, intptr_t* handle);
  int (*read)(void* user, intptr_t handle, uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count);
  int (*write)(void* user, intptr_t handle, const uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count);
  int (*close)(void* user, intptr_t handle);
  int (*replace)(void* user, const char* from, const char* to);  // rename, taking the place of an existing file
  int (*remove)(void* user, const char* path);
};

// The device's files (ce:: file API); paths are device paths such as "\nvqgps.dat".
const NvFileOps* Nv_Device_File_Ops();

inline constexpr int kNvPathMax = 260;

struct NvStoreState {
  char file_name[kNvPathMax];  // "NV_FILE", default "\nvqgps.dat"
  uint32_t key_fix_interval;   // "fix_interval" of the configuration, ms
  uint32_t save_counter;       // epochs until the next save
  const NvFileOps* ops;
};

// Sets the file name (0, or -1 when it does not fit) and the configured fix interval.
int Nv_Setup_Store(NvStoreState* st, const NvFileOps* ops, const char* file_name, uint32_t key_fix_interval);

// Reads the file into the image; anything but a whole image of this version gives
// a cleared image. 0 when the file was read whole, -1 otherwise. A missing file is
// created empty, unless a save was cut off between taking the old file away and
// moving the new one into place: then the whole temporary file is taken.
int Nv_Load(NvStoreState* st, NvImage* nv);

// Periodic save: force 1 saves now. 0, or -1 when the file could not be opened
// (the counter stays at 0 so the next call tries again).
int Nv_Save(NvStoreState* st, const NvImage* nv, int force);
