// The run's page for the people who review it: each scenario's computer, its
// steps as a timeline, each page's features before and after every step, the
// message boxes and dialogs, the summary text as it is displayed, and each
// unmet expectation beside what happened. Drawn from what the play recorded.
#include <algorithm>
#include <cstring>
#include <set>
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

std::optional<std::u16string> Lookup(const Properties& store, const std::u16string& name) {
  const auto found = store.find(name);
  if (found == store.end()) return std::nullopt;
  return found->second;
}

// A feature's three properties, named once for the whole page.
struct FeatureProperties {
  std::string checkbox;
  std::u16string checkbox16;
  std::u16string request;
  std::u16string install;
};

const FeatureProperties& PropertiesOf(const FeatureRow& feature) {
  static const std::vector<FeatureProperties> all = [] {
    std::vector<FeatureProperties> named;
    for (const FeatureRow& row : Features()) {
      const std::u16string id = Utf16(row.id);
      named.push_back(
          {sim::CheckboxOf(std::string(row.id)), sim::CheckboxOf(id), sim::ActionStateOf(id), sim::InstallStateOf(id)});
    }
    return named;
  }();
  return all[static_cast<std::size_t>(&feature - Features().begin())];
}

// The step's place as an anchor: scenario k, step i, both from 1.
std::string Anchor(std::size_t scenario, std::size_t step) {
  return "s" + std::to_string(scenario + 1) + "-" + std::to_string(step + 1);
}

// The steps of one top-level entry: a page's, or a single step's.
struct Group {
  std::size_t first;
  std::size_t end;
  std::optional<std::string> page;
};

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

bool NamesFeature(const FeatureRow& feature, const std::u16string& name) {
  const FeatureProperties& properties = PropertiesOf(feature);
  return SameText(name, properties.checkbox16) || SameText(name, properties.request) ||
         SameText(name, properties.install);
}

// The features of the pages (client, administration) whose properties the
// group's steps touch: the page shows all of its features.
std::vector<const FeatureRow*> FeaturesShown(const ScenarioResult& result, const Group& group) {
  std::set<std::string> pages;
  for (std::size_t i = group.first; i < group.end && i < result.steps.size(); ++i) {
    for (const Event& event : result.steps[i].events) {
      for (const FeatureRow& feature : Features()) {
        if (NamesFeature(feature, event.name)) pages.insert(feature.page);
      }
    }
  }
  std::vector<const FeatureRow*> shown;
  for (const FeatureRow& feature : Features()) {
    if (pages.count(feature.page) != 0) shown.push_back(&feature);
  }
  return shown;
}

std::string Checkbox(const std::optional<std::u16string>& value, const std::string& name, const char* when) {
  const bool ticked = value && *value == u"true";
  // Not disabled, which would grey it out: the page only shows it, and takes no click.
  std::string box = std::string("<input type=\"checkbox\" tabindex=\"-1\" class=\"") + when + "\"" +
                    (ticked ? " checked" : "") +
                    Attribute("aria-label", name + (ticked ? " ticked " : " not ticked ") + when) + ">";
  // A value other than the two the module writes is not ticked: say what it holds.
  if (value && !value->empty() && *value != u"true") box += " <small>" + Value(value) + "</small>";
  return box;
}

std::string InstallState(const std::optional<std::u16string>& value) {
  if (value && *value == u"0") return "not installed";
  return "installed <small>" + (value ? Value(value) : std::string("(not set)")) + "</small>";
}

std::string Request(const std::optional<std::u16string>& value) {
  if (value && (*value == u"install" || *value == u"remove")) {
    return "<span class=\"request " + Utf8(*value) + "\">" + Utf8(*value) + "</span>";
  }
  if (!value) return "<span class=\"request\">none <small>(not set)</small></span>";
  if (value->empty()) return "<span class=\"request\">none</span>";
  return "<span class=\"request\">none <small>" + Value(value) + "</small></span>";
}

