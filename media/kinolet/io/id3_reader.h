// CId3Reader: tag texts and synchronised lyrics of audio files from the tag plug-in
// "ksID3.Dll", loaded from the program's folder (or its "Filters" folder) and bound by name.
// Without the plug-in every call reports the service as unavailable.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "media/kinolet/io/media_file_io.h"

namespace kinolet {

class CId3Reader {
 public:
  static constexpr int32_t kTextCount = 4;
  static constexpr size_t kLyricChars = 512;

  CId3Reader();
  ~CId3Reader();
  CId3Reader(const CId3Reader&) = delete;
  CId3Reader& operator=(const CId3Reader&) = delete;

  bool IsAvailable() const { return module_ != ce::HMODULE{}; }
  // Parses the file's tags; false without the plug-in, or when the parse or the first text fails.
  bool ParseFile(const char16_t* path);
  // Text 1..4 of the last parse; empty when absent or after a failed parse.
  const std::u16string& GetText(int32_t index) const;
  bool IsParsed() const { return parsed_; }
  bool HasLyrics() const { return lyrics_; }
  // The lyric line at the play time (ms): at most 511 characters, zero-filled buffer.
  const char16_t* GetLyricAt(int32_t timeMs);

 private:
  void FreeTexts();

  ce::HMODULE module_{};
  using InitProc = int32_t (*)(void**);
  using ParseProc = int32_t (*)(void*, const char16_t*, const MediaFileIo*);
  using UninitProc = int32_t (*)(void*);
  using ParamProc = int32_t (*)(void*, uint32_t, void*);
  InitProc init_ = nullptr;
  ParseProc parse_ = nullptr;
  UninitProc uninit_ = nullptr;
  ParamProc set_ = nullptr;
  ParamProc get_ = nullptr;
  MediaFileIo io_;
  void* handle_ = nullptr;
  std::u16string* texts_[kTextCount] = {nullptr, nullptr, nullptr, nullptr};
  bool parsed_ = false;
  bool lyrics_ = false;
  char16_t lyric_[kLyricChars] = {};
};

}  // namespace kinolet
