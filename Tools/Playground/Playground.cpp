// The page's bridge to kvhost. The page's script describes the click-through
// as kvhost scenario steps (each page's set-up, clicks and validation, the
// driver buttons, the summary, on a computer with starting properties).
// kv_live plays each click's steps as it comes, on one session that lasts
// until the click-through starts over, as one play of the saved file would;
// kv_play plays a whole scenario on a fresh session: the saved file, or one
// that the tester loads, given as the file's bytes, which kvhost reads as it
// reads a file. A loaded scenario stays here, and kv_step answers for one of
// its steps at a time, so that a scenario of many steps costs the page what
// it shows. The answers are JSON, in the words of kvhost's JSON of a play.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Catalog.h"
#include "Files.h"
#include "HtmlPage.h"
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

// What kv_play adds to its answer, one bit each.
constexpr int kWithRecorded = 1;  // the scenario with what the module did as its expectations
constexpr int kChecked = 4;       // the scenario's expectations are checked
constexpr int kFreshModule = 16;  // kv_play ends the click-through's session first: the module loads afresh

constexpr const char* kModuleFile = "KVSuiteExt.so";

std::string g_answer;  // lives until the next call; the script copies it at once

const char* Answer(const Json& json) {
  g_answer = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  return g_answer.c_str();
}

const char* Refused(const std::string& error) { return Answer({{"error", error}}); }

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

// A scenario as kvhost has it, and what a play of it did; the result points into the scenario.
struct Played {
  Scenario scenario;
  ScenarioResult result;
  // The whole store after the first `folded` steps. A play keeps of each step's store only what its
  // reports show; the page shows all of it, folded from the store before the play and each step's
  // settings and writes. A replay asks for its steps in order, so each is folded once.
  Properties store;
  std::size_t folded = 0;
};

const Properties& StoreAfter(Played& played, std::size_t i) {
  if (played.folded == 0 || played.folded > i + 1) {
    played.store = played.result.before;
    played.folded = 0;
  }
  for (; played.folded <= i; ++played.folded) {
    for (const Event& event : played.result.steps[played.folded].events) {
      if (event.kind != Event::Kind::kUserSet && event.kind != Event::Kind::kWrite) continue;
      if (event.value) {
        played.store[event.name] = *event.value;
      } else {
        played.store.erase(event.name);
      }
    }
  }
  return played.store;
}

// Reads the scenario `bytes` as the file `file` would be read, its limits included; null with the
// reason in `error`. The file goes once it is read.
std::unique_ptr<Played> Read(const std::string& bytes, const char* file, std::string* error) {
  const std::string path = FileName(file);
  auto played = std::make_unique<Played>();
  try {
    WriteWholeFile(path, bytes);
    played->scenario = LoadScenario(path);
  } catch (const InputError& problem) {
    *error = problem.what();
    played.reset();
  }
  std::remove(path.c_str());
  return played;
}

// The scenario and its play without the steps: the file, its name and description, whether it passed, the
// computer, the store before the play ("before"), the steps played ("played") of how many ("total").
Json Head(const Played& played) {
  const ScenarioResult& result = played.result;
  return {{"file", result.file},
          {"name", played.scenario.name},
          {"description", played.scenario.description.value_or("")},
          {"passed", result.passed()},
          {"computer", ComputerJson(played.scenario.computer)},
          {"before", Store(result.before)},
          {"played", result.steps.size()},
          {"total", played.scenario.steps.size()}};
}

// One step as `kvhost play --json` gives it, with its trace ("trace"), the store after it ("store"), the
// message boxes drawn as the play report draws them ("windows"), and an unmet expectation's expected and
// actual value as the trace shows them.
Json StepAnswer(Played& played, std::size_t i) {
  const ScenarioResult& result = played.result;
  Json json = StepJson(result, i);
  if (i >= result.steps.size()) return json;
  const StepResult& step = result.steps[i];
  json["trace"] = FormatStep(result, i, Paint{});
  json["store"] = Store(StoreAfter(played, i));
  json["windows"] = Json::array();
  const std::string language = TextsLanguage(played.scenario.computer.language).name;
  for (const Event& event : step.events) {
    if (event.kind == Event::Kind::kMessage) json["windows"].push_back(html::MessageBox(event, language));
  }
  if (step.unmet) {
    json["unmet"]["expectedShown"] = Shown(ComparedJson(step.unmet->expected));
    json["unmet"]["actualShown"] = Shown(ComparedJson(step.unmet->actual));
  }
  return json;
}

