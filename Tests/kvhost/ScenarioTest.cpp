// Reading scenarios: every error names the file, the line and column, the
// step as the trace counts it and the place in the document, each once; and
// the JSON helpers behind that: the places of a document and the layout of
// the files kvhost writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "JsonText.h"
#include "Scenario.h"
#include "TemporaryFiles.h"

namespace kvhost {

namespace {

// The file's name is different each time, so the caller gets it through path to build the text it
// expects. The path is set before loading and is only text by the time the caller reads it: the
// file is gone once this returns.
std::string ErrorOf(const std::string& text, std::string* path) {
  const ScenarioFile file(text);
  *path = file.path();
  // Only InputError is turned into text. Another exception leaves this function and fails the test
  // by itself.
  try {
    LoadScenario(file.path());
  } catch (const InputError& error) {
    return error.what();
  }
  // Equals none of the expected errors, so a scenario that loads when it shouldn't shows up as a
  // plain mismatch.
  return "(no error)";
}

TEST(ScenarioErrors, NameTheirPlaceOnce) {
  const struct {
    const char* text;
    const char* error;  // after the file's name
  } cases[] = {
      // A bare action's name is a step like any other.
      {R"({"steps": ["InitSummary", "Nope"]})",
       R"(:1:27: step 2: steps[1]: unknown action "Nope" (kvhost list shows the module's actions))"},
      // Steps are counted as the trace counts them: a page's set-up and clicks come first.
      {"{\"steps\": [\n"
       "  {\"page\": \"Client\", \"setup\": \"InitClientFeatures\",\n"
       "   \"clicks\": [{\"click\": {\"TAVROWS\": \"true\"}}, {\"action\": \"Nope\"}]}\n"
       "]}",
       R"(:3:58: step 3: steps[0].clicks[1].action: unknown action "Nope" (kvhost list shows the module's actions))"},
      {"{\"steps\": [\n"
       "  {\"page\": \"Client\", \"setup\": \"InitClientFeatures\", \"expect\": {\"properties\": {}}},\n"
       "  {\"page\": \"Admin\", \"validate\": [\"ValidateAdminFeatures\", {\"action\": \"ValidateTavroAdminTool\", \"host\": {\"refuse\": [\"IHost\"]}}]}\n"
       "]}",
       R"(:3:116: step 4: steps[1].validate[1].host.refuse[0]: unknown interface "IHost" (HostApi or HostApiBasic))"},
      // A value of the wrong type is said once, at the value's own place.
      {R"({"steps": [{"action": 3}]})", R"(:1:23: step 1: steps[0].action: must be a string)"},
      {R"({"computer": {"windows": 3}, "steps": ["InitSummary"]})", R"(:1:26: computer.windows: must be a string)"},
      {R"({"computer": {"language": "tlh"}, "steps": ["InitSummary"]})",
       R"(:1:27: computer.language: unknown language "tlh" (a name such as de, de-AT or zh-TW, or a language id such as 0x0C07; kvhost list languages shows the names))"},
      {R"({"steps": [{"action": "InitSummary", "expects": {}}]})",
       R"(:1:38: step 1: steps[0]: unknown key "expects" (did you mean expect?))"},
      {R"({"steps": [{"action": "InitSummary", "wait": 1}]})",
       R"(:1:38: step 1: steps[0]: unknown key "wait" (known: name, computer, set, click, action, host, expect))"},
      {R"({"steps": [{"set": {"FEATURE[X].actionState": 1}}], "extraProperties": ["FEATURE[X].actionState"]})",
       R"(:1:47: step 1: steps[0].set["FEATURE[X].actionState"]: must be a string)"},
      // ... past a key with escapes, spaces and line breaks before the colon, and counted in characters.
      {"{\"steps\": [{\"set\": {\"a\\\"\xC3\xA9\" \n :\n  [1]}}], \"extraProperties\": [\"a\\\"\xC3\xA9\"]}",
       ":3:3: step 1: steps[0].set[\"a\\\"\xC3\xA9\"]: must be a string"},
      {"{\"name\": \"\xC3\xA9\xC3\xA9\", \"computer\": {\"windows\": \"vista2\"}, \"steps\": [\"InitSummary\"]}",
       ":1:40: computer.windows: unknown Windows version \"vista2\" (one of 2000, xp, xp-x64, 2003, vista, 7, 8, 8.1, 10, 11 or "
       "major.minor[.build])"},
      {R"({"steps": [{"action": "InitSummary", "expect": {"messages": [{"style": 4294967296}]}}]})",
       R"(:1:72: step 1: steps[0].expect.messages[0].style: must be a whole number from -2147483648 to 2147483647)"},
      {R"({"steps": [{"action": "InitSummary", "expect": {"result": "S_MAYBE"}}]})",
       R"(:1:59: step 1: steps[0].expect.result: unknown result "S_MAYBE" (S_OK, E_OUTOFMEMORY, E_POINTER, E_INVALIDARG or a number))"},
      // Where the key is the fault, at the key.
      {R"({"steps": [{"action": "InitSummary", "expect": {"verdict": true}}]})",
       R"(:1:49: step 1: steps[0].expect.verdict: InitSummary gives no verdict)"},
      {R"({"steps": [{"set": {"XP": "1"}, "expect": {"log": []}}]})",
       R"(:1:44: step 1: steps[0].expect.log: the step runs no action)"},
      {R"({"description": ["not", "a", "string"], "steps": ["InitSummary"]})",
       R"(:1:17: description: must be a string)"},
      {R"({"name": "no steps"})", R"(:1:1: steps: the scenario needs a list of steps)"},
      {R"({"steps": []})", R"(:1:11: steps: the scenario needs a list of steps)"},
      // A click is one checkbox and a value: a second would go unplayed, a null has no click to make.
      {R"({"steps": [{"click": {"TAVROWS": "true", "TAVROKIOSK": "true"}}]})",
       R"(:1:22: step 1: steps[0].click: must name one checkbox and its new value, such as {"TAVROWS": "true"})"},
      {R"({"steps": [{"click": {"TAVROWS": null}}]})",
       R"(:1:22: step 1: steps[0].click: must name one checkbox and its new value, such as {"TAVROWS": "true"})"},
      {R"({"steps": [{"page": "P"}]})",
       R"(:1:12: step 1: steps[0]: the page has no step: give a set-up, clicks, validation or expectations)"},
      {R"({"steps": [{"page": "P", "setup": "InitClientFeatures", "name": "checked"}]})",
       R"(:1:57: step 2: steps[0].name: names the page's check after its validation, but the page has no "expect")"},
      // Keys given twice: the parser would keep the last one.
      {R"({"name": "a", "name": "b", "steps": ["InitSummary"]})",
       R"(:1:15: the key "name" is given twice (first at 1:2))"},
      {"{\"steps\": [{\"set\": {\n  \"TAVROWS\": \"true\",\n  \"TAVROWS\": \"\"}}]}",
       R"(:3:3: steps[0].set: the key "TAVROWS" is given twice (first at 2:3))"},
      // A product named twice, by two of its names.
      {R"({"computer": {"products": {"kiosk": "installed", "Tavro Kiosk": "absent"}}, "steps": ["InitSummary"]})",
       R"(:1:50: computer.products["Tavro Kiosk"]: names the product kiosk a second time (first as "kiosk"))"},
  };
  for (const auto& row : cases) {
    std::string path;
    const std::string error = ErrorOf(row.text, &path);
    EXPECT_EQ(error, path + row.error) << row.text;
  }
}

std::string ParseError(const std::string& text) {
  try {
    ParseScenario("s.json", text);
  } catch (const InputError& error) {
    return error.what();
  }
  return "";
}

// Each cap takes a file right at it and refuses one past it, with its own
// message. (The caps of steps and properties are the command tests', in
// processes of their own: a file at them takes a few hundred megabytes.)
TEST(ScenarioCaps, TakeAFileAtEachCapAndRefuseOneMore) {
  const auto nested = [](std::size_t levels) {
    // The scenario's own object is the first level.
    return "{\"steps\": [\"InitSummary\"], \"description\": " + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  const auto style = [](const char* number) {
    return std::string(R"({"steps": [{"action": "InitSummary", "expect": {"messages": [{"style": )") + number +
           "}]}}]}";
  };
  const std::string styleRange = "must be a whole number from -2147483648 to 2147483647";
  const struct {
    std::string text;
    std::string refusal;  // the end of the message; empty: taken
  } cases[] = {
      // 64 levels parse (and the description is then no string); 65 do not.
      {nested(kMaxJsonDepth), "description: must be a string"},
      {nested(kMaxJsonDepth + 1), "nested more than 64 levels deep"},
      {style("2147483647"), ""},
      {style("-2147483648"), ""},
      {style("2147483648"), styleRange},
      {style("4294967295"), styleRange},
      {style("4294967296"), styleRange},
      {style("-2147483649"), styleRange},
      {style("-4294967296"), styleRange},
  };
  for (const auto& row : cases) {
    const std::string error = ParseError(row.text);
    const std::string shown = row.text.substr(0, 80);
    if (row.refusal.empty()) {
      EXPECT_EQ(error, "") << shown;
    } else {
      ASSERT_GE(error.size(), row.refusal.size()) << shown;
      EXPECT_EQ(error.substr(error.size() - row.refusal.size()), row.refusal) << shown;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
  }
}

// At the last character the parser read: the end of the token it did not expect.
TEST(ScenarioErrors, MalformedJsonIsPlacedByTheParser) {
  // These texts never become a document, so the error has neither a step nor a place in it, just
  // the line and column.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"steps\": [\n  \"InitSummary\"\n  \"InitMaintSummary\"\n]}",
       ":3:20: syntax error while parsing array - unexpected string literal; expected ']'"},
      // Columns are characters, not bytes.
      {"{\"name\": \"\xC3\xA9t\xC3\xA9\" \"steps\": []}",
       ":1:22: syntax error while parsing object - unexpected string literal; expected '}'"},
      {"", ":1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const auto& row : cases) {
    std::string path;
    const std::string error = ErrorOf(row.text, &path);
    EXPECT_EQ(error, path + row.error) << row.text;
  }
}

TEST(Scenarios, NumberAndLabelTheirStepsAsTheTraceShowsThem) {
  const std::string longValue(300, 'y');
  const ScenarioFile file(
      "{\n"
      "  \"name\": \"labels\", \"description\": \"what each step is called\",\n"
      "  \"steps\": [\n"
      "    {\"page\": \"Client\", \"name\": \"all ticked\", \"setup\": \"InitClientFeatures\",\n"
      "     \"clicks\": [{\"click\": {\"TAVROWS\": \"true\"}}], \"validate\": [\"ValidateTavroWS\"],\n"
      "     \"expect\": {\"properties\": {\"TAVROWS\": \"true\"}}},\n"
      "    {\"set\": {\"Param1\": \"" +
      longValue +
      "\"}, \"action\": \"KVSuiteExt_Validate\"},\n"
      "    {\"name\": \"mine\", \"action\": \"InitSummary\"},\n"
      "    {\"computer\": {\"language\": \"de-AT\"}}\n"
      "  ]\n"
      "}\n");
  const Scenario scenario = LoadScenario(file.path());
  const struct {
    const char* label;
    const char* path;
    const char* pointer;
    bool pageCheck;
  } expected[] = {
      {"Client, set-up: InitClientFeatures", "steps[0].setup", "/steps/0/setup", false},
      {"Client, click TAVROWS = \"true\" (Clicked_TavroWS)", "steps[0].clicks[0]", "/steps/0/clicks/0", false},
      {"Client, validation: ValidateTavroWS", "steps[0].validate[0]", "/steps/0/validate/0", false},
      {"Client, all ticked", "steps[0]", "/steps/0", true},
      {"set Param1 = \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\"... (300 characters), then KVSuiteExt_Validate",
       "steps[1]", "/steps/1", false},
      {"mine", "steps[2]", "/steps/2", false},
      {"change the computer", "steps[3]", "/steps/3", false},
  };
  ASSERT_EQ(scenario.steps.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    EXPECT_EQ(scenario.steps[i].label, expected[i].label) << "step " << i + 1;
    EXPECT_EQ(scenario.steps[i].path, expected[i].path) << "step " << i + 1;
    EXPECT_EQ(PointerOf(scenario.steps[i].path), expected[i].pointer) << "step " << i + 1;
    EXPECT_EQ(scenario.steps[i].pageCheck, expected[i].pageCheck) << "step " << i + 1;
  }
  EXPECT_EQ(scenario.steps[1].set.size(), 1u);
  EXPECT_EQ(scenario.steps[4].set[0].second->size(), 300u) << "the value itself is whole";
  EXPECT_EQ(scenario.steps[6].computer->language, std::optional<WORD>(0x0C07));
  EXPECT_EQ(PlaceText(scenario, "steps[2].action"), file.path() + ":8:22");
  EXPECT_EQ(scenario.description, std::optional<std::string>("what each step is called"));
}

// A large file's steps are read as a second pass of the parser hands them
// over; any file reads the same both ways: the same steps, or the same
// problems in the same order, those of the parts after "steps" included.
TEST(Scenarios, ReadTheSameFromTheDocumentAndAsParsed) {
  std::string many = R"({"steps": [)";
  for (int i = 0; i < 25; ++i) many += std::string(i == 0 ? "" : ", ") + "\"Nope" + std::to_string(i) + "\"";
  many += "]}";
  const std::string cases[] = {
      // What a step names is checked against the file's extraProperties, given after the steps.
      R"({"name": "n", "steps": [{"page": "Client", "setup": "InitClientFeatures",
          "clicks": [{"click": {"TAVROWS": "true"}}], "expect": {"properties": {"Mine": "1"}}},
          {"set": {"Mine": "2"}, "action": "InitSummary"}, "InitMaintSummary"],
          "extraProperties": ["Mine"], "computer": {"language": "de-AT"}})",
      // Problems before, among and after the steps.
      R"({"wat": 1, "steps": [{"action": "Nope"}, {"set": {"Unknown": "1"}}], "computer": {"windows": 3}, "who": 2})",
      many,
      R"({"steps": {"InitSummary": 1}})",
      R"({"steps": []})",
      // Only the root's "steps" is read as parsed.
      R"({"description": {"steps": ["InitSummary"]}, "steps": ["InitSummary", {"set": {"steps": "x"}}]})",
      R"({"steps": ["InitSummary"], "steps": ["InitMaintSummary"]})",
  };
  const auto read = [](const std::string& text, StepReading reading) {
    try {
      const Scenario scenario = ParseScenario("s.json", text, reading);
      std::string steps = scenario.name + " extra " + std::to_string(scenario.extraProperties.size()) + "\n";
      for (const Step& step : scenario.steps) {
        steps += step.path + " " + step.label + " page " + (step.page ? *step.page : "-") + " expects " +
                 std::to_string(step.expect.properties.size()) + " computer " + (step.computer ? "yes" : "no") + "\n";
      }
      return steps;
    } catch (const InputError& error) {
      return std::string("error ") + error.what();
    }
  };
  for (const std::string& text : cases) {
    const std::string fromDocument = read(text, StepReading::kFromDocument);
    EXPECT_EQ(read(text, StepReading::kAsParsed), fromDocument) << text;
    EXPECT_EQ(read(text, StepReading::kBySize), fromDocument) << text;
  }
  // The first case plays; the second and the third report what they hold, in the file's order.
  EXPECT_EQ(read(cases[0], StepReading::kAsParsed).rfind("n extra 1\nsteps[0].setup Client, set-up", 0), 0u);
  const std::string second = read(cases[1], StepReading::kAsParsed);
  EXPECT_LT(second.find("unknown key \"who\""), second.find("computer.windows"));
  EXPECT_LT(second.find("computer.windows"), second.find("unknown action \"Nope\""));
  EXPECT_LT(second.find("unknown action \"Nope\""), second.find("unknown property \"Unknown\""));
  EXPECT_NE(read(many, StepReading::kAsParsed).find("more than 20 problems"), std::string::npos);
}

