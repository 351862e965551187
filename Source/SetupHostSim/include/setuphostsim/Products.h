// The products whose registry keys the module probes, as a simulated
// computer holds them: the key below HKEY_LOCAL_MACHINE, what users type for
// it, its last part, and the sentence the module logs when it finds the key.
// The unit tests keep their own list, to hold the module against.
#pragma once

#include <cstddef>

namespace sim {

struct ProductRow {
  const char* id;                 // what users type: workstation, kiosk, server, admin-tools
  const char16_t* subKey;         // below HKEY_LOCAL_MACHINE
  const char* label;              // the key's last part
  const char16_t* foundSentence;  // the module's log line when the key opens
};

// In the order workstation, kiosk, server, administration tools.
inline constexpr ProductRow kProducts[] = {
    {"workstation", u"Software\\Kelvorin\\Products\\Tavro for AD Workstation", "Tavro for AD Workstation",
     u"Tavro WS is installed"},
    {"kiosk", u"Software\\Kelvorin\\Products\\Tavro Kiosk", "Tavro Kiosk", u"Tavro Kiosk is installed"},
    {"server", u"Software\\Kelvorin\\Products\\Tavro for Active Directory Server", "Tavro for Active Directory Server",
     u"Tavro Server is installed"},
    {"admin-tools", u"Software\\Kelvorin\\Products\\Tavro Administration Tools", "Tavro Administration Tools",
     u"Tavro Administration Tools is installed"},
};
inline constexpr std::size_t kProductCount = sizeof kProducts / sizeof kProducts[0];

inline constexpr const ProductRow& kWorkstation = kProducts[0];
inline constexpr const ProductRow& kKiosk = kProducts[1];
inline constexpr const ProductRow& kServer = kProducts[2];
inline constexpr const ProductRow& kAdminTools = kProducts[3];

}  // namespace sim
