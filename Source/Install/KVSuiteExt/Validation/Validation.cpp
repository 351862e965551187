// Validation actions, run when the user leaves a feature page: the edition
// exclusion, the administration tools' prerequisite, and the ticking of
// features that are already installed.
#include "Domain/Features.h"
#include "Domain/Messages.h"
#include "Domain/Products.h"
#include "Domain/WindowsXp.h"
#include "Frame/Action.h"
#include "Frame/LocalizedMessage.h"
#include "Frame/Result.h"

namespace kvsuite {

namespace {

struct EditionValidation {
  FeatureId own;
  FeatureId other;
  TextView otherRequestedSentence;
  ProductProbe otherProduct;
  MessageId otherInstalledMessage;
};

const EditionValidation kValidateWorkstation = {FeatureId::TavroWS, FeatureId::TavroKiosk,
                                                Constant(KV_TEXT("Tavro Kiosk is checked")), IsTavroKioskInstalled,
                                                kKioskAlreadyInstalled};
const EditionValidation kValidateKiosk = {FeatureId::TavroKiosk, FeatureId::TavroWS,
                                          Constant(KV_TEXT("Tavro WS is checked")), IsTavroWorkstationInstalled,
                                          kWorkstationAlreadyInstalled};

// Reads a feature's action state, logs it, and tells whether it asks for installation.
HRESULT ReadInstallRequest(Host& host, const Feature& feature, bool* requested) {
  HostString request;
  KV_RETURN_IF_FAILED(host.ReadLogged(feature.actionState, &request));
  return Equals(request, kInstall, requested);
}

// Refuses an edition's install request when the other edition is requested
// too, or when the other edition's product is already installed.
HRESULT ValidateEdition(Host& host, const EditionValidation& rule) {
  const Feature& own = FeatureOf(rule.own);
  bool requested = false;
  KV_RETURN_IF_FAILED(ReadInstallRequest(host, own, &requested));
  if (!requested) return S_OK;

  bool otherRequested = false;
  KV_RETURN_IF_FAILED(host.ReadEquals(FeatureOf(rule.other).actionState, kInstall, &otherRequested));
  if (otherRequested) {
    // The probe is not called: this message already explains the refusal.
    KV_RETURN_IF_FAILED(host.Log(rule.otherRequestedSentence));
    KV_RETURN_IF_FAILED(ShowLocalizedWarning(host, kClientCaption, kEditionsExclusive));
  } else {
    bool otherInstalled = false;
    KV_RETURN_IF_FAILED(rule.otherProduct(host.ShareApi(), &otherInstalled));
    if (!otherInstalled) return S_OK;
    KV_RETURN_IF_FAILED(ShowLocalizedWarning(host, kClientCaption, rule.otherInstalledMessage));
  }
  return host.Write(own.actionState, kNoChange);
}

// Only products already on the computer meet the prerequisite; a workstation
// edition requested in the same run does not.
HRESULT ValidateAdminTool(Host& host) {
  const Feature& tool = FeatureOf(FeatureId::TavroAdminTool);
  bool requested = false;
  KV_RETURN_IF_FAILED(ReadInstallRequest(host, tool, &requested));
  if (!requested) return S_OK;
  bool prerequisite = false;
  KV_RETURN_IF_FAILED(IsAdminPrerequisiteInstalled(host, &prerequisite));
  if (prerequisite) return S_OK;
  KV_RETURN_IF_FAILED(ShowLocalizedWarning(host, kAdminCaption, kAdminPrerequisiteMissing));
  return host.Write(tool.actionState, kNoChange);
}

// Ticks the checkbox of every feature of `page` that is installed. A feature
// that is not installed keeps whatever its checkbox held.
HRESULT TickInstalledFeatures(Host& host, FeaturePage page) {
  for (const Feature& feature : kFeatures) {
    if (feature.page != page) continue;
    bool installed = false;
    {
      HostString installState;
      KV_RETURN_IF_FAILED(host.ReadLogged(feature.installState, &installState));
      KV_RETURN_IF_FAILED(IsInstalledState(installState, &installed));
    }
    if (installed) KV_RETURN_IF_FAILED(host.Write(feature.checkbox, kTicked));
  }
  return S_OK;
}

}  // namespace

KV_EXPORT HRESULT KV_STDCALL ValidateTavroWS(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return ValidateEdition(h, kValidateWorkstation); });
}

KV_EXPORT HRESULT KV_STDCALL ValidateTavroKiosk(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return ValidateEdition(h, kValidateKiosk); });
}

KV_EXPORT HRESULT KV_STDCALL ValidateTavroAdminTool(HostObject* host) {
  return RunProductAction(host, ValidateAdminTool);
}

KV_EXPORT HRESULT KV_STDCALL ValidateClientFeatures(HostObject* host) {
  return RunProductAction(host, [](Host& h) {
    KV_RETURN_IF_FAILED(FlagWindowsXp(h));
    return TickInstalledFeatures(h, FeaturePage::kClient);
  });
}

KV_EXPORT HRESULT KV_STDCALL ValidateAdminFeatures(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return TickInstalledFeatures(h, FeaturePage::kAdmin); });
}

}  // namespace kvsuite
