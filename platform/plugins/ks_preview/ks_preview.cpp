// The preview plug-in: a graph of the reader and the renderer in the given window.
#include "platform/plugins/ks_preview/ks_preview.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ce/loader.h"
#include "ce/media.h"
#include "ce/media_filters.h"
#include "ce/windows.h"
#include "platform/plugins/ks_flt_fr/file_demuxer.h"
#include "plugins/ks_filter_interfaces.h"

namespace ks {
namespace {

using GetClassObjectProc = ce::HRESULT (*)(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object);

// Everything one preview owns: a reference to the graph, one to each filter besides the graph's
// own, and the two loaded libraries. Free gives all of it back, also when kspInit stopped halfway,
// so members not yet reached must stay null.
struct Preview {
  ce::IGraphBuilder* graph = nullptr;
  ce::IBaseFilter* reader = nullptr;
  ce::IBaseFilter* renderer = nullptr;
  ce::HMODULE modules[2] = {};
  ce::HWND window{};
};

// This module's folder, with its last backslash.
std::u16string OwnFolder() {
  const ce::HMODULE self = ce::GetModuleHandle(reinterpret_cast<ce::LPCWSTR>(u"ksPreview.dll"));
  char16_t path[ce::MAX_PATH] = {};
  // If the module or its path is not found the length is 0 and the folder comes out empty;
  // LoadFilter then tries names without a folder.
  const ce::DWORD n =
      self != ce::HMODULE{} ? ce::GetModuleFileName(self, reinterpret_cast<ce::LPWSTR>(path), ce::MAX_PATH) : 0;
  std::u16string folder(path, n);
  const size_t slash = folder.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// Tries this module's folder, then its Filters subfolder, then the bare name under the loader's
// own search. The module is handed back even when no filter could be made, so the caller has to
// free it either way. The filter comes with one reference for the caller.
ce::IBaseFilter* LoadFilter(const char16_t* file, const ce::CLSID& clsid, ce::HMODULE& module) {
  const std::u16string folder = OwnFolder();
  for (const std::u16string& path : {folder + file, folder + u"Filters\\" + file, std::u16string(file)}) {
    module = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
    if (module != ce::HMODULE{}) break;
  }
  if (module == ce::HMODULE{}) return nullptr;
  auto proc = reinterpret_cast<GetClassObjectProc>(ce::GetProcAddress(module, "DllGetClassObject"));
  ce::IClassFactory* factory = nullptr;
  ce::IBaseFilter* filter = nullptr;
  if (proc != nullptr && ce::SUCCEEDED(proc(clsid, ce::IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    factory->CreateInstance(nullptr, ce::IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    factory->Release();
  }
  return filter;
}

// Gives the first pin of the direction, with a reference the caller must release, or null. When a
// major type is passed, the pin must also offer at least one media type of that major type.
ce::IPin* FirstPin(ce::IBaseFilter* filter, ce::PIN_DIRECTION dir, const ce::GUID* major) {
  ce::IEnumPins* pins = nullptr;
  if (ce::FAILED(filter->EnumPins(&pins))) return nullptr;
  ce::IPin* pin = nullptr;
  ce::IPin* found = nullptr;
  // The test of found comes first, so that no further pin is fetched once one matches; its
  // reference would otherwise be lost.
  while (found == nullptr && pins->Next(1, &pin, nullptr) == ce::S_OK) {
    ce::PIN_DIRECTION d = ce::PINDIR_INPUT;
    bool match = ce::SUCCEEDED(pin->QueryDirection(&d)) && d == dir;
    if (match && major != nullptr) {
      ce::IEnumMediaTypes* types = nullptr;
      ce::AM_MEDIA_TYPE* t = nullptr;
      match = false;
      if (ce::SUCCEEDED(pin->EnumMediaTypes(&types))) {
        while (!match && types->Next(1, &t, nullptr) == ce::S_OK) {
          match = t->majortype == *major;
          // Next allocates each media type for the caller, so it is deleted whether it matched or
          // not.
          ce::DeleteMediaType(t);
        }
        types->Release();
      }
    }
    if (match)
      found = pin;
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

// Takes apart a complete or half-built preview; null is allowed. The order matters: notification
// off, graph stopped, graph released, own filter references released, libraries unloaded last.
void Free(Preview* p) {
  if (p == nullptr) return;
  if (p->graph != nullptr) {
    ce::IMediaEventEx* events = nullptr;
    if (ce::SUCCEEDED(p->graph->QueryInterface(ce::IID_IMediaEventEx, reinterpret_cast<void**>(&events)))) {
      // A null window ends the notification, so the graph posts no further events to a window that
      // may be about to close.
      events->SetNotifyWindow(ce::HWND{}, 0, 0);
      events->Release();
    }
    ce::IMediaControl* control = nullptr;
    if (ce::SUCCEEDED(p->graph->QueryInterface(ce::IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
      control->Stop();
      control->Release();
    }
    p->graph->Release();  // the graph lets its filters go
  }
  if (p->reader != nullptr) p->reader->Release();
  if (p->renderer != nullptr) p->renderer->Release();
  // The filters' code lives in these libraries, so they may go only after the last Release call on
  // the filters.
  for (ce::HMODULE m : p->modules) {
    if (m != ce::HMODULE{}) ce::FreeLibrary(m);
  }
  delete p;
}

// Builds the graph step by step; ok carries the first failure past the remaining steps to the
// common cleanup. On success the caller owns the handle until kspRelease, and nothing plays before
// kspStart. On failure the handle is left null.
int32_t kspInit(const char16_t* path, ce::HWND window, void** handle) {
  if (path == nullptr || handle == nullptr) return 0;
  *handle = nullptr;
  // A file whose picture cannot be decoded is refused here, not ended as soon as it runs.
  {
    // The probe lives only in this block and is gone before the reader filter loads the same path.
    auto probe = reader::FileDemuxer::Open(path);
    if (!probe || !probe->HasVideo() || !probe->OpenDecoders()) return 0;
  }
  auto* p = new Preview();
  p->window = window;
  bool ok = ce::SUCCEEDED(ce::CoCreateInstance(ce::CLSID_FilterGraph, nullptr, ce::CLSCTX_INPROC_SERVER,
                                               ce::IID_IGraphBuilder, reinterpret_cast<void**>(&p->graph)));
  ce::IFilterGraph* fg = nullptr;
  ok = ok && ce::SUCCEEDED(p->graph->QueryInterface(ce::IID_IFilterGraph, reinterpret_cast<void**>(&fg)));
  if (ok) {
    // Filters and modules go straight into the preview, so Free finds them if a later step fails.
    p->reader = LoadFilter(u"ksFltFR.dll", CLSID_KsFileReader, p->modules[0]);
    p->renderer = LoadFilter(u"ksFltVR.dll", CLSID_KsVideoRenderer, p->modules[1]);
    ok = p->reader != nullptr && p->renderer != nullptr && ce::SUCCEEDED(fg->AddFilter(p->reader, nullptr)) &&
         ce::SUCCEEDED(fg->AddFilter(p->renderer, nullptr));
  }
  ce::IFileSourceFilter* source = nullptr;
  if (ok && ce::SUCCEEDED(p->reader->QueryInterface(ce::IID_IFileSourceFilter, reinterpret_cast<void**>(&source)))) {
    ok = ce::SUCCEEDED(source->Load(reinterpret_cast<ce::LPCWSTR>(path), nullptr));
    source->Release();
  } else {
    ok = false;
  }
  if (ok) {
    // Only the picture: the sound pin stays unconnected, so the preview is silent.
    ce::IPin* out = FirstPin(p->reader, ce::PINDIR_OUTPUT, &ce::MEDIATYPE_Video);
    ce::IPin* in = FirstPin(p->renderer, ce::PINDIR_INPUT, nullptr);
    // A direct connection puts no other filter in between, so the renderer must accept a type the
    // reader offers. Both pin references are dropped afterwards, whatever the result.
    ok = out != nullptr && in != nullptr && ce::SUCCEEDED(fg->ConnectDirect(out, in, nullptr));
    if (out != nullptr) out->Release();
    if (in != nullptr) in->Release();
  }
  if (ok) {
    ce::IVideoWindow* video = nullptr;
    // Failing to get this interface does not fail kspInit, and neither does a missing event
    // interface below.
    if (ce::SUCCEEDED(p->renderer->QueryInterface(ce::IID_IVideoWindow, reinterpret_cast<void**>(&video)))) {
      ce::RECT client{};
      // A client rectangle starts at 0,0, so right and bottom are its width and height. It is read
      // once here; a later resize of the window is not followed.
      ce::GetClientRect(window, &client);
      video->put_Owner(window);
      video->SetWindowPosition(0, 0, client.right, client.bottom);
      video->Release();
    }
    // The graph's only events are the renderer's end and the reader's abort: either ends the preview.
    ce::IMediaEventEx* events = nullptr;
    if (ce::SUCCEEDED(p->graph->QueryInterface(ce::IID_IMediaEventEx, reinterpret_cast<void**>(&events)))) {
      events->SetNotifyWindow(window, static_cast<ce::LONG>(kKspPreviewEnded), 0);
      events->Release();
    }
  }
  // Only the extra interface is released; the preview keeps the graph alive through its own
  // pointer.
  if (fg != nullptr) fg->Release();
  if (!ok) {
    Free(p);
    return 0;
  }
  *handle = p;
  return 1;
}

int32_t kspStart(void* handle) {
  auto* p = static_cast<Preview*>(handle);
  if (p == nullptr || p->graph == nullptr) return 0;
  ce::IMediaControl* control = nullptr;
  if (ce::FAILED(p->graph->QueryInterface(ce::IID_IMediaControl, reinterpret_cast<void**>(&control)))) return 0;
  // Run may answer S_FALSE while the graph is still getting ready; that counts as started.
  const bool ok = ce::SUCCEEDED(control->Run());
  control->Release();
  return ok ? 1 : 0;
}

// Stops playback but keeps the graph and its connections, so kspStart can be called again. The
// result of Stop itself is not reported.
int32_t kspStop(void* handle) {
  auto* p = static_cast<Preview*>(handle);
  if (p == nullptr || p->graph == nullptr) return 0;
  ce::IMediaControl* control = nullptr;
  if (ce::FAILED(p->graph->QueryInterface(ce::IID_IMediaControl, reinterpret_cast<void**>(&control)))) return 0;
  control->Stop();
  control->Release();
  return 1;
}

// The handle must not be used after this. A null handle is accepted and also gives 1.
int32_t kspRelease(void* handle) {
  Free(static_cast<Preview*>(handle));
  return 1;
}

// The record's code of a codec by libavcodec's name.
uint32_t CodecCode(const std::string& name) {
  // Several names may share a code: h263, h263p and flv1 all give kKspH263. Picture and sound
  // codecs are in one table, and the name must match exactly, so an empty or unlisted name gives
  // 0.
  static const struct {
    const char* name;
    uint32_t code;
  } kCodes[] = {
      {"h264", kKspH264},        {"h263", kKspH263},        {"h263p", kKspH263},     {"flv1", kKspH263},
      {"mpeg4", kKspMpeg4},      {"msmpeg4v1", kKspDivx},   {"msmpeg4v2", kKspDivx}, {"msmpeg4v3", kKspDivx},
      {"mpeg2video", kKspMpeg2}, {"mpeg1video", kKspMpeg1}, {"mjpeg", kKspMjpeg},    {"wmv1", kKspWmv},
      {"wmv2", kKspWmv},         {"wmv3", kKspWmv},         {"vc1", kKspWmv},        {"rv10", kKspRv},
      {"rv20", kKspRv},          {"rv30", kKspRv},          {"rv40", kKspRv},        {"aac", kKspAac},
      {"amr_nb", kKspAmr},       {"amr_wb", kKspAwb},       {"mp3", kKspMp3},        {"mp2", kKspMp2},
      {"mp1", kKspMp1},          {"vorbis", kKspOgg},       {"wmav1", kKspWma},      {"wmav2", kKspWma},
      {"cook", kKspRa},          {"pcm_s16le", kKspPcm},    {"pcm_u8", kKspPcm},     {"ac3", kKspAc3},
  };
  for (const auto& c : kCodes) {
    if (name == c.name) return c.code;
  }
  return 0;
}

// The caller's size must equal this record's 40 bytes, or the call fails before anything is
// written. Unlike kspInit this does not ask for video, so a file with sound only gets a record
// too.
int32_t kspGetFileProperty(const char16_t* path, KspFileProperty* property) {
  if (path == nullptr || property == nullptr || property->size != sizeof(KspFileProperty)) return 0;
  auto demuxer = reader::FileDemuxer::Open(path);
  if (!demuxer) return 0;
  *property = KspFileProperty{};
  // The reset above also cleared the size, so it is put back.
  property->size = sizeof(KspFileProperty);
  // Times come in units of 100 ns: 10000 make a millisecond and 10 a microsecond. At 25 pictures a
  // second a frame lasts 400000 units, stored below as 40000.
  property->durationMs = static_cast<int32_t>(demuxer->DurationHns() / 10000);
  property->width = demuxer->Width();
  property->height = demuxer->Height();
  property->frameTimeUs = static_cast<int32_t>(demuxer->FrameTimeHns() / 10);
  property->hasAudio = demuxer->HasAudio() ? 1 : 0;
  property->sampleRate = demuxer->AudioSampleRate();
  // Capped before the cast, so a huge rate becomes INT32_MAX and not a negative number.
  property->bitRate = static_cast<int32_t>(std::min<int64_t>(demuxer->AudioBitRate(), INT32_MAX));
  property->videoCodec = CodecCode(demuxer->VideoCodecName());
  property->audioCodec = CodecCode(demuxer->AudioCodecName());
  return 1;
}

}  // namespace

ce::sim::ModuleSpec KsPreviewModule() {
  return ce::sim::ModuleSpec{"ksPreview.dll",
                             nullptr,
                             {CE_EXPORT(kspInit), CE_EXPORT(kspStart), CE_EXPORT(kspStop), CE_EXPORT(kspRelease),
                              CE_EXPORT(kspGetFileProperty)}};
}

bool InstallKsPreview(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, KsPreviewModule());
}

}  // namespace ks
