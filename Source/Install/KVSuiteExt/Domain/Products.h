// The products the module looks for on the computer, and their probes. A
// product is installed when its registry key under HKEY_LOCAL_MACHINE can be
// opened for reading.
#pragma once

#include "Frame/Host.h"

namespace kvsuite {

// A probe takes a reference of its own to the calling action's HostApi and
// releases it on every path. When the key opens it logs its product's
// sentence and answers true; a key that cannot be opened, for any reason,
// means not installed and is not logged.
using ProductProbe = HRESULT (*)(InterfaceRef<HostApi> api, bool* installed);

HRESULT IsTavroWorkstationInstalled(InterfaceRef<HostApi> api, bool* installed);
HRESULT IsTavroKioskInstalled(InterfaceRef<HostApi> api, bool* installed);
HRESULT IsTavroServerInstalled(InterfaceRef<HostApi> api, bool* installed);
HRESULT IsTavroAdminToolsInstalled(InterfaceRef<HostApi> api, bool* installed);

// Whether a product that the administration tools need is installed: the
// workstation product, or else the server product. The server probe runs only
// when the workstation probe finds nothing.
HRESULT IsAdminPrerequisiteInstalled(Host& host, bool* installed);

}  // namespace kvsuite
