/*
 * Loads caption and message into stack buffers, then copies both into host strings before the host
 * is called, so a failed allocation shows no box.
 */
#include "Frame/LocalizedMessage.h"

#include "Frame/Module.h"

namespace kvsuite {

void LoadText(UINT id, LoadedText* loaded) {
  // The loader terminates what it copies; a missing entry copies nothing.
  loaded->text[0] = 0;
  LoadStringW(ModuleInstance(), id, loaded->text, LoadedText::kLoadLimit);
  // The length is counted from the buffer itself, so a missing entry, left as the terminator set
  // above, gives 0.
  loaded->length = ViewOf(loaded->text).length;
}

HRESULT ShowLocalizedWarning(Host& host, UINT caption, UINT message) {
  LoadedText captionText;
  LoadedText messageText;
  LoadText(caption, &captionText);
  LoadText(message, &messageText);
  HostString hostCaption = HostString::FromText(captionText.View());
  if (!hostCaption) return E_OUTOFMEMORY;
  HostString hostMessage = HostString::FromText(messageText.View());
  if (!hostMessage) return E_OUTOFMEMORY;
  return host.ShowMessage(hostMessage, hostCaption, kMessageStyleWarning, /*hostResult=*/nullptr);
}

}  // namespace kvsuite
