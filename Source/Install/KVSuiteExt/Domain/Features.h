// The ten features the module knows, and the values it compares and writes.
#pragma once

#include "Frame/HostString.h"

namespace kvsuite {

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
  TextView actionState;   // "FEATURE[<id>].actionState"
  TextView installState;  // "FEATURE[<id>].installState"
  TextView checkbox;      // the id in upper case
  TextView label;         // in the summaries; empty for the admin features
  FeaturePage page;
};

constexpr int kFeatureCount = 10;
// Indexed by FeatureId; that is also the order in which the validation
// actions visit them.
extern const Feature kFeatures[kFeatureCount];

const Feature& FeatureOf(FeatureId id);

// ActionState values; the empty one means no change.
constexpr TextView kInstall = Constant(KV_TEXT("install"));
constexpr TextView kRemove = Constant(KV_TEXT("remove"));
constexpr TextView kNoChange = Constant(KV_TEXT(""));
// A ticked checkbox; a box is cleared by writing the empty string, never "false".
constexpr TextView kTicked = Constant(KV_TEXT("true"));
constexpr TextView kCleared = Constant(KV_TEXT(""));

// Whether an InstallState value says that the feature is installed: every
// value but "0" does, the empty and the absent one included.
HRESULT IsInstalledState(const HostString& installState, bool* installed);

// The request a checkbox makes for its feature: install a ticked feature that
// is not installed, remove a cleared one that is, otherwise no change.
TextView RequestFor(bool ticked, bool installed);

}  // namespace kvsuite
