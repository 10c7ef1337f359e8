// CMediaSource and CFileSource: the source side of the player's graph. A file source is the
// file-reader plug-in, with the equalizer plug-in behind it for audio-only media.
#pragma once

#include <cstdint>

#include "media/kinolet/services/simple_str.h"

namespace kinolet {

class CMediaGraph;
class CPinWrapper;
class CFileReaderFilter;
class CEqualizerFilter;

class CMediaSource {
 public:
  explicit CMediaSource(CMediaGraph* graph);
  virtual ~CMediaSource();
  CMediaSource(const CMediaSource&) = delete;
  CMediaSource& operator=(const CMediaSource&) = delete;

  virtual bool Build();
  virtual bool Close();
  virtual void SetPath(const char16_t* path);
  virtual const char16_t* GetPath();
  virtual int32_t GetValue1();
  virtual int32_t GetValue2();
  virtual int32_t GetValue3();
  virtual int32_t GetValue4();
  virtual int32_t GetValue5();
  virtual bool HasVideo();
  virtual bool HasAudio();
  virtual CPinWrapper* GetVideoPin();
  virtual CPinWrapper* GetAudioPin();
  virtual int32_t Hook14();
  virtual intptr_t Hook15(intptr_t value);
  virtual intptr_t Hook16(intptr_t value);
  virtual intptr_t Hook17(intptr_t value);
  virtual intptr_t Hook18(intptr_t value);

 protected:
  CMediaGraph* graph_;
  CSimpleStr path_;
  int32_t values_[5] = {0, 0, 0, 0, 0};
  CPinWrapper* videoPin_ = nullptr;  // owned by a filter wrapper
  CPinWrapper* audioPin_ = nullptr;
  uint8_t flag_ = 1;
};

class CFileSource : public CMediaSource {
 public:
  explicit CFileSource(CMediaGraph* graph);
  ~CFileSource() override;

  bool Build() override;
  bool Close() override;

  CFileReaderFilter* GetReader() const { return reader_; }
  CEqualizerFilter* GetEqualizer() const { return equalizer_; }

 private:
  void InsertEqualizer();

  CFileReaderFilter* reader_ = nullptr;
  CEqualizerFilter* equalizer_ = nullptr;
};

}  // namespace kinolet
