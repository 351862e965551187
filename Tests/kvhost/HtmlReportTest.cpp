// The HTML reports as text: what they escape, and what they draw from a run
// or from decision tables, without a module or a browser (the browser tests
// open the real reports).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Catalog.h"
#include "DecisionTable.h"
#include "Files.h"
#include "HtmlPage.h"
#include "HtmlReport.h"
#include "Markup.h"
#include "Play.h"
#include "Scenario.h"
#include "TemporaryFiles.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

TEST(HtmlReport, EscapesMarkupAndWritesControlCharactersAsTheTraceDoes) {
  const struct {
    // A C++ hex escape takes in as many hex digits as follow it, so a new case needs a character
    // that is not a hex digit after each \x escape. The space after \xFF does that here.
    const char* text;
    // True keeps a line feed as it is, for elements that show line breaks; false writes it as a
    // backslash and n. The flag covers line feeds alone: the tab and carriage return case passes
    // true and still expects both escaped.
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
      // Markup first, then what only the long way escapes: both parts, each once.
      {"say \"hi\" & \xE2\x80\xAEtxt <\x1b>\n", false, "say &quot;hi&quot; &amp; \\u202etxt &lt;\\u001b&gt;\\n"},
      {"a<b\n\xC2\x9B\n'c'", true, "a&lt;b\n\\u009b\n&#39;c&#39;"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text, c.lineFeeds), c.escaped) << c.text;
}

// Counts overlapping matches, because each search resumes one character past the start of the
// last: "aa" stands in "aaa" twice. The part must not be empty, since an empty one matches at each
// position.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An exact count catches both a part that is missing and one drawn twice. Zero is useful too: it
// states that the page must not hold the part.
struct Drawn {
  std::string part;
  std::size_t times;
};

// No markup from the values reached the page as markup, each part stands in
// it as often as given, and nothing in it needs the network.
void ExpectPage(const std::string& html, std::initializer_list<const char*> markups,
                std::initializer_list<Drawn> drawn) {
  // An entry must be something the page's own markup does not use, or a good page would fail. That
  // is why "<i>" is given with its closing bracket, as "<i" would match the page's own input
  // elements, while "<script" stays open to catch a tag with attributes as well.
  for (const char* markup : markups) {
    EXPECT_EQ(html.find(markup), std::string::npos) << markup << " reached the page as markup";
  }
  for (const Drawn& part : drawn) EXPECT_EQ(Occurrences(html, part.part), part.times) << part.part;
  // Two searches are needed, since "https:" does not contain "http:". They cover the whole text,
  // so a test whose values hold a web address would fail here even if the page only showed it as
  // text.
  EXPECT_EQ(html.find("http:"), std::string::npos) << "the page needs no network";
  EXPECT_EQ(html.find("https:"), std::string::npos) << "the page needs no network";
}

