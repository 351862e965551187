#include "ExploreCommand.h"

#include <cstdlib>

#include "DecisionTable.h"
#include "Diff.h"
#include "DiffReport.h"
#include "ExploreJson.h"
#include "ExploreReader.h"
#include "Files.h"
#include "HtmlReport.h"
#include "Scenario.h"
#include "TableFormats.h"
#include "Text.h"
#include "Trace.h"

namespace {

constexpr int kAgree = 0;
constexpr int kDiffer = 1;

std::vector<const sim::ActionRow*> ActionsNamed(const std::vector<std::string>& names) {
  std::vector<const sim::ActionRow*> actions;
  for (const std::string& name : names) actions.push_back(&ActionNamed(name));
  return actions;
}

std::vector<const sim::ActionRow*> AllActions() {
  std::vector<const sim::ActionRow*> actions;
  for (const sim::ActionRow& action : sim::Actions()) actions.push_back(&action);
  return actions;
}

ExploreOptions ExploreOptionsOf(const Options& options) {
  ExploreOptions explore;
  explore.allLanguages = options.allLanguages;
  if (options.maxCases != 0) explore.maxCases = options.maxCases;
  return explore;
}

TableFormat FormatOf(const Options& options, bool tables) {
  TableFormat format = TableFormat::kText;
  if (options.format.empty()) return format;
  if (!ParseTableFormat(options.format, &format) ||
      (!tables && format != TableFormat::kText && format != TableFormat::kJson)) {
    throw InputError("unknown format \"" + options.format + "\" (" +
                     (tables ? "text, markdown, csv or json" : "text or json") + ")");
  }
  return format;
}

const Exploration* Named(const std::vector<Exploration>& explorations, const std::string& action) {
  for (const Exploration& exploration : explorations) {
    if (exploration.action == action) return &exploration;
  }
  return nullptr;
}

bool Varied(InputKind kind) { return kind != InputKind::kWindows && kind != InputKind::kLanguage; }

// A's inputs, then those only B reads, then the Windows version and the language.
std::vector<Input> Union(const std::vector<Input>& a, const std::vector<Input>& b) {
  std::vector<Input> inputs;
  std::vector<Input> computer;
  for (const Input& input : a) (Varied(input.kind) ? inputs : computer).push_back(input);
  for (const Input& input : b) {
    if (!Varied(input.kind)) continue;
    bool known = false;
    for (const Input& mine : inputs) known = known || mine.name == input.name;
    if (!known) inputs.push_back(input);
  }
  inputs.insert(inputs.end(), computer.begin(), computer.end());
  return inputs;
}

}  // namespace

DiffSide::DiffSide(const std::string& file) : file_(file) {
  const std::string suffix = ".json";
  module_ = file.size() < suffix.size() || Lower(file.substr(file.size() - suffix.size())) != suffix;
  if (module_) {
    session_ = std::make_unique<Session>();
    std::string error;
    if (!session_->Open(file, /*realComputer=*/false, &error)) throw InputError(error);
    return;
  }
  std::string text;
  loaded_ = ExplorationsFromJson(ReadJsonFile(file, &text), file);
}

DiffSide::~DiffSide() = default;

Exploration DiffSide::Explore(const sim::ActionRow& action, const ExploreOptions& options,
                              const std::vector<Input>* space) {
  return ::Explore(*session_, action, options, space);
}

bool DiffSide::Has(const sim::ActionRow& action) const {
  return module_ ? session_->Exports(action) : Named(loaded_, action.name) != nullptr;
}