// A box's values over a step: before it, then each value the user or the
// module gave it, in the step's order; a value the same as the one before it
// is not a change.
std::vector<std::optional<std::u16string>> BoxHistory(const std::u16string& checkbox, const Properties& before,
                                                      const std::vector<Event>& events) {
  std::vector<std::optional<std::u16string>> history = {Lookup(before, checkbox)};
  for (const Event& event : events) {
    const bool sets = event.kind == Event::Kind::kUserSet || event.kind == Event::Kind::kWrite;
    if (sets && event.name == checkbox && event.value != history.back()) history.push_back(event.value);
  }
  return history;
}

// The box through the step: before, every tick and clear in turn, after.
std::string BoxCell(const std::vector<std::optional<std::u16string>>& history, const std::string& checkbox) {
  std::string box;
  for (std::size_t i = 0; i < history.size(); ++i) {
    const char* when = i + 1 == history.size() ? "after" : i == 0 ? "before" : "then";
    box += (i == 0 ? "" : kArrow) + Checkbox(history[i], checkbox, when);
  }
  return box;
}

// The page's features after the step, each with what the step changed; the
// empty string when the step changed none of them, unless `always`.
std::string FeatureTable(const std::vector<const FeatureRow*>& features, const Properties& before,
                         const StepResult& played, bool always) {
  const Properties& after = played.after;
  struct Shown {
    const FeatureRow* feature;
    std::vector<std::optional<std::u16string>> box;
    std::optional<std::u16string> requestBefore, requestAfter, installBefore, installAfter;
    bool changed;
  };
  std::vector<Shown> shown;
  bool any = always;
  for (const FeatureRow* feature : features) {
    const FeatureProperties& properties = PropertiesOf(*feature);
    std::vector<std::optional<std::u16string>> box = BoxHistory(properties.checkbox16, before, played.events);
    if (const auto last = Lookup(after, properties.checkbox16); box.back() != last) box.push_back(last);
    Shown row{feature,
              std::move(box),
              Lookup(before, properties.request),
              Lookup(after, properties.request),
              Lookup(before, properties.install),
              Lookup(after, properties.install),
              false};
    row.changed = row.box.size() > 1 || row.requestBefore != row.requestAfter || row.installBefore != row.installAfter;
    any = any || row.changed;
    shown.push_back(std::move(row));
  }
  // A table only where the step changed a feature: rows are written for those steps alone.
  if (!any) return "";
  std::string rows;
  for (const Shown& row : shown) {
    const std::string id = row.feature->id;
    const std::string& checkbox = PropertiesOf(*row.feature).checkbox;
    std::string install = InstallState(row.installAfter);
    if (row.installBefore != row.installAfter) install = InstallState(row.installBefore) + " → " + install;
    std::string request = Request(row.requestAfter);
    if (row.requestBefore != row.requestAfter) request = Request(row.requestBefore) + kArrow + request;
    rows += Element("tr", Attribute("data-feature", id) + (row.changed ? " class=\"changed\"" : ""),
                    "<td>" + BoxCell(row.box, checkbox) + "</td><td>" + Name(id) + "<br><small>" + Name(checkbox) +
                        "</small></td><td>" + install + "</td><td>" + request + "</td>");
  }
  return "<table class=\"features\"><thead><tr><th>Box</th><th>Feature</th><th>Install state</th>"
         "<th>Request</th></tr></thead><tbody>" +
         rows + "</tbody></table>";
}

std::string Summary(const std::u16string& text, const std::string& language) {
  const std::string shown = text.empty() ? "<div class=\"text empty\">(empty: nothing to list)</div>"
                                         : "<div class=\"text\">" + Shown(text) + "</div>";
  return "<figure class=\"summary\"" + Language(language) + "><figcaption>The summary page: <code>" + kSummaryProperty +
         "</code> as displayed</figcaption>" + shown + "</figure>";
}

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
  if (played.unmet) return "<span class=\"badge unmet\">UNMET</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (played.met.empty()) return "<span class=\"badge\">nothing expected</span>";
  return "<span class=\"badge met\">met: " + std::to_string(played.met.size()) + "</span>";
}