// What the module might say, as a run recorded it: markup in every text that
// the page draws as the user would see it.
TEST(HtmlReport, DrawsWhatTheRunRecordedAndEscapesEveryText) {
  // The scenario has two actions to play: the click inside the page, then InitSummary. Its
  // language, ja, is where the message box's lang attribute is expected to come from.
  const ScenarioFile file(
      "{\"name\": \"<b>bold</b> name\", \"computer\": {\"language\": \"ja\"},\n"
      " \"properties\": {\"FEATURE[TavroWS].installState\": \"0\"},\n"
      " \"steps\": [{\"page\": \"<i>page</i>\", \"clicks\": [{\"action\": \"ShowMessageBox\",\n"
      "   \"expect\": {\"properties\": {\"TAVROWS\": \"<u>expected</u>\"}}}]}, \"InitSummary\"]}\n");
  const Scenario scenario = LoadScenario(file.path());
  ScenarioResult result;
  result.file = scenario.file;
  // The result keeps the address of the scenario, so the scenario must outlive the calls to
  // HtmlReport that read it.
  result.scenario = &scenario;
  result.before = {{u"FEATURE[TavroWS].installState", u"0"}};
  StepResult step;
  step.result = S_OK;
  // The last argument of the message selects its icon: 48 is expected as the one labelled
  // "warning", and the language test further down passes 64 and expects "information".
  step.events = {Event::Message(u"<caption>", u"first line\n<script>alert(1)</script>", 48),
                 Event::Dialog(u"<KVDrivers>"),
                 Event::Property(Event::Kind::kWrite, u"KVInstallSummary", u"A\n\n<img src=x>\n\n"),
                 Event::Property(Event::Kind::kWrite, u"TAVROWS", u"true")};
  step.after = {
      {u"FEATURE[TavroWS].installState", u"0"}, {u"KVInstallSummary", u"A\n\n<img src=x>\n\n"}, {u"TAVROWS", u"true"}};
  // The path uses indexes from zero, steps[0].clicks[0], while the page numbers steps from one, so
  // this same step is expected as s1-1 and as "failed at step 1".
  step.unmet = Unmet{"property TAVROWS", "steps[0].clicks[0].expect.properties.TAVROWS",
                     PropertyValue(u"<u>expected</u>"), PropertyValue(u"true")};
  // One step result is given for two actions, which is what makes the page draw the second, s1-2,
  // as not reached.
  result.steps.push_back(step);
  result.after = step.after;

  // The counts follow from the events above. TAVROWS has no value before the step and is written
  // "true" in it, so its row is marked changed and its last box is ticked. The install summary
  // keeps its line feeds, as does the message text. The failure badge stands twice, in the
  // scenario's heading and in the index, while the totals stand once.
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
    // The subtraction gives an index only because both pointers lie in one array, so
    // TableLanguages() has to hand out the same array at each call.
    if (std::string(language.name) == "ja") japanese = static_cast<std::size_t>(&language - TableLanguages().begin());
  }
  // Zero would mean either that ja was not found or that it is the first language. The second
  // class of the language input below must differ from its first, which takes language 0, so
  // neither will do.
  ASSERT_NE(japanese, 0u);
  Exploration exploration;
  exploration.action = "Clicked_<mark>";
  // Each input lists its classes, and cells and cases refer to a class by its place in that list.
  // For BOX, class 0 is absent and class 1 is the text with markup; for the language, class 0 is
  // the first table language and class 1 is Japanese.
  exploration.inputs = {
      {InputKind::kProperty,
       "<b>BOX</b>",
       {{std::nullopt, ProductState::kAbsent, 0}, {u"<i>true</i>", ProductState::kAbsent, 0}}},
      {InputKind::kLanguage,
       "language",
       {{std::nullopt, ProductState::kAbsent, 0}, {std::nullopt, ProductState::kAbsent, japanese}}},
  };
  // A case holds one class index for each input, in the order of the inputs: {1, 0} is BOX set, in
  // the first language. Two classes by two give the four cases.
  exploration.cases = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  DecisionTable table;
  table.outcomes = {
      {S_OK, {Event::Log(u"<u>logged</u>"), Event::Property(Event::Kind::kWrite, u"<s>NAME</s>", u"<img src=x>")}},
      {E_INVALIDARG,
       {Event::Message(u"<caption>", u"line\n<script>alert(1)</script>", 48), Event::Dialog(u"<KVDrivers>")}},
  };
  // A row is its cells, the index of its outcome, how many cases it covers and the index of one of
  // them. A cell is a bit set over the classes: 0b01 is class 0 and 0b11 is both, drawn as "any".
  // The second row is BOX set in Japanese, outcome 1, one case, namely case 3, which is {1, 1}.
  // The case counts 2, 1 and 1 add up to the four cases.
  table.rows = {{{0b01, 0b11}, 0, 2, 0}, {{0b10, 0b10}, 1, 1, 3}, {{0b10, 0b01}, 0, 1, 2}};

  // Outcome 0 belongs to the first and third rows, so its log line and its write are expected
  // twice; outcome 1 belongs to the second row alone, so its two windows appear once. Both inputs
  // differ between rows, so there is nothing to say above the table and the "every" paragraph must
  // be absent.
  ExpectPage(
      ExploreHtmlReport({exploration}, {table}),
      {"<mark>", "<b>", "<i>", "<u>", "<s>", "<img", "<caption>", "<script", "<KVDrivers>"},
      {
          {"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ", 1},
          {"<title>kvhost explore: 1 action, 4 cases</title>", 1},
          {"<h2>Clicked_&lt;mark&gt;</h2><p class=\"meta\">4 cases in 3 rows</p>", 1},
          {"<th><span class=\"name\">&lt;b&gt;BOX&lt;/b&gt;</span></th><th><span class=\"name\">language</span></th>"
           "<th class=\"cases\">Cases</th>",
           1},
          {"<table class=\"decisions columns\">", 1},
          {"<tbody id=\"a1-r", 3},
          {"<td data-label=\"&lt;b&gt;BOX&lt;/b&gt;\"><span class=\"name\">&lt;b&gt;BOX&lt;/b&gt;</span> <span "
           "class=\"cell\">absent</span></td><td data-label=\"language\" class=\"any\"><span class=\"name\">language"
           "</span> <span class=\"cell\">any</span></td><td class=\"cases\" data-label=\"Cases\">2</td>",
           1},
          {"<span class=\"cell\">&quot;&lt;i&gt;true&lt;/i&gt;&quot;</span></td><td data-label=\"language\"><span "
           "class=\"name\">language</span> <span class=\"cell\">ja</span></td>",
           1},
          {"<span class=\"kind\">log</span> <span class=\"value\">&quot;&lt;u&gt;logged&lt;/u&gt;&quot;</span>", 2},
          {"<span class=\"value\">&lt;s&gt;NAME&lt;/s&gt; = &quot;&lt;img src=x&gt;&quot;</span>", 2},
          {"<dialog open class=\"window message\" lang=\"ja\" aria-label=\"&lt;caption&gt;\">", 1},
          {"<p class=\"text\">line\n&lt;script&gt;alert(1)&lt;/script&gt;</p>", 1},
          {"<svg class=\"icon\" role=\"img\" aria-label=\"warning\"", 1},
          {"<dialog open class=\"window named\" aria-label=\"&lt;KVDrivers&gt;\">", 1},
          {"<li class=\"result\"><div class=\"event\"><span class=\"kind\">result</span> <span "
           "class=\"value\">E_<wbr>INVALIDARG</span>",
           1},
          {"<li class=\"message\"><span class=\"n\">1.</span><div class=\"event\"><dialog", 1},
          {"<li class=\"dialog\"><span class=\"n\">2.</span><div class=\"event\"><dialog", 1},
          {"<p class=\"every\">", 0},
      });
}

