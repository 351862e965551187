// Click handlers: each turns its checkbox into an install, remove or
// no-change request for its feature. The edition handlers also enforce the
// edition exclusion at the click, and the administration tools handler their
// prerequisite and the refusal to upgrade an earlier copy.
#include "Domain/Features.h"
#include "Domain/Messages.h"
#include "Domain/Products.h"
#include "Frame/Action.h"
#include "Frame/LocalizedMessage.h"
#include "Frame/Result.h"

namespace kvsuite {

namespace {

// What one click found: the checkbox (read and logged) and the install state.
struct Click {
  const Feature& feature;
  bool ticked;
  bool installed;
};

HRESULT ReadClick(Host& host, const Feature& feature, Click* click) {
  HostString checkbox;
  KV_RETURN_IF_FAILED(host.ReadLogged(feature.checkbox, &checkbox));
  HostString installState;
  KV_RETURN_IF_FAILED(host.Read(feature.installState, &installState));
  KV_RETURN_IF_FAILED(Equals(checkbox, kTicked, &click->ticked));
  return IsInstalledState(installState, &click->installed);
}

HRESULT WriteRequest(Host& host, const Click& click) {
  return host.Write(click.feature.actionState, RequestFor(click.ticked, click.installed));
}

// A refused click: the warning first, then an installed feature loses its
// request; the checkbox is cleared where `clearCheckbox` says so. A feature
// that is not installed keeps whatever request the host held.
HRESULT RefuseClick(Host& host, const Click& click, MessageId caption, MessageId message, bool clearCheckbox) {
  KV_RETURN_IF_FAILED(ShowLocalizedWarning(host, caption, message));
  if (click.installed) KV_RETURN_IF_FAILED(host.Write(click.feature.actionState, kNoChange));
  if (!clearCheckbox) return S_OK;
  return host.Write(click.feature.checkbox, kCleared);
}

HRESULT ClickFeature(Host& host, FeatureId id) {
  Click click{FeatureOf(id), false, false};
  KV_RETURN_IF_FAILED(ReadClick(host, click.feature, &click));
  return WriteRequest(host, click);
}

struct EditionClick {
  FeatureId own;
  FeatureId other;
  ProductProbe otherProduct;
  MessageId otherInstalledMessage;
};

const EditionClick kClickWorkstation = {FeatureId::TavroWS, FeatureId::TavroKiosk, IsTavroKioskInstalled,
                                        kKioskAlreadyInstalled};
const EditionClick kClickKiosk = {FeatureId::TavroKiosk, FeatureId::TavroWS, IsTavroWorkstationInstalled,
                                  kWorkstationAlreadyInstalled};

HRESULT ClickEdition(Host& host, const EditionClick& rule) {
  Click click{FeatureOf(rule.own), false, false};
  KV_RETURN_IF_FAILED(ReadClick(host, click.feature, &click));
  // A cleared box is judged like a driver's: the other edition is not looked at.
  if (!click.ticked) return WriteRequest(host, click);

  bool otherTicked = false;
  KV_RETURN_IF_FAILED(host.ReadEquals(FeatureOf(rule.other).checkbox, kTicked, &otherTicked));
  MessageId refusal = kEditionsExclusive;
  if (!otherTicked) {
    bool otherInstalled = false;
    KV_RETURN_IF_FAILED(rule.otherProduct(host.ShareApi(), &otherInstalled));
    if (!otherInstalled) return WriteRequest(host, click);
    refusal = rule.otherInstalledMessage;
  }
  return RefuseClick(host, click, kClientCaption, refusal, /*clearCheckbox=*/true);
}

HRESULT ClickAdminTool(Host& host) {
  Click click{FeatureOf(FeatureId::TavroAdminTool), false, false};
  KV_RETURN_IF_FAILED(ReadClick(host, click.feature, &click));
  if (!click.ticked) return WriteRequest(host, click);

  bool prerequisite = false;
  KV_RETURN_IF_FAILED(IsAdminPrerequisiteInstalled(host, &prerequisite));
  if (!prerequisite) {
    return RefuseClick(host, click, kAdminCaption, kAdminPrerequisiteMissing, /*clearCheckbox=*/true);
  }
  bool earlierCopy = false;
  KV_RETURN_IF_FAILED(IsTavroAdminToolsInstalled(host.ShareApi(), &earlierCopy));
  // An earlier copy cannot be upgraded: refused as above, but the box stays as the user left it.
  if (earlierCopy) {
    return RefuseClick(host, click, kAdminCaption, kAdminToolsAlreadyInstalled, /*clearCheckbox=*/false);
  }
  return WriteRequest(host, click);
}

}  // namespace

#define KV_FEATURE_CLICK(id)                                                               \
  KV_EXPORT HRESULT KV_STDCALL Clicked_##id(HostObject* host) {                            \
    return RunProductAction(host, [](Host& h) { return ClickFeature(h, FeatureId::id); }); \
  }

KV_FEATURE_CLICK(CardReaders)
KV_FEATURE_CLICK(ValidityNonSecure)
KV_FEATURE_CLICK(ValiditySecure)
KV_FEATURE_CLICK(ValiditySecure2)
KV_FEATURE_CLICK(Felica)
KV_FEATURE_CLICK(SkarnTool)

KV_EXPORT HRESULT KV_STDCALL Clicked_TavroWS(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return ClickEdition(h, kClickWorkstation); });
}

KV_EXPORT HRESULT KV_STDCALL Clicked_TavroKiosk(HostObject* host) {
  return RunProductAction(host, [](Host& h) { return ClickEdition(h, kClickKiosk); });
}

KV_EXPORT HRESULT KV_STDCALL Clicked_TavroAdminTool(HostObject* host) { return RunProductAction(host, ClickAdminTool); }

}  // namespace kvsuite
