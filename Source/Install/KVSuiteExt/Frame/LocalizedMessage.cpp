#include "Frame/LocalizedMessage.h"

#include "Frame/Module.h"

void LoadText(UINT id, LoadedText* loaded) {
  loaded->text[0] = 0;
  const int copied = LoadStringW(ModuleInstance(), id, loaded->text, LoadedText::kLoadLimit);
  const UINT limit = copied > 0 ? static_cast<UINT>(copied) : 0;
  // What the loader copied, up to a NUL it may hold.
  UINT length = 0;
  while (length < limit && loaded->text[length] != 0) ++length;
  loaded->text[length] = 0;
  loaded->length = length;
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