// A row whose languages read different texts names none of them; one whose
// languages all read the same texts names those.
TEST(ExploreHtmlReport, GivesAMessageBoxTheLanguageOfItsTexts) {
  Exploration exploration;
  exploration.action = "ShowMessageBox";
  for (std::size_t i = 0; i < TableLanguages().count; ++i) {
    // The input is made on the first pass; the later passes only add a class to it, one for each
    // language, so that class i is language i.
    if (exploration.inputs.empty()) exploration.inputs.push_back({InputKind::kLanguage, "language", {}});
    exploration.inputs[0].classes.push_back({std::nullopt, ProductState::kAbsent, i});
  }
  // The cases stay empty, as only their number is set here; what the rows cover is given by their
  // cells.
  exploration.cases.resize(TableLanguages().count);
  DecisionTable table;
  table.outcomes = {{S_OK, {Event::Message(u"c", u"t", 64)}}};
  // Sets one bit for each language: three languages would give 0b111. The shift needs fewer
  // languages than the 32 bits of a cell.
  const std::uint32_t all = (1u << TableLanguages().count) - 1;
  // Both rows share one outcome, so the language attribute is the one thing that may differ
  // between their message boxes: the first row covers the whole set of languages, the second
  // language 0 alone.
  table.rows = {{{all}, 0, TableLanguages().count, 0}, {{0b1}, 0, 1, 0}};
  const std::string html = ExploreHtmlReport({exploration}, {table});
  // Here aria-label follows the class directly, so this text can match only a box without a lang
  // attribute. The next check finds the other box, marked en-US.
  EXPECT_EQ(Occurrences(html, "<dialog open class=\"window message\" aria-label=\"c\">"), 1u) << html;
  EXPECT_EQ(Occurrences(html, "<dialog open class=\"window message\" lang=\"en-US\" aria-label=\"c\">"), 1u);
  EXPECT_EQ(Occurrences(html, "aria-label=\"information\""), 2u);
}

// Inputs P0, P1, ... of three classes each (absent, "1", "2"; a cell is a set
// of them), one row per given row of cells, each of one case.
struct Table {
  Exploration exploration;
  DecisionTable table;
};

// Builds the smallest table that can be drawn, for tests that care about layout alone. Each inner
// vector must hold one cell for each input, in the order P0, P1 and so on.
Table TableOf(std::size_t inputs, const std::vector<std::vector<std::uint32_t>>& rows) {
  Table made;
  made.exploration.action = "InitMaintSummary";
  for (std::size_t i = 0; i < inputs; ++i) {
    made.exploration.inputs.push_back({InputKind::kProperty,
                                       "P" + std::to_string(i),
                                       {{std::nullopt, ProductState::kAbsent, 0},
                                        {u"1", ProductState::kAbsent, 0},
                                        {u"2", ProductState::kAbsent, 0}}});
  }
  // One default outcome serves all the rows, which is why each row below gives outcome index 0.
  made.table.outcomes = {Outcome{}};
  for (const std::vector<std::uint32_t>& cells : rows) {
    made.exploration.cases.push_back(Case(inputs, 0));
    // The argument is built before the row is added, so size() is still the old count: the first
    // row gets case 0, the second case 1, in step with the case pushed just above.
    made.table.rows.push_back({cells, 0, 1, made.table.rows.size()});
  }
  return made;
}

// Bit i stands for class i as TableOf lists them. The masks may be combined: 0b011 would be a cell
// holding both absent and "1".
constexpr std::uint32_t kAbsent = 0b001, kOne = 0b010, kTwo = 0b100;

