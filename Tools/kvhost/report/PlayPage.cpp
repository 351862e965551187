// The run's page for the people who review it: each scenario's computer, its
// steps as a timeline, each page's features before and after every step, the
// message boxes and dialogs, the summary text as it is displayed, and each
// unmet expectation beside what happened. Drawn from what the play recorded.
#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

#include "Catalog.h"
#include "CoverageReport.h"
#include "HtmlPage.h"
#include "HtmlReport.h"
#include "Markup.h"
#include "RunTrace.h"
#include "Shared.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

using namespace html;

constexpr const char* kSummaryProperty = "KVInstallSummary";
// Between the values a box or a request held: a line may break after it.
constexpr const char* kArrow = "<span class=\"arrow\">→</span><wbr>";
// The page goes to its writer a part of about this size at a time.
constexpr std::size_t kPartBytes = 1u << 20;

// A property's value as the run recorded it, in a store or an event; null when it is not set.
using Held = const std::u16string*;

// The features' properties through a scenario: each feature's checkbox,
// request and install state, followed from the store before the first step
// through every value the user or the module gave them.
enum Slot : std::size_t { kBox, kRequest, kInstall, kSlots };

// Each feature property's place among the values: feature i's slot s at kSlots * i + s.
const std::unordered_map<std::u16string, std::size_t>& SlotsByName() {
  static const std::unordered_map<std::u16string, std::size_t> slots = [] {
    std::unordered_map<std::u16string, std::size_t> named;
    std::size_t i = 0;
    for (const FeatureRow& row : Features()) {
      const std::u16string id = Utf16(row.id);
      named.emplace(sim::CheckboxOf(id), kSlots * i + kBox);
      named.emplace(sim::ActionStateOf(id), kSlots * i + kRequest);
      named.emplace(sim::InstallStateOf(id), kSlots * i + kInstall);
      ++i;
    }
    return named;
  }();
  return slots;
}

// The slot of a feature's property; kNoSlot for any other name.
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
std::size_t SlotOf(const std::u16string& name) {
  const auto found = SlotsByName().find(name);
  return found == SlotsByName().end() ? kNoSlot : found->second;
}

std::size_t FeatureIndex(const FeatureRow& feature) { return static_cast<std::size_t>(&feature - Features().begin()); }

using FeatureValues = std::vector<Held>;

FeatureValues ValuesIn(const Properties& store) {
  FeatureValues values(kSlots * Features().count, nullptr);
  for (const auto& [name, value] : store) {
    if (const std::size_t slot = SlotOf(name); slot != kNoSlot) values[slot] = &value;
  }
  return values;
}

// What the step's settings and writes made of the values, in turn.
void Follow(const std::vector<Event>& events, FeatureValues* values) {
  for (const Event& event : events) {
    if (event.kind != Event::Kind::kUserSet && event.kind != Event::Kind::kWrite) continue;
    if (const std::size_t slot = SlotOf(event.name); slot != kNoSlot) {
      (*values)[slot] = event.value ? &*event.value : nullptr;
    }
  }
}

bool Same(Held a, Held b) { return a == nullptr ? b == nullptr : b != nullptr && *a == *b; }

std::optional<std::u16string> Copied(Held value) {
  return value != nullptr ? std::optional<std::u16string>(*value) : std::nullopt;
}

// A feature's three properties, and what every row of it writes the same,
// made once for the whole page.
struct FeatureProperties {
  std::string checkbox;
  std::u16string checkbox16;
  std::u16string request;
  std::u16string install;
  std::string row;        // the row's attribute: data-feature="..."
  std::string ariaLabel;  // the box's aria-label up to what it holds: aria-label="TAVROWS
  std::string names;      // the feature and its box as names, for the feature's cell
};

const FeatureProperties& PropertiesOf(const FeatureRow& feature) {
  static const std::vector<FeatureProperties> all = [] {
    std::vector<FeatureProperties> named;
    for (const FeatureRow& row : Features()) {
      const std::u16string id = Utf16(row.id);
      const std::string checkbox = sim::CheckboxOf(std::string(row.id));
      named.push_back({checkbox, sim::CheckboxOf(id), sim::ActionStateOf(id), sim::InstallStateOf(id),
                       Attribute("data-feature", row.id), " aria-label=\"" + Escape(checkbox),
                       Name(row.id) + "<br><small>" + Name(checkbox) + "</small>"});
    }
    return named;
  }();
  return all[static_cast<std::size_t>(&feature - Features().begin())];
}