// The elements of the root's list, each handed over as it is read and null in its place.
TEST(JsonText, HandsOverTheElementsOfTheRootsListAsItReadsThem) {
  std::vector<std::string> taken;
  const Json document = ParseJson("t.json", R"({"a": 1, "steps": [1, {"x": [2]}, "s"], "z": {"steps": [3]}, "b": [4]})",
                                  ListTaker{"steps", [&](std::size_t i, const Json& element) {
                                              taken.push_back(std::to_string(i) + " " + element.dump());
                                            }});
  EXPECT_EQ(taken, (std::vector<std::string>{"0 1", "1 {\"x\":[2]}", "2 \"s\""}));
  EXPECT_EQ(document.dump(), R"({"a":1,"steps":[null,null,null],"z":{"steps":[3]},"b":[4]})");
  EXPECT_EQ(ParseJson("t.json", R"({"steps": [1, 2]})", ListTaker{"steps", nullptr}).dump(),
            R"({"steps":[null,null]})");
}

TEST(JsonPlaces, FindsEachMemberAtItsKeyAndEachElementAtItsValue) {
  const std::string text = "{\"a\": [1, {\"\xC3\xA9\": \"x\",\n \"b c\": [true, null]}],\n\"d\":{}}";
  const JsonPlaces places(text);
  const struct {
    // Written as Member builds it, with keys that aren't plain names quoted in brackets. The empty
    // path is the document itself, and a path that leads nowhere falls back to 1:1.
    const char* path;
    std::size_t line;
    std::size_t column;
  } cases[] = {
      {"", 1, 1},
      {"a", 1, 2},
      {"a[0]", 1, 8},
      {"a[1]", 1, 11},
      {"a[1][\"\xC3\xA9\"]", 1, 12},
      {"a[1][\"b c\"]", 2, 2},
      {"a[1][\"b c\"][1]", 2, 16},
      {"d", 3, 1},
      {"nowhere", 1, 1},
  };
  for (const auto& row : cases) {
    const TextPosition position = places.Find(row.path);
    EXPECT_EQ(position.line, row.line) << row.path;
    EXPECT_EQ(position.column, row.column) << row.path;
  }
  EXPECT_FALSE(places.duplicate());
  // At the top of the document there is no object to join to, so the key stands without a dot.
  EXPECT_EQ(Member("", "steps"), "steps");
  EXPECT_EQ(Member("steps[0]", "expect"), "steps[0].expect");
  EXPECT_EQ(Member("set", "FEATURE[X].actionState"), "set[\"FEATURE[X].actionState\"]");
  // A key that starts with a digit is quoted like one with dots or brackets.
  EXPECT_EQ(Member("set", "1st"), "set[\"1st\"]");
}