std::string ComputerRows(const Computer& computer) {
  std::string rows;
  std::size_t i = 0;
  for (const ProductRow& product : Products()) {
    rows += "<tr><th>" + Escape(product.id) + "</th><td>" + ProductStateName(computer.products[i++]) + " <small>" +
            Escape(product.label) + "</small></td></tr>";
  }
  char version[64];
  std::snprintf(version, sizeof version, " (NT %u.%u.%u)", static_cast<unsigned>(computer.windows.major),
                static_cast<unsigned>(computer.windows.minor), static_cast<unsigned>(computer.windows.build));
  rows += "<tr><th>Windows</th><td>" + Escape(computer.windows.label + std::string(version)) + "</td></tr>";
  rows += "<tr><th>Language</th><td>" + Escape(DescribeLanguage(computer.language)) + "</td></tr>";
  return rows;
}

// The language of the module's texts on that computer, for the browser's choice of fonts.
std::string TextsLanguageName(const ScenarioResult& result, const Computer& computer) {
  return result.realComputer ? std::string() : TextsLanguage(computer.language).name;
}

struct StepView {
  const ScenarioResult& result;
  std::size_t scenario;
  std::size_t index;
  const Computer& computer;  // the computer the step played on
  const std::vector<const FeatureRow*>& features;
};

std::string StepCard(const StepView& view) {
  const ScenarioResult& result = view.result;
  const Step& step = result.scenario->steps[view.index];
  const std::string title = "<span class=\"n\">" + std::to_string(view.index + 1) + ".</span> " +
                            Joints(Plain(step.label));
  const std::string id = Attribute("id", Anchor(view.scenario, view.index));
  if (view.index >= result.steps.size()) {
    return Element("section", " class=\"step skipped\"" + id,
                   "<h4>" + title + " <span class=\"badge\">not reached</span></h4>");
  }
  const StepResult& played = result.steps[view.index];
  const std::string language = TextsLanguageName(result, view.computer);
  std::string body = "<h4>" + title + " " + StepBadge(result, played) + "</h4>";
  if (step.action != nullptr) {
    body += "<p class=\"meta\">Action <code>" + Name(step.action->name) + "</code>, result <code>" +
            Escape(played.result ? ResultName(*played.result) : std::string("none")) + "</code></p>";
  }
  // A step that changes the computer says so first, as its trace does.
  auto event = played.events.begin();
  if (played.computer) {
    body += "<p class=\"note\">From this step on, the computer is " +
            Escape(result.realComputer ? std::string("the real one kvhost runs on: unchanged")
                                       : Describe(*played.computer)) +
            ".</p>";
    ++event;
  }
  std::string drawn;
  std::optional<std::u16string> summary;
  for (; event != played.events.end(); ++event) {
    switch (event->kind) {
      case Event::Kind::kNote:
        body += "<p class=\"note\">kvhost notes: " + Escape(Plain(event->detail)) + "</p>";
        break;
      case Event::Kind::kUserSet:
        body += UserLine(*event);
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
  body += drawn;
  if (summary) body += Summary(*summary, language);
  if (!view.features.empty()) {
    const Properties& before = view.index == 0 ? result.before : result.steps[view.index - 1].after;
    const std::string table = FeatureTable(view.features, before, played, step.pageCheck);
    body += table.empty() ? "<p class=\"meta\">No box, install state or request changed.</p>" : table;
  }
  if (played.unmet) body += UnmetBox(result, *played.unmet);
  body += "<details class=\"trace\"><summary>Trace</summary><pre>" +
          HtmlEscape(FormatStep(result, view.index, Paint{}), true) + "</pre></details>";
  return Element("section", std::string(" class=\"step ") + (played.unmet ? "unmet" : "played") + "\"" + id, body);
}

std::string Timeline(const ScenarioResult& result, std::size_t scenario) {
  std::string items;
  for (std::size_t i = 0; i < result.scenario->steps.size(); ++i) {
    const char* kind = i >= result.steps.size() ? "skipped" : result.steps[i].unmet ? "unmet" : "played";
    const std::string mark = i >= result.steps.size() ? " <small>(not reached)</small>"
                             : result.steps[i].unmet  ? " <strong>✗ unmet</strong>"
                                                      : "";
    items += "<li class=\"" + std::string(kind) + "\"><a href=\"#" + Anchor(scenario, i) + "\">" +
             Joints(Plain(result.scenario->steps[i].label)) + "</a>" + mark + "</li>";
  }
  return "<h3>Timeline</h3><ol class=\"timeline\">" + items + "</ol>";
}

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
  if (result.scenario == nullptr) return "<span class=\"badge failed\">not played</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (result.passed()) return "<span class=\"badge passed\">passed</span>";
  return "<span class=\"badge failed\">failed at step " + std::to_string(result.steps.size()) + "</span>";
}

std::string PlayedScenario(const ScenarioResult& result, std::size_t k) {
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
  body += Timeline(result, k);

  Computer computer = scenario.computer;
  for (const Group& group : Groups(scenario)) {
    const std::vector<const FeatureRow*> features = FeaturesShown(result, group);
    std::string cards;
    for (std::size_t i = group.first; i < group.end; ++i) {
      if (i < result.steps.size() && result.steps[i].computer) computer = *result.steps[i].computer;
      cards += StepCard({result, k, i, computer, features});
    }
    if (group.page) {
      body += "<section class=\"page\"><h3>Page: " + Joints(Plain(*group.page)) + "</h3>" + cards + "</section>";
    } else {
      body += cards;
    }
  }

  std::string rows;
  for (const Change& change : Changes(result.before, result.after)) {
    rows += "<tr><td><code>" + Name(Plain(Utf8(change.name))) + "</code></td><td>" + Value(change.before) + " → " +
            Value(change.after) + "</td></tr>";
  }
  body += "<h3>Properties changed by the scenario</h3>" +
          (rows.empty() ? std::string("<p>None.</p>")
                        : PropertiesTable("changed", "<th>Property</th><th>Before → after</th>", rows));
  return body;
}

}  // namespace

