// The module's localized texts, loaded from its own string table in the
// language that the platform's resource loader picks, and shown through the
// host's message box.
#pragma once

#include "Frame/Host.h"

namespace kvsuite {

// A loaded text: at most 259 characters, always terminated; empty when the
// table has no such entry.
struct LoadedText {
  static constexpr int kLoadLimit = 260;
  WCHAR text[kLoadLimit + 1];  // terminated after its length; not zero-filled beyond
  UINT length = 0;

  TextView View() const { return TextView{text, length}; }
};

// Loads the text `id` of the module's string table.
void LoadText(UINT id, LoadedText* loaded);

// Shows the texts `message` and `caption` of the string table in the host's
// message box, OK button and warning icon. The answer is not looked at.
HRESULT ShowLocalizedWarning(Host& host, UINT caption, UINT message);

}  // namespace kvsuite
