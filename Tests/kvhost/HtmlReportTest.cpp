// The HTML reports as text: what they escape, and what they draw from a run
// or from decision tables, without a module or a browser (the browser tests
// open the real reports).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Catalog.h"
#include "DecisionTable.h"
#include "Files.h"
#include "HtmlReport.h"
#include "Markup.h"
#include "Play.h"
#include "Scenario.h"

namespace kvhost {

namespace {

TEST(HtmlReport, EscapesMarkupAndWritesControlCharactersAsTheTraceDoes) {
  const struct {
    const char* text;
    bool lineFeeds;
    const char* escaped;
  } cases[] = {
      {"<script>alert('x') & \"y\"</script>", false,
       "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;"},
      {"&lt; stays what it says", false, "&amp;lt; stays what it says"},
      {"one\n\ntwo\n", true, "one\n\ntwo\n"},
      {"one\ntwo", false, "one\\ntwo"},
      {"tab\tand\r", true, "tab\\tand\\r"},
      {"\x1b[2J\x07", true, "\\u001b[2J\\u0007"},
      {"C1 \xC2\x9B and DEL \x7F", false, "C1 \\u009b and DEL \\u007f"},
      {"cut \xFF short", false, "cut \xEF\xBF\xBD short"},
      {"据え付ける 장치하다 Entfernen", true, "据え付ける 장치하다 Entfernen"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text, c.lineFeeds), c.escaped) << c.text;
}

// A scenario file for the report to name, removed afterwards.
class ScenarioFile {
 public:
  explicit ScenarioFile(const std::string& text)
      : path_((std::filesystem::temp_directory_path() / "kvhost-html-report-test.json").u8string()) {
    WriteWholeFile(path_, text);
  }
  ~ScenarioFile() { std::filesystem::remove(std::filesystem::u8path(path_)); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Drawn {
  const char* part;
  std::size_t times;
};

// No markup from the values reached the page as markup, each part stands in
// it as often as given, and nothing in it needs the network.
void ExpectPage(const std::string& html, std::initializer_list<const char*> markups,
                std::initializer_list<Drawn> drawn) {
  for (const char* markup : markups) {
    EXPECT_EQ(html.find(markup), std::string::npos) << markup << " reached the page as markup";
  }
  for (const Drawn& part : drawn) EXPECT_EQ(Occurrences(html, part.part), part.times) << part.part;
  EXPECT_EQ(html.find("http:"), std::string::npos) << "the page needs no network";
  EXPECT_EQ(html.find("https:"), std::string::npos) << "the page needs no network";
}

// What the module might say, as a run recorded it: markup in every text that
// the page draws as the user would see it.
TEST(HtmlReport, DrawsWhatTheRunRecordedAndEscapesEveryText) {
  const ScenarioFile file(
      "{\"name\": \"<b>bold</b> name\", \"computer\": {\"language\": \"ja\"},\n"
      " \"properties\": {\"FEATURE[TavroWS].installState\": \"0\"},\n"
      " \"steps\": [{\"page\": \"<i>page</i>\", \"clicks\": [{\"action\": \"ShowMessageBox\",\n"
      "   \"expect\": {\"properties\": {\"TAVROWS\": \"<u>expected</u>\"}}}]}, \"InitSummary\"]}\n");
  const Scenario scenario = LoadScenario(file.path());
  ScenarioResult result;
  result.file = scenario.file;
  result.scenario = &scenario;
  result.before = {{u"FEATURE[TavroWS].installState", u"0"}};
  StepResult step;
  step.result = S_OK;
  step.events = {Event::Message(u"<caption>", u"first line\n<script>alert(1)</script>", 48),
                 Event::Dialog(u"<KVDrivers>"),
                 Event::Property(Event::Kind::kWrite, u"KVInstallSummary", u"A\n\n<img src=x>\n\n"),
                 Event::Property(Event::Kind::kWrite, u"TAVROWS", u"true")};
  step.after = {
      {u"FEATURE[TavroWS].installState", u"0"}, {u"KVInstallSummary", u"A\n\n<img src=x>\n\n"}, {u"TAVROWS", u"true"}};
  step.unmet = Unmet{"property TAVROWS", "steps[0].clicks[0].expect.properties.TAVROWS",
                     PropertyValue(u"<u>expected</u>"), PropertyValue(u"true")};
  result.steps.push_back(step);
  result.after = step.after;

  ExpectPage(
      HtmlReport({result}), {"<b>", "<i>", "<u>", "<caption>", "<KVDrivers>", "<script", "<img"},
      {
          {"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ", 1},
          {"<dialog open class=\"window message\" lang=\"ja\" aria-label=\"&lt;caption&gt;\">", 1},
          {"<p class=\"text\">first line\n&lt;script&gt;alert(1)&lt;/script&gt;</p>", 1},
          {"<svg class=\"icon\" role=\"img\" aria-label=\"warning\"", 1},
          {"<dialog open class=\"window named\" aria-label=\"&lt;KVDrivers&gt;\">", 1},
          {"<div class=\"text\">A\n\n&lt;img src=x&gt;\n\n</div>", 1},
          {"<h3>Page: &lt;i&gt;page&lt;/i&gt;</h3>", 1},
          {"<tr data-feature=\"TavroWS\" class=\"changed\"><td><input type=\"checkbox\" tabindex=\"-1\" class=\"before\"",
           1},
          {"class=\"after\" checked aria-label=\"TAVROWS ticked after\">", 1},
          {"<section class=\"step unmet\" id=\"s1-1\">", 1},
          {"<div class=\"unmet-box\" role=\"alert\"><h5>Expectation not met: property TAVROWS</h5>", 1},
          {"<pre>&quot;&lt;u&gt;expected&lt;/u&gt;&quot;</pre>", 1},
          {"<section class=\"step skipped\" id=\"s1-2\"><h4><span class=\"n\">2.</span> InitSummary "
           "<span class=\"badge\">not reached</span>",
           1},
          {"<span class=\"badge failed\">failed at step 1</span>", 2},
          {"<span class=\"badge failed\">0 passed, 1 failed</span>", 1},
      });
}

// A decision table made by hand: markup in an input's name and in its values,
// in what the module logs, writes and shows; two languages, the message box in
// the row's own.
TEST(ExploreHtmlReport, DrawsEachRowAndEscapesEveryText) {
  std::size_t japanese = 0;
  for (const LanguageRow& language : TableLanguages()) {
    if (std::string(language.name) == "ja") japanese = static_cast<std::size_t>(&language - TableLanguages().begin());
  }
  ASSERT_NE(japanese, 0u);
  Exploration exploration;
  exploration.action = "Clicked_<mark>";
  exploration.inputs = {
      {InputKind::kProperty,
       "<b>BOX</b>",
       {{std::nullopt, ProductState::kAbsent, 0}, {u"<i>true</i>", ProductState::kAbsent, 0}}},
      {InputKind::kLanguage,
       "language",
       {{std::nullopt, ProductState::kAbsent, 0}, {std::nullopt, ProductState::kAbsent, japanese}}},
  };
  exploration.cases = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  DecisionTable table;
  table.outcomes = {
      {S_OK, {Event::Log(u"<u>logged</u>"), Event::Property(Event::Kind::kWrite, u"<s>NAME</s>", u"<img src=x>")}},
      {E_INVALIDARG,
       {Event::Message(u"<caption>", u"line\n<script>alert(1)</script>", 48), Event::Dialog(u"<KVDrivers>")}},
  };
  table.rows = {{{0b01, 0b11}, 0, 2, 0}, {{0b10, 0b10}, 1, 1, 3}, {{0b10, 0b01}, 0, 1, 2}};

  ExpectPage(
      ExploreHtmlReport({exploration}, {table}),
      {"<mark>", "<b>", "<i>", "<u>", "<s>", "<img", "<caption>", "<script", "<KVDrivers>"},
      {
          {"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ", 1},
          {"<title>kvhost explore: 1 action, 4 cases</title>", 1},
          {"<h2>Clicked_&lt;mark&gt;</h2><p class=\"meta\">4 cases in 3 rows</p>", 1},
          {"<th>&lt;b&gt;BOX&lt;/b&gt;</th><th>language</th><th class=\"cases\">Cases</th>", 1},
          {"<table class=\"decisions columns\">", 1},
          {"<tbody id=\"a1-r", 3},
          {"<td data-label=\"&lt;b&gt;BOX&lt;/b&gt;\">absent</td><td data-label=\"language\" class=\"any\">any</td>"
           "<td class=\"cases\" data-label=\"Cases\">2</td>",
           1},
          {"<td data-label=\"&lt;b&gt;BOX&lt;/b&gt;\">&quot;&lt;i&gt;true&lt;/i&gt;&quot;</td>"
           "<td data-label=\"language\">ja</td>",
           1},
          {"<span class=\"kind\">log</span> <span class=\"value\">&quot;&lt;u&gt;logged&lt;/u&gt;&quot;</span>", 2},
          {"<span class=\"value\">&lt;s&gt;NAME&lt;/s&gt; = &quot;&lt;img src=x&gt;&quot;</span>", 2},
          {"<dialog open class=\"window message\" lang=\"ja\" aria-label=\"&lt;caption&gt;\">", 1},
          {"<p class=\"text\">line\n&lt;script&gt;alert(1)&lt;/script&gt;</p>", 1},
          {"<svg class=\"icon\" role=\"img\" aria-label=\"warning\"", 1},
          {"<dialog open class=\"window named\" aria-label=\"&lt;KVDrivers&gt;\">", 1},
          {"<li class=\"result\"><span class=\"kind\">result</span> <span class=\"value\">E_INVALIDARG</span>", 1},
      });
}

// A row whose languages read different texts names none of them; one whose
// languages all read the same texts names those.
TEST(ExploreHtmlReport, GivesAMessageBoxTheLanguageOfItsTexts) {
  Exploration exploration;
  exploration.action = "ShowMessageBox";
  for (std::size_t i = 0; i < TableLanguages().count; ++i) {
    if (exploration.inputs.empty()) exploration.inputs.push_back({InputKind::kLanguage, "language", {}});
    exploration.inputs[0].classes.push_back({std::nullopt, ProductState::kAbsent, i});
  }
  exploration.cases.resize(TableLanguages().count);
  DecisionTable table;
  table.outcomes = {{S_OK, {Event::Message(u"c", u"t", 64)}}};
  const std::uint32_t all = (1u << TableLanguages().count) - 1;
  table.rows = {{{all}, 0, TableLanguages().count, 0}, {{0b1}, 0, 1, 0}};
  const std::string html = ExploreHtmlReport({exploration}, {table});
  EXPECT_EQ(Occurrences(html, "<dialog open class=\"window message\" aria-label=\"c\">"), 1u) << html;
  EXPECT_EQ(Occurrences(html, "<dialog open class=\"window message\" lang=\"en-US\" aria-label=\"c\">"), 1u);
  EXPECT_EQ(Occurrences(html, "aria-label=\"information\""), 2u);
}

// A table of a few inputs has a column for each; beyond six, each row is a
// card of labelled inputs, on any screen.
TEST(ExploreHtmlReport, DrawsTheRowsOfManyInputsAsCards) {
  const struct {
    std::size_t inputs;
    const char* table;
  } cases[] = {{1, "<table class=\"decisions columns\">"},
               {6, "<table class=\"decisions columns\">"},
               {7, "<table class=\"decisions cards\">"}};
  for (const auto& c : cases) {
    Exploration exploration;
    exploration.action = "InitSummary";
    DecisionRow row;
    for (std::size_t i = 0; i < c.inputs; ++i) {
      exploration.inputs.push_back({InputKind::kProperty, "P" + std::to_string(i), {{u"0", ProductState::kAbsent, 0}}});
      row.cells.push_back(1);
    }
    exploration.cases = {Case(c.inputs, 0)};
    row.cases = 1;
    DecisionTable table;
    table.outcomes = {Outcome{}};
    table.rows = {row};
    const std::string html = ExploreHtmlReport({exploration}, {table});
    EXPECT_EQ(Occurrences(html, c.table), 1u) << c.inputs << " inputs";
    EXPECT_EQ(Occurrences(html, "<td data-label=\"P"), c.inputs) << c.inputs << " inputs";
  }
}

}  // namespace

}  // namespace kvhost
