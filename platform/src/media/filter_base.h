// Building blocks of filters: a filter with its state and pins, pins that connect directly
// and pass samples, media-type helpers and a sample in memory. The quartz audio renderer and
// the plug-in stand-ins are made of these.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ce/media_filters.h"

namespace ce::media {

class BaseFilter;

// Holds one reference and releases it when it goes out of scope, also when the holding thread
// unwinds at its process's end.
template <class T>
class HeldRef {
 public:
  explicit HeldRef(T* object) : object_(object) {}
  ~HeldRef() {
    if (object_ != nullptr) object_->Release();
  }
  HeldRef(const HeldRef&) = delete;
  HeldRef& operator=(const HeldRef&) = delete;
  T* get() const { return object_; }

 private:
  T* object_;
};

// An owned deep copy of a media type.
class MediaType {
 public:
  MediaType() = default;
  explicit MediaType(const AM_MEDIA_TYPE& type);
  MediaType(const GUID& major, const GUID& sub, const GUID& format, const void* block, size_t size);
  MediaType(const MediaType& other);
  MediaType& operator=(const MediaType& other);
  ~MediaType();
  const AM_MEDIA_TYPE& Get() const { return type_; }
  bool Empty() const { return type_.majortype == GUID{}; }
  template <class T>
  const T* Format() const {
    return type_.cbFormat >= sizeof(T) ? reinterpret_cast<const T*>(type_.pbFormat) : nullptr;
  }

 private:
  AM_MEDIA_TYPE type_{};
};

// The video format block of a decoded I420 picture; the audio format block of 16-bit PCM.
MediaType VideoI420Type(int width, int height, REFERENCE_TIME frameTime);
MediaType PcmType(int rate, int channels);

class MemorySample final : public IMediaSample {
 public:
  static MemorySample* Make(std::vector<BYTE> data, REFERENCE_TIME start, REFERENCE_TIME end, bool sync);
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetActualDataLength() override { return static_cast<LONG>(data_.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }

 private:
  MemorySample() = default;
  ~MemorySample() = default;
  std::atomic<ULONG> refs_{1};
  std::vector<BYTE> data_;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME end_ = 0;
  bool sync_ = false;
};

// A pin of a BaseFilter; its references are the filter's.
class BasePin final : public IPin, public IMemInputPin {
 public:
  BasePin(BaseFilter& filter, PIN_DIRECTION dir, std::u16string name, std::vector<MediaType> types);

  HRESULT QueryInterface(REFIID iid, LPVOID* object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Receive(IMediaSample* sample) override;

  // Output side: to the connected input pin. S_FALSE / failures mean stop sending.
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();

  bool IsConnected() const;
  MediaType ConnectionType() const;
  PIN_DIRECTION Direction() const { return dir_; }

 private:
  BaseFilter& filter_;
  const PIN_DIRECTION dir_;
  const std::u16string name_;
  mutable std::mutex mu_;
  std::vector<MediaType> types_;
  IPin* peer_ = nullptr;               // referenced
  IMemInputPin* peerInput_ = nullptr;  // referenced, output pins only
  MediaType connected_;
};

// A filter: reference count, state, graph membership, pins. Subclasses add the work.
class BaseFilter : public IBaseFilter {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  // Called by the pins.
  virtual HRESULT CheckType(BasePin& pin, const AM_MEDIA_TYPE& type);
  virtual HRESULT OnReceive(BasePin& pin, IMediaSample* sample);
  virtual HRESULT OnEndOfStream(BasePin& pin);
  virtual HRESULT OnBeginFlush(BasePin& pin);
  virtual HRESULT OnEndFlush(BasePin& pin);
  virtual void OnConnected(BasePin&) {}

  FILTER_STATE State() const { return state_.load(); }
  REFERENCE_TIME StartTime() const { return start_.load(); }
  // Sends an event to the graph's event queue (nothing outside a graph).
  void NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2);

 protected:
  explicit BaseFilter(const CLSID& clsid);
  virtual ~BaseFilter();
  BasePin& AddPin(PIN_DIRECTION dir, std::u16string name, std::vector<MediaType> types);
  const std::vector<std::unique_ptr<BasePin>>& Pins() const { return pins_; }
  // State changes; the state is already the new one when these run.
  virtual HRESULT OnStop() { return S_OK; }
  virtual HRESULT OnPause(FILTER_STATE from) {
    (void)from;
    return S_OK;
  }
  virtual HRESULT OnRun(REFERENCE_TIME start) {
    (void)start;
    return S_OK;
  }

  std::recursive_mutex stateMu_;

 private:
  const CLSID clsid_;
  std::atomic<ULONG> refs_{1};
  std::atomic<FILTER_STATE> state_{State_Stopped_F};
  std::atomic<REFERENCE_TIME> start_{0};
  std::vector<std::unique_ptr<BasePin>> pins_;
  std::mutex graphMu_;
  IFilterGraph* graph_ = nullptr;
  std::u16string name_;
};

// A class factory for one class (a filter or the graph).
template <class Filter>
class FilterFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_INVALIDARG;
    auto* filter = new Filter();
    const HRESULT hr = filter->QueryInterface(iid, object);
    filter->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~FilterFactory() = default;
  std::atomic<ULONG> refs_{1};
};

// The "DllGetClassObject" answer for one class.
template <class Filter>
HRESULT GetFilterClassObject(REFCLSID asked, REFCLSID served, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(asked == served)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new FilterFactory<Filter>();
  const HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

// Waits on `event` until the device time `dueHns`; false when the event was set first.
bool WaitUntilDeviceTime(HANDLE event, REFERENCE_TIME dueHns);

}  // namespace ce::media
