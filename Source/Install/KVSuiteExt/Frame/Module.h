// The module's own instance handle, recorded once at load for string loads.
#pragma once

#include "Frame/Platform.h"

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);
