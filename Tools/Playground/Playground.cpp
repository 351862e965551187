// The page's bridge to kvhost. The page's script describes the click-through
// as kvhost scenario steps (each page's set-up, clicks and validation, the
// driver buttons, the summary, on a computer with starting properties).
// kv_live plays each click's steps as it comes, on one session that lasts
// until the click-through starts over, as one play of the saved file would;
// kv_play plays a whole scenario on a fresh session: the saved file, or one
// that the tester loads. Both answer with kvhost's JSON of a play.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "HtmlReport.h"
#include "JsonText.h"
#include "Listing.h"
#include "Play.h"
#include "Record.h"
#include "RunJson.h"
#include "RunTrace.h"
#include "Scenario.h"
#include "Session.h"
#include "Shared.h"
#include "Text.h"
#include "setuphostsim/Module.h"

using namespace kvhost;  // the glue speaks kvhost's own types throughout

namespace {

// What kv_play adds to the play's JSON, one bit each.
constexpr int kWithRecorded = 1;      // the scenario with what the module did as its expectations
constexpr int kWithReport = 2;        // the play report's page
constexpr int kChecked = 4;           // the scenario's expectations are checked
constexpr int kReportOfMessages = 8;  // the play report's page, where a message box was shown
constexpr int kFreshModule = 16;      // kv_play ends the click-through's session first: the module loads afresh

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

bool ShowsMessage(const ScenarioResult& result) {
  for (const StepResult& step : result.steps) {
    for (const Event& event : step.events) {
      if (event.kind == Event::Kind::kMessage) return true;
    }
  }
  return false;
}

// Reads the scenario `text` as the file `file`; null with the reason in `error`.
std::unique_ptr<Scenario> Read(const char* text, const char* file, std::string* error) {
  const std::string path = FileName(file);
  auto scenario = std::make_unique<Scenario>();
  try {
    WriteWholeFile(path, text);
    *scenario = LoadScenario(path);
  } catch (const InputError& problem) {
    *error = problem.what();
    return nullptr;
  }
  return scenario;
}

// The scenario's part of `kvhost play --json`, each played step with its
// trace ("trace") and the store after it ("store"), the store before the
// play ("before"), the number of steps played ("played"), and what `mode`
// asks for ("recorded", "report").
Json Played(const Scenario& scenario, const ScenarioResult& result, int mode) {
  Json json = ResultsJson({result})["scenarios"][0];
  json["before"] = Store(result.before);
  json["played"] = result.steps.size();
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    json["steps"][i]["trace"] = FormatStep(result, i, Paint{});
    json["steps"][i]["store"] = Store(result.steps[i].after);
  }
  if ((mode & kWithRecorded) != 0) json["recorded"] = Layout(Recorded(scenario, result));
  if ((mode & kWithReport) != 0 || ((mode & kReportOfMessages) != 0 && ShowsMessage(result))) {
    json["report"] = HtmlReport({result});
  }
  return json;
}

// The click-through's session, from the first step to the next start.
std::unique_ptr<Session> g_live;

}  // namespace

extern "C" {

// Every name a scenario can use, as `kvhost list --json` gives them.
EMSCRIPTEN_KEEPALIVE const char* kv_catalog() {
  sim::Module module;
  bool loaded = true;
  try {
    LoadModule(&module, kModuleFile);
  } catch (const InputError&) {
    loaded = false;
  }
  const Listing listing = MakeListing({}, [&](const char* name) { return loaded && module.Find(name) != nullptr; });
  return Answer(listing.json);
}

// Plays the scenario `text`, named `file`, on a fresh session: {"error"} for
// a scenario kvhost does not accept, else Played().
EMSCRIPTEN_KEEPALIVE const char* kv_play(const char* text, const char* file, int mode) {
  std::string error;
  const std::unique_ptr<Scenario> scenario = Read(text, file, &error);
  if (!scenario) return Answer({{"error", error}});
  // The module is one for the whole program: a session alive holds it loaded, with what the sample
  // actions kept; the click-through's offers no sample action.
  if ((mode & kFreshModule) != 0) g_live.reset();
  Session session;
  try {
    session.Open(kModuleFile, /*realComputer=*/false);
  } catch (const InputError& problem) {
    return Answer({{"error", problem.what()}});
  }
  return Answer(Played(*scenario, Play(session, *scenario, (mode & kChecked) != 0, {}), mode));
}

// Plays the steps of `text` on the click-through's session, a fresh one with
// `start`: the scenario's computer (the same each time) and, at the start,
// its starting properties. {"error"} for steps kvhost does not accept, which
// then change nothing; else Played(), its steps numbered from 1.
EMSCRIPTEN_KEEPALIVE const char* kv_live(const char* text, int start, int mode) {
  std::string error;
  const std::unique_ptr<Scenario> scenario = Read(text, "playground.json", &error);
  if (!scenario) return Answer({{"error", error}});
  if (start != 0 || !g_live) {
    g_live = std::make_unique<Session>();
    try {
      g_live->Open(kModuleFile, /*realComputer=*/false);
    } catch (const InputError& problem) {
      g_live.reset();
      return Answer({{"error", problem.what()}});
    }
  }
  return Answer(Played(*scenario, Play(*g_live, *scenario, /*check=*/false, {}), mode));
}

}  // extern "C"
