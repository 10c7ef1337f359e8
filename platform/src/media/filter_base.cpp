// Pins and filters of the manual graph.
#include "platform/src/media/filter_base.h"

#include <algorithm>

#include "ce/kernel.h"

namespace ce::media {

// ---- Enumerators -----------------------------------------------------------------------
namespace {

// Implements the connection, data flow and state handling that concrete filters build on. An
// output pin's Connect negotiates a media type with an input pin, and both then hold references to
// each other. Deliver carries samples to the peer's Receive, which hands them to the owning
// filter's OnReceive; end of stream and flushes take the same route through ToPeer. Pins share
// their filter's reference count. Each pin's lock covers its connection and is released before
// calls into the peer, while the filter's state lock is held through the state hooks.
class PinEnumerator final : public IEnumPins {
 public:
  explicit PinEnumerator(std::vector<IPin*> pins) : pins_(std::move(pins)) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // With three pins, Next(2) returns two and S_OK, and a second Next(2) returns one and S_FALSE.
  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < pins_.size()) {
      pins[n] = pins_[next_++];
      // The caller gets its own reference and must release it; the enumerator keeps the one it
      // holds.
      pins[n]->AddRef();
      ++n;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  // Gives back the references that EnumPins took for the list.
  ~PinEnumerator() {
    for (IPin* p : pins_) p->Release();
  }
  std::atomic<ULONG> refs_{1};
  std::vector<IPin*> pins_;  // referenced
  size_t next_ = 0;
};

// Works on its own copies of the types, so it does not depend on the pin after creation.
class TypeEnumerator final : public IEnumMediaTypes {
 public:
  explicit TypeEnumerator(std::vector<MediaType> types) : types_(std::move(types)) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Each structure returned is allocated with CoTaskMemAlloc and belongs to the caller. When
  // memory runs out the call ends early: entries already written stay valid, and fetched counts
  // them.
  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < types_.size()) {
      auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (t == nullptr || !CopyMediaType(t, types_[next_].Get())) {
        CoTaskMemFree(t);
        break;
      }
      types[n++] = t;
      // Advances only after a successful copy, so a type that failed is tried again by the
      // following call.
      ++next_;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  ~TypeEnumerator() = default;
  std::atomic<ULONG> refs_{1};
  std::vector<MediaType> types_;
  size_t next_ = 0;
};

// room includes the terminating zero and must be at least 1, or room - 1 would wrap. A room of 128
// keeps up to 127 characters.
void CopyName(WCHAR* to, size_t room, const std::u16string& from) {
  const size_t n = std::min(room - 1, from.size());
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<WCHAR>(from[i]);
  to[n] = 0;
}

}  // namespace

// ---- BasePin ---------------------------------------------------------------------------

BasePin::BasePin(BaseFilter& filter, PIN_DIRECTION dir, std::u16string name, std::vector<MediaType> types)
    : filter_(filter), dir_(dir), name_(std::move(name)), types_(std::move(types)) {}

// Only input pins offer IMemInputPin. Connect asks its peer for that interface to get the route
// for samples.
HRESULT BasePin::QueryInterface(REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *object = static_cast<IPin*>(this);
  } else if (iid == IID_IMemInputPin && dir_ == PINDIR_INPUT) {
    *object = static_cast<IMemInputPin*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// A reference to a pin keeps the whole filter alive. Two connected filters therefore hold each
// other until both pins have been disconnected.
ULONG BasePin::AddRef() { return filter_.AddRef(); }
ULONG BasePin::Release() { return filter_.Release(); }

// Tries the candidates in order and takes the first that both this filter's CheckType and the
// peer's ReceiveConnection accept. A given type is the only candidate; with null the pin's own
// list is used.
HRESULT BasePin::Connect(IPin* receive, const AM_MEDIA_TYPE* type) {
  if (receive == nullptr) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  {
    std::lock_guard lock(mu_);
    if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  }
  PIN_DIRECTION other = PINDIR_OUTPUT;
  if (FAILED(receive->QueryDirection(&other)) || other != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  std::vector<MediaType> candidates;
  if (type != nullptr) {
    candidates.emplace_back(*type);
  } else {
    std::lock_guard lock(mu_);
    candidates = types_;
  }
  // On success this reference moves into peerInput_, and Disconnect releases it; when no type fits
  // it is released at the end.
  IMemInputPin* input = nullptr;
  if (FAILED(receive->QueryInterface(IID_IMemInputPin, reinterpret_cast<LPVOID*>(&input)))) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  for (const MediaType& t : candidates) {
    if (FAILED(filter_.CheckType(*this, t.Get()))) continue;
    if (FAILED(receive->ReceiveConnection(this, &t.Get()))) continue;
    {
      std::lock_guard lock(mu_);
      peer_ = receive;
      peer_->AddRef();
      peerInput_ = input;
      connected_ = t;
    }
    // Called after the lock is released, so the hook can query the pin, for example through
    // IsConnected.
    filter_.OnConnected(*this);
    return S_OK;
  }
  input->Release();
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// The input half of Connect. It records the peer and the type but leaves peerInput_ null, as
// samples flow only from the output side.
HRESULT BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  {
    std::lock_guard lock(mu_);
    if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  }
  if (FAILED(filter_.CheckType(*this, *type))) return VFW_E_TYPE_NOT_ACCEPTED;
  {
    std::lock_guard lock(mu_);
    peer_ = connector;
    peer_->AddRef();
    connected_ = MediaType(*type);
  }
  filter_.OnConnected(*this);
  return S_OK;
}

// Clears this side only; the peer's pin needs its own Disconnect. A pin that is not connected
// returns S_FALSE.
HRESULT BasePin::Disconnect() {
  IPin* peer = nullptr;
  IMemInputPin* input = nullptr;
  {
    std::lock_guard lock(mu_);
    if (peer_ == nullptr) return S_FALSE;
    peer = peer_;
    input = peerInput_;
    peer_ = nullptr;
    peerInput_ = nullptr;
    connected_ = MediaType();
  }
  // Released outside the lock because the last reference can destroy the peer's filter.
  if (input != nullptr) input->Release();
  peer->Release();
  return S_OK;
}

// Hands out a referenced pin, or null together with the error when there is no connection.
HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *pin = peer_;
  if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  if (peer_ == nullptr) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, connected_.Get()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = &filter_;
  // The caller must release pFilter.
  filter_.AddRef();
  info->dir = dir_;
  CopyName(info->achName, 128, name_);
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (dir == nullptr) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *types = new TypeEnumerator(types_);
  return S_OK;
}

// The stream calls are meant for input pins; an output pin refuses them with E_UNEXPECTED.
HRESULT BasePin::EndOfStream() { return dir_ == PINDIR_INPUT ? filter_.OnEndOfStream(*this) : E_UNEXPECTED; }
HRESULT BasePin::BeginFlush() { return dir_ == PINDIR_INPUT ? filter_.OnBeginFlush(*this) : E_UNEXPECTED; }
HRESULT BasePin::EndFlush() { return dir_ == PINDIR_INPUT ? filter_.OnEndFlush(*this) : E_UNEXPECTED; }

// Needs no direction check for callers that come through QueryInterface, which gives IMemInputPin
// to input pins only.
HRESULT BasePin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  return filter_.OnReceive(*this, sample);
}

// Receive can block until a sample is due. The lock is therefore dropped first, so that a flush or
// Disconnect on this pin can get through meanwhile; the extra reference keeps the peer alive until
// the call returns.
HRESULT BasePin::Deliver(IMediaSample* sample) {
  IMemInputPin* input = nullptr;
  {
    std::lock_guard lock(mu_);
    input = peerInput_;
    if (input == nullptr) return VFW_E_NOT_CONNECTED;
    input->AddRef();
  }
  const HeldRef<IMemInputPin> held(input);
  return input->Receive(sample);
}

namespace {
// Takes the peer pointer by reference so that it is read under the lock; a copy made for the
// argument would be read before it.
template <class Call>
HRESULT ToPeer(std::mutex& mu, IPin* const& peer, Call call) {
  IPin* p = nullptr;
  {
    std::lock_guard lock(mu);
    p = peer;
    if (p == nullptr) return VFW_E_NOT_CONNECTED;
    p->AddRef();
  }
  const HeldRef<IPin> held(p);
  return call(p);
}
}  // namespace

HRESULT BasePin::DeliverEndOfStream() {
  return ToPeer(mu_, peer_, [](IPin* p) { return p->EndOfStream(); });
}
HRESULT BasePin::DeliverBeginFlush() {
  return ToPeer(mu_, peer_, [](IPin* p) { return p->BeginFlush(); });
}
HRESULT BasePin::DeliverEndFlush() {
  return ToPeer(mu_, peer_, [](IPin* p) { return p->EndFlush(); });
}

bool BasePin::IsConnected() const {
  std::lock_guard lock(mu_);
  return peer_ != nullptr;
}

// Returns a copy, which stays valid after a later Disconnect.
MediaType BasePin::ConnectionType() const {
  std::lock_guard lock(mu_);
  return connected_;
}

// ---- BaseFilter ------------------------------------------------------------------------

BaseFilter::BaseFilter(const CLSID& clsid) : clsid_(clsid) {}
BaseFilter::~BaseFilter() = default;

HRESULT BaseFilter::QueryInterface(REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown || iid == IID_IBaseFilter)) return E_NOINTERFACE;
  *object = static_cast<IBaseFilter*>(this);
  AddRef();
  return S_OK;
}