// The step's place as an anchor: scenario k, step i, both from 1.
std::string Anchor(std::size_t scenario, std::size_t step) {
  // Both numbers come in counted from 0: scenario 0, step 2 gives s1-3. The timeline's links and
  // the cards' ids are both made here, so they cannot drift apart.
  return "s" + std::to_string(scenario + 1) + "-" + std::to_string(step + 1);
}

// The steps of one top-level entry: a page's, or a single step's.
struct Group {
  std::size_t first;
  std::size_t end;
  std::shared_ptr<const std::string> page;
};

// Joins neighbouring steps that share an entry: entries A, A, B give the groups 0 to 2 and 2 to 3.
// Together the groups cover the steps in order without a gap, which PlayedScenario needs to draw
// each step once.
std::vector<Group> Groups(const Scenario& scenario) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!groups.empty() && scenario.steps[groups.back().first].entry == step.entry) {
      groups.back().end = i + 1;
      continue;
    }
    groups.push_back({i, i + 1, step.page});
  }
  return groups;
}

// The features of the pages (client, administration) whose properties the
// group's steps touch: the page shows all of its features.
std::vector<const FeatureRow*> FeaturesShown(const ScenarioResult& result, const Group& group) {
  std::set<std::string> pages;
  for (std::size_t i = group.first; i < group.end && i < result.steps.size(); ++i) {
    for (const Event& event : result.steps[i].events) {
      if (const std::size_t slot = SlotOf(event.name); slot != kNoSlot) {
        pages.insert(Features().begin()[slot / kSlots].page);
      }
    }
  }
  std::vector<const FeatureRow*> shown;
  for (const FeatureRow& feature : Features()) {
    if (pages.count(feature.page) != 0) shown.push_back(&feature);
  }
  return shown;
}

// The feature's box holding `value`; `ariaLabel` begins its label with the box's escaped name.
void AppendCheckbox(Held value, const std::string& ariaLabel, const char* when, std::string* out) {
  const bool ticked = value != nullptr && *value == u"true";
  // Not disabled, which would grey it out: the page only shows it, and takes no click.
  out->append("<input type=\"checkbox\" tabindex=\"-1\" class=\"").append(when).append("\"");
  if (ticked) out->append(" checked");
  out->append(ariaLabel).append(ticked ? " ticked " : " not ticked ").append(when).append("\">");
  // A value other than the two the module writes is not ticked: say what it holds.
  if (value != nullptr && !value->empty() && *value != u"true") {
    out->append(" <small>");
    AppendValue(Copied(value), out);
    out->append("</small>");
  }
}

void AppendInstallState(Held value, std::string* out) {
  if (value != nullptr && *value == u"0") {
    out->append("not installed");
    return;
  }
  out->append("installed <small>");
  if (value != nullptr) {
    AppendValue(Copied(value), out);
  } else {
    out->append("(not set)");
  }
  out->append("</small>");
}

void AppendRequest(Held value, std::string* out) {
  if (value != nullptr && (*value == u"install" || *value == u"remove")) {
    const char* request = *value == u"install" ? "install" : "remove";
    out->append("<span class=\"request ").append(request).append("\">").append(request).append("</span>");
  } else if (value == nullptr) {
    out->append("<span class=\"request\">none <small>(not set)</small></span>");
  } else if (value->empty()) {
    out->append("<span class=\"request\">none</span>");
  } else {
    out->append("<span class=\"request\">none <small>");
    AppendValue(Copied(value), out);
    out->append("</small></span>");
  }
}

// A box's values over a step: before it, then each value the user or the
// module gave it, in the step's order; a value the same as the one before it
// is not a change.
// Appended to `history`, which holds the boxes of the rows before.
void BoxHistory(const std::u16string& checkbox, Held before, const std::vector<Event>& events,
                std::vector<Held>* history) {
  history->push_back(before);
  for (const Event& event : events) {
    const bool sets = event.kind == Event::Kind::kUserSet || event.kind == Event::Kind::kWrite;
    const Held value = event.value ? &*event.value : nullptr;
    if (sets && event.name == checkbox && !Same(value, history->back())) history->push_back(value);
  }
}

// The box through the step: before, every tick and clear in turn, after.
void AppendBoxCell(const Held* history, std::size_t size, const std::string& ariaLabel, std::string* out) {
  for (std::size_t i = 0; i < size; ++i) {
    const char* when = i + 1 == size ? "after" : i == 0 ? "before" : "then";
    if (i != 0) out->append(kArrow);
    AppendCheckbox(history[i], ariaLabel, when, out);
  }
}

