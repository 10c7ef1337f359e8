/*
 * Loads and saves the store image through the caller's NvFileOps, after Nv_Setup_Store has set the
 * names and the interval. A save writes a temporary file and then replaces the store file with it,
 * so a broken write leaves the old store in place. A load turns to the temporary file only when
 * the store file cannot be opened.
 */
#include "engine/store/nv_file.h"

#include <cstdio>
#include <cstring>

int Nv_Setup_Store(NvStoreState* st, const NvFileOps* ops, const char* file_name, uint32_t key_fix_interval) {
  st->ops = ops;
  st->key_fix_interval = key_fix_interval;
  st->save_counter = 0;
  const size_t n = file_name ? std::strlen(file_name) : 0;
  // Room for the name and the temporary suffix.
  if (n == 0 || n + 5 >= sizeof st->file_name) {
    // The default name is set even though -1 is returned, so st->file_name is usable either way.
    std::snprintf(st->file_name, sizeof st->file_name, "%s", "\\nvqgps.dat");
    return -1;
  }
  std::memcpy(st->file_name, file_name, n + 1);
  return 0;
}

namespace {

int Temp_Name(const NvStoreState* st, char* out, size_t cap) {
  const int n = std::snprintf(out, cap, "%s.tmp", st->file_name);
  // snprintf returns the length it needed, so a cut name is caught here.
  return (n > 0 && static_cast<size_t>(n) < cap) ? 0 : -1;
}

// Reads up to a whole image; the number of bytes read.
uint32_t Read_Image(const NvFileOps* ops, intptr_t h, uint8_t* buf) {
  uint32_t got = 0;
  while (got < nvl::kImageSize) {
    uint32_t n = 0;
    // A read of 0 bytes ends the loop, or a short file would keep it running.
    if (ops->read(ops->user, h, buf + got, got, nvl::kImageSize - got, &n) != 0 || n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

int Nv_Load(NvStoreState* st, NvImage* nv) {
  uint8_t buf[nvl::kImageSize];
  uint32_t got = 0;
  intptr_t h = 0;
  const NvFileOps* ops = st->ops;
  if (ops != nullptr && ops->open(ops->user, st->file_name, kNvOpenExisting, &h) == 0) {
    got = Read_Image(ops, h, buf);
    ops->close(ops->user, h);
  } else if (ops != nullptr) {
    char temp[kNvPathMax + 8];
    if (Temp_Name(st, temp, sizeof temp) == 0 && ops->open(ops->user, temp, kNvOpenExisting, &h) == 0) {
      got = Read_Image(ops, h, buf);
      ops->close(ops->user, h);
      if (got == nvl::kImageSize && ops->replace(ops->user, temp, st->file_name) == 0) {
        Nv_Load_From_Bytes(nv, buf, got);
        return 0;
      }
      // Drops the temporary file's bytes, so that the test below does not take them for a loaded
      // store.
      got = 0;
    }
    if (ops->open(ops->user, st->file_name, kNvOpenAlways, &h) == 0) ops->close(ops->user, h);
  }
  const bool whole = got == nvl::kImageSize;
  // A partial image is not used: the loader gets null and 0 instead.
  Nv_Load_From_Bytes(nv, whole ? buf : nullptr, whole ? got : 0);
  return whole ? 0 : -1;
}

int Nv_Save(NvStoreState* st, const NvImage* nv, int force) {
  // Forcing skips the wait, but a key_fix_interval of 0 still prevents the save.
  if (force) st->save_counter = 0;
  if (st->save_counter != 0 || st->key_fix_interval == 0) {
    if (st->save_counter != 0) --st->save_counter;
    return 0;
  }
  char temp[kNvPathMax + 8];
  intptr_t h = 0;
  if (st->ops == nullptr || Temp_Name(st, temp, sizeof temp) != 0 ||
      st->ops->open(st->ops->user, temp, kNvOpenTruncate, &h) != 0) {
    return -1;
  }
  uint32_t put = 0;
  while (put < nvl::kImageSize) {
    uint32_t n = 0;
    if (st->ops->write(st->ops->user, h, nv->bytes + put, put, nvl::kImageSize - put, &n) != 0 || n == 0) {
      break;
    }
    put += n;
  }
  // Closed before the replace, and a failed close counts like a short write.
  const int closed = st->ops->close(st->ops->user, h);
  if (put == nvl::kImageSize && closed == 0) {
    if (st->ops->replace(st->ops->user, temp, st->file_name) != 0) st->ops->remove(st->ops->user, temp);
  } else {
    // A short write never reaches the store file.
    st->ops->remove(st->ops->user, temp);
  }
  // Sets how many calls are skipped before the next write: an interval of 1000 gives 1800.
  st->save_counter = 1800000u / st->key_fix_interval;
  return 0;
}
