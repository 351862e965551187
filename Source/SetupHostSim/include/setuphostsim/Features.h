// The ten features the module knows, as a SetupHost's feature table holds
// them: the id and the page whose validation ticks the feature's box. Their
// properties are named from the id (setuphostsim/FeatureNames.h). kvhost and
// the benchmarks read this list; the unit tests keep their own, to hold the
// module and this list against.
#pragma once

#include <cstddef>

namespace sim {

struct FeatureRow {
  const char* id;    // the name in the host's feature table
  const char* page;  // the page whose validation ticks its box: client or admin
};

// In the order of the module's feature table, which its validation actions
// visit: the client page's eight, then the administration page's two.
inline constexpr FeatureRow kFeatures[] = {
    {"TavroWS", "client"},           {"TavroKiosk", "client"},
    {"CardReaders", "client"},       {"CardReadersXP", "client"},
    {"ValidityNonSecure", "client"}, {"ValiditySecure", "client"},
    {"ValiditySecure2", "client"},   {"Felica", "client"},
    {"TavroAdminTool", "admin"},     {"SkarnTool", "admin"},
};
inline constexpr std::size_t kFeatureCount = sizeof kFeatures / sizeof kFeatures[0];

}  // namespace sim
