// CJpegDecoder: baseline, extended sequential (8-bit Huffman) and progressive (Huffman) JPEG
// pictures, delivered row by row as grey (1 byte per pixel) or R, G, B, 0 (4 bytes per pixel).
// Every decode error frees the decoder's memory, keeps a code (JpegErrorCode) and throws
// std::runtime_error with the text "JPEG decode failed.".
#pragma once

#include <cstdint>

#include "media/pictarn/jpeg/jpeg_errors.h"
#include "media/pictarn/jpeg/jpeg_huffman.h"
#include "media/pictarn/jpeg/jpeg_input.h"
#include "media/pictarn/jpeg/jpeg_pool.h"
#include "media/pictarn/jpeg/jpeg_stream.h"

namespace pictarn {

class CJpegDecoder {
 public:
  static constexpr int kMaxDimension = 8192;

  explicit CJpegDecoder(size_t poolLimit = JpegPool::kDefaultLimit);
  ~CJpegDecoder();
  CJpegDecoder(const CJpegDecoder&) = delete;
  CJpegDecoder& operator=(const CJpegDecoder&) = delete;

  // Reads the headers up to the frame: afterwards width, height and component count are known.
  void Open(CJpegStream* stream);
  // -1 after an error (or before Open); the first call sets the decode up (a progressive
  // picture is decoded whole here); 0.
  int Start();
  // -1 after an error or before Start; 1 when every row was delivered; 0 with the next row
  // (valid until the next call) and its length in bytes.
  int ReadRow(const uint8_t** row, int32_t* length);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t componentCount() const { return componentCount_; }
  int32_t bytesPerPixel() const { return bytesPerPixel_; }
  bool progressive() const { return progressive_; }
  JpegErrorCode errorCode() const { return error_; }

 private:
  struct Component {
    uint8_t id = 0;
    uint8_t h = 1;
    uint8_t v = 1;
    uint8_t quantTable = 0;
    uint8_t dcSlot = 0;
    uint8_t acSlot = 4;
    int32_t blocksWide = 0;  // of the MCU grid
    int32_t blocksHigh = 0;
    int32_t ownBlocksWide = 0;  // covering the component's own samples
    int32_t ownBlocksHigh = 0;
    int16_t predictor = 0;
    int16_t* coefficients = nullptr;  // progressive: 64 per block, natural order
    uint8_t* plane = nullptr;         // samples of one MCU row
    int32_t planeStride = 0;
  };
  struct Scan {
    int count = 0;
    int component[4] = {};
    int ss = 0;
    int se = 63;
    int ah = 0;
    int al = 0;
  };

  [[noreturn]] void Fail(JpegErrorCode code);
  void ResetState();

  // Headers
  void ReadStartOfImage();
  int NextMarker();
  int ReadMarkers();
  void ReadFrame(int code);
  void ReadHuffmanTables();
  void ReadQuantTables();
  void ReadRestartInterval();
  void SkipSegment();
  void ReadAdobeSegment();
  void ReadScanHeader();
  void StartScan();
  void ProcessRestart();
  bool RestartDue();

  // Decoding
  void SetUpOutput();
  void StartSequential();
  void DecodeSequentialRow();
  void DecodeSequentialBlock(Component& c, int16_t* block);
  void DecodeProgressive();
  void DecodeProgressiveScan();
  void DecodeProgressiveBlock(Component& c, int32_t blockRow, int32_t blockColumn);
  void DecodeDcFirst(Component& c, int16_t* block);
  void DecodeDcRefine(int16_t* block);
  void DecodeAcFirst(Component& c, int16_t* block);
  void DecodeAcRefine(Component& c, int16_t* block);
  void AssembleProgressiveRow();
  void ConvertRow(int32_t rowInMcu, uint8_t* out) const;

  JpegPool pool_;
  JpegInput input_;
  JpegErrorCode error_ = kJpegOk;
  bool opened_ = false;
  bool started_ = false;

  // Frame
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t componentCount_ = 0;
  bool progressive_ = false;
  int adobeTransform_ = -1;  // -1: no Adobe segment
  Component components_[4];

  // Tables
  uint16_t quant_[4][64] = {};  // zig-zag order
  bool quantDefined_[4] = {};
  JpegHuffmanTable* huffman_[8] = {};

  // Scan
  Scan scan_;
  int32_t restartInterval_ = 0;
  int32_t mcusToRestart_ = 0;
  int expectedRestart_ = 0;
  int32_t endOfBandRun_ = 0;

  // Geometry and output
  int outputType_ = 0;
  int32_t mcuWidth_ = 8;
  int32_t mcuHeight_ = 8;
  int32_t mcusPerRow_ = 0;
  int32_t mcuRows_ = 0;
  int32_t mcuRowsDone_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t rowLength_ = 0;
  int32_t rowsLeft_ = 0;
  int32_t rowsBuffered_ = 0;
  int32_t rowInMcu_ = 0;
  uint8_t* rowBuffer_ = nullptr;
  int32_t sequentialMcu_ = 0;
};

}  // namespace pictarn
