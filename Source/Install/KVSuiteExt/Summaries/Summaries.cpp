// The summary texts: what a first installation will install, and what a
// maintenance run will really change, both into "KVInstallSummary".
#include "Domain/Features.h"
#include "Domain/Messages.h"
#include "Frame/Action.h"
#include "Frame/LocalizedMessage.h"
#include "Frame/Result.h"

namespace kvsuite {

namespace {

constexpr TextView kSummaryProperty = Constant(KV_TEXT("KVInstallSummary"));

// The summaries list the three Validity drivers before the two card-reader
// drivers, unlike the feature table.
constexpr FeatureId kSummaryOrder[] = {
    FeatureId::TavroWS,         FeatureId::TavroKiosk,  FeatureId::ValidityNonSecure, FeatureId::ValiditySecure,
    FeatureId::ValiditySecure2, FeatureId::CardReaders, FeatureId::CardReadersXP,     FeatureId::Felica,
};
constexpr UINT kRows = sizeof kSummaryOrder / sizeof kSummaryOrder[0];

// The pieces of a summary, written at the end as one text.
template <UINT kPiecesPerRow>
class SummaryText {
 public:
  void Add(TextView piece) { pieces_[count_++] = piece; }
  HRESULT WriteTo(Host& host) const { return host.Write(kSummaryProperty, pieces_, count_); }

 private:
  TextView pieces_[kRows * kPiecesPerRow];
  UINT count_ = 0;
};

HRESULT ComposeInstallSummary(Host& host) {
  SummaryText<2> summary;
  for (FeatureId id : kSummaryOrder) {
    const Feature& feature = FeatureOf(id);
    bool requested = false;
    KV_RETURN_IF_FAILED(host.ReadEquals(feature.actionState, kInstall, &requested));
    if (!requested) continue;
    summary.Add(feature.label);
    summary.Add(Constant(KV_TEXT("\n\n")));
  }
  return summary.WriteTo(host);
}

void AddChange(SummaryText<4>* summary, const Feature& feature, const LoadedText& verb) {
  summary->Add(feature.label);
  summary->Add(Constant(KV_TEXT(" (")));
  summary->Add(verb.View());
  summary->Add(Constant(KV_TEXT(")\n\n")));
}

// Lists an installation only of a feature not installed yet and a removal
// only of one that is; a verb that cannot be loaded stays empty.
HRESULT ComposeMaintenanceSummary(Host& host) {
  LoadedText installVerb;
  LoadedText removeVerb;
  LoadText(kInstallVerb, &installVerb);
  LoadText(kRemoveVerb, &removeVerb);
  SummaryText<4> summary;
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
    if (install && !installed) AddChange(&summary, feature, installVerb);
    if (remove && installed) AddChange(&summary, feature, removeVerb);
  }
  return summary.WriteTo(host);
}

}  // namespace

KV_EXPORT HRESULT KV_STDCALL InitSummary(HostObject* host) { return RunProductAction(host, ComposeInstallSummary); }

KV_EXPORT HRESULT KV_STDCALL InitMaintSummary(HostObject* host) {
  return RunProductAction(host, ComposeMaintenanceSummary);
}

}  // namespace kvsuite