// The pins are members of the filter and are destroyed with it.
ULONG BaseFilter::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// The new state is stored before OnStop runs, so a thread that the hook wakes already sees it.
// Stopping a stopped filter does not call the hook.
HRESULT BaseFilter::Stop() {
  std::lock_guard lock(stateMu_);
  if (state_ == State_Stopped_F) return S_OK;
  state_ = State_Stopped_F;
  return OnStop();
}

HRESULT BaseFilter::Pause() {
  std::lock_guard lock(stateMu_);
  const FILTER_STATE from = state_;
  if (from == State_Paused_F) return S_OK;
  state_ = State_Paused_F;
  return OnPause(from);
}

// From stopped, the filter goes through Pause first, so subclasses get OnPause before OnRun. Pause
// locks stateMu_ again, which is why that mutex is recursive.
HRESULT BaseFilter::Run(REFERENCE_TIME start) {
  std::lock_guard lock(stateMu_);
  if (state_ == State_Stopped_F) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // Set before the state, so a thread that sees the running state also reads the matching start
  // time.
  start_ = start;
  state_ = State_Running_F;
  return OnRun(start);
}

// Reads the atomic state without the lock, so it neither waits for a change in progress nor uses
// the timeout.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  std::vector<IPin*> list;
  for (const auto& p : pins_) {
    // One reference for each pin, passed on to the enumerator; all of them count on this filter.
    p->AddRef();
    list.push_back(p.get());
  }
  *pins = new PinEnumerator(std::move(list));
  return S_OK;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  std::lock_guard lock(graphMu_);
  CopyName(info->achName, 128, name_);
  info->pGraph = graph_;
  // The caller must release pGraph when it is not null.
  if (graph_ != nullptr) graph_->AddRef();
  return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard lock(graphMu_);
  // Kept without a reference, so the graph has to be cleared here with null before it goes away.
  graph_ = graph;
  name_.clear();
  if (name != nullptr) {
    for (const WCHAR* p = name; *p != 0; ++p) name_.push_back(static_cast<char16_t>(*p));
  }
  return S_OK;
}

