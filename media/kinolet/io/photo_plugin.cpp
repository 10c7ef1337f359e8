/*
 * Forwards photo viewing calls to a library that is bound at run time. The constructor loads it,
 * looks up its entries by name and creates one engine, which the later calls pass as their first
 * argument. Each call tests the engine and its own entry, so a library that lacks some functions
 * still serves the rest. The destructor releases the engine before it frees the library that holds
 * the code.
 */
#include "media/kinolet/io/photo_plugin.h"

#include <string>

#include "ce/loader.h"
#include "media/kinolet/services/app_path.h"

namespace kinolet {
namespace {

// Returned when a call cannot reach the plug-in; results of the plug-in itself are passed on
// unchanged.
constexpr int32_t kFailed = -1;

// The entry's own type decides the cast, so a pointer takes the signature declared for its member.
// A name the library does not export leaves the entry null, which the calls test for.
template <typename F>
void Bind(ce::HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(ce::GetProcAddress(module, name));
}

}  // namespace

CPhotoPlugin::CPhotoPlugin() { Load(); }

CPhotoPlugin::~CPhotoPlugin() {
  if (m_engine != nullptr && m_unInit != nullptr) m_unInit(m_engine);
  m_engine = nullptr;
  if (m_module) ce::FreeLibrary(m_module);
}

void CPhotoPlugin::Load() {
  const std::u16string dir = CAppPath::GetAppDir();
  // The bare name comes last and leaves the search to the system loader. The first library that
  // loads is kept, even if entries are missing from it.
  for (const std::u16string& path : {dir + u"\\ksPV.dll", dir + u"\\Filters\\ksPV.dll", std::u16string(u"ksPV.dll")}) {
    m_module = ce::LoadLibrary(path.c_str());
    if (m_module) break;
  }
  if (!m_module) return;
  Bind(m_module, "ksPVInit", m_init);
  Bind(m_module, "ksPVCreateView", m_createView);
  Bind(m_module, "ksPVOpenFile", m_openFile);
  Bind(m_module, "ksPVSliderShow", m_sliderShow);
  Bind(m_module, "ksPVZoom", m_zoom);
  Bind(m_module, "ksPVZoom10", m_zoom10);
  Bind(m_module, "ksPVRotate", m_rotate);
  Bind(m_module, "ksPVGetEffectNum", m_getEffectNum);
  Bind(m_module, "ksPVSetEffect", m_setEffect);
  Bind(m_module, "ksPVEffectDemo", m_effectDemo);
  Bind(m_module, "ksPVEffectStop", m_effectStop);
  Bind(m_module, "ksPVSetSliderTime", m_setSliderTime);
  Bind(m_module, "ksPVGetPhotoSize", m_getPhotoSize);
  Bind(m_module, "ksPVGetPosInfo", m_getPosInfo);
  // This name and the next lack the "PV" of the others; they are looked up exactly as written.
  Bind(m_module, "ksCanZoomIn", m_canZoomIn);
  Bind(m_module, "ksCanZoomOut", m_canZoomOut);
  Bind(m_module, "ksPVGetThumbNail", m_getThumbNail);
  Bind(m_module, "ksPVGetFileInfo", m_getFileInfo);
  Bind(m_module, "ksPVUnInit", m_unInit);
  // Without the init entry, or when it returns null, the engine stays null, IsReady is false and
  // every call gives its failure value.
  if (m_init != nullptr) m_engine = m_init();
}

intptr_t CPhotoPlugin::CreateView(ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                                  ce::COLORREF key) {
  // Failure is 0 here, not kFailed, because the result is a handle.
  return IsReady() && m_createView != nullptr ? m_createView(m_engine, owner, x, y, width, height, key) : 0;
}

int32_t CPhotoPlugin::OpenFile(const char16_t* path) {
  return IsReady() && m_openFile != nullptr ? m_openFile(m_engine, path) : kFailed;
}

int32_t CPhotoPlugin::SliderShow(const char16_t* const* paths, int32_t count, int32_t first) {
  return IsReady() && m_sliderShow != nullptr ? m_sliderShow(m_engine, paths, count, first) : kFailed;
}

int32_t CPhotoPlugin::Zoom(bool zoomIn) {
  return IsReady() && m_zoom != nullptr ? m_zoom(m_engine, zoomIn ? 1 : 0) : kFailed;
}

int32_t CPhotoPlugin::Rotate(int32_t degrees) {
  return IsReady() && m_rotate != nullptr ? m_rotate(m_engine, degrees) : kFailed;
}

int32_t CPhotoPlugin::SetEffect(int32_t effect) {
  return IsReady() && m_setEffect != nullptr ? m_setEffect(m_engine, effect) : kFailed;
}

int32_t CPhotoPlugin::EffectDemo(ce::HWND preview, const char16_t* pathA, const char16_t* pathB, int32_t effect) {
  return IsReady() && m_effectDemo != nullptr ? m_effectDemo(m_engine, preview, pathA, pathB, effect) : kFailed;
}

int32_t CPhotoPlugin::EffectStop() { return IsReady() && m_effectStop != nullptr ? m_effectStop(m_engine) : kFailed; }

int32_t CPhotoPlugin::SetSliderTime(int32_t milliseconds) {
  return IsReady() && m_setSliderTime != nullptr ? m_setSliderTime(m_engine, milliseconds) : kFailed;
}

int32_t CPhotoPlugin::GetPhotoSize(int32_t* width, int32_t* height) {
  // When kFailed comes from this line rather than from the plug-in, width and height are left
  // unwritten, so set them beforehand.
  return IsReady() && m_getPhotoSize != nullptr ? m_getPhotoSize(m_engine, width, height) : kFailed;
}

// A missing plug-in or entry reads as "cannot zoom", so a caller needs no separate test.
bool CPhotoPlugin::CanZoomIn() { return IsReady() && m_canZoomIn != nullptr && m_canZoomIn(m_engine) != 0; }
bool CPhotoPlugin::CanZoomOut() { return IsReady() && m_canZoomOut != nullptr && m_canZoomOut(m_engine) != 0; }

ce::HBITMAP CPhotoPlugin::GetThumbNail(const char16_t* path, int32_t width, int32_t height) {
  // Without the plug-in the result is a null bitmap, which CThumbnailMaker stores in the item like
  // any other result.
  return IsReady() && m_getThumbNail != nullptr ? m_getThumbNail(m_engine, path, width, height) : ce::HBITMAP{};
}

int32_t CPhotoPlugin::GetFileInfo(const char16_t* path, int32_t* width, int32_t* height) {
  return IsReady() && m_getFileInfo != nullptr ? m_getFileInfo(m_engine, path, width, height) : kFailed;
}

}  // namespace kinolet
