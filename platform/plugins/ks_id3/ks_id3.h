// The module "ksID3.Dll": tag texts and synchronised lyrics of audio files, read with TagLib
// through the file callbacks the caller passes. Entries (0 is success):
//   ksID3Init(out handle), ksID3ParseFile(handle, path, callbacks), ksID3Uninit(handle),
//   ksID3SetParameter(handle, id, value), ksID3GetParameter(handle, id, value).
// Parameters 0x60000001..0x60000004 (title, artist, album, genre): value is a const char16_t**
// set to the text, kept by the handle; absent texts fail. 0x60000007: value is a Id3LyricQuery,
// its text set to the lyric line sung at the time; fails when the file has no SYLT lyrics.
#pragma once

#include <cstdint>
#include <string_view>

#include "ce/sim/catalogue.h"

namespace ks {

inline constexpr uint32_t kId3Title = 0x60000001;
inline constexpr uint32_t kId3Artist = 0x60000002;
inline constexpr uint32_t kId3Album = 0x60000003;
inline constexpr uint32_t kId3Genre = 0x60000004;
inline constexpr uint32_t kId3Lyric = 0x60000007;

struct Id3LyricQuery {
  int32_t timeMs;
  const char16_t* text;
};

// The six file callbacks (open, seek, read, write, size, close) as the player passes them.
struct Id3FileIo {
  void* (*open)(const char16_t* path, int32_t mode);
  int64_t (*seek)(void* handle, int64_t offset, int32_t origin);
  int32_t (*read)(void* handle, void* buffer, int32_t length, int32_t* count);
  int32_t (*write)(void* handle, const void* buffer, int32_t length, int32_t* count);
  int32_t (*size)(void* handle, uint32_t* high);
  int32_t (*close)(void* handle);
};

using Id3InitProc = int32_t (*)(void** handle);
using Id3ParseFileProc = int32_t (*)(void* handle, const char16_t* path, const Id3FileIo* io);
using Id3UninitProc = int32_t (*)(void* handle);
using Id3SetParameterProc = int32_t (*)(void* handle, uint32_t id, void* value);
using Id3GetParameterProc = int32_t (*)(void* handle, uint32_t id, void* value);

ce::sim::ModuleSpec KsId3Module();
bool InstallKsId3(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
