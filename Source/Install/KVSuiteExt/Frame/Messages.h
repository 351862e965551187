// The module's localized texts, loaded from its own string table in the
// language that the platform's resource loader picks.
#pragma once

#include "Frame/Host.h"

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

// A loaded text: at most 259 characters, always terminated; empty when the
// table has no such entry.
struct LoadedText {
  static constexpr int kLoadLimit = 260;
  WCHAR text[kLoadLimit + 1] = {};
};

void LoadText(MessageId id, LoadedText* loaded);

// Shows `message` with `caption` in the host's message box, OK button and
// warning icon. The answer is not looked at.
HRESULT ShowLocalizedWarning(Host& host, MessageId caption, MessageId message);
