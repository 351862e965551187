// Owns one reference to a host interface and releases it once.
#pragma once

#include "Frame/HostApi.h"

namespace kvsuite {

template <typename Interface>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  ~InterfaceRef() { Reset(); }
  InterfaceRef(InterfaceRef&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  InterfaceRef& operator=(InterfaceRef&& other) noexcept {
    if (this != &other) {
      Reset();
      pointer_ = other.pointer_;
      other.pointer_ = nullptr;
    }
    return *this;
  }
  InterfaceRef(const InterfaceRef&) = delete;
  InterfaceRef& operator=(const InterfaceRef&) = delete;

  // Takes over a reference that the caller already holds.
  static InterfaceRef Adopt(Interface* pointer) {
    InterfaceRef ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Adds a reference of its own to `pointer`.
  static InterfaceRef Share(Interface* pointer) {
    pointer->vtbl->AddRef(pointer);
    return Adopt(pointer);
  }

  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void Reset() {
    if (pointer_ != nullptr) pointer_->vtbl->Release(pointer_);
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// Asks the host object for an interface. The returned pointer alone tells
// success; the host's HRESULT is not looked at.
// E_POINTER for a null host object, E_INVALIDARG when no interface comes back.
template <typename Interface>
HRESULT ObtainInterface(HostObject* hostObject, const IID& iid, InterfaceRef<Interface>* result) {
  if (hostObject == nullptr) return E_POINTER;
  void* pointer = nullptr;
  hostObject->vtbl->QueryInterface(hostObject, &iid, &pointer);
  if (pointer == nullptr) return E_INVALIDARG;
  *result = InterfaceRef<Interface>::Adopt(static_cast<Interface*>(pointer));
  return S_OK;
}

}  // namespace kvsuite
