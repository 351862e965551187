// The ten features the module knows, and the values it compares and writes.
#pragma once

#include "Frame/HostString.h"

enum class FeatureId {
  TavroWS,
  TavroKiosk,
  CardReaders,
  CardReadersXP,
  ValidityNonSecure,
  ValiditySecure,
  ValiditySecure2,
  Felica,
  TavroAdminTool,
  SkarnTool,
};

enum class FeaturePage { kClient, kAdmin };

struct Feature {
  FeatureId id;
  const WCHAR* actionState;   // "FEATURE[<id>].actionState"
  const WCHAR* installState;  // "FEATURE[<id>].installState"
  const WCHAR* checkbox;      // the id in upper case
  const WCHAR* label;         // in the summaries; null for the admin features
  FeaturePage page;
};

constexpr int kFeatureCount = 10;
// Indexed by FeatureId; that is also the order in which the validation
// actions visit them.
extern const Feature kFeatures[kFeatureCount];

const Feature& FeatureOf(FeatureId id);

// ActionState values; the empty one means no change.
constexpr const WCHAR* kInstall = KV_TEXT("install");
constexpr const WCHAR* kRemove = KV_TEXT("remove");
constexpr const WCHAR* kNoChange = KV_TEXT("");
// A ticked checkbox; a box is cleared by writing the empty string, never "false".
constexpr const WCHAR* kTicked = KV_TEXT("true");
constexpr const WCHAR* kCleared = KV_TEXT("");

// Whether an InstallState value says that the feature is installed: every
// value but "0" does, the empty and the absent one included.
HRESULT IsInstalledState(const HostString& installState, bool* installed);

// The request a checkbox makes for its feature: install a ticked feature that
// is not installed, remove a cleared one that is, otherwise no change.
const WCHAR* RequestFor(bool ticked, bool installed);
