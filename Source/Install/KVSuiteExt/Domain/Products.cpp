/*
 * Answers whether a product is on the computer by trying to open its registry key. The four
 * product probes share one signature, so a caller can hold any of them as a ProductProbe, and each
 * passes its HostApi reference to Probe with the product to look up. The answer travels through
 * the out parameter; a missing key is not an error, so callers must check both the HRESULT and the
 * flag.
 */
#include "Domain/Products.h"

#include <utility>

#include "Frame/Result.h"

namespace kvsuite {

namespace {

enum class Product { kWorkstation, kKiosk, kServer, kAdminTools };

struct ProductKey {
  Product product;
  const WCHAR* subKey;     // below HKEY_LOCAL_MACHINE
  TextView foundSentence;  // logged when the key opens
};

// Indexed by Product; every key lies below "Software\Kelvorin\Products".
constexpr ProductKey kProductKeys[] = {
    {Product::kWorkstation, KV_TEXT("Software\\Kelvorin\\Products\\Tavro for AD Workstation"),
     Constant(KV_TEXT("Tavro WS is installed"))},
    {Product::kKiosk, KV_TEXT("Software\\Kelvorin\\Products\\Tavro Kiosk"),
     Constant(KV_TEXT("Tavro Kiosk is installed"))},
    {Product::kServer, KV_TEXT("Software\\Kelvorin\\Products\\Tavro for Active Directory Server"),
     Constant(KV_TEXT("Tavro Server is installed"))},
    {Product::kAdminTools, KV_TEXT("Software\\Kelvorin\\Products\\Tavro Administration Tools"),
     Constant(KV_TEXT("Tavro Administration Tools is installed"))},
};

// The loop covers the rows that exist, not the enumerators, so a new Product needs its row added
// in the same position.
constexpr bool IndexedByProduct() {
  for (int i = 0; i < static_cast<int>(sizeof kProductKeys / sizeof kProductKeys[0]); ++i) {
    if (static_cast<int>(kProductKeys[i].product) != i) return false;
  }
  return true;
}
static_assert(IndexedByProduct(), "kProductKeys is indexed by Product");

// Owns an open registry key.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    // A failed open leaves the handle null, and then there is nothing to close.
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // A copy would close the same handle twice.
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Call this only on an empty object: the open overwrites the handle without closing one already
  // held.
  HKEY* Receive() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// The probe of every product: `api` is released when this returns, after the
// key is closed.
HRESULT Probe(InterfaceRef<HostApi> api, Product product, bool* installed) {
  const ProductKey& row = kProductKeys[static_cast<int>(product)];
  *installed = false;
  RegistryKey key;
  // No registry-view flag: a 32-bit module on 64-bit Windows reads the 32-bit view.
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, row.subKey, /*options=*/0, KEY_READ, key.Receive());
  if (status != ERROR_SUCCESS || !key) return S_OK;
  // Logging comes before the answer, so if it fails the caller gets the error and *installed stays
  // false although the key opened.
  KV_RETURN_IF_FAILED(WriteLogText(api.get(), row.foundSentence));
  *installed = true;
  return S_OK;
}

}  // namespace

HRESULT IsTavroWorkstationInstalled(InterfaceRef<HostApi> api, bool* installed) {
  return Probe(std::move(api), Product::kWorkstation, installed);
}

HRESULT IsTavroKioskInstalled(InterfaceRef<HostApi> api, bool* installed) {
  return Probe(std::move(api), Product::kKiosk, installed);
}

HRESULT IsTavroServerInstalled(InterfaceRef<HostApi> api, bool* installed) {
  return Probe(std::move(api), Product::kServer, installed);
}

HRESULT IsTavroAdminToolsInstalled(InterfaceRef<HostApi> api, bool* installed) {
  return Probe(std::move(api), Product::kAdminTools, installed);
}

HRESULT IsAdminPrerequisiteInstalled(Host& host, bool* installed) {
  KV_RETURN_IF_FAILED(IsTavroWorkstationInstalled(host.ShareApi(), installed));
  // Without this return the server probe would reset a true answer to false whenever the server
  // product is absent.
  if (*installed) return S_OK;
  return IsTavroServerInstalled(host.ShareApi(), installed);
}

}  // namespace kvsuite
