// An owning holder of one object interface: released on reset and on destruction.
#pragma once

#include "ce/media.h"

namespace kinolet {

template <class T>
class CInterfacePtr {
 public:
  CInterfacePtr() = default;
  ~CInterfacePtr() { Reset(); }
  CInterfacePtr(const CInterfacePtr&) = delete;
  CInterfacePtr& operator=(const CInterfacePtr&) = delete;

  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  // Takes over a reference the caller holds.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: the old interface is released first.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  // Queries `iid` of another object into this holder.
  bool QueryFrom(ce::IUnknown* from, const ce::IID& iid) {
    Reset();
    return from != nullptr && ce::SUCCEEDED(from->QueryInterface(iid, Out())) && p_ != nullptr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace kinolet
