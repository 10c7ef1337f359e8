/*
 * Collects a file's figures from the file system and a plug-in, then hands them to the row
 * builders. The file-name extension picks the path: photos need just a picture size, while
 * everything else goes through GatherMediaProperties and its intermediate record.
 */
#include "media/kinolet/screens/property_source.h"

#include <cmath>

#include "media/kinolet/io/media_preview.h"
#include "media/kinolet/io/photo_plugin.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/services/file_util.h"
#include "platform/plugins/ks_preview/ks_preview.h"

namespace kinolet {

MediaFileProperties GatherMediaProperties(const std::u16string& path) {
  MediaFileProperties info;
  ks::KspFileProperty record{};
  record.size = sizeof(record);
  // The name, the folder and the size are the file's own, also when the plug-in refuses it.
  info.firstText = CFileUtil::GetFileName(path);
  info.secondText = CFileUtil::GetFolderPath(path);
  const int64_t size = CFileUtil::GetFileSize(path.c_str());
  // The field is 32-bit, so a 3 GB file is held as 2147483647 bytes. Photo rows take the 64-bit
  // size directly.
  info.fileSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  CMediaPreview preview;
  // On refusal both present flags are still false and the duration zero, so the table gets just
  // its four basic rows.
  if (!preview.GetFileProperty(path.c_str(), &record)) return info;
  info.durationMs = record.durationMs > 0 ? static_cast<uint32_t>(record.durationMs) : 0u;
  // A positive frame time is also what keeps the frame-rate division below from dividing by zero.
  info.videoPresent = record.frameTimeUs > 0 && record.width > 0 && record.height > 0;
  if (info.videoPresent) {
    info.videoCodec = static_cast<int32_t>(record.videoCodec);
    info.videoWidth = record.width;
    info.videoHeight = record.height;
    // Hundredths of a frame per second from the frame time in microseconds.
    info.frameRate = static_cast<int32_t>(std::lround(1e8 / static_cast<double>(record.frameTimeUs)));
  }
  info.audioPresent = record.hasAudio != 0;
  if (info.audioPresent) {
    info.audioCodec = static_cast<int32_t>(record.audioCodec);
    info.audioFigure1 = record.sampleRate;
    info.audioFigure2 = record.bitRate;
  }
  return info;
}

std::vector<PropertyRow> GatherPropertyRows(const std::u16string& path) {
  if (GetMediaTypeFromExtension(path) == kMediaPhoto) {
    // Both start at zero because the plug-in call's result is not checked.
    int32_t width = 0;
    int32_t height = 0;
    {
      CPhotoPlugin plugin;
      plugin.GetFileInfo(path.c_str(), &width, &height);
    }
    return PhotoPropertyRows(path, width, height, CFileUtil::GetFileSize(path.c_str()));
  }
  return MediaPropertyRows(GatherMediaProperties(path));
}

}  // namespace kinolet