void BaseFilter::NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = nullptr;
  {
    std::lock_guard lock(graphMu_);
    if (graph_ == nullptr || FAILED(graph_->QueryInterface(IID_IMediaEventSink, reinterpret_cast<LPVOID*>(&sink)))) {
      return;
    }
  }
  // The sink is called without graphMu_, so it may call back into this filter; its own reference
  // keeps it alive for the call.
  sink->Notify(code, param1, param2);
  sink->Release();
}

// Defaults for subclasses: any type is accepted and stream events are ignored, but samples are
// refused, so a filter that takes input must override OnReceive.
HRESULT BaseFilter::CheckType(BasePin&, const AM_MEDIA_TYPE&) { return S_OK; }
HRESULT BaseFilter::OnReceive(BasePin&, IMediaSample*) { return E_UNEXPECTED; }
HRESULT BaseFilter::OnEndOfStream(BasePin&) { return S_OK; }
HRESULT BaseFilter::OnBeginFlush(BasePin&) { return S_OK; }
HRESULT BaseFilter::OnEndFlush(BasePin&) { return S_OK; }

// Each pin is allocated separately, so the returned reference stays valid when more pins are
// added.
BasePin& BaseFilter::AddPin(PIN_DIRECTION dir, std::u16string name, std::vector<MediaType> types) {
  pins_.push_back(std::make_unique<BasePin>(*this, dir, std::move(name), std::move(types)));
  return *pins_.back();
}

bool WaitUntilDeviceTime(HANDLE event, REFERENCE_TIME dueHns) {
  for (;;) {
    const REFERENCE_TIME now = DeviceReferenceTime();
    // Checked before the wait, so a time already reached returns true even if the event is set.
    if (now >= dueHns) return true;
    // Rounds up to whole milliseconds: 25000 units give 3 ms. Rounding down would turn the last
    // part of a millisecond into a busy loop of zero waits.
    const auto ms = static_cast<DWORD>((dueHns - now + 9999) / 10000);
    if (WaitForSingleObject(event, ms) == WAIT_OBJECT_0) return false;
  }
}

}  // namespace ce::media
