// The page's bridge to kvhost. The page's script describes the click-through
// as a kvhost scenario (the computer, the starting properties, each page's
// set-up, clicks and validation, the driver buttons, the summary) and hands
// it over whole after every click; kvhost plays it from the start on the
// module linked in, as `kvhost play` would, and answers with its JSON. What
// the page shows is therefore what a play of the saved file shows.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files.h"
#include "HtmlReport.h"
#include "JsonText.h"
#include "Listing.h"
#include "Play.h"
#include "Record.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"
#include "Trace.h"
#include "setuphostsim/Module.h"

namespace {

// What kv_play adds to the play's JSON, one bit each.
constexpr int kWithRecorded = 1;  // the scenario with what the module did as its expectations
constexpr int kWithReport = 2;    // the play report's page
constexpr int kChecked = 4;       // the scenario's expectations are checked

constexpr const char* kModuleFile = "KVSuiteExt.so";

std::string g_answer;  // lives until the next call; the script copies it at once

const char* Answer(const Json& json) {
  g_answer = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  return g_answer.c_str();
}

Json Store(const Properties& store) {
  Json json = Json::object();
  for (const auto& [name, value] : store) json[Utf8(name)] = Utf8(value);
  return json;
}

// The file name the scenario goes by in kvhost's messages: the last part of
// what the page was given, so that nothing is written outside the working folder.
std::string FileName(const char* file) {
  const std::string name = file != nullptr ? file : "";
  const std::size_t slash = name.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return last.empty() || last == "." || last == ".." ? "scenario.json" : last;
}

}  // namespace

extern "C" {

// Every name a scenario can use, as `kvhost list --json` gives them.
EMSCRIPTEN_KEEPALIVE const char* kv_catalog() {
  sim::Module module;
  std::string error;
  const bool loaded = LoadModule(&module, kModuleFile, &error);
  const Listing listing =
      MakeListing({}, [&](const char* name) { return loaded && module.Find(name) != nullptr; });
  return Answer(listing.json);
}

// Plays the scenario `text`, named `file`: {"error"} for a scenario kvhost
// does not accept, else the scenario's part of `kvhost play --json`, with
// the trace of each step ("traces"), the store before ("before") and after
// each step ("stores"), and what `mode` asks for ("recorded", "report").
// The steps before `from` are played but left out of "steps", "traces" and
// "stores": a page that has shown them needs only the new ones.
EMSCRIPTEN_KEEPALIVE const char* kv_play(const char* text, const char* file, int mode, int from) {
  const std::string path = FileName(file);
  if (!WriteWholeFile(path, text)) return Answer({{"error", path + ": cannot be written"}});
  Scenario scenario;
  try {
    scenario = LoadScenario(path);
  } catch (const InputError& error) {
    return Answer({{"error", error.what()}});
  }
  Session session;
  std::string error;
  if (!session.Open(kModuleFile, /*realComputer=*/false, &error)) return Answer({{"error", error}});
  const ScenarioResult result = Play(session, scenario, (mode & kChecked) != 0, {});
  Json json = ResultsJson({result})["scenarios"][0];
  const std::size_t first = std::min(static_cast<std::size_t>(from < 0 ? 0 : from), result.steps.size());
  Json& steps = json["steps"];
  steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(std::min(first, steps.size())));
  json["from"] = first;
  json["played"] = result.steps.size();
  json["before"] = Store(first == 0 ? result.before : result.steps[first - 1].after);
  json["stores"] = Json::array();
  json["traces"] = Json::array();
  for (std::size_t i = first; i < result.steps.size(); ++i) {
    json["stores"].push_back(Store(result.steps[i].after));
    json["traces"].push_back(FormatStep(result, i, Paint{}));
  }
  if ((mode & kWithRecorded) != 0) json["recorded"] = Layout(Recorded(scenario, result));
  if ((mode & kWithReport) != 0) json["report"] = HtmlReport({result});
  return Answer(json);
}

}  // extern "C"
