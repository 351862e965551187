// What the unit tests need beside the host fixture: the module's string
// table for the pieces that load texts. On Windows it is read from the built
// DLL mapped as a data file, so that no second copy of the module's code is
// ever loaded into this program; natively it is the table the module is
// built with.
#pragma once

#include "Frame/Platform.h"

HINSTANCE ModuleStringTable();
