// The features as the tests know them, kept apart from the module's own
// table so that a slip in either shows.
#pragma once

// The client page's features, in the order the validation visits them.
inline const char* const kClientFeatureIds[] = {
    "TavroWS",           "TavroKiosk",     "CardReaders",     "CardReadersXP",
    "ValidityNonSecure", "ValiditySecure", "ValiditySecure2", "Felica"};
inline const char* const kAdminFeatureIds[] = {"TavroAdminTool", "SkarnTool"};

struct SummaryRow {
  const char* id;
  const char* label;
};

// The summaries' order: the Validity drivers before the card readers.
inline const SummaryRow kSummaryRows[] = {
    {"TavroWS", "Tavro Halvane Workstation"},
    {"TavroKiosk", "Tavro Halvane Kiosk"},
    {"ValidityNonSecure", "Validity FingerPro FDG-100, VFS201 Driver"},
    {"ValiditySecure", "Validity VFS451, VFS471 Driver"},
    {"ValiditySecure2", "Validity VFS491 Driver"},
    {"CardReaders", "Contactless/Proximity Cards Driver"},
    {"CardReadersXP", "Contactless/Proximity Cards Driver (XP only)"},
    {"Felica", "Felica Driver"},
};
