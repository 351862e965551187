// The shape of every product action: obtain HostApi from the host object, do
// the work through it, release it on every path.
#pragma once

#include "Frame/Host.h"
#include "Frame/Result.h"

namespace kvsuite {

// `work` takes a Host& and returns S_OK or E_OUTOFMEMORY.
template <typename Work>
HRESULT RunProductAction(HostObject* hostObject, Work&& work) {
  InterfaceRef<HostApi> api;
  KV_RETURN_IF_FAILED(ObtainInterface(hostObject, kHostApiId, &api));
  Host host(api.get());
  return work(host);
}

}  // namespace kvsuite