// The page's features after the step, each with what the step changed;
// nothing, and false, when the step changed none of them, unless `always`.
bool AppendFeatureTable(const std::vector<const FeatureRow*>& features, const FeatureValues& before,
                        const FeatureValues& after, const StepResult& played, bool always, std::string* out) {
  struct Shown {
    const FeatureRow* feature;
    std::size_t box, boxEnd;  // the box's history in `boxes`
    Held requestBefore, requestAfter, installBefore, installAfter;
    bool changed;
  };
  std::vector<Shown> shown;
  std::vector<Held> boxes;
  shown.reserve(features.size());
  bool any = always;
  for (const FeatureRow* feature : features) {
    const FeatureProperties& properties = PropertiesOf(*feature);
    const std::size_t at = kSlots * FeatureIndex(*feature);
    const std::size_t box = boxes.size();
    BoxHistory(properties.checkbox16, before[at + kBox], played.events, &boxes);
    if (const Held last = after[at + kBox]; !Same(boxes.back(), last)) boxes.push_back(last);
    Shown row{feature,
              box,
              boxes.size(),
              before[at + kRequest],
              after[at + kRequest],
              before[at + kInstall],
              after[at + kInstall],
              false};
    row.changed = row.boxEnd - row.box > 1 || !Same(row.requestBefore, row.requestAfter) ||
                  !Same(row.installBefore, row.installAfter);
    any = any || row.changed;
    shown.push_back(row);
  }
  // A table only where the step changed a feature: rows are written for those steps alone.
  if (!any) return false;
  out->append(
      "<table class=\"features\"><thead><tr><th>Box</th><th>Feature</th><th>Install state</th>"
      "<th>Request</th></tr></thead><tbody>");
  for (const Shown& row : shown) {
    const FeatureProperties& properties = PropertiesOf(*row.feature);
    out->append("<tr").append(properties.row);
    if (row.changed) out->append(" class=\"changed\"");
    out->append("><td>");
    AppendBoxCell(boxes.data() + row.box, row.boxEnd - row.box, properties.ariaLabel, out);
    out->append("</td><td>").append(properties.names).append("</td><td>");
    if (!Same(row.installBefore, row.installAfter)) {
      AppendInstallState(row.installBefore, out);
      out->append(" → ");
    }
    AppendInstallState(row.installAfter, out);
    out->append("</td><td>");
    if (!Same(row.requestBefore, row.requestAfter)) {
      AppendRequest(row.requestBefore, out);
      out->append(kArrow);
    }
    AppendRequest(row.requestAfter, out);
    out->append("</td></tr>");
  }
  out->append("</tbody></table>");
  return true;
}

std::string Summary(const std::u16string& text, const std::string& language) {
  // An empty summary gets a line of its own, so that it is not mistaken for one that failed to
  // draw.
  const std::string shown = text.empty() ? "<div class=\"text empty\">(empty: nothing to list)</div>"
                                         : "<div class=\"text\">" + Shown(text) + "</div>";
  return "<figure class=\"summary\"" + Language(language) + "><figcaption>The summary page: <code>" + kSummaryProperty +
         "</code> as displayed</figcaption>" + shown + "</figure>";
}

// A property with a click handler is a box, and setting it to true or to empty is the user's tick
// or clear. Any other property, and a box given some other value or none, is worded as set by the
// SetupHost.
std::string UserLine(const Event& event) {
  const std::string name = "<code>" + Name(Plain(Utf8(event.name))) + "</code>";
  const bool checkbox = sim::FindClickHandler(event.name) != nullptr;
  if (checkbox && event.value && *event.value == u"true") return "<p class=\"user\">The user ticks " + name + ".</p>";
  if (checkbox && event.value && event.value->empty()) return "<p class=\"user\">The user clears " + name + ".</p>";
  return "<p class=\"user\">The SetupHost sets " + name + " to " + Value(event.value) + ".</p>";
}

// An expected or actual value on the page: its JSON laid out, a property not set as "(not set)".
std::string PageValue(const Compared& value) {
  const auto* property = std::get_if<PropertyValue>(&value);
  return property != nullptr && !*property ? ValueText(*property) : EscapeC1(ComparedJson(value).dump(2));
}