// "P3 absent" said above a table, with the cell's markup.
std::string Said(const std::string& input, const std::string& cell) {
  // The input and the cell go in as they are, so a caller passes text already escaped, such as
  // &quot;1&quot; for the value "1".
  return "<span class=\"fixed\" data-label=\"" + input + "\"><span class=\"name\">" + input +
         "</span> <span class=\"cell\">" + cell + "</span></span>";
}

// A table shows the inputs that vary over its rows; one that holds one cell
// in every row is said once, above it.
TEST(ExploreHtmlReport, SaysAnInputOfOneCellOnceAboveTheTable) {
  // Row r sets input r to "1" and leaves the rest absent. With six rows, P0 to P5 each vary and P6
  // keeps one cell throughout. Six varying inputs are as many as one table of columns takes.
  std::vector<std::vector<std::uint32_t>> rows;
  for (std::size_t r = 0; r < 6; ++r) {
    std::vector<std::uint32_t> cells(7, kAbsent);
    cells[r] = kOne;
    rows.push_back(cells);
  }
  const Table made = TableOf(7, rows);
  // Six varying inputs give six headings, and with six rows 36 cells. P6 must appear above the
  // table and in no cell, which the count of zero for its data-label proves.
  ExpectPage(ExploreHtmlReport({made.exploration}, {made.table}), {},
             {
                 {"<p class=\"every\"><span class=\"label\">Every row:</span> " + Said("P6", "absent") + "</p>", 1},
                 {"<section class=\"rows\"><table class=\"decisions columns\"><thead><tr><th class=\"n\">#</th>", 1},
                 {"<th><span class=\"name\">P5</span></th><th class=\"cases\">Cases</th>", 1},
                 {"<th><span class=\"name\">P", 6},
                 {"<td data-label=\"P5\"><span class=\"name\">P5</span> <span class=\"cell\">&quot;1&quot;</span>", 1},
                 {"<td data-label=\"P", 36},
                 {"<td data-label=\"P6\"", 0},
             });
}

// Beyond six varying inputs, the rows that leave the same inputs off the
// cell each holds in most rows are a part of the table: above the table,
// those cells; above each part, the cells its rows all hold otherwise; in
// it, the inputs that vary among its rows.
TEST(ExploreHtmlReport, DrawsATableOfManyVaryingInputsInParts) {
  // Row 1 is absent throughout, and rows 2 to 9 each set one input to "1". With the two rows added
  // below there are 11, in which absent stays the most frequent cell for each input: P0, the one
  // that departs from it most often, is absent in 8 of them.
  std::vector<std::vector<std::uint32_t>> rows = {std::vector<std::uint32_t>(8, kAbsent)};
  for (std::size_t i = 0; i < 8; ++i) {
    rows.push_back(std::vector<std::uint32_t>(8, kAbsent));
    rows.back()[i] = kOne;
  }
  rows.push_back(std::vector<std::uint32_t>(8, kAbsent));
  rows.back()[0] = kTwo;  // row 10: the second of P0's part, where P0 varies
  rows.push_back(std::vector<std::uint32_t>(8, kAbsent));
  rows.back()[0] = rows.back()[1] = kOne;  // row 11: a part of its own
  const Table made = TableOf(8, rows);
  std::string usual;
  for (std::size_t i = 0; i < 8; ++i) usual += (i == 0 ? "" : ", ") + Said("P" + std::to_string(i), "absent");
  // Rows are grouped by which inputs leave the usual cell: none (row 1), P0 (rows 2 and 10), P1 to
  // P7 (rows 3 to 9, seven parts) and P0 with P1 (row 11), ten parts in all. P0 differs between
  // rows 2 and 10, so it becomes a column with two cells. The eight other parts that depart from
  // the usual have one row each, so their cells are said above them.
  ExpectPage(
      ExploreHtmlReport({made.exploration}, {made.table}), {},
      {
          {"<p class=\"every\"><span class=\"label\">Every row, unless its part says otherwise:</span> " + usual +
               "</p>",
           1},
          {"<section class=\"rows\">", 10},
          {"<section class=\"rows\"><table class=\"decisions columns\"><thead><tr><th class=\"n\">#</th><th "
           "class=\"cases\">Cases</th></tr></thead><tbody id=\"a1-r1\"",
           1},
          {"<section class=\"rows\"><table class=\"decisions columns\"><thead><tr><th class=\"n\">#</th><th><span "
           "class=\"name\">P0</span></th><th class=\"cases\">Cases</th></tr></thead><tbody id=\"a1-r2\"",
           1},
          {"<td data-label=\"P0\"><span class=\"name\">P0</span> <span class=\"cell\">&quot;2&quot;</span></td>"
           "<td class=\"cases\" data-label=\"Cases\">1</td></tr><tr class=\"outcome\"><td colspan=\"3\">",
           1},
          {"</tbody></table></section><section class=\"rows\"><p class=\"every\"><span class=\"label\">Every "
           "row here:</span> " +
               Said("P3", "&quot;1&quot;") + "</p><table class=\"decisions columns\">",
           1},
          {"<p class=\"every\"><span class=\"label\">Every row here:</span> " + Said("P0", "&quot;1&quot;") + ", " +
               Said("P1", "&quot;1&quot;") + "</p>",
           1},
          {"<span class=\"label\">Every row here:</span>", 8},
          {"<td data-label=\"P", 2},
      });
}

