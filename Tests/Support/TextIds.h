// The ids of the string table, for the tests and the benchmark.
#pragma once

// The string table's ids, named by what their texts say: the tests' own names,
// apart from the module's, so that a call reads Warning(TextId::kEditionsExclusive,
// TextId::kClientCaption) and not two numbers.
enum class TextId : unsigned {
  kInstall = 101,  // the maintenance summary's verbs
  kRemove = 102,
  kClientCaption = 103,  // the captions of the two pages' warnings
  kAdminCaption = 104,
  kEditionsExclusive = 105,     // both editions requested
  kKioskInstalled = 106,        // the workstation refused over an installed kiosk
  kWorkstationInstalled = 107,  // the kiosk refused over an installed workstation
  kProductNeeded = 108,         // the administration tools without the workstation or server
  kAdminToolsInstalled = 109,   // the administration tools over an installed copy
};
constexpr unsigned IdOf(TextId text) { return static_cast<unsigned>(text); }
