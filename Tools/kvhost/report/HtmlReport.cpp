/*
 * Builds two complete HTML pages as strings: one for played scenarios and one for the decision
 * tables of explored actions. Small helpers turn plain text into escaped markup, larger ones join
 * those finished fragments into cards, tables and windows, and Page puts the frame around the
 * result. A fragment is inserted as it stands, so escaping has to happen once, at the point where
 * plain text enters markup. No state is kept between calls; links and their targets agree because
 * both are made from the same scenario, step or row index.
 */
#include "HtmlReport.h"

#include <cstdio>
#include <set>

#include "Catalog.h"
#include "Junit.h"
#include "Markup.h"
#include "RunTrace.h"
#include "TableFormats.h"
#include "Text.h"
#include "Trace.h"
#include "setuphostsim/FeatureNames.h"

#ifndef KV_VERSION
#error "the build passes kvhost's version as KV_VERSION"
#endif

namespace kvhost {

namespace {

// No script may run, whatever a scenario or the module put into the page.
constexpr const char* kPolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// Both pages carry this sheet inline, since the policy allows inline styles and refuses to load
// style sheets or fonts from elsewhere. The selectors are the class names the functions below
// write as plain strings, so a class renamed in one place has to be renamed in the other. The
// static position keeps the drawn windows in the flow of the page, where a browser would otherwise
// lay a dialog over the content.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; --ok: #107c10; --bad: #c50f1f; --line: #d0d0d0; --soft: #f3f3f3; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, "Segoe UI", "Noto Sans CJK JP", "WenQuanYi Micro Hei", sans-serif;
       color: #1b1b1b; background: #fafafa; overflow-wrap: anywhere; }
header, main, footer { max-width: 62rem; margin: 0 auto; padding: 0 1rem; }
h1 { font-size: 1.5rem; margin: 1rem 0 .25rem; }
h2 { font-size: 1.25rem; margin: 0 0 .25rem; }
h3 { font-size: 1.05rem; margin: 1.25rem 0 .5rem; }
h4 { font-size: 1rem; margin: 0 0 .5rem; }
code, pre, .value { font-family: ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", "WenQuanYi Micro Hei Mono", monospace;
                    font-size: .88em; }
pre { white-space: pre-wrap; margin: 0; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; background: #fff; }
th, td { border: 1px solid var(--line); padding: .3rem .45rem; text-align: left; vertical-align: top; }
th { background: var(--soft); font-weight: 600; }
small { color: #555; }
a { color: #0b5cad; }
.badge { display: inline-block; padding: 0 .5rem; border-radius: .75rem; font-size: .8rem; font-weight: 600;
         background: var(--soft); color: #444; vertical-align: middle; }
.passed > .badge, .badge.passed { background: #dff6dd; color: var(--ok); }
.failed > .badge, .badge.failed { background: #fde7e9; color: var(--bad); }
.runs { padding-left: 1.25rem; }
.scenario { background: #fff; border: 1px solid var(--line); border-radius: .5rem; padding: 1rem; margin: 1rem 0; }
.scenario.failed { border-color: var(--bad); }
.file { color: #555; margin: 0 0 .5rem; }
.description { font-style: italic; }
.computer th { width: 9rem; }
.start td:first-child, .changed td:first-child { width: 45%; }
.timeline { padding-left: 2.5rem; margin: 0; }
.timeline li { margin: .1rem 0; }
.timeline li.unmet, .timeline li.unmet a { color: var(--bad); font-weight: 600; }
.timeline li.skipped { color: #777; }
.page { border-left: .3rem solid #8ab4e8; padding-left: .75rem; margin: 1rem 0; }
.step { border: 1px solid var(--line); border-radius: .4rem; padding: .75rem; margin: .75rem 0; background: #fff; }
.step.unmet { border: 2px solid var(--bad); background: #fff8f8; }
.step.skipped { color: #777; background: var(--soft); }
.step > h4 .n { color: #555; }
.step .badge.met { background: #dff6dd; color: var(--ok); }
.step .badge.unmet { background: var(--bad); color: #fff; }
.meta, .note, .user { margin: .25rem 0; }
.note { color: #5c3c00; }
.features { margin: .5rem 0; }
.features th:nth-child(1) { width: 4.2rem; }
.features th:nth-child(3) { width: 26%; }
.features th:nth-child(4) { width: 30%; }
.features tr.changed td { background: #fff7d6; }
.features input { margin: 0; width: 1rem; height: 1rem; vertical-align: middle; pointer-events: none;
                  accent-color: #0067c0; }
.features .arrow { padding: 0 .15rem; color: #555; }
.request.install { color: var(--ok); font-weight: 600; }
.request.remove { color: var(--bad); font-weight: 600; }
dialog.window { position: static; display: block; margin: .75rem 0; padding: 0; width: 30rem; max-width: 100%;
                border: 1px solid #7a7a7a; background: #fff; color: #000; box-shadow: 0 .3rem 1rem rgba(0,0,0,.25);
                font-family: "Segoe UI", system-ui, "Noto Sans CJK JP", "WenQuanYi Micro Hei", sans-serif; font-size: 14px; }
dialog.window .title { display: flex; align-items: center; justify-content: space-between; gap: .5rem;
                       padding: .35rem 0 .35rem .75rem; background: #fff; border-bottom: 1px solid #e5e5e5; }
dialog.window .close { padding: 0 .9rem; font-size: 1rem; color: #333; }
dialog.window .content { display: flex; gap: .9rem; align-items: flex-start; padding: 1.25rem 1rem 1.5rem; }
dialog.window .icon { flex: none; }
dialog.window .text { margin: 0; white-space: pre-wrap; }
:lang(ko) { word-break: keep-all; }
dialog.window .buttons { display: flex; justify-content: flex-end; flex-wrap: wrap; gap: .5rem; padding: .7rem 1rem;
                         background: #f0f0f0; }
dialog.window .button { min-width: 5.5rem; padding: .2rem .75rem; text-align: center; border: 1px solid #adadad;
                        background: #e1e1e1; }
dialog.window .button.answered { border: 2px solid #0078d7; }
.answer { margin: -.4rem 0 .75rem; font-size: .85rem; color: #555; }
.summary { margin: .75rem 0; }
.summary figcaption { font-weight: 600; margin-bottom: .25rem; }
.summary .text { white-space: pre-wrap; border: 1px solid #7a7a7a; background: #fff; padding: .5rem .75rem;
                 min-height: 4rem; font-family: "Segoe UI", system-ui, "Noto Sans CJK JP", "WenQuanYi Micro Hei", sans-serif; }
.summary .text.empty { color: #777; font-style: italic; }
.unmet-box { border-left: .3rem solid var(--bad); background: #fde7e9; padding: .5rem .75rem; margin: .75rem 0; }
.unmet-box h5 { margin: 0 0 .25rem; font-size: .95rem; color: var(--bad); }
.versus { display: grid; grid-template-columns: 1fr 1fr; gap: .5rem; }
.versus > div { background: #fff; border: 1px solid var(--line); padding: .4rem .5rem; min-width: 0; }
.versus .label { font-weight: 600; display: block; }
details.trace { margin-top: .5rem; }
details.trace summary { cursor: pointer; color: #555; }
details.trace pre { background: var(--soft); padding: .5rem; border-radius: .3rem; margin-top: .25rem; }
footer { color: #666; font-size: .85rem; padding-bottom: 2rem; }
@media (max-width: 36rem) {
  body { font-size: 14px; }
  header, main, footer { padding: 0 .5rem; }
  .scenario { padding: .6rem; }
  .versus { grid-template-columns: 1fr; }
  .timeline { padding-left: 1.75rem; }
  .features th:nth-child(3), .features th:nth-child(4) { width: auto; }
}
)css";

// The decision tables. Each row is a card: its inputs, each labelled with its
// name, side by side as far as they fit, and what the module does under them.
// A table of a few inputs on a screen wide enough is drawn as a table, the
// inputs in columns under one heading.
constexpr std::size_t kMostColumns = 6;
// The card layout hides the table's head, so each input cell shows its own name through the
// data-label attribute that ActionTable writes. From 36rem up, a table with the columns class
// takes the real table display back and drops those labels, because its head is visible again.
// Without data-label, a card would list bare values.
constexpr const char* kTableStyle = R"css(
.decisions { display: block; border: 0; background: none; }
.decisions thead { display: none; }
.decisions tbody.row { display: block; background: #fff; border: 1px solid var(--line);
                       border-top: 2px solid #8a8a8a; margin: .75rem 0; }
.decisions tr.inputs { display: flex; flex-wrap: wrap; background: #f7faff; }
.decisions tr.outcome { display: block; }
.decisions td { display: block; border: 0; border-bottom: 1px solid var(--line); }
.decisions tr.inputs td { flex: 1 1 14rem; font-family: ui-monospace, "Cascadia Mono", "DejaVu Sans Mono",
                          "WenQuanYi Micro Hei Mono", monospace; font-size: .88em; }
.decisions tr.inputs td::before { content: attr(data-label) ": "; font-weight: 600; font-style: normal;
                                  font-family: system-ui, "Segoe UI", sans-serif; color: #1b1b1b; }
.decisions td.any { color: #777; font-style: italic; }
.decisions tr.outcome td { padding: .4rem .6rem .6rem; border-bottom: 0; }
.decisions .label { display: block; font-size: .8rem; color: #555; }
.does { margin: 0; padding-left: 1.25rem; }
.does li { margin: .15rem 0; }
.does .kind { color: #555; }
.does li.result { font-weight: 600; list-style: none; margin-left: -1.25rem; }
.does dialog.window { margin: .4rem 0; }
@media (min-width: 36rem) {
  .decisions.columns { display: table; background: #fff; }
  .decisions.columns thead { display: table-header-group; }
  .decisions.columns tbody.row { display: table-row-group; margin: 0; }
  .decisions.columns tr.inputs, .decisions.columns tr.outcome { display: table-row; }
  .decisions.columns td { display: table-cell; border: 1px solid var(--line); }
  .decisions.columns tr.inputs td::before { content: none; }
  .decisions.columns th.n, .decisions.columns td.n { width: 3rem; }
  .decisions.columns th.cases, .decisions.columns td.cases { width: 5rem; text-align: right; }
}
)css";

// The message box icons by the style's icon bits (0x10 to 0x40), drawn inline.
constexpr const char* kIcons[] = {
    "",
    R"(<svg class="icon" role="img" aria-label="error" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#e81123"/><path d="M10 10 22 22M22 10 10 22" stroke="#fff" )"
    R"(stroke-width="3" stroke-linecap="round"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="question" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#0063b1"/><path d="M11.5 12a4.5 4.5 0 1 1 6.5 4c-1.3.7-2 1.5-2 3v1" )"
    R"(fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round"/><circle cx="16" cy="24.5" r="1.9" fill="#fff"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="warning" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<path d="M16 2.5 30.5 28.5h-29z" fill="#ffc83d" stroke="#c19c00" stroke-width="1.5" stroke-linejoin="round"/>)"
    R"(<path d="M16 11v9" stroke="#000" stroke-width="3" stroke-linecap="round"/><circle cx="16" cy="24.3" r="1.8"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="information" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#0063b1"/><path d="M16 14v9" stroke="#fff" stroke-width="3" )"
    R"(stroke-linecap="round"/><circle cx="16" cy="9.5" r="1.9" fill="#fff"/></svg>)",
};

// The buttons of each button set (the style's low four bits); kvhost answers OK.
constexpr const char* kButtonSets[][3] = {
    {"OK", nullptr, nullptr},
    {"OK", "Cancel", nullptr},
    {"Abort", "Retry", "Ignore"},
    {"Yes", "No", "Cancel"},
    {"Yes", "No", nullptr},
    {"Retry", "Cancel", nullptr},
    {"Cancel", "Try Again", "Continue"},
};

// StepCard compares the names of write events with this one to find the summary text, and Summary
// prints it in the caption.
constexpr const char* kSummaryProperty = "KVInstallSummary";

// Used for element content and, through Attribute, for values between double quotes, so its result
// has to stay fit for both places.
std::string Escape(const std::string& utf8) { return HtmlEscape(utf8, false); }
std::string Shown(const std::u16string& text) { return HtmlEscape(Utf8(text), true); }
// Takes the optional itself, so ValueText decides how an absent value reads. The result is markup
// and must not go through Escape again.
std::string Value(const std::optional<std::u16string>& value) {
  return "<span class=\"value\">" + Escape(ValueText(value)) + "</span>";
}

// Puts the attributes directly behind the tag name, so they must be empty or begin with a space,
// as those from Attribute do. Attributes and content are not escaped here.
std::string Element(const char* tag, const std::string& attributes, const std::string& content) {
  return std::string("<") + tag + attributes + ">" + content + "</" + tag + ">";
}

// The leading space lets calls be chained with + or placed right behind a tag name. The value is
// escaped here, the name is not, so names have to be literals.
std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + Escape(value) + "\"";
}

// The language of a text, where kvhost knows it (not on the real computer).
std::string Language(const std::string& language) {
  // With no attribute, the element inherits the page's own lang of en.
  return language.empty() ? std::string() : Attribute("lang", language);
}

// Keeps a property that is absent apart from one that is present but empty. FeatureTable compares
// these results, so going from not set to empty counts as a change.
std::optional<std::u16string> Lookup(const Properties& store, const std::string& name) {
  const auto found = store.find(Utf16(name));
  if (found == store.end()) return std::nullopt;
  return found->second;
}

// The step's place as an anchor: scenario k, step i, both from 1.
std::string Anchor(std::size_t scenario, std::size_t step) {
  // Scenario index 0 with step index 2 gives s1-3. Timeline writes it as the link and StepCard as
  // the id, so both must pass the same zero-based indexes.
  return "s" + std::to_string(scenario + 1) + "-" + std::to_string(step + 1);
}

// The steps of one top-level entry: a page's, or a single step's.
struct Group {
  // A half-open range of indexes into the scenario's steps: first belongs to the group, end does
  // not.
  std::size_t first;
  std::size_t end;
  // Absent for a step that belongs to no page; its card then stands in the body without a page
  // section around it.
  std::optional<std::string> page;
};

// Joins neighbouring steps that have the same entry. Entries 0, 0, 1, 2, 2 give the ranges 0 to 2,
// 2 to 3 and 3 to 5, with the end excluded. Only the last group is compared, so the steps of one
// entry have to be adjacent. The groups cover every step in order, without gaps, and
// PlayedScenario relies on that to draw each card once.
std::vector<Group> Groups(const Scenario& scenario) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!groups.empty() && scenario.steps[groups.back().first].entry == step.entry) {
      groups.back().end = i + 1;
      continue;
    }
    // The group takes its page from its first step; the pages of the steps joined to it later are
    // not looked at.
    groups.push_back({i, i + 1, step.page});
  }
  return groups;
}

// A feature is known in the property store by three names derived from its id: the checkbox, the
// requested action and the install state. FeatureTable reads the same three, so a property added
// to one function belongs in the other too.
bool NamesFeature(const FeatureRow& feature, const std::u16string& name) {
  const std::string id = feature.id;
  return name == sim::CheckboxOf(Utf16(id)) || name == sim::ActionStateOf(Utf16(id)) ||
         name == sim::InstallStateOf(Utf16(id));
}

// The features of the pages (client, administration) whose properties the
// group's steps touch: the page shows all of its features.
std::vector<const FeatureRow*> FeaturesShown(const ScenarioResult& result, const Group& group) {
  std::set<std::string> pages;
  // The group counts the steps of the scenario, while the results end at the last step played, so
  // the second bound keeps a run that stopped early from being read past its end.
  for (std::size_t i = group.first; i < group.end && i < result.steps.size(); ++i) {
    for (const Event& event : result.steps[i].events) {
      for (const FeatureRow& feature : Features()) {
        if (NamesFeature(feature, event.name)) pages.insert(feature.page);
      }
    }
  }
  // A second pass over the catalog, instead of collecting the features as they are met, keeps the
  // catalog's order and brings in the features of a page that no event named.
  std::vector<const FeatureRow*> shown;
  for (const FeatureRow& feature : Features()) {
    if (pages.count(feature.page) != 0) shown.push_back(&feature);
  }
  return shown;
}

// Draws one state of a box; the text in when serves both as the CSS class and as the last word of
// the spoken label, as in "ticked after". An absent or empty value is an empty box without further
// text. Any value other than true also leaves the box empty, but is printed beside it.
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

// Just the exact text 0 reads as not installed. Any other value reads as installed with the value
// beside it, and an absent one as installed with "(not set)", so the reader can see what the
// wording rests on.
std::string InstallState(const std::optional<std::u16string>& value) {
  if (value && *value == u"0") return "not installed";
  return "installed <small>" + (value ? Value(value) : std::string("(not set)")) + "</small>";
}

std::string Request(const std::optional<std::u16string>& value) {
  // The value becomes part of a class name without escaping, which is possible because this test
  // admits two fixed words. A further request word needs a place here and a colour in the style
  // sheet.
  if (value && (*value == u"install" || *value == u"remove")) {
    return "<span class=\"request " + Utf8(*value) + "\">" + Utf8(*value) + "</span>";
  }
  // Absent, empty and unexpected values all mean no request, yet each reads differently, so a
  // property that was never written can be told from one that was cleared.
  if (!value) return "<span class=\"request\">none <small>(not set)</small></span>";
  if (value->empty()) return "<span class=\"request\">none</span>";
  return "<span class=\"request\">none <small>" + Value(value) + "</small></span>";
}

// The page's features after the step, each with what the step changed; the
// empty string when the step changed none of them, unless `always`.
std::string FeatureTable(const std::vector<const FeatureRow*>& features, const Properties& before,
                         const Properties& after, bool always) {
  std::string rows;
  // Starting from always makes the table appear even if no feature changed. Rows are built for all
  // features in either case, because one change is enough to show the whole page.
  bool any = always;
  for (const FeatureRow* feature : features) {
    const std::string id = feature->id;
    const std::string checkbox = sim::CheckboxOf(id);
    const auto boxBefore = Lookup(before, checkbox);
    const auto boxAfter = Lookup(after, checkbox);
    const auto requestBefore = Lookup(before, sim::ActionStateOf(id));
    const auto requestAfter = Lookup(after, sim::ActionStateOf(id));
    const auto installBefore = Lookup(before, sim::InstallStateOf(id));
    const auto installAfter = Lookup(after, sim::InstallStateOf(id));
    // These compare optionals, so not set and empty count as different although Checkbox draws
    // both as the same empty box. Such a row is marked as changed and shows two equal boxes.
    const bool changed = boxBefore != boxAfter || requestBefore != requestAfter || installBefore != installAfter;
    any = any || changed;
    std::string box = Checkbox(boxAfter, checkbox, "after");
    // The state after the step is always drawn; the state before is put in front of it when the
    // two differ. The install state and the request below follow the same pattern.
    if (boxBefore != boxAfter) box = Checkbox(boxBefore, checkbox, "before") + "<span class=\"arrow\">→</span>" + box;
    std::string install = InstallState(installAfter);
    if (installBefore != installAfter) install = InstallState(installBefore) + " → " + install;
    std::string request = Request(requestAfter);
    if (requestBefore != requestAfter) request = Request(requestBefore) + "<span class=\"arrow\">→</span>" + request;
    rows += Element("tr", Attribute("data-feature", id) + (changed ? " class=\"changed\"" : ""),
                    "<td>" + box + "</td><td>" + Escape(id) + "<br><small>" + Escape(checkbox) + "</small></td><td>" +
                        install + "</td><td>" + request + "</td>");
  }
  if (!any) return "";
  return "<table class=\"features\"><thead><tr><th>Box</th><th>Feature</th><th>Install state</th>"
         "<th>Request</th></tr></thead><tbody>" +
         rows + "</tbody></table>";
}

// The cross is decoration without a function, so it is hidden from screen readers.
std::string TitleBar(const std::u16string& caption) {
  return "<div class=\"title\"><span class=\"caption\">" + Shown(caption) +
         "</span><span class=\"close\" aria-hidden=\"true\">✕</span></div>";
}

// Draws the box from the style number: the low four bits choose the buttons and the next four the
// icon. Style 0x31 gives icon 3, the warning, and button set 1, OK and Cancel, with OK marked as
// the answer. Higher bits do not affect the drawing, but they are part of the number handed to
// StyleText for the line below the box.
std::string MessageBox(const Event& message, const std::string& language) {
  const auto icon = static_cast<std::size_t>((message.number & 0xF0) >> 4);
  const auto buttons = static_cast<std::size_t>(message.number & 0x0F);
  // kvhost answers every message box with OK.
  std::string drawn;
  // There are sets for 0 to 6, while four bits can hold up to 15, so the bound guards the array.
  // Numbers without a set are drawn with a single OK button.
  if (buttons < sizeof kButtonSets / sizeof kButtonSets[0]) {
    for (const char* button : kButtonSets[buttons]) {
      // The shorter sets are filled up with null pointers to the row's width of three.
      if (button == nullptr) continue;
      const bool answered = std::string(button) == "OK";
      drawn += std::string("<span class=\"button") + (answered ? " answered" : "") + "\">" + button + "</span>";
    }
  } else {
    drawn = "<span class=\"button answered\">OK</span>";
  }
  // Index 0 is an empty string, so a box without an icon draws nothing there. Indexes from 5 up to
  // the possible 15 lie outside the array and are named as unknown instead.
  const std::string icons = icon < sizeof kIcons / sizeof kIcons[0] ? kIcons[icon]
                                                                    : "<span class=\"icon\">(unknown icon)</span>";
  return "<dialog open class=\"window message\"" + Language(language) + Attribute("aria-label", Utf8(message.name)) +
         ">" + TitleBar(message.name) + "<div class=\"content\">" + icons + "<p class=\"text\">" +
         Shown(message.value.value_or(u"")) + "</p></div><div class=\"buttons\">" + drawn +
         "</div></dialog><p class=\"answer\">Message box, style " + Escape(StyleText(message.number)) +
         ", answered OK</p>";
}

// The event supplies the dialog's name and no contents are drawn from it, so the window states
// that the dialog opened. The name serves as caption, spoken label and text.
std::string DialogWindow(const Event& dialog) {
  return "<dialog open class=\"window named\"" + Attribute("aria-label", Utf8(dialog.name)) + ">" +
         TitleBar(dialog.name) + "<div class=\"content\"><p class=\"text\">The SetupHost's dialog <code>" +
         Shown(dialog.name) +
         "</code> opened.</p></div><div class=\"buttons\"><span class=\"button answered\">OK"
         "</span></div></dialog><p class=\"answer\">Dialog, answered OK</p>";
}

// An empty text is a result of its own and is said in words, so that it does not look like a
// drawing error. If the property was never written, StepCard does not call this at all.
std::string Summary(const std::u16string& text, const std::string& language) {
  const std::string shown = text.empty() ? "<div class=\"text empty\">(empty: nothing to list)</div>"
                                         : "<div class=\"text\">" + Shown(text) + "</div>";
  return "<figure class=\"summary\"" + Language(language) + "><figcaption>The summary page: <code>" + kSummaryProperty +
         "</code> as displayed</figcaption>" + shown + "</figure>";
}

// Words the event by what the property is. For a name with a click handler, true reads as ticking
// and an empty value as clearing. Every other case, including a checkbox that is unset or given
// some other text, reads as the SetupHost setting a property, with the value shown.
std::string UserLine(const Event& event) {
  const std::string name = "<code>" + Escape(Plain(Utf8(event.name))) + "</code>";
  const bool checkbox = sim::FindClickHandler(event.name) != nullptr;
  if (checkbox && event.value && *event.value == u"true") return "<p class=\"user\">The user ticks " + name + ".</p>";
  if (checkbox && event.value && event.value->empty()) return "<p class=\"user\">The user clears " + name + ".</p>";
  return "<p class=\"user\">The SetupHost sets " + name + " to " + Value(event.value) + ".</p>";
}

// Sets the expected and the actual JSON side by side, both indented by two spaces so that they can
// be compared line by line. It reads result.scenario to explain the place, so the scenario must
// not be null.
std::string UnmetBox(const ScenarioResult& result, const Unmet& unmet) {
  return "<div class=\"unmet-box\" role=\"alert\"><h5>Expectation not met: " + Escape(Plain(unmet.what)) +
         "</h5><p class=\"where\"><code>" + Escape(PlaceText(*result.scenario, unmet.place)) + "</code> " +
         Escape(unmet.place) +
         "</p><div class=\"versus\"><div class=\"expected\"><span class=\"label\">Expected"
         "</span><pre>" +
         Escape(EscapeC1(unmet.expected.dump(2))) +
         "</pre></div><div class=\"actual\"><span "
         "class=\"label\">Actual</span><pre>" +
         Escape(EscapeC1(unmet.actual.dump(2))) + "</pre></div></div></div>";
}

// What the badge of a played step says.
std::string StepBadge(const ScenarioResult& result, const StepResult& played) {
  // The order of the tests matters: an unmet expectation shows even in a recorded run, and a
  // recorded run says so before the number of met expectations is considered.
  if (played.unmet) return "<span class=\"badge unmet\">UNMET</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (played.met.empty()) return "<span class=\"badge\">nothing expected</span>";
  return "<span class=\"badge met\">met: " + std::to_string(played.met.size()) + "</span>";
}

// Pairs the catalog's products with the computer's states by position alone. Both lists must have
// the same order, and the computer needs a state for each product, or the rows would carry wrong
// states or read past the end.
std::string ComputerRows(const Computer& computer) {
  std::string rows;
  std::size_t i = 0;
  for (const ProductRow& product : Products()) {
    rows += "<tr><th>" + Escape(product.id) + "</th><td>" + ProductStateName(computer.products[i++]) + " <small>" +
            Escape(product.label) + "</small></td></tr>";
  }
  // The text needs at most 38 characters with three ten-digit numbers, so the 64 bytes hold it
  // with its terminator.
  char version[64];
  std::snprintf(version, sizeof version, " (NT %u.%u.%u)", static_cast<unsigned>(computer.windows.major),
                static_cast<unsigned>(computer.windows.minor), static_cast<unsigned>(computer.windows.build));
  rows += "<tr><th>Windows</th><td>" + Escape(computer.windows.label + std::string(version)) + "</td></tr>";
  rows += "<tr><th>Language</th><td>" + Escape(DescribeLanguage(computer.language)) + "</td></tr>";
  return rows;
}

// The language of the module's texts on that computer, for the browser's choice of fonts.
std::string TextsLanguageName(const ScenarioResult& result, const Computer& computer) {
  // The empty string for the real computer makes Language leave the attribute out.
  return result.realComputer ? std::string() : TextsLanguage(computer.language).name;
}

// Bundles what StepCard needs for one card. It holds references and copies none of them, so a view
// must not outlive the result, the computer or the feature list it was made from. Both indexes
// count from 0.
struct StepView {
  const ScenarioResult& result;
  std::size_t scenario;
  std::size_t index;
  const Computer& computer;  // the computer the step played on
  // Empty when no step of the group touched a feature; the card then has no feature part at all.
  const std::vector<const FeatureRow*>& features;
};

// Lays out one step in a fixed order: heading and action, notes and user input, windows, summary,
// features, the unmet expectation and finally the trace. The order of the events is kept within
// the notes and within the windows, but not between them; the trace is where the whole step is
// formatted as text.
std::string StepCard(const StepView& view) {
  const ScenarioResult& result = view.result;
  const Step& step = result.scenario->steps[view.index];
  const std::string title = "<span class=\"n\">" + std::to_string(view.index + 1) + ".</span> " +
                            Escape(Plain(step.label));
  const std::string id = Attribute("id", Anchor(view.scenario, view.index));
  // A step without a result was never played. It still gets a card with its id, because the
  // timeline links to it, and it has to leave here before the results are indexed.
  if (view.index >= result.steps.size()) {
    return Element("section", " class=\"step skipped\"" + id,
                   "<h4>" + title + " <span class=\"badge\">not reached</span></h4>");
  }
  const StepResult& played = result.steps[view.index];
  const std::string language = TextsLanguageName(result, view.computer);
  std::string body = "<h4>" + title + " " + StepBadge(result, played) + "</h4>";
  if (step.action != nullptr) {
    body += "<p class=\"meta\">Action <code>" + Escape(step.action->name) + "</code>, result <code>" +
            Escape(played.result ? ResultName(*played.result) : std::string("none")) + "</code></p>";
  }
  // A step that changes the computer says so first, as its trace does.
  auto event = played.events.begin();
  if (played.computer) {
    body += "<p class=\"note\">From this step on, the computer is " +
            Escape(result.realComputer ? std::string("the real one kvhost runs on: unchanged")
                                       : Describe(*played.computer)) +
            ".</p>";
    // The first event of such a step is the change of computer, which the note above has just
    // told, so the loop starts behind it. A step with a computer set must therefore have at least
    // one event.
    ++event;
  }
  // Windows are collected apart from the body, so that they follow all notes and user lines of the
  // step.
  std::string drawn;
  // Stays absent until the step writes the property. A later write replaces an earlier one, so the
  // card shows the last text of the step.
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
        // A write without a value is shown as an empty summary, not as a missing one.
        if (event->name == Utf16(kSummaryProperty)) summary = event->value.value_or(u"");
        break;
      // Other kinds of events, like writes to other properties, get no line of their own in the
      // card.
      default:
        break;
    }
  }
  body += drawn;
  if (summary) body += Summary(*summary, language);
  if (!view.features.empty()) {
    // The step is compared with the state its predecessor left, and the first step with the state
    // before the scenario. This needs a full property store in each result's after, not just the
    // properties that step changed.
    const Properties& before = view.index == 0 ? result.before : result.steps[view.index - 1].after;
    // A step that checks the page shows the table even if nothing changed. For any other step an
    // empty string comes back and a sentence takes its place.
    const std::string table = FeatureTable(view.features, before, played.after, step.pageCheck);
    body += table.empty() ? "<p class=\"meta\">No box, install state or request changed.</p>" : table;
  }
  if (played.unmet) body += UnmetBox(result, *played.unmet);
  // A details element opens and closes without a script, so it works under the page's policy.
  body += "<details class=\"trace\"><summary>Trace</summary><pre>" +
          HtmlEscape(FormatStep(result, view.index, Paint{}), true) + "</pre></details>";
  return Element("section", std::string(" class=\"step ") + (played.unmet ? "unmet" : "played") + "\"" + id, body);
}

// Walks the steps of the scenario and not the results, so steps that were not reached are listed
// as well. Each link has a target because StepCard gives those steps an id too.
std::string Timeline(const ScenarioResult& result, std::size_t scenario) {
  std::string items;
  for (std::size_t i = 0; i < result.scenario->steps.size(); ++i) {
    // The bound is tested first, since a step that was not reached has no result to ask for an
    // unmet expectation.
    const char* kind = i >= result.steps.size() ? "skipped" : result.steps[i].unmet ? "unmet" : "played";
    const std::string mark = i >= result.steps.size() ? " <small>(not reached)</small>"
                             : result.steps[i].unmet  ? " <strong>✗ unmet</strong>"
                                                      : "";
    items += "<li class=\"" + std::string(kind) + "\"><a href=\"#" + Anchor(scenario, i) + "\">" +
             Escape(Plain(result.scenario->steps[i].label)) + "</a>" + mark + "</li>";
  }
  return "<h3>Timeline</h3><ol class=\"timeline\">" + items + "</ol>";
}

// Head and rows are finished markup, and the class name goes in unescaped, so it has to be a
// literal.
std::string PropertiesTable(const char* css, const std::string& head, const std::string& rows) {
  return "<table class=\"" + std::string(css) + "\"><thead><tr>" + head + "</tr></thead><tbody>" + rows +
         "</tbody></table>";
}

// The null test comes first, as a file that could not be played has no scenario to judge. A
// recorded run is named as such before passed is asked.
std::string Verdict(const ScenarioResult& result) {
  if (result.scenario == nullptr) return "<span class=\"badge failed\">not played</span>";
  if (result.recorded) return "<span class=\"badge\">recorded</span>";
  if (result.passed()) return "<span class=\"badge passed\">passed</span>";
  // The number of results is also the 1-based number of the last step played: with three results
  // it reads "failed at step 3". This names the right step as long as playing stops at the step
  // that fails.
  return "<span class=\"badge failed\">failed at step " + std::to_string(result.steps.size()) + "</span>";
}

// Writes the whole article of a scenario that was played. The scenario must not be null, which
// HtmlReport checks before the call. The index k goes into the anchors, so it has to be the
// position in the list of results.
std::string PlayedScenario(const ScenarioResult& result, std::size_t k) {
  const Scenario& scenario = *result.scenario;
  std::string body = "<h2>" + Escape(Plain(scenario.name)) + " " + Verdict(result) + "</h2><p class=\"file\"><code>" +
                     Escape(Plain(ReportPath(scenario.file))) + "</code></p>";
  // The description is read from the scenario's JSON document, where it may be missing or of
  // another type. Asking for a string without this test would throw and lose the whole report.
  if (scenario.document.contains("description") && scenario.document.at("description").is_string()) {
    body += "<p class=\"description\">" + HtmlEscape(scenario.document.at("description").get<std::string>(), true) +
            "</p>";
  }
  body += "<h3>The computer</h3>";
  body += result.realComputer
              ? std::string("<p>The real one kvhost runs on.</p>")
              : "<table class=\"computer\"><tbody>" + ComputerRows(scenario.computer) + "</tbody></table>";
  if (!scenario.properties.empty()) {
    std::string rows;
    for (const auto& [name, value] : scenario.properties) {
      rows += "<tr><td><code>" + Escape(Plain(Utf8(name))) + "</code></td><td>" + Value(value) + "</td></tr>";
    }
    body += "<h3>Properties at the start</h3>" + PropertiesTable("start", "<th>Property</th><th>Value</th>", rows);
  }
  body += Timeline(result, k);

  // A copy that moves along with the steps. It is declared outside both loops, so a computer set
  // by one step stays in force for all later steps, also across page boundaries.
  Computer computer = scenario.computer;
  for (const Group& group : Groups(scenario)) {
    // Worked out once for the group, so all cards of a page show the same set of features. The
    // vector has to live as long as the cards are being built, since each view refers to it.
    const std::vector<const FeatureRow*> features = FeaturesShown(result, group);
    std::string cards;
    for (std::size_t i = group.first; i < group.end; ++i) {
      // Done before the card is drawn, so the step that changes the computer already takes its
      // language from the new one.
      if (i < result.steps.size() && result.steps[i].computer) computer = *result.steps[i].computer;
      cards += StepCard({result, k, i, computer, features});
    }
    if (group.page) {
      body += "<section class=\"page\"><h3>Page: " + Escape(Plain(*group.page)) + "</h3>" + cards + "</section>";
    } else {
      body += cards;
    }
  }

  std::string rows;
  // Sees the state before the scenario and the state after it, so a property that was changed and
  // then put back on the way does not appear here; the step cards show such changes for features.
  for (const Change& change : Changes(result.before, result.after)) {
    rows += "<tr><td><code>" + Escape(Plain(Utf8(change.name))) + "</code></td><td>" + Value(change.before) + " → " +
            Value(change.after) + "</td></tr>";
  }
  body += "<h3>Properties changed by the scenario</h3>" +
          (rows.empty() ? std::string("<p>None.</p>")
                        : PropertiesTable("changed", "<th>Property</th><th>Before → after</th>", rows));
  return body;
}

// The frame both pages share: the policy, the style, the header, the main part.
struct PageParts {
  // Plain text, which Page escapes. The remaining members are inserted unchanged and have to be
  // finished style text or markup.
  std::string title;
  std::string style;  // after the shared one
  std::string header;
  std::string main;
  // Ends the sentence in the footer, behind the word "from", and is not escaped.
  std::string source;  // what the page was written from
};

// The policy stands in the head before the style and the body, because a policy given in a meta
// element does not apply to what precedes it. It is placed between double quotes without escaping,
// so kPolicy may contain single quotes but no double ones.
std::string Page(const PageParts& page) {
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kPolicy + "\">\n" + "<title>" +
         Escape(page.title) + "</title>\n<style>" + kStyle + page.style + "</style>\n</head>\n<body>\n" + "<header>" +
         page.header + "</header>\n<main>\n" + page.main + "\n</main>\n<footer><p>Written by kvhost " + KV_VERSION +
         " from " + page.source + ".</p></footer>\n</body>\n</html>\n";
}

// The language of a row's texts: that of its languages, when they all read the same texts.
std::string RowLanguage(const Exploration& exploration, const DecisionRow& row) {
  // Stays empty when no input is a language, and then no lang attribute is written.
  std::string language;
  for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
    const Input& input = exploration.inputs[i];
    if (input.kind != InputKind::kLanguage) continue;
    for (std::size_t c = 0; c < input.classes.size(); ++c) {
      // Bit c of the cell says whether class c belongs to the row: a cell of binary 101 covers
      // classes 0 and 2 and skips class 1.
      if ((row.cells[i] >> c & 1u) == 0) continue;
      // The class carries an index into the table of languages, and that one language speaks for
      // its class.
      const std::string texts = TextsLanguage(TableLanguages().begin()[input.classes[c].index].id).name;
      // Two different languages of texts in one row leave no single right answer, so the row
      // claims none. Languages that share the same texts pass this test.
      if (!language.empty() && language != texts) return "";
      language = texts;
    }
  }
  return language;
}

// What the module does in a row, event by event: the message boxes and
// dialogs drawn as the user meets them, every other event as its line.
std::string WhatItDoes(const Outcome& outcome, const std::string& language) {
  // Relies on the order of the lines: line e belongs to event e, and the lines behind the last
  // event describe the result.
  const std::vector<std::string> lines = OutcomeLines(outcome);
  std::string items;
  for (std::size_t e = 0; e < lines.size(); ++e) {
    // Null marks a line past the events. The tests below depend on it, and such a line gets the
    // class result in place of its first word.
    const Event* event = e < outcome.events.size() ? &outcome.events[e] : nullptr;
    if (event != nullptr && event->kind == Event::Kind::kMessage) {
      items += "<li class=\"message\">" + MessageBox(*event, language) + "</li>";
    } else if (event != nullptr && event->kind == Event::Kind::kDialog) {
      items += "<li class=\"dialog\">" + DialogWindow(*event) + "</li>";
    } else {
      // Splits the line at its first space into a kind and the rest, so "a b c" gives "a" and "b
      // c". A line without a space is all kind; the test for npos is needed because npos + 1 wraps
      // to 0 and would repeat the whole line as the rest.
      const std::size_t space = lines[e].find(' ');
      const std::string kind = lines[e].substr(0, space);
      const std::string rest = space == std::string::npos ? "" : lines[e].substr(space + 1);
      items += "<li" + Attribute("class", event != nullptr ? kind : "result") + "><span class=\"kind\">" +
               Escape(kind) + "</span> <span class=\"value\">" + Escape(rest) + "</span></li>";
    }
  }
  return "<ol class=\"does\">" + items + "</ol>";
}

// Writes one table for an action. Each row is a tbody of its own with two lines, the inputs and
// the outcome below them, which lets the style sheet draw the pair as one card or as two table
// rows.
std::string ActionTable(const Exploration& exploration, const DecisionTable& table, const std::string& id) {
  const std::vector<Input>& inputs = exploration.inputs;
  std::string body = "<h2>" + Escape(exploration.action) + "</h2><p class=\"meta\">" +
                     Escape(TableHeading(exploration, table)) + "</p>";
  for (const std::string& note : TableNotes(exploration)) body += "<p class=\"note\">" + Escape(note) + "</p>";
  // The head has to name the columns in the order the cells are written below: row number, inputs,
  // number of cases.
  std::string head = "<th class=\"n\">#</th>";
  for (const Input& input : inputs) head += "<th>" + Escape(input.name) + "</th>";
  head += "<th class=\"cases\">Cases</th>";
  std::string rows;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const DecisionRow& row = table.rows[r];
    std::string cells = "<td class=\"n\" data-label=\"Row\">" + std::to_string(r + 1) + ".</td>";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The comparison depends on the exact word CellText uses for an input that does not matter;
      // with another word the cell would lose its grey style but keep its text.
      const std::string cell = CellText(inputs[i], row.cells[i]);
      cells += "<td" + Attribute("data-label", inputs[i].name) + (cell == "any" ? " class=\"any\"" : "") + ">" +
               Escape(cell) + "</td>";
    }
    cells += "<td class=\"cases\" data-label=\"Cases\">" + std::to_string(row.cases) + "</td>";
    // The id joins the action's id and the 1-based row number, as in a2-r3, so rows can be linked
    // to. The outcome cell spans all inputs and the two outer columns: with four inputs that is
    // six. The row holds an index into the table's outcomes, not the outcome itself.
    rows += "<tbody" + Attribute("id", id + "-r" + std::to_string(r + 1)) + " class=\"row\"><tr class=\"inputs\">" +
            cells + "</tr><tr class=\"outcome\"><td" + Attribute("colspan", std::to_string(inputs.size() + 2)) +
            "><span class=\"label\">What the module does</span>" +
            WhatItDoes(table.outcomes[row.outcome], RowLanguage(exploration, row)) + "</td></tr></tbody>";
  }
  // Six inputs are still drawn as columns, seven as cards. The style sheet has no rule for the
  // word cards; such a table simply keeps the basic layout.
  const char* layout = inputs.size() <= kMostColumns ? "decisions columns" : "decisions cards";
  return body + "<table" + Attribute("class", layout) + "><thead><tr>" + head + "</tr></thead>" + rows + "</table>";
}

}  // namespace

// Makes an index entry and an article for each result in one pass, so both have the same order and
// the same id. The count line appears in the title as well as in the header.
std::string HtmlReport(const std::vector<ScenarioResult>& results) {
  const Counts counts = Count(results);
  const std::string count = CountLine(counts);
  std::string index;
  std::string articles;
  for (std::size_t k = 0; k < results.size(); ++k) {
    const ScenarioResult& result = results[k];
    const std::string id = "scenario-" + std::to_string(k + 1);
    // Decides the article's border colour. A recorded run has nothing to fail against here and
    // counts as good, while a file that could not be played counts as failed.
    const bool good = result.scenario != nullptr && (result.recorded || result.passed());
    // Without a scenario there is no name to show, so the path of the file takes its place.
    const std::string name = result.scenario != nullptr ? Plain(result.scenario->name) : Plain(ReportPath(result.file));
    index += "<li><a href=\"#" + id + "\">" + Escape(name) + "</a> " + Verdict(result) + "</li>";
    const std::string body = result.scenario != nullptr ? PlayedScenario(result, k)
                                                        : "<h2>" + Escape(name) + " " + Verdict(result) +
                                                              "</h2><div class=\"unmet-box\" role=\"alert\"><h5>"
                                                              "The scenario file could not be played</h5><p>" +
                                                              Escape(Plain(result.error)) + "</p></div>";
    articles +=
        Element("article", Attribute("id", id) + " class=\"scenario " + (good ? "passed" : "failed") + "\"", body);
  }
  // The colour of this badge rests on the failed count alone, not on the flags worked out per
  // article.
  const std::string header = "<h1>kvhost play</h1><p class=\"counts\"><span class=\"badge " +
                             std::string(counts.failed == 0 ? "passed" : "failed") + "\">" + count +
                             "</span></p><ol class=\"runs\">" + index + "</ol>";
  // The members are given in the order PageParts declares them. The empty second one means that
  // the shared style is enough for this page.
  return Page({"kvhost play: " + count, "", header, articles, "what the run recorded"});
}

// The two lists run in parallel: table a belongs to exploration a. The loop ends with the shorter
// list, so neither is read past its end.
std::string ExploreHtmlReport(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables) {
  std::size_t cases = 0;
  std::string index;
  std::string articles;
  for (std::size_t a = 0; a < explorations.size() && a < tables.size(); ++a) {
    const Exploration& exploration = explorations[a];
    const DecisionTable& table = tables[a];
    cases += exploration.cases.size();
    // Target of the index link and also the prefix of the row ids in ActionTable, so the rows of
    // different actions cannot collide.
    const std::string id = "a" + std::to_string(a + 1);
    index += "<li><a href=\"#" + id + "\">" + Escape(exploration.action) + "</a> <span class=\"badge\">" +
             Escape(TableHeading(exploration, table)) + "</span></li>";
    articles +=
        Element("article", Attribute("id", id) + " class=\"scenario action\"", ActionTable(exploration, table, id));
  }
  // The singular is chosen for exactly one, so zero takes the plural: "1 action, 1 case" but "0
  // actions, 0 cases".
  const std::string count = std::to_string(explorations.size()) +
                            (explorations.size() == 1 ? " action, " : " actions, ") + std::to_string(cases) +
                            (cases == 1 ? " case" : " cases");
  const std::string header = "<h1>kvhost explore</h1><p class=\"counts\"><span class=\"badge\">" + count +
                             "</span></p><p>Every case each action was run in, joined into rows of the same "
                             "outcome; an input that does not change the outcome of a row reads <em>any</em>.</p>"
                             "<ol class=\"runs\">" +
                             index + "</ol>";
  // This page adds the style of the decision tables to the shared one, which still supplies the
  // message boxes and dialogs drawn inside the outcomes.
  return Page({"kvhost explore: " + count, kTableStyle, header, articles, "the cases the module was run in"});
}

}  // namespace kvhost