std::string UnmetBox(const ScenarioResult& result, const Unmet& unmet) {
  return "<div class=\"unmet-box\" role=\"alert\"><h5>Expectation not met: " + Joints(Plain(unmet.what)) +
         "</h5><p class=\"where\"><code>" + Escape(PlaceText(*result.scenario, unmet.place)) + "</code> " +
         Joints(unmet.place) +
         "</p><div class=\"versus\"><div class=\"expected\"><span class=\"label\">Expected"
         "</span><pre>" +
         Joints(PageValue(unmet.expected)) +
         "</pre></div><div class=\"actual\"><span "
         "class=\"label\">Actual</span><pre>" +
         Joints(PageValue(unmet.actual)) + "</pre>" +
         (unmet.note.empty() ? "" : "<p class=\"note\">" + Escape(Plain(unmet.note)) + "</p>") + "</div></div></div>";
}

// What the badge of a played step says.
std::string StepBadge(const ScenarioResult& result, const StepResult& played) {
  // The order decides: an unmet expectation outranks the others, so a step that met two and missed
  // one shows UNMET, not a count.
  if (played.unmet) return "<span class=\"badge unmet\">UNMET</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (played.met.empty()) return "<span class=\"badge\">nothing expected</span>";
  return "<span class=\"badge met\">met: " + std::to_string(played.met.size()) + "</span>";
}

std::string ComputerRows(const Computer& computer) {
  std::string rows;
  // Runs alongside the product table: computer.products must hold a state for each row of
  // Products(), in the same order.
  std::size_t i = 0;
  for (const ProductRow& product : Products()) {
    rows += "<tr><th>" + Escape(product.id) + "</th><td>" + ProductStateName(computer.products[i++]) + " <small>" +
            Escape(product.label) + "</small></td></tr>";
  }
  // Versions 10, 0 and 19045 give " (NT 10.0.19045)". Three 32-bit numbers at their longest still
  // fit the 64 bytes.
  char version[64];
  std::snprintf(version, sizeof version, " (NT %u.%u.%u)", static_cast<unsigned>(computer.windows.major),
                static_cast<unsigned>(computer.windows.minor), static_cast<unsigned>(computer.windows.build));
  rows += "<tr><th>Windows</th><td>" + Escape(computer.windows.label + std::string(version)) + "</td></tr>";
  rows += "<tr><th>Language</th><td>" + Escape(DescribeLanguage(computer.language)) + "</td></tr>";
  return rows;
}

// The language of the module's texts on that computer, for the browser's choice of fonts.
std::string TextsLanguageName(const ScenarioResult& result, const Computer& computer) {
  // On the real computer the scenario's description does not apply, so no language is taken from
  // it.
  return result.realComputer ? std::string() : TextsLanguage(computer.language).name;
}

struct StepView {
  const ScenarioResult& result;
  std::size_t scenario;
  std::size_t index;
  const Computer& computer;  // the computer the step played on
  const std::vector<const FeatureRow*>& features;
  const FeatureValues& before;  // the features' values before and after the step
  const FeatureValues& after;
};

