/*
 * Pairs each product with a registry path and a log sentence, and tests a pair by opening the key
 * and closing it again without reading a value. The flag starts false and turns true after the
 * sentence is logged, so callers must check the HRESULT before trusting a false.
 */
#include "Frame/Probes.h"

#include "Frame/Host.h"

// The products' keys, all below "Software\Kelvorin\Products".
const ProductProbe IsTavroWorkstationInstalled = {
    KV_TEXT("Software\\Kelvorin\\Products\\Tavro for AD Workstation"), KV_TEXT("Tavro WS is installed")};
const ProductProbe IsTavroKioskInstalled = {KV_TEXT("Software\\Kelvorin\\Products\\Tavro Kiosk"),
                                            KV_TEXT("Tavro Kiosk is installed")};
const ProductProbe IsTavroServerInstalled = {
    KV_TEXT("Software\\Kelvorin\\Products\\Tavro for Active Directory Server"),
    KV_TEXT("Tavro Server is installed")};
const ProductProbe IsTavroAdminToolsInstalled = {
    KV_TEXT("Software\\Kelvorin\\Products\\Tavro Administration Tools"),
    KV_TEXT("Tavro Administration Tools is installed")};

namespace {

// Owns an open registry key.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Meant for an empty holder: a key already held would be overwritten without being closed.
  HKEY* Receive() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// `api` is taken by value, so its destructor gives the reference back on each return.
HRESULT ProbeProduct(InterfaceRef<HostApi> api, const ProductProbe& probe, bool* installed) {
  *installed = false;
  RegistryKey key;
  // No registry-view flag: a 32-bit module on 64-bit Windows reads the 32-bit view.
  const LSTATUS status =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, probe.subKey, /*options=*/0, KEY_READ, key.Receive());
  if (status != ERROR_SUCCESS || !key) return S_OK;
  KV_RETURN_IF_FAILED(WriteLogText(api.get(), ViewOf(probe.foundSentence)));
  *installed = true;
  return S_OK;
}

HRESULT IsAdminPrerequisiteInstalled(Host& host, bool* installed) {
  KV_RETURN_IF_FAILED(host.IsInstalled(IsTavroWorkstationInstalled, installed));
  // Needed because the second probe resets the flag: a workstation found here would otherwise be
  // lost when no server is installed.
  if (*installed) return S_OK;
  return host.IsInstalled(IsTavroServerInstalled, installed);
}