std::pair<std::vector<Exploration>, std::vector<Exploration>> ExploreBoth(DiffSide& a, DiffSide& b,
                                                                          std::vector<const sim::ActionRow*> actions,
                                                                          ExploreOptions options) {
  const std::vector<Exploration>* json = a.loaded() != nullptr ? a.loaded() : b.loaded();
  if (actions.empty() && json != nullptr) {
    for (const Exploration& exploration : *json) actions.push_back(sim::FindAction(exploration.action));
  } else if (actions.empty()) {
    actions = AllActions();
  }
  // A module is explored with the bound the JSON was made with, so both run the same cases.
  if (json != nullptr && !json->empty() && json->front().maxCases != 0) options.maxCases = json->front().maxCases;

  std::pair<std::vector<Exploration>, std::vector<Exploration>> both;
  for (const sim::ActionRow* action : actions) {
    const bool inA = a.Has(*action);
    const bool inB = b.Has(*action);
    const Exploration* fromA = a.loaded() != nullptr ? Named(*a.loaded(), action->name) : nullptr;
    const Exploration* fromB = b.loaded() != nullptr ? Named(*b.loaded(), action->name) : nullptr;
    if (!inA || !inB) {
      // Explored on one side only: the comparison says so.
      if (inA) both.first.push_back(fromA != nullptr ? *fromA : a.Explore(*action, options, nullptr));
      if (inB) both.second.push_back(fromB != nullptr ? *fromB : b.Explore(*action, options, nullptr));
      continue;
    }
    if (fromA != nullptr && fromB != nullptr) {
      both.first.push_back(*fromA);
      both.second.push_back(*fromB);
    } else if (fromA != nullptr) {
      both.first.push_back(*fromA);
      both.second.push_back(b.Explore(*action, options, &fromA->inputs));
    } else if (fromB != nullptr) {
      both.first.push_back(a.Explore(*action, options, &fromB->inputs));
      both.second.push_back(*fromB);
    } else {
      Exploration left = a.Explore(*action, options, nullptr);
      Exploration right = b.Explore(*action, options, nullptr);
      if (!(left.inputs == right.inputs)) {
        const std::vector<Input> space = Union(left.inputs, right.inputs);
        left = a.Explore(*action, options, &space);
        right = b.Explore(*action, options, &space);
      }
      both.first.push_back(std::move(left));
      both.second.push_back(std::move(right));
    }
  }
  return both;
}

int ExploreCommand(const Options& options, Console& console) {
  const TableFormat format = FormatOf(options, /*tables=*/true);
  const std::vector<const sim::ActionRow*> actions = options.arguments.empty() ? AllActions()
                                                                               : ActionsNamed(options.arguments);
  const ExploreOptions explore = ExploreOptionsOf(options);
  Session session;
  std::string error;
  if (!session.Open(options.module, /*realComputer=*/false, &error)) throw InputError(error);
  console.EnableProgress(ShowProgress(console.errorTerminal(), console.outputTerminal(), /*traceOnOutput=*/false));

  std::vector<Exploration> explorations;
  std::vector<DecisionTable> tables;
  for (const sim::ActionRow* action : actions) {
    if (!session.Exports(*action)) throw InputError("the module does not export " + std::string(action->name));
    console.Progress("kvhost: exploring " + std::string(action->name) + ", action " +
                     std::to_string(explorations.size() + 1) + " of " + std::to_string(actions.size()));
    explorations.push_back(Explore(session, *action, explore));
    if (explorations.back().bounded()) console.Problem(std::string(action->name) + ": " + explorations.back().note);
    tables.push_back(MakeTable(explorations.back()));
  }
  console.EndProgress();

  std::string text;
  switch (format) {
    case TableFormat::kText:
      for (std::size_t i = 0; i < explorations.size(); ++i) text += TableText(explorations[i], tables[i]);
      break;
    case TableFormat::kMarkdown:
      for (std::size_t i = 0; i < explorations.size(); ++i) text += TableMarkdown(explorations[i], tables[i]);
      break;
    case TableFormat::kCsv:
      text = TableCsv(explorations, tables);
      break;
    case TableFormat::kJson: {
      std::vector<Json> rows;
      for (std::size_t i = 0; i < explorations.size(); ++i) rows.push_back(TableJson(explorations[i], tables[i]));
      text = EscapeC1(ExplorationsText(explorations, explore, &rows));
      break;
    }
  }
  console.Out(text);
  if (!options.html.empty() && !WriteWholeFile(options.html, ExploreHtmlReport(explorations, tables))) {
    throw InputError("cannot write the HTML report " + options.html);
  }
  return 0;
}

int DiffCommand(const Options& options, Console& console) {
  const TableFormat format = FormatOf(options, /*tables=*/false);
  if (options.arguments.size() < 2) {
    throw InputError("diff needs two sides: kvhost diff A B [ACTION]..., each a module or explore's JSON");
  }
  DiffSide a(options.arguments[0]);
  DiffSide b(options.arguments[1]);
  const std::vector<const sim::ActionRow*> actions =
      ActionsNamed(std::vector<std::string>(options.arguments.begin() + 2, options.arguments.end()));
  const auto [left, right] = ExploreBoth(a, b, actions, ExploreOptionsOf(options));
  Comparison comparison = Compare(left, right);
  comparison.a = a.file();
  comparison.b = b.file();
  console.Out(format == TableFormat::kJson ? EscapeC1(Layout(ComparisonJson(comparison))) : ComparisonText(comparison));
  return comparison.differing() == 0 ? kAgree : kDiffer;
}