void AppendStepCard(const StepView& view, std::string* out) {
  const ScenarioResult& result = view.result;
  const Step& step = result.scenario->steps[view.index];
  const std::string id = Attribute("id", Anchor(view.scenario, view.index));
  const auto title = [&] {
    out->append("<h4><span class=\"n\">").append(std::to_string(view.index + 1)).append(".</span> ");
    out->append(Joints(Plain(step.label))).append(" ");
  };
  if (view.index >= result.steps.size()) {
    out->append("<section class=\"step skipped\"").append(id).append(">");
    title();
    out->append("<span class=\"badge\">not reached</span></h4></section>");
    return;
  }
  const StepResult& played = result.steps[view.index];
  const std::string language = TextsLanguageName(result, view.computer);
  out->append("<section class=\"step ").append(played.unmet ? "unmet" : "played").append("\"").append(id).append(">");
  title();
  out->append(StepBadge(result, played)).append("</h4>");
  if (step.action != nullptr) {
    out->append("<p class=\"meta\">Action <code>").append(Name(step.action->name)).append("</code>, result <code>");
    out->append(Escape(played.result ? ResultName(*played.result) : std::string("none"))).append("</code></p>");
  }
  // A step that changes the computer says so first, as its trace does.
  auto event = played.events.begin();
  if (played.computer) {
    out->append("<p class=\"note\">From this step on, the computer is ");
    out->append(Escape(result.realComputer ? std::string("the real one kvhost runs on: unchanged")
                                           : Describe(*played.computer)));
    out->append(".</p>");
    ++event;
  }
  std::string drawn;
  std::optional<std::u16string> summary;
  for (; event != played.events.end(); ++event) {
    switch (event->kind) {
      case Event::Kind::kNote:
        out->append("<p class=\"note\">kvhost notes: ").append(Escape(Plain(event->detail))).append("</p>");
        break;
      case Event::Kind::kUserSet:
        out->append(UserLine(*event));
        break;
      case Event::Kind::kMessage:
        drawn += MessageBox(*event, language);
        break;
      case Event::Kind::kDialog:
        drawn += DialogWindow(*event);
        break;
      case Event::Kind::kWrite:
        if (event->name == Utf16(kSummaryProperty)) summary = event->value.value_or(u"");
        break;
      default:
        break;
    }
  }
  out->append(drawn);
  if (summary) out->append(Summary(*summary, language));
  if (!view.features.empty()) {
    if (!AppendFeatureTable(view.features, view.before, view.after, played, step.pageCheck, out)) {
      out->append("<p class=\"meta\">No box, install state or request changed.</p>");
    }
  }
  if (played.unmet) out->append(UnmetBox(result, *played.unmet));
  out->append("<details class=\"trace\"><summary>Trace</summary><pre>");
  AppendHtml(FormatStep(result, view.index, Paint{}), true, out);
  out->append("</pre></details></section>");
}

std::string Timeline(const ScenarioResult& result, std::size_t scenario) {
  std::string items;
  for (std::size_t i = 0; i < result.scenario->steps.size(); ++i) {
    // The index is tested first: a step that was not reached has no result to ask. With 3 results
    // for 5 steps, the last two are skipped.
    const char* kind = i >= result.steps.size() ? "skipped" : result.steps[i].unmet ? "unmet" : "played";
    const std::string mark = i >= result.steps.size() ? " <small>(not reached)</small>"
                             : result.steps[i].unmet  ? " <strong>✗ unmet</strong>"
                                                      : "";
    items += "<li class=\"" + std::string(kind) + "\"><a href=\"#" + Anchor(scenario, i) + "\">" +
             Joints(Plain(result.scenario->steps[i].label)) + "</a>" + mark + "</li>";
  }
  return "<h3>Timeline</h3><ol class=\"timeline\">" + items + "</ol>";
}

// `head` and `rows` go in as finished markup; the callers must have escaped what their cells hold.
std::string PropertiesTable(const char* css, const std::string& head, const std::string& rows) {
  return "<table class=\"" + std::string(css) + "\"><thead><tr>" + head + "</tr></thead><tbody>" + rows +
         "</tbody></table>";
}

// Why a file could not be played: a paragraph for each problem found in it.
std::string Problems(const std::string& error) {
  std::string paragraphs;
  for (const std::string& line : Split(error, '\n')) paragraphs += "<p>" + Escape(Plain(line)) + "</p>";
  return paragraphs;
}

std::string Verdict(const ScenarioResult& result) {
  // Comes first because the later answers presume a scenario that was played.
  if (result.scenario == nullptr) return "<span class=\"badge failed\">not played</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (result.passed()) return "<span class=\"badge passed\">passed</span>";
  // The play stops at the step that fails, so the number of results is that step's number counted
  // from 1: 3 results mean it failed at step 3.
  return "<span class=\"badge failed\">failed at step " + std::to_string(result.steps.size()) + "</span>";
}

