/*
 * Looks up names that users type and throws InputError with advice when one is not found. For
 * actions and properties the advice comes from DidYouMean, which asks Nearest for the closest
 * known name, measured by Distance; for products, languages and Windows versions the message tells
 * the choices or the forms accepted. The list of known properties is built once from the feature
 * table and the table here, then shared by later calls.
 */
#include "Names.h"

#include <algorithm>
#include <optional>

#include "Errors.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

constexpr PropertyRow kOtherProperties[] = {
    {"XP", "\"1\" on Windows XP: InitClientFeatures and ValidateClientFeatures write it"},
    {"KVInstallSummary", "the summary page's text: InitSummary and InitMaintSummary write it"},
    {"Param1", "read by KVSuiteExt_Validate through HostApiBasic's GetValue"},
    {"Param2", "read by KVSuiteExt_Validate through HostApiBasic's GetValue"},
};

// The edits that turn one text into the other (a letter inserted, left out,
// changed, or two neighbours swapped), each letter compared by `same`.
template <typename Same>
std::size_t Distance(const std::string& a, const std::string& b, Same same) {
  // d[i][j] is the number of edits between the first i letters of a and the first j of b; the
  // extra row and column stand for an empty start, reached by leaving out or inserting each
  // letter.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped count as one edit: from "ab" to "ba" takes d[0][0] + 1 = 1, where
      // single letters alone would cost 2.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Folds only the ASCII letters, whatever the locale, and leaves the bytes of other UTF-8
// characters as they are.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const sim::ActionRow& ActionNamed(const std::string& name) {
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) {
    std::vector<std::string> names;
    for (const sim::ActionRow& row : sim::Actions()) names.emplace_back(row.name);
    throw InputError("unknown action \"" + name + "\"" +
                     DidYouMean(name, names, " (kvhost list shows the module's actions)"));
  }
  return *action;
}

std::size_t ProductNamed(const std::string& name) {
  const std::optional<std::size_t> product = FindProduct(name);
  if (!product) throw InputError("unknown product \"" + name + "\" (one of " + ProductChoices() + ")");
  return *product;
}

WORD LanguageNamed(const std::string& name) {
  const std::optional<WORD> language = FindLanguage(name);
  if (!language) {
    throw InputError("unknown language \"" + name +
                     "\" (a name such as de, de-AT or zh-TW, or a language id such as 0x0C07; kvhost list languages "
                     "shows the names)");
  }
  return *language;
}

VersionRow WindowsNamed(const std::string& name) {
  const std::optional<VersionRow> version = FindWindowsVersion(name);
  if (!version) throw InputError("unknown Windows version \"" + name + "\" (one of " + WindowsChoices() + ")");
  return *version;
}

Table<PropertyRow> OtherProperties() { return {kOtherProperties, sizeof kOtherProperties / sizeof *kOtherProperties}; }

const std::vector<std::string>& KnownProperties() {
  // Built at the first call and kept until the program ends, so the reference returned stays good.
  static const std::vector<std::string> known = [] {
    std::vector<std::string> names;
    for (const FeatureRow& feature : Features()) {
      names.push_back(sim::CheckboxOf(std::string(feature.id)));
      names.push_back(sim::ActionStateOf(std::string(feature.id)));
      names.push_back(sim::InstallStateOf(std::string(feature.id)));
    }
    for (const PropertyRow& row : OtherProperties()) names.emplace_back(row.name);
    return names;
  }();
  return known;
}

std::vector<std::string> Checkboxes() {
  std::vector<std::string> names;
  for (const FeatureRow& feature : Features()) {
    // A feature without a click handler is left out, although KnownProperties lists its checkbox.
    if (ClickHandlerOf(feature) != nullptr) names.push_back(sim::CheckboxOf(std::string(feature.id)));
  }
  return names;
}

std::string Nearest(const std::string& name, const std::vector<std::string>& names) {
  const auto folded = [](char a, char b) { return Folded(a) == Folded(b); };
  const auto exact = [](char a, char b) { return a == b; };
  // At least one edit is allowed, so short names get advice too: 4 letters allow 1, 10 allow 2.
  const std::size_t most = std::max<std::size_t>(1, name.size() / 5);
  const std::string* nearest = nullptr;
  // Starts just past the limit, so a candidate with more than `most` edits never compares as less
  // and no separate test is needed.
  std::pair<std::size_t, std::size_t> best{most + 1, 0};
  for (const std::string& candidate : names) {
    // Only a length within reach can be near: the table of edits is not made for the others.
    const std::size_t apart = candidate.size() > name.size() ? candidate.size() - name.size()
                                                             : name.size() - candidate.size();
    if (apart > most || candidate == name) continue;
    // Edits regardless of case decide, and exact ones only break a tie. For "xp" the candidate
    // "XP" gives {0, 2}, which beats the starting {2, 0}, though its exact distance alone is over
    // the limit of 1. Of equals, the first in the list stays.
    const std::pair<std::size_t, std::size_t> distance{Distance(name, candidate, folded),
                                                       Distance(name, candidate, exact)};
    if (distance < best) {
      best = distance;
      nearest = &candidate;
    }
  }
  return nearest != nullptr ? *nearest : std::string();
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& names, const std::string& otherwise) {
  const std::string nearest = Nearest(name, names);
  return nearest.empty() ? otherwise : " (did you mean " + nearest + "?)";
}

// The match is exact, case included: "param1" is refused and the message suggests Param1. The
// user's own names in `extra` are accepted but not suggested, as only the known ones are searched
// for a near name.
void CheckPropertyName(const std::string& name, const std::set<std::string>& extra, const std::string& extraWay) {
  const std::vector<std::string>& known = KnownProperties();
  if (std::find(known.begin(), known.end(), name) != known.end()) return;
  if (extra.count(name) != 0) return;
  throw InputError("unknown property \"" + name + "\"" +
                   DidYouMean(name, known,
                              " (kvhost list features properties shows those kvhost knows; name one of your own in " +
                                  extraWay + ")"));
}

}  // namespace kvhost
