// The layer's own bookkeeping (live strings, registry handles, counters) is
// guarded only once a test shares the module across threads
// (kvplatform::ShareAcrossThreads): until then a call pays one load for it.
#pragma once

#include <atomic>

namespace kvplatform {

// Set by ShareAcrossThreads.
extern std::atomic<bool> g_layerShared;
void LockLayer();
void UnlockLayer();

class LayerGuard {
 public:
  LayerGuard() : held_(g_layerShared.load(std::memory_order_acquire)) {
    if (held_) LockLayer();
  }
  ~LayerGuard() {
    if (held_) UnlockLayer();
  }
  LayerGuard(const LayerGuard&) = delete;
  LayerGuard& operator=(const LayerGuard&) = delete;

 private:
  bool held_;
};

}  // namespace kvplatform