// A part whose rows vary in more inputs than a row of columns holds is cards.
TEST(ExploreHtmlReport, DrawsAPartOfManyVaryingInputsAsCards) {
  // The three rows agree in no input, so each cell occurs once and no cell is more frequent than
  // another. The first row's cells are taken as the usual ones: row 1 forms a part with no columns
  // of its own, and rows 2 and 3, which leave the usual in all seven inputs, form the other.
  const Table made = TableOf(7, {std::vector<std::uint32_t>(7, kOne), std::vector<std::uint32_t>(7, kTwo),
                                 std::vector<std::uint32_t>(7, kAbsent)});
  const std::string html = ExploreHtmlReport({made.exploration}, {made.table});
  EXPECT_EQ(Occurrences(html, "<table class=\"decisions columns\">"), 1u) << html;
  EXPECT_EQ(Occurrences(html, "<table class=\"decisions cards\">"), 1u);
  // Two rows of seven inputs give 14 cells, all of them in the cards.
  EXPECT_EQ(Occurrences(html, "<td data-label=\"P"), 14u);
  // This settles the tie. If the cells of row 2 or row 3 were taken as usual, row 1 would fall
  // into the part drawn as cards, and its id would come after that table's tag.
  EXPECT_LT(html.find("id=\"a1-r1\""), html.find("<table class=\"decisions cards\">"));
}

