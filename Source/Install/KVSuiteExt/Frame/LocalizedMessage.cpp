#include "Frame/LocalizedMessage.h"

#include "Frame/Module.h"

void LoadText(UINT id, LoadedText* loaded) {
  LoadStringW(ModuleInstance(), id, loaded->text, LoadedText::kLoadLimit);
}

HRESULT ShowLocalizedWarning(Host& host, UINT caption, UINT message) {
  LoadedText captionText;
  LoadedText messageText;
  LoadText(caption, &captionText);
  LoadText(message, &messageText);
  HostString hostCaption = HostString::FromText(captionText.text);
  if (!hostCaption) return E_OUTOFMEMORY;
  HostString hostMessage = HostString::FromText(messageText.text);
  if (!hostMessage) return E_OUTOFMEMORY;
  return host.ShowMessage(hostMessage, hostCaption, kMessageStyleWarning, /*hostResult=*/nullptr);
}
