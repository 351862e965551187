// Installed-product probes: a product is installed when its registry key
// under HKEY_LOCAL_MACHINE can be opened for reading.
#pragma once

#include "Frame/HostApi.h"
#include "Frame/InterfaceRef.h"

struct ProductProbe {
  const WCHAR* subKey;
  const WCHAR* foundSentence;  // logged when the key opens
};

extern const ProductProbe IsTavroWorkstationInstalled;
extern const ProductProbe IsTavroKioskInstalled;
extern const ProductProbe IsTavroServerInstalled;
extern const ProductProbe IsTavroAdminToolsInstalled;

// Runs `probe` on the reference `api` that the caller added for it, and
// releases that reference on every path. A key that cannot be opened, for any
// reason, means not installed and is not logged.
HRESULT ProbeProduct(InterfaceRef<HostApi> api, const ProductProbe& probe, bool* installed);

class Host;

// Whether a product that the administration tools need is installed: the
// workstation product, or else the server product. The server probe runs only
// when the workstation probe finds nothing.
HRESULT IsAdminPrerequisiteInstalled(Host& host, bool* installed);
