/*
 * Builds the listing twice over in one pass: each section function appends aligned rows to the
 * text and stores an array under its own key in the JSON. MakeListing checks the requested names,
 * then runs the wanted sections in the order of its table. Only the actions section consults the
 * module, through the callback, and it alone fills the list of missing names.
 */
#include "Listing.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Catalog.h"
#include "Names.h"
#include "Scenario.h"
#include "Shared.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

constexpr const char* kWow6432Root = "Software\\WOW6432Node\\";

std::string Row(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Row(const char* format, ...) {
  // A row longer than 511 characters is cut there, since vsnprintf writes within the buffer and
  // ends it with a null.
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::string text = line;
  // Drops the padding that an empty last column leaves. For a row of spaces alone,
  // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "\n";
}

std::string Hex(WORD id) {
  // A WORD prints as at most four digits, so "0x0C07" and its null take seven of the eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(id));
  return text;
}

// The 32-bit view's key of a product: a 32-bit module on 64-bit Windows opens this one.
std::string Wow6432Key(const ProductRow& product) {
  // The first component of the key is replaced by the 32-bit root: "Software\Example\App" becomes
  // "Software\WOW6432Node\Example\App". For a key without a backslash, npos + 1 wraps to 0 and the
  // whole key is put below the root.
  const std::string key = Utf8(product.subKey);
  return kWow6432Root + key.substr(key.find('\\') + 1);
}

void Actions(Listing* listing, const std::function<bool(const char*)>& exports) {
  listing->text += "Actions, as the module exports them (a step names one in \"action\"):\n";
  Json json = Json::array();
  for (const sim::ActionRow& action : sim::Actions()) {
    const bool exported = exports(action.name);
    // A missing action is still listed, marked in the text and with "exported" false in the JSON;
    // this list is what lets the caller report it.
    if (!exported) listing->missing.push_back(action.name);
    listing->text += Row("  %-26s %-11s %s%s", action.name, action.role, action.summary, exported ? "" : " (MISSING)");
    json.push_back({{"name", action.name}, {"role", action.role}, {"summary", action.summary}, {"exported", exported}});
  }
  listing->json["actions"] = json;
}

void ProductsSection(Listing* listing) {
  listing->text +=
      "Products (\"products\" in a computer, --installed and --access-denied), by their keys below\n"
      "HKEY_LOCAL_MACHINE; on 64-bit Windows the 32-bit module reads the 32-bit view, below\n"
      "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node:\n";
  Json json = Json::array();
  for (const ProductRow& product : Products()) {
    const std::string key = Utf8(product.subKey);
    // One call prints two lines. The empty string padded to 12 columns stands in for the id, so
    // the 32-bit key lines up below the first key.
    listing->text += Row("  %-12s %s\n  %-12s %s", product.id, key.c_str(), "", Wow6432Key(product).c_str());
    json.push_back({{"id", product.id},
                    {"label", product.label},
                    {"key", "HKEY_LOCAL_MACHINE\\" + key},
                    {"key32On64", "HKEY_LOCAL_MACHINE\\" + Wow6432Key(product)}});
  }
  listing->json["products"] = json;
}

void FeaturesSection(Listing* listing) {
  listing->text +=
      "Features: the page whose validation ticks them, their checkbox and click handler, then their\n"
      "state properties (actionState: \"install\", \"remove\" or \"\" for no change; installState: \"0\" not\n"
      "installed, any other value or none at all installed):\n";
  Json json = Json::array();
  for (const FeatureRow& feature : Features()) {
    // Null for a feature without a click handler: the text then says so in words, while the JSON
    // holds null, so that a reader can tell it from a name.
    const sim::ActionRow* click = ClickHandlerOf(feature);
    const std::string checkbox = sim::CheckboxOf(std::string(feature.id));
    const std::string actionState = sim::ActionStateOf(std::string(feature.id));
    const std::string installState = sim::InstallStateOf(std::string(feature.id));
    listing->text += Row("  %-18s %-6s %-18s %s\n  %-18s %s, %s", feature.id, feature.page, checkbox.c_str(),
                         click != nullptr ? click->name : "(no click handler)", "", actionState.c_str(),
                         installState.c_str());
    json.push_back({{"id", feature.id},
                    {"page", feature.page},
                    {"checkbox", checkbox},
                    {"click", click != nullptr ? Json(click->name) : Json(nullptr)},
                    {"actionState", actionState},
                    {"installState", installState}});
  }
  listing->json["features"] = json;
}

void PropertiesSection(Listing* listing) {
  listing->text +=
      "Properties beside each feature's three (\"properties\", \"set\" and \"expect\" in a scenario,\n"
      "NAME=VALUE for run); a scenario's \"extraProperties\" and run's --extra-property name your own:\n";
  Json json = Json::array();
  for (const PropertyRow& property : OtherProperties()) {
    listing->text += Row("  %-18s %s", property.name, property.use);
    json.push_back({{"name", property.name}, {"use", property.use}});
  }
  listing->json["properties"] = json;
}

void LanguagesSection(Listing* listing) {
  listing->text += "Languages (\"language\" in a computer, --language): the " + std::to_string(TableLanguages().count) +
                   " of the module's string table, then\n"
                   "the pseudo-locale of its test build, then other names; any language id works too (0x0C07,\n"
                   "3079). A language reads its own texts, else those of its primary language, else English\n"
                   "(United States):\n";
  // The name column is as wide as the longest name. It is an int because the * in the row's format
  // takes its width as one.
  int width = 0;
  for (const LanguageRow& language : KnownLanguages())
    width = std::max(width, static_cast<int>(std::strlen(language.name)));
  Json json = Json::array();
  std::size_t i = 0;
  for (const LanguageRow& language : KnownLanguages()) {
    const LanguageRow& texts = TextsLanguage(language.id);
    // Relies on KnownLanguages giving the string table's languages first: with a count of 3, the
    // rows at 0, 1 and 2 are in the table and the later ones are not. The index must therefore
    // advance once for each row, whatever else the row does.
    const bool inTable = i++ < TableLanguages().count;
    // Empty when the language has texts of its own; Row then trims the padding before the note.
    const std::string note = texts.id == language.id ? "" : std::string("texts in ") + texts.label;
    listing->text +=
        Row("  %-*s %s  %-36s %s", width, language.name, Hex(language.id).c_str(), language.label, note.c_str());
    json.push_back({{"name", language.name},
                    {"id", Hex(language.id)},
                    {"label", language.label},
                    {"texts", texts.name},
                    {"inTable", inTable}});
  }
  listing->json["languages"] = json;
}

void WindowsSection(Listing* listing) {
  listing->text += "Windows versions (\"windows\" in a computer, --windows; or NT numbers major.minor[.build]):\n";
  Json json = Json::array();
  for (const VersionRow& version : WindowsVersions()) {
    // Joined for the text only; the JSON keeps the three parts as separate numbers.
    const std::string numbers = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                                std::to_string(version.build);
    listing->text += Row("  %-7s %-11s %s", version.name, numbers.c_str(), version.label);
    json.push_back({{"name", version.name},
                    {"label", version.label},
                    {"major", version.major},
                    {"minor", version.minor},
                    {"build", version.build}});
  }
  listing->json["windows"] = json;
}

}  // namespace

