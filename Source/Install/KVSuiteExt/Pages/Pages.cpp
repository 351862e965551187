// Page set-up and the driver dialogs.
#include "Domain/Features.h"
#include "Domain/Products.h"
#include "Domain/WindowsXp.h"
#include "Frame/Action.h"
#include "Frame/Result.h"

namespace kvsuite {

namespace {

// Entering the client page withdraws these requests; the workstation
// edition's request is left as the host holds it.
constexpr FeatureId kWithdrawnOnClientPage[] = {
    FeatureId::TavroKiosk,     FeatureId::CardReaders,     FeatureId::CardReadersXP, FeatureId::ValidityNonSecure,
    FeatureId::ValiditySecure, FeatureId::ValiditySecure2, FeatureId::Felica,
};

HRESULT InitClientPage(Host& host) {
  KV_RETURN_IF_FAILED(FlagWindowsXp(host));
  for (FeatureId id : kWithdrawnOnClientPage) {
    KV_RETURN_IF_FAILED(host.Write(FeatureOf(id).actionState, kNoChange));
  }
  return S_OK;
}

// Installed tools get no request; otherwise they are preselected where a
// product they need is present, and a request the host already holds
// survives when none is.
HRESULT InitAdminPage(Host& host) {
  const TextView toolActionState = FeatureOf(FeatureId::TavroAdminTool).actionState;
  bool toolsInstalled = false;
  KV_RETURN_IF_FAILED(IsTavroAdminToolsInstalled(host.ShareApi(), &toolsInstalled));
  if (toolsInstalled) return host.Write(toolActionState, kNoChange);
  bool prerequisite = false;
  KV_RETURN_IF_FAILED(IsAdminPrerequisiteInstalled(host, &prerequisite));
  if (!prerequisite) return S_OK;
  return host.Write(toolActionState, kInstall);
}

// The host dialogs the driver buttons open, by name.
constexpr char kDriversDialog[] = "KVDrivers";
constexpr char kMaintenanceDriversDialog[] = "KVMaintDrivers";

}  // namespace

KV_EXPORT HRESULT KV_STDCALL InitClientFeatures(HostObject* host) { return RunProductAction(host, InitClientPage); }

KV_EXPORT HRESULT KV_STDCALL InitAdminFeatures(HostObject* host) { return RunProductAction(host, InitAdminPage); }

KV_EXPORT HRESULT KV_STDCALL ShowDriversModal(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return h.ShowDialog(kDriversDialog); });
}

KV_EXPORT HRESULT KV_STDCALL ShowMaintDriversModal(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return h.ShowDialog(kMaintenanceDriversDialog); });
}

}  // namespace kvsuite
