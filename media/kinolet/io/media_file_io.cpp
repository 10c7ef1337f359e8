/*
 * Puts CBufferedFile behind a table of plain callbacks, so that readers and plug-ins can use files
 * without knowing the class. The open callback creates the object on the heap and hands it out as
 * an untyped handle; the others cast it back, and the close callback deletes it. Whoever opens a
 * handle must therefore close it once and not use it afterwards. A null handle gives -1.
 */
#include "media/kinolet/io/media_file_io.h"

#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/kinolet/io/buffered_file.h"

namespace KINOLET_BUILD_NS {

namespace {

#ifdef KINOLET_THUMBNAIL_BUILD
const ce::sim::ProcessLocal<bool> kTraceActive;
void Trace(const char16_t* line) {
  if (kTraceActive.Get()) ce::OutputDebugString(line);
}
#else
void Trace(const char16_t*) {}
#endif

void* OpenFile(const char16_t* path, int32_t mode) {
  Trace(u"UFileReader:Open File");
  auto* file = new CBufferedFile();
  if (!file->Open(path, mode)) {
    // The object is deleted here, so after a null result the caller has nothing to close.
    delete file;
    Trace(u"UFileReader Open File Failed");
    return nullptr;
  }
  Trace(u"UFileReader Open File Succeeded");
  return file;
}

int64_t SeekFile(void* handle, int64_t offset, int32_t origin) {
  if (handle == nullptr) return -1;
  return static_cast<CBufferedFile*>(handle)->Seek(offset, origin);
}

int32_t ReadFileCb(void* handle, void* buffer, int32_t length, int32_t* count) {
  // A length of zero also gives -1 rather than 0, and *count is then left unwritten.
  if (handle == nullptr || length <= 0) return -1;
  return static_cast<CBufferedFile*>(handle)->Read(buffer, length, count);
}

int32_t WriteFileCb(void* handle, const void* buffer, int32_t length, int32_t* count) {
  if (handle == nullptr) return -1;
  return static_cast<CBufferedFile*>(handle)->Write(buffer, length, count);
}

int32_t SizeFile(void* handle, uint32_t* high) {
  if (handle == nullptr) return -1;
  return static_cast<CBufferedFile*>(handle)->GetSize(high);
}

int32_t CloseFile(void* handle) {
  if (handle == nullptr) return -1;
  Trace(u"UFileReader Close File");
  delete static_cast<CBufferedFile*>(handle);
  return 0;
}

constexpr MediaFileIo kBufferedFileIo{&OpenFile, &SeekFile, &ReadFileCb, &WriteFileCb, &SizeFile, &CloseFile};

}  // namespace

const MediaFileIo& BufferedFileIo() { return kBufferedFileIo; }

#ifdef KINOLET_THUMBNAIL_BUILD
void SetFileTraceActive(bool active) { kTraceActive.Get() = active; }
#endif

}  // namespace KINOLET_BUILD_NS