Listing MakeListing(const std::vector<std::string>& sections, const std::function<bool(const char*)>& exports) {
  const struct {
    const char* name;
    std::function<void(Listing*)> add;
  } kSections[] = {
      {"actions", [&](Listing* listing) { Actions(listing, exports); }},
      {"products", ProductsSection},
      {"features", FeaturesSection},
      {"properties", PropertiesSection},
      {"languages", LanguagesSection},
      {"windows", WindowsSection},
  };
  std::vector<std::string> names;
  for (const auto& section : kSections) names.emplace_back(section.name);
  // All the names are checked before a section is built, so one unknown name means no listing at
  // all.
  for (const std::string& wanted : sections) {
    if (std::find(names.begin(), names.end(), wanted) == names.end()) {
      // The last name is taken off so that it can follow "or": "actions, products, features,
      // properties, languages or windows". Shrinking the list is harmless, as the throw follows at
      // once.
      const std::string last = names.back();
      names.pop_back();
      throw InputError("unknown section \"" + wanted + "\" (" + Join(names, ", ") + " or " + last + ")");
    }
  }
  Listing listing;
  // This assigns the whole JSON value, so it must come before the sections add their keys to it.
  listing.json = {{"format", kJsonFormat}};
  for (const auto& section : kSections) {
    bool wanted = sections.empty();
    // The loop runs over the table, not the request, so "windows actions" prints actions first,
    // and a section named twice appears once.
    for (const std::string& name : sections) wanted = wanted || name == section.name;
    if (!wanted) continue;
    if (!listing.text.empty()) listing.text += "\n";
    section.add(&listing);
  }
  return listing;
}

}  // namespace kvhost