TEST(JsonPlaces, FindsTheFirstKeyGivenTwice) {
  const JsonPlaces places("[{\"a\": 1, \"b\": {\"c\": 1, \"c\": 2}, \"a\": 3}]");
  ASSERT_TRUE(places.duplicate());
  EXPECT_EQ(places.duplicate()->object, "[0].b");
  EXPECT_EQ(places.duplicate()->key, "c");
  EXPECT_EQ(PositionText(places.duplicate()->first), "1:17");
  EXPECT_EQ(PositionText(places.duplicate()->second), "1:25");
  // Keys that differ by escapes only are the same key.
  EXPECT_TRUE(JsonPlaces("{\"A\": 1, \"\\u0041\": 2}").duplicate());
  EXPECT_FALSE(JsonPlaces("{\"a\": {\"x\": 1}, \"b\": {\"x\": 1}}").duplicate()) << "one key in two objects";
  // Looked for alone, the duplicate is the same and no place is kept.
  const JsonPlaces keys("[{\"a\": 1, \"b\": {\"c\": 1, \"c\": 2}, \"a\": 3}]", /*keep=*/false);
  ASSERT_TRUE(keys.duplicate());
  EXPECT_EQ(keys.duplicate()->object, "[0].b");
  EXPECT_EQ(PositionText(keys.duplicate()->first), "1:17");
  EXPECT_EQ(PositionText(keys.duplicate()->second), "1:25");
  EXPECT_EQ(PositionText(keys.Find("[0].b")), "1:1") << "the root's place, as for a place it does not know";
}

