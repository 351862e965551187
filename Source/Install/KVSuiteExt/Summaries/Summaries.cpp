// The summary texts: what a first installation will install, and what a
// maintenance run will really change, both into "KVInstallSummary".
#include "Domain/Features.h"
#include "Domain/Messages.h"
#include "Frame/Action.h"
#include "Frame/LocalizedMessage.h"
#include "Frame/Result.h"

namespace {

constexpr const WCHAR* kSummaryProperty = KV_TEXT("KVInstallSummary");

// The summaries list the three Validity drivers before the two card-reader
// drivers, unlike the feature table.
constexpr FeatureId kSummaryOrder[] = {
    FeatureId::TavroWS,        FeatureId::TavroKiosk,      FeatureId::ValidityNonSecure,
    FeatureId::ValiditySecure, FeatureId::ValiditySecure2, FeatureId::CardReaders,
    FeatureId::CardReadersXP,  FeatureId::Felica,
};

HRESULT ComposeInstallSummary(Host& host) {
  WorkingText summary;
  for (FeatureId id : kSummaryOrder) {
    const Feature& feature = FeatureOf(id);
    bool requested = false;
    KV_RETURN_IF_FAILED(host.ReadEquals(feature.actionState, kInstall, &requested));
    if (!requested) continue;
    KV_RETURN_IF_FAILED(summary.Append(feature.label));
    KV_RETURN_IF_FAILED(summary.Append(KV_TEXT("\n\n")));
  }
  return host.Write(kSummaryProperty, summary.Text());
}

HRESULT AppendChange(WorkingText* summary, const Feature& feature, const LoadedText& verb) {
  KV_RETURN_IF_FAILED(summary->Append(feature.label));
  KV_RETURN_IF_FAILED(summary->Append(KV_TEXT(" (")));
  KV_RETURN_IF_FAILED(summary->Append(verb.text));
  return summary->Append(KV_TEXT(")\n\n"));
}

// Lists an installation only of a feature not installed yet and a removal
// only of one that is; a verb that cannot be loaded stays empty.
HRESULT ComposeMaintenanceSummary(Host& host) {
  LoadedText installVerb;
  LoadedText removeVerb;
  LoadText(kInstallVerb, &installVerb);
  LoadText(kRemoveVerb, &removeVerb);
  WorkingText summary;
  for (FeatureId id : kSummaryOrder) {
    const Feature& feature = FeatureOf(id);
    HostString request;
    KV_RETURN_IF_FAILED(host.Read(feature.actionState, &request));
    HostString installState;
    KV_RETURN_IF_FAILED(host.Read(feature.installState, &installState));
    bool install = false;
    KV_RETURN_IF_FAILED(Equals(request, kInstall, &install));
    bool remove = false;
    if (!install) KV_RETURN_IF_FAILED(Equals(request, kRemove, &remove));
    // Both values are read for every row; the install state is compared only
    // for a request, which most rows lack.
    if (!install && !remove) continue;
    bool installed = false;
    KV_RETURN_IF_FAILED(IsInstalledState(installState, &installed));
    if (install && !installed) KV_RETURN_IF_FAILED(AppendChange(&summary, feature, installVerb));
    if (remove && installed) KV_RETURN_IF_FAILED(AppendChange(&summary, feature, removeVerb));
  }
  return host.Write(kSummaryProperty, summary.Text());
}

}  // namespace

KV_EXPORT HRESULT KV_STDCALL InitSummary(HostObject* host) {
  return RunProductAction(host, ComposeInstallSummary);
}

KV_EXPORT HRESULT KV_STDCALL InitMaintSummary(HostObject* host) {
  return RunProductAction(host, ComposeMaintenanceSummary);
}
