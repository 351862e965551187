#include "Domain/Features.h"

#define KV_FEATURE(id, checkbox, label, page)                                           \
  {                                                                                     \
    FeatureId::id, KV_TEXT("FEATURE[" #id "].actionState"),                             \
        KV_TEXT("FEATURE[" #id "].installState"), KV_TEXT(checkbox), label, FeaturePage::page \
  }

const Feature kFeatures[kFeatureCount] = {
    KV_FEATURE(TavroWS, "TAVROWS", KV_TEXT("Tavro Halvane Workstation"), kClient),
    KV_FEATURE(TavroKiosk, "TAVROKIOSK", KV_TEXT("Tavro Halvane Kiosk"), kClient),
    KV_FEATURE(CardReaders, "CARDREADERS", KV_TEXT("Contactless/Proximity Cards Driver"), kClient),
    KV_FEATURE(CardReadersXP, "CARDREADERSXP",
               KV_TEXT("Contactless/Proximity Cards Driver (XP only)"), kClient),
    KV_FEATURE(ValidityNonSecure, "VALIDITYNONSECURE",
               KV_TEXT("Validity FingerPro FDG-100, VFS201 Driver"), kClient),
    KV_FEATURE(ValiditySecure, "VALIDITYSECURE", KV_TEXT("Validity VFS451, VFS471 Driver"), kClient),
    KV_FEATURE(ValiditySecure2, "VALIDITYSECURE2", KV_TEXT("Validity VFS491 Driver"), kClient),
    KV_FEATURE(Felica, "FELICA", KV_TEXT("Felica Driver"), kClient),
    KV_FEATURE(TavroAdminTool, "TAVROADMINTOOL", nullptr, kAdmin),
    KV_FEATURE(SkarnTool, "SKARNTOOL", nullptr, kAdmin),
};

const Feature& FeatureOf(FeatureId id) { return kFeatures[static_cast<int>(id)]; }

const WCHAR* RequestFor(bool ticked, bool notInstalled) {
  if (ticked && notInstalled) return kInstall;
  if (!ticked && !notInstalled) return kRemove;
  return kNoChange;
}