// A break is offered after a dot, an underscore or an opening bracket, and just where a letter or
// digit follows. So a run of underscores breaks once, after its last, and a full stop before a
// space does not break. Text is escaped on the way, and Name wraps the result in its span.
TEST(HtmlPage, BreaksAnIdentifierOnlyAtItsJoints) {
  const struct {
    const char* text;
    const char* joined;
  } cases[] = {
      {"FEATURE[TavroWS].actionState", "FEATURE[<wbr>TavroWS].<wbr>actionState"},
      {"Clicked_TavroWS", "Clicked_<wbr>TavroWS"},
      {"x__y[0]", "x__<wbr>y[<wbr>0]"},
      {"end. _ [<b>]", "end. _ [&lt;b&gt;]"},
      {"Param1: 'blah'", "Param1: &#39;blah&#39;"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::Joints(c.text), c.joined) << c.text;
  EXPECT_EQ(html::Name("a.b"), "<span class=\"name\">a.<wbr>b</span>");
}

// A box's history through a step: before it, each tick and clear the user
// or the module gave it, in the order of the trace.
TEST(HtmlReport, ShowsEveryTickAndClearOfABoxInTurn) {
  // Left open after the class, so that each case can add the checked attribute or leave it out.
  const std::string before = "<input type=\"checkbox\" tabindex=\"-1\" class=\"before\"";
  const std::string arrow = "<span class=\"arrow\">→</span><wbr>";
  // Three sequences with different histories. A tick the module then clears has a middle state,
  // drawn as a box of class "then". A read changes nothing, and a write of the value already there
  // adds no further box, so the last two cases expect the same two boxes.
  const struct {
    const char* what;
    std::vector<Event> events;
    std::string box;
  } cases[] = {
      {"a refused tick",
       {Event::Property(Event::Kind::kUserSet, u"TAVROKIOSK", u"true"),
        Event::Property(Event::Kind::kWrite, u"TAVROKIOSK", u"")},
       before + " aria-label=\"TAVROKIOSK not ticked before\">" + arrow +
           "<input type=\"checkbox\" tabindex=\"-1\" class=\"then\" checked aria-label=\"TAVROKIOSK ticked then\">" +
           arrow +
           "<input type=\"checkbox\" tabindex=\"-1\" class=\"after\" aria-label=\"TAVROKIOSK not ticked after\">"},
      {"a tick kept",
       {Event::Property(Event::Kind::kUserSet, u"TAVROKIOSK", u"true"),
        Event::Property(Event::Kind::kRead, u"TAVROKIOSK", u"true")},
       before + " aria-label=\"TAVROKIOSK not ticked before\">" + arrow +
           "<input type=\"checkbox\" tabindex=\"-1\" class=\"after\" checked aria-label=\"TAVROKIOSK ticked after\">"},
      {"a tick the module writes again",
       {Event::Property(Event::Kind::kUserSet, u"TAVROKIOSK", u"true"),
        Event::Property(Event::Kind::kWrite, u"TAVROKIOSK", u"true")},
       before + " aria-label=\"TAVROKIOSK not ticked before\">" + arrow +
           "<input type=\"checkbox\" tabindex=\"-1\" class=\"after\" checked aria-label=\"TAVROKIOSK ticked after\">"},
  };
  const ScenarioFile file("{\"name\": \"n\", \"steps\": [\"Clicked_TavroKiosk\"]}\n");
  const Scenario scenario = LoadScenario(file.path());
  for (const auto& c : cases) {
    ScenarioResult result;
    result.file = scenario.file;
    result.scenario = &scenario;
    StepResult step;
    step.result = S_OK;
    step.events = c.events;
    for (const Event& event : c.events) {
      // Replays the events in order, so the last set or write of a property decides its value
      // after the step. Reads are passed over because they change nothing. The result's own before
      // map stays empty, which is why each history starts with a box not ticked.
      if (event.kind != Event::Kind::kRead) step.after[event.name] = event.value.value_or(u"");
    }
    result.steps.push_back(step);
    result.after = step.after;
    const std::string html = HtmlReport({result});
    // The expected text runs from the opening of the cell to its close, so one box too many in the
    // history would fail as surely as one missing.
    EXPECT_EQ(Occurrences(html, "<tr data-feature=\"TavroKiosk\" class=\"changed\"><td>" + c.box + "</td>"), 1u)
        << c.what << "\n"
        << html;
  }
}

// The row of a feature in the page's table, from its start to its end.
std::string FeatureRowOf(const std::string& html, const std::string& id) {
  // Finds the first such row, so a caller interested in a later step passes the page from that
  // step on. The closing quote in the search keeps one id from matching a longer one that begins
  // with it. A missing row gives an empty string, for the caller to test.
  const std::size_t start = html.find("<tr data-feature=\"" + id + "\"");
  if (start == std::string::npos) return "";
  return html.substr(start, html.find("</tr>", start) - start);
}

// Each mark of the page's table says what the module would read: only
// "true" is ticked, only "0" is not installed (an install state not set
// counts as installed), only "install" and "remove" are requests.
TEST(HtmlReport, MarksEachBoxInstallStateAndRequestAsTheModuleReadsThem) {
  const ScenarioFile file("{\"steps\": [{\"page\": \"Client\", \"expect\": {\"properties\": {}}}]}\n");
  const Scenario scenario = LoadScenario(file.path());
  const struct {
    const char* id;
    // An empty optional is a property that is not set, while u"" is one set to the empty text. The
    // page tells them apart: an install state not set is marked "(not set)", an empty one is shown
    // as a pair of quotes.
    std::optional<std::u16string> box;
    std::optional<std::u16string> installState;
    std::optional<std::u16string> request;
    const char* boxMark;  // how the box is drawn after the step: ticked for TavroWS alone
    const char* installMark;
    const char* requestMark;
  } features[] = {
      {"TavroWS", u"true", u"0", u"install", "checked aria-label=\"TAVROWS ticked after\">", "<td>not installed</td>",
       "<td><span class=\"request install\">install</span></td>"},
      {"TavroKiosk", u"True", std::nullopt, u"remove",
       "aria-label=\"TAVROKIOSK not ticked after\"> <small><span class=\"value\">&quot;True&quot;</span></small>",
       "<td>installed <small>(not set)</small></td>", "<td><span class=\"request remove\">remove</span></td>"},
      {"CardReaders", u"", u"", u"", "aria-label=\"CARDREADERS not ticked after\"></td>",
       "<td>installed <small><span class=\"value\">&quot;&quot;</span></small></td>",
       "<td><span class=\"request\">none</span></td>"},
      {"Felica", u"1", u"1", u"Install",
       "aria-label=\"FELICA not ticked after\"> <small><span class=\"value\">&quot;1&quot;</span></small>",
       "<td>installed <small><span class=\"value\">&quot;1&quot;</span></small></td>",
       "<td><span class=\"request\">none <small><span class=\"value\">&quot;Install&quot;</span></small></span></td>"},
      {"SkarnTool", std::nullopt, u" 0", std::nullopt, "aria-label=\"SKARNTOOL not ticked after\"></td>",
       "<td>installed <small><span class=\"value\">&quot; 0&quot;</span></small></td>",
       "<td><span class=\"request\">none <small>(not set)</small></span></td>"},
  };
  ScenarioResult result;
  result.file = scenario.file;
  result.scenario = &scenario;
  StepResult step;
  for (const auto& feature : features) {
    const std::u16string id = Utf16(feature.id);
    // The page shows the features of each page whose properties the step read.
    step.events.push_back(Event::Property(Event::Kind::kRead, sim::CheckboxOf(id), feature.box));
    // A value that is not set is left out of the map rather than stored as empty text, or the two
    // would look alike to the report.
    if (feature.box) step.after[sim::CheckboxOf(id)] = *feature.box;
    if (feature.installState) step.after[sim::InstallStateOf(id)] = *feature.installState;
    if (feature.request) step.after[sim::ActionStateOf(id)] = *feature.request;
  }
  // Before and after are the same, so nothing changes in the step, and each row shows the state
  // under test rather than a history.
  result.before = step.after;
  result.steps.push_back(step);
  result.after = step.after;
  const std::string html = HtmlReport({result});
  for (const auto& feature : features) {
    const std::string row = FeatureRowOf(html, feature.id);
    ASSERT_FALSE(row.empty()) << feature.id << " has no row\n" << html;
    EXPECT_EQ(Occurrences(row, feature.boxMark), 1u) << feature.id << "\n" << row;
    // Counts over the whole row, not just the last box. TavroWS is ticked before and after, yet
    // one ticked box is expected, because a box that does not change is drawn once.
    EXPECT_EQ(Occurrences(row, " checked"), std::string(feature.id) == "TavroWS" ? 1u : 0u) << feature.id << "\n"
                                                                                            << row;
    EXPECT_EQ(Occurrences(row, feature.installMark), 1u) << feature.id << "\n" << row;
    EXPECT_EQ(Occurrences(row, feature.requestMark), 1u) << feature.id << "\n" << row;
  }
}

// Each step's table starts where the step before left the features: what
// the user and the module gave them, step after step.
TEST(HtmlReport, FollowsEachFeatureFromStepToStep) {
  const ScenarioFile file("{\"steps\": [\"Clicked_TavroWS\", \"ValidateTavroWS\"]}\n");
  const Scenario scenario = LoadScenario(file.path());
  ScenarioResult result;
  result.file = scenario.file;
  result.scenario = &scenario;
  // Only the state before the scenario is given. Neither step fills its own after map, so what the
  // second table shows must be worked out from this and from the events of both steps.
  result.before = {{u"FEATURE[TavroWS].installState", u"0"}};
  StepResult first;
  first.result = S_OK;
  first.events = {Event::Property(Event::Kind::kUserSet, u"TAVROWS", u"true"),
                  Event::Property(Event::Kind::kWrite, u"FEATURE[TavroWS].actionState", u"install")};
  StepResult second;
  second.result = S_OK;
  second.events = {Event::Property(Event::Kind::kRead, u"TAVROWS", u"true"),
                   Event::Property(Event::Kind::kWrite, u"TAVROWS", u"")};
  result.steps = {first, second};
  const std::string html = HtmlReport({result});
  const std::size_t card = html.find("id=\"s1-2\"");
  ASSERT_NE(card, std::string::npos) << html;
  // The search starts at the second step's card, as the first step has a row for the same feature.
  // That row must open with the tick the user gave in step one and close with the clearing in step
  // two. The install request was made in step one and must still be there.
  const std::string row = FeatureRowOf(html.substr(card), "TavroWS");
  EXPECT_EQ(Occurrences(row, "class=\"before\" checked aria-label=\"TAVROWS ticked before\">"), 1u) << row;
  EXPECT_EQ(Occurrences(row, "class=\"after\" aria-label=\"TAVROWS not ticked after\">"), 1u) << row;
  EXPECT_EQ(Occurrences(row, "<td>not installed</td><td><span class=\"request install\">install</span></td>"), 1u)
      << row;
}

// A step's badge, and a scenario's, say what happened to it.
TEST(HtmlReport, BadgesSayWhatEachStepAndScenarioCameTo) {
  const ScenarioFile file(
      "{\"name\": \"n\", \"steps\": [{\"action\": \"InitSummary\", \"expect\": {\"log\": [], \"result\": \"S_OK\"}},\n"
      " \"InitSummary\", {\"action\": \"InitSummary\", \"expect\": {\"log\": [\"x\"]}}, \"InitSummary\"]}\n");
  const Scenario scenario = LoadScenario(file.path());
  // Builds a played step from the names of the expectations it met and, if asked, one that failed.
  // The report takes its badges from these and does not compare the scenario's expectations again.
  const auto step = [](std::vector<std::string> met, bool unmet) {
    StepResult played;
    played.result = S_OK;
    played.met = std::move(met);
    if (unmet) {
      played.unmet =
          Unmet{"log lines", "steps[2].expect.log", std::vector<std::u16string>{u"x"}, std::vector<std::u16string>{}};
    }
    return played;
  };
  ScenarioResult failed;
  failed.file = scenario.file;
  failed.scenario = &scenario;
  // Three results for four steps: the first met two expectations, the second had none, the third
  // failed, and the fourth was not played.
  failed.steps = {step({"result", "log lines"}, false), step({}, false), step({}, true)};
  const std::string html = HtmlReport({failed});
  // Steps count from one: the loop moves on n - 1 sections, then takes the first badge inside. The
  // 7 is the length of "</span>", so that the closing tag is part of the text. n must not exceed
  // the number of steps on the page.
  const auto badgeOf = [&](std::size_t n) {
    const std::size_t at = html.find("<section class=\"step");
    std::size_t section = at;
    for (std::size_t i = 1; i < n; ++i) section = html.find("<section class=\"step", section + 1);
    const std::size_t badge = html.find("<span class=\"badge", section);
    return html.substr(badge, html.find("</span>", badge) + 7 - badge);
  };
  EXPECT_EQ(badgeOf(1), "<span class=\"badge met\">met: 2</span>");
  EXPECT_EQ(badgeOf(2), "<span class=\"badge\">nothing expected</span>");
  EXPECT_EQ(badgeOf(3), "<span class=\"badge unmet\">UNMET</span>");
  EXPECT_EQ(badgeOf(4), "<span class=\"badge\">not reached</span>");
  EXPECT_EQ(Occurrences(html, "<span class=\"badge failed\">failed at step 3</span>"), 2u) << "heading and index";
  EXPECT_EQ(Occurrences(html, "badge passed"), 0u);

  ScenarioResult passed = failed;
  // The third step now meets its expectation and a fourth is played, so nothing is left unmet or
  // not reached. The file and the scenario's address come from the copy.
  passed.steps = {step({"result", "log lines"}, false), step({}, false), step({"log lines"}, false), step({}, false)};
  const std::string good = HtmlReport({passed});
  EXPECT_EQ(Occurrences(good, "<span class=\"badge passed\">passed</span>"), 2u);
  EXPECT_EQ(Occurrences(good, "UNMET"), 0u);
  EXPECT_EQ(Occurrences(good, "<span class=\"badge passed\">1 passed, 0 failed</span>"), 1u);

  ScenarioResult recorded = passed;
  // The same steps again, some with expectations met, so the six badges show that a recorded run
  // is labelled as such in place of passed and met.
  recorded.recorded = true;
  EXPECT_EQ(Occurrences(HtmlReport({recorded}), "<span class=\"badge\">recorded</span>"), 2u + 4u)
      << "the scenario's two and each step's";
}

// An unmet property reads as the trace reads it: a value, or (not set), and
// the note that nobody wrote it.
TEST(HtmlReport, AnUnmetPropertyNotSetReadsNotSet) {
  const ScenarioFile file(
      "{\"steps\": [{\"action\": \"InitClientFeatures\", \"expect\": {\"properties\": {\"XP\": \"1\"}}}]}\n");
  const Scenario scenario = LoadScenario(file.path());
  // Makes a page for a single unmet expectation, so the calls below differ only in the two values
  // and the note. The result can be local, as what is returned is finished text.
  const auto page = [&](PropertyValue expected, PropertyValue actual, std::string note) {
    ScenarioResult result;
    result.file = scenario.file;
    result.scenario = &scenario;
    StepResult step;
    step.result = S_OK;
    step.unmet =
        Unmet{"property XP", "steps[0].expect.properties.XP", std::move(expected), std::move(actual), std::move(note)};
    result.steps.push_back(step);
    return HtmlReport({result});
  };
  const std::string expected = "<div class=\"expected\"><span class=\"label\">Expected</span><pre>";
  const std::string actual = "<div class=\"actual\"><span class=\"label\">Actual</span><pre>";
  // A PropertyValue made without an argument is a property not set, and one made from u"" is set
  // to empty text. The first must read "(not set)" and the second as two quotes, whichever side of
  // the comparison it stands on.
  const std::string notWritten = page(PropertyValue(u"1"), PropertyValue(), "nobody wrote it");
  EXPECT_EQ(Occurrences(notWritten, expected + "&quot;1&quot;</pre>"), 1u) << notWritten;
  EXPECT_EQ(Occurrences(notWritten, actual + "(not set)</pre><p class=\"note\">nobody wrote it</p>"), 1u) << notWritten;
  // Not set must be put in words, not as the null that JSON would use.
  EXPECT_EQ(Occurrences(notWritten, "null"), 0u);
  const std::string expectedNotSet = page(PropertyValue(), PropertyValue(u""), "");
  EXPECT_EQ(Occurrences(expectedNotSet, expected + "(not set)</pre>"), 1u) << expectedNotSet;
  // The closing div follows the value directly, which proves that an empty note leaves no
  // paragraph behind.
  EXPECT_EQ(Occurrences(expectedNotSet, actual + "&quot;&quot;</pre></div>"), 1u) << expectedNotSet;
}

}  // namespace

}  // namespace kvhost