// `ready` is called after each step's card, which it may take from `out`.
void AppendPlayedScenario(const ScenarioResult& result, std::size_t k, std::string* out,
                          const std::function<void()>& ready) {
  const Scenario& scenario = *result.scenario;
  std::string body = "<h2>" + Escape(Plain(scenario.name)) + " " + Verdict(result) + "</h2><p class=\"file\"><code>" +
                     Escape(Plain(ReportPath(scenario.file))) + "</code></p>";
  if (scenario.description) body += "<p class=\"description\">" + HtmlEscape(*scenario.description, true) + "</p>";
  body += "<h3>The computer</h3>";
  body += result.realComputer
              ? std::string("<p>The real one kvhost runs on.</p>")
              : "<table class=\"computer\"><tbody>" + ComputerRows(scenario.computer) + "</tbody></table>";
  if (!scenario.properties.empty()) {
    std::string rows;
    for (const auto& [name, value] : scenario.properties) {
      rows += "<tr><td><code>" + Name(Plain(Utf8(name))) + "</code></td><td>" + Value(value) + "</td></tr>";
    }
    body += "<h3>Properties at the start</h3>" + PropertiesTable("start", "<th>Property</th><th>Value</th>", rows);
  }
  out->append(body);
  out->append(Timeline(result, k));

  Computer computer = scenario.computer;
  FeatureValues before;
  FeatureValues after = ValuesIn(result.before);
  for (const Group& group : Groups(scenario)) {
    const std::vector<const FeatureRow*> features = FeaturesShown(result, group);
    if (group.page)
      out->append("<section class=\"page\"><h3>Page: ").append(Joints(Plain(*group.page))).append("</h3>");
    for (std::size_t i = group.first; i < group.end; ++i) {
      if (i < result.steps.size()) {
        if (result.steps[i].computer) computer = *result.steps[i].computer;
        before = after;
        Follow(result.steps[i].events, &after);
      }
      AppendStepCard({result, k, i, computer, features, before, after}, out);
      ready();
    }
    if (group.page) out->append("</section>");
  }

  std::string rows;
  for (const Change& change : Changes(result.before, result.after)) {
    rows += "<tr><td><code>" + Name(Plain(Utf8(change.name))) + "</code></td><td>" + Value(change.before) + " → " +
            Value(change.after) + "</td></tr>";
  }
  out->append("<h3>Properties changed by the scenario</h3>");
  out->append(rows.empty() ? std::string("<p>None.</p>")
                           : PropertiesTable("changed", "<th>Property</th><th>Before → after</th>", rows));
}

}  // namespace

std::string HtmlReport(const std::vector<ScenarioResult>& results, const Coverage* coverage) {
  std::string page;
  WriteHtmlReport(results, coverage, [&](const std::string& part) { page += part; });
  return page;
}

void WriteHtmlReport(const std::vector<ScenarioResult>& results, const Coverage* coverage,
                     const std::function<void(const std::string&)>& write) {
  const Counts counts = Count(results);
  const std::string count = CountLine(counts);
  std::string index;
  for (std::size_t k = 0; k < results.size(); ++k) {
    const ScenarioResult& result = results[k];
    const std::string name = result.scenario != nullptr ? Plain(result.scenario->name) : Plain(ReportPath(result.file));
    index += "<li><a href=\"#scenario-" + std::to_string(k + 1) + "\">" + Escape(name) + "</a> " + Verdict(result) +
             "</li>";
  }
  std::string covered;
  if (coverage != nullptr) {
    covered = "<p><a href=\"#coverage\">Coverage</a>: " + Escape(CoverageLine(*coverage)) + "</p>";
  }
  const std::string header = "<h1>kvhost play</h1><p class=\"counts\"><span class=\"badge " +
                             std::string(counts.failed == 0 ? "passed" : "failed") + "\">" + count + "</span></p>" +
                             covered + "<ol class=\"runs\">" + index + "</ol>";
  const PageParts parts{"kvhost play: " + count, coverage != nullptr ? kTableStyle : "", header, "",
                        "what the run recorded"};
  // A page of many steps is hundreds of megabytes: each part is appended
  // where it stands, and given to the writer a mebibyte at a time.
  std::string page = PageStart(parts);
  page.reserve(2 * kPartBytes);
  const auto ready = [&] {
    if (page.size() < kPartBytes) return;
    write(page);
    page.clear();
  };
  for (std::size_t k = 0; k < results.size(); ++k) {
    const ScenarioResult& result = results[k];
    const bool good = result.scenario != nullptr && (result.recorded || result.passed());
    page.append("<article").append(Attribute("id", "scenario-" + std::to_string(k + 1)));
    page.append(" class=\"scenario ").append(good ? "passed" : "failed").append("\">");
    if (result.scenario != nullptr) {
      AppendPlayedScenario(result, k, &page, ready);
    } else {
      page.append("<h2>" + Escape(Plain(ReportPath(result.file))) + " " + Verdict(result) +
                  "</h2><div class=\"unmet-box\" role=\"alert\"><h5>The scenario file could not be played</h5>" +
                  Problems(result.error) + "</div>");
    }
    page.append("</article>");
  }
  if (coverage != nullptr) page.append(CoverageSection(*coverage));
  page.append(PageEnd(parts));
  write(page);
}

}  // namespace kvhost
