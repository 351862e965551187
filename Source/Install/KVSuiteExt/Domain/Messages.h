// The ids of the module's texts in its string table (the msgctxt of each
// text in Texts/*.po).
#pragma once

#include "Frame/Platform.h"

namespace kvsuite {

enum MessageId : UINT {
  kInstallVerb = 101,
  kRemoveVerb = 102,
  kClientCaption = 103,
  kAdminCaption = 104,
  kEditionsExclusive = 105,
  kKioskAlreadyInstalled = 106,
  kWorkstationAlreadyInstalled = 107,
  kAdminPrerequisiteMissing = 108,
  kAdminToolsAlreadyInstalled = 109,
};

}  // namespace kvsuite
