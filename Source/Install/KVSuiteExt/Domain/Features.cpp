/*
 * Holds the constant feature table and the two decisions a checkbox click rests on: whether the
 * host's state text means installed, and which request follows. A click handler fetches its row
 * through FeatureOf, reads the host under the names in that row, and passes the resulting flags to
 * RequestFor. Nothing here changes at run time.
 */
#include "Domain/Features.h"

#include "Frame/Result.h"

namespace kvsuite {

// The id is stringized into the host's variable names, so TavroWS gives
// "FEATURE[TavroWS].actionState"; renaming an enumerator changes the names the host is asked for.
#define KV_FEATURE(id, checkbox, label, page)                                                                     \
  {                                                                                                               \
    FeatureId::id, Constant(KV_TEXT("FEATURE[" #id "].actionState")),                                             \
        Constant(KV_TEXT("FEATURE[" #id "].installState")), Constant(KV_TEXT(checkbox)), label, FeaturePage::page \
  }

// A row left out leaves a zero-filled last entry whose id equals TavroWS, which the check below
// rejects at compile time.
constexpr Feature kFeatures[kFeatureCount] = {
    KV_FEATURE(TavroWS, "TAVROWS", Constant(KV_TEXT("Tavro Halvane Workstation")), kClient),
    KV_FEATURE(TavroKiosk, "TAVROKIOSK", Constant(KV_TEXT("Tavro Halvane Kiosk")), kClient),
    KV_FEATURE(CardReaders, "CARDREADERS", Constant(KV_TEXT("Contactless/Proximity Cards Driver")), kClient),
    KV_FEATURE(CardReadersXP, "CARDREADERSXP", Constant(KV_TEXT("Contactless/Proximity Cards Driver (XP only)")),
               kClient),
    KV_FEATURE(ValidityNonSecure, "VALIDITYNONSECURE", Constant(KV_TEXT("Validity FingerPro FDG-100, VFS201 Driver")),
               kClient),
    KV_FEATURE(ValiditySecure, "VALIDITYSECURE", Constant(KV_TEXT("Validity VFS451, VFS471 Driver")), kClient),
    KV_FEATURE(ValiditySecure2, "VALIDITYSECURE2", Constant(KV_TEXT("Validity VFS491 Driver")), kClient),
    KV_FEATURE(Felica, "FELICA", Constant(KV_TEXT("Felica Driver")), kClient),
    KV_FEATURE(TavroAdminTool, "TAVROADMINTOOL", TextView{}, kAdmin),
    KV_FEATURE(SkarnTool, "SKARNTOOL", TextView{}, kAdmin),
};

namespace {

constexpr bool IndexedByFeatureId() {
  for (int i = 0; i < kFeatureCount; ++i) {
    if (static_cast<int>(kFeatures[i].id) != i) return false;
  }
  return true;
}
static_assert(IndexedByFeatureId(), "kFeatures is indexed by FeatureId");

// The InstallState of a feature that is not installed.
constexpr TextView kNotInstalled = Constant(KV_TEXT("0"));

}  // namespace

// The index is not range-checked, so id must be a declared enumerator.
const Feature& FeatureOf(FeatureId id) { return kFeatures[static_cast<int>(id)]; }

HRESULT IsInstalledState(const HostString& installState, bool* installed) {
  bool saysNotInstalled = false;
  // On a failed comparison *installed keeps the caller's value.
  KV_RETURN_IF_FAILED(Equals(installState, kNotInstalled, &saysNotInstalled));
  *installed = !saysNotInstalled;
  return S_OK;
}

TextView RequestFor(bool ticked, bool installed) {
  if (ticked && !installed) return kInstall;
  if (!ticked && installed) return kRemove;
  // Writing this empty value replaces an earlier request: ticking and then clearing a feature that
  // is not installed ends with no request.
  return kNoChange;
}

}  // namespace kvsuite