// A value goes on one line if that line fits into 100 characters; otherwise its object or array is
// opened, one member to a line, and each member is tried again. In the scenario here "expect" has
// to open, but "log" and "properties" inside it each fit on a line. A long string stays whole even
// when its object opens.
TEST(Layout, KeepsShortValuesOnALineAndIsStable) {
  const struct {
    const char* json;
    const char* laid;
  } cases[] = {
      {R"({"a":1,"b":[true,null,"x"]})", "{\"a\": 1, \"b\": [true, null, \"x\"]}\n"},
      {R"([])", "[]\n"},
      // A line of 100 characters stays whole; the expect object here would need 113.
      {R"({"steps":[{"action":"InitSummary","expect":{"log":[],"properties":{"KVInstallSummary":"Tavro Halvane Workstation\n\nFelica Driver\n\n"}}}]})",
       "{\n"
       "  \"steps\": [\n"
       "    {\n"
       "      \"action\": \"InitSummary\",\n"
       "      \"expect\": {\n"
       "        \"log\": [],\n"
       "        \"properties\": {\"KVInstallSummary\": \"Tavro Halvane Workstation\\n\\nFelica Driver\\n\\n\"}\n"
       "      }\n"
       "    }\n"
       "  ]\n"
       "}\n"},
      {R"({"a": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
       "{\"a\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}\n"},
      {R"({"a": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
       "{\n  \"a\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n}\n"},
  };
  for (const auto& row : cases) {
    // The result ends with a line feed, even for an empty array.
    const std::string laid = Layout(Json::parse(row.json));
    EXPECT_EQ(laid, row.laid) << row.json;
    // Writing a file that is already laid out must leave it unchanged, so the output is parsed and
    // laid out once more.
    EXPECT_EQ(Layout(Json::parse(laid)), laid) << "laid out again, the same bytes";
  }
}

}  // namespace

}  // namespace kvhost