std::string HtmlReport(const std::vector<ScenarioResult>& results, const Coverage* coverage) {
  const Counts counts = Count(results);
  const std::string count = CountLine(counts);
  std::string index;
  std::string articles;
  for (std::size_t k = 0; k < results.size(); ++k) {
    const ScenarioResult& result = results[k];
    const std::string id = "scenario-" + std::to_string(k + 1);
    const bool good = result.scenario != nullptr && (result.recorded || result.passed());
    const std::string name = result.scenario != nullptr ? Plain(result.scenario->name) : Plain(ReportPath(result.file));
    index += "<li><a href=\"#" + id + "\">" + Escape(name) + "</a> " + Verdict(result) + "</li>";
    const std::string body = result.scenario != nullptr ? PlayedScenario(result, k)
                                                        : "<h2>" + Escape(name) + " " + Verdict(result) +
                                                              "</h2><div class=\"unmet-box\" role=\"alert\"><h5>"
                                                              "The scenario file could not be played</h5>" +
                                                              Problems(result.error) + "</div>";
    // The article written in place of Element's copies: a scenario's part, hundreds of megabytes
    // for many steps, is copied once, into room made for it.
    const std::string open = "<article" + Attribute("id", id) + " class=\"scenario " + (good ? "passed" : "failed") +
                             "\">";
    const std::size_t size = articles.size() + open.size() + body.size() + std::strlen("</article>");
    if (size > articles.capacity()) articles.reserve(std::max(size, 2 * articles.capacity()));
    articles.append(open).append(body).append("</article>");
  }
  std::string covered;
  if (coverage != nullptr) {
    covered = "<p><a href=\"#coverage\">Coverage</a>: " + Escape(CoverageLine(*coverage)) + "</p>";
    articles += CoverageSection(*coverage);
  }
  const std::string header = "<h1>kvhost play</h1><p class=\"counts\"><span class=\"badge " +
                             std::string(counts.failed == 0 ? "passed" : "failed") + "\">" + count + "</span></p>" +
                             covered + "<ol class=\"runs\">" + index + "</ol>";
  return Page({"kvhost play: " + count, coverage != nullptr ? kTableStyle : "", header, std::move(articles),
               "what the run recorded"});
}

}  // namespace kvhost
