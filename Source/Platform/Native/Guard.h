// The layer's own bookkeeping (live strings, registry handles, counters) is
// guarded only once a test shares the module across threads
// (kvplatform::ShareAcrossThreads): until then a call pays one load for it.
#pragma once

namespace kvplatform {

class LayerGuard {
 public:
  LayerGuard();
  ~LayerGuard();
  LayerGuard(const LayerGuard&) = delete;
  LayerGuard& operator=(const LayerGuard&) = delete;

 private:
  bool held_;
};

}  // namespace kvplatform
