// Photos decoded with libavcodec: the format is told by the file's first bytes, the whole file
// is one packet, and the first picture is converted to RGB (transparent pixels over black).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "photo_image.h"

namespace kspv {

enum class PhotoFormat : uint8_t { kUnknown, kJpeg, kBmp, kGif, kPng, kTiff };

PhotoFormat SniffPhoto(std::span<const uint8_t> bytes);
// False with a reason for an unknown format, a damaged file or a picture above the size limit.
bool DecodePhoto(std::span<const uint8_t> bytes, PhotoImage& out, std::string* error);
// The file's bytes through the device's file system (at most 64 MiB).
bool ReadDeviceFile(const char16_t* path, std::vector<uint8_t>& out);
// A picture resampled to a new size (area averaging down, bilinear up).
PhotoImage ScaleImage(const PhotoImage& in, int32_t width, int32_t height);

// Largest picture accepted, in pixels (a 6000x4000 photo fits).
inline constexpr int64_t kMaxPhotoPixels = 6000LL * 4000LL;

}  // namespace kspv