// Every step in full: a click's few.
Json Whole(Played& played) {
  Json json = Head(played);
  json["steps"] = Json::array();
  for (std::size_t i = 0; i < played.result.steps.size(); ++i) json["steps"].push_back(StepAnswer(played, i));
  return json;
}

// Every step by its name and place alone, played or not, and whether it held: the rest comes from kv_step.
Json Outline(const Played& played) {
  Json json = Head(played);
  Json steps = Json::array();
  for (std::size_t i = 0; i < played.scenario.steps.size(); ++i) {
    const Step& step = played.scenario.steps[i];
    const bool reached = i < played.result.steps.size();
    steps.push_back({{"index", i + 1},
                     {"label", step.label},
                     {"place", step.path},
                     {"action", step.action ? Json(step.action->name) : Json(nullptr)},
                     {"played", reached},
                     {"unmet", reached && played.result.steps[i].unmet.has_value()}});
  }
  json["steps"] = std::move(steps);
  return json;
}

// The click-through's session, from the first step to the next start.
std::unique_ptr<Session> g_live;
// The last scenario that kv_play played, for kv_step.
std::unique_ptr<Played> g_loaded;

}  // namespace

extern "C" {

// Every name a scenario can use, as `kvhost list --json` gives them, and the
// largest file kvhost reads ("fileBytes").
EMSCRIPTEN_KEEPALIVE const char* kv_catalog() {
  sim::Module module;
  bool loaded = true;
  try {
    LoadModule(&module, kModuleFile);
  } catch (const InputError&) {
    loaded = false;
  }
  Listing listing = MakeListing({}, [&](const char* name) { return loaded && module.Find(name) != nullptr; });
  listing.json["fileBytes"] = kMaxFileBytes;
  return Answer(listing.json);
}

// Plays the scenario file of `length` bytes at `bytes`, named `file`, on a
// fresh session: {"error"} for a scenario kvhost does not accept, else its
// Outline(), and with kWithRecorded the scenario recorded ("recorded").
EMSCRIPTEN_KEEPALIVE const char* kv_play(const char* bytes, int length, const char* file, int mode) {
  std::string error;
  std::unique_ptr<Played> played = Read(std::string(bytes, static_cast<std::size_t>(length)), file, &error);
  if (!played) return Refused(error);
  // The module is one for the whole program: a session alive holds it loaded, with what the sample
  // actions kept; the click-through's offers no sample action.
  if ((mode & kFreshModule) != 0) g_live.reset();
  g_loaded.reset();
  Session session;
  try {
    session.Open(kModuleFile, /*realComputer=*/false);
  } catch (const InputError& problem) {
    return Refused(problem.what());
  }
  played->result = Play(session, played->scenario, (mode & kChecked) != 0, {});
  Json json = Outline(*played);
  if ((mode & kWithRecorded) != 0) json["recorded"] = Layout(Recorded(played->scenario, played->result));
  g_loaded = std::move(played);
  return Answer(json);
}

// Step `index` (from 0) of the scenario that kv_play played last, as StepAnswer() gives it.
EMSCRIPTEN_KEEPALIVE const char* kv_step(int index) {
  if (!g_loaded || index < 0 || static_cast<std::size_t>(index) >= g_loaded->scenario.steps.size()) {
    return Refused("no such step");
  }
  return Answer(StepAnswer(*g_loaded, static_cast<std::size_t>(index)));
}

// Plays the steps of `text` on the click-through's session, a fresh one with
// `start`: the scenario's computer (the same each time) and, at the start,
// its starting properties. {"error"} for steps kvhost does not accept, which
// then change nothing; else Whole(), its steps numbered from 1.
EMSCRIPTEN_KEEPALIVE const char* kv_live(const char* text, int start) {
  std::string error;
  const std::unique_ptr<Played> played = Read(text, "playground.json", &error);
  if (!played) return Refused(error);
  if (start != 0 || !g_live) {
    g_live = std::make_unique<Session>();
    try {
      g_live->Open(kModuleFile, /*realComputer=*/false);
    } catch (const InputError& problem) {
      g_live.reset();
      return Refused(problem.what());
    }
  }
  played->result = Play(*g_live, played->scenario, /*check=*/false, {});
  return Answer(Whole(*played));
}

}  // extern "C"
