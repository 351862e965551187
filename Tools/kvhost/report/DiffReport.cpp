/*
 * Turns a finished comparison of two modules into a report to read or a JSON value. For the text,
 * DifferenceRows and JoinChanges group an action's differing cases, and a Writer gathers the
 * lines, cut or wrapped to the layout's width. Several Writers are filled in another order than
 * they are printed: the legend is written last and stands first, since what it says depends on
 * what the body met. The JSON uses the same grouping but takes no layout, so nothing in it is cut.
 */
#include "DiffReport.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "DecisionTable.h"
#include "DiffRows.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

// Inputs of these kinds get a sign between name and class, ": " in a row and " = " in a case; the
// others read on after a space.
bool Varies(const Input& input) { return input.kind == InputKind::kProperty || input.kind == InputKind::kValue; }

// Lines written within the layout's width, painted where the layout paints.
class Writer {
 public:
  explicit Writer(const DiffLayout& layout) : layout_(layout) {}
  const DiffLayout& layout() const { return layout_; }
  bool cut() const { return cut_; }

  // The line as it is where it fits, or where lines are shown whole; else
  // cut, a "…" where the rest would be.
  void Put(const std::string& line, bool whole = false) {
    // A whole line bypasses Fit and so leaves cut_ alone: it gives no cause for the hint about
    // --width 0.
    text_ += whole ? line : Fit(line);
    text_ += "\n";
  }
  // A line of two outcomes: `lead` and its text, in the colour of its mark,
  // `changed` (bytes of the text) in reverse; without colour, a line of "^"
  // under the changed characters where asked (`carets`) and still in sight.
  void PutLine(const std::string& lead, const DiffLine& line, const DiffSpan* changed, bool carets, bool whole) {
    const std::string full = lead + line.text;
    const std::string shown = whole ? full : Fit(full);
    // The span counts bytes of the uncut text, so it can be used only where nothing was cut; a cut
    // line differs from `full` by its "…".
    const bool in_sight = shown == full;
    if (layout_.paint.on && line.mark != ' ') {
      const Paint::Tone tone = line.mark == '-' ? Paint::Tone::kFailed : Paint::Tone::kPassed;
      // With both at the end, the first piece is the whole line and the two pieces after it are
      // skipped; a usable span moves them inwards.
      std::size_t begin = shown.size();
      std::size_t end = shown.size();
      if (changed != nullptr && in_sight) {
        begin = lead.size() + changed->begin;
        end = lead.size() + changed->end;
      }
      text_ += layout_.paint(tone, shown.substr(0, begin));
      if (end > begin) text_ += layout_.paint(Paint::Tone::kMarked, shown.substr(begin, end - begin));
      if (end < shown.size()) text_ += layout_.paint(tone, shown.substr(end));
      text_ += "\n";
      return;
    }
    text_ += shown + "\n";
    if (changed == nullptr || !carets || !in_sight) return;
    // Counted in columns, not bytes, as a UTF-8 character can take more bytes than columns. In
    // plain ASCII, a lead of 5 and a span from 12 to 15 give 17 spaces and "^^^".
    const std::size_t column = Width(lead) + Width(line.text.substr(0, changed->begin));
    // An empty span, where this side merely lacks characters the other has, still gets one caret
    // at the place.
    const std::size_t count =
        std::max<std::size_t>(1, Width(line.text.substr(changed->begin, changed->end - changed->begin)));
    // The line itself can fit and its carets not: at width 100, an empty span at the end of a
    // 100-column line would put the caret in column 101, so it is left out.
    if (layout_.width == 0 || column + count <= layout_.width)
      text_ += std::string(column, ' ') + std::string(count, '^') + "\n";
  }
  // A list, its items joined by `between` (", " or " "), on as many lines as the width needs:
  // each line after the first starts with `indent`.
  void PutList(const std::string& first, const std::vector<std::string>& items, const std::string& indent,
               const std::string& between = ",") {
    std::string line = first;
    bool empty = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The separator belongs to the item before it, so that the width check counts it too.
      const std::string item = items[i] + (i + 1 < items.size() ? between : "");
      // The 1 is the space before the item. The first item on a line is taken unchecked, or one
      // too wide would leave a bare lead above it. At width 20, a 9-column lead and "2 cases,"
      // make 17; "all 3 languages" would make 33, so it starts a new line, is 24 wide there, and
      // Put cuts it.
      if (!empty && layout_.width != 0 && Width(line) + 1 + Width(item) > layout_.width) {
        Put(line);
        line = indent;
        empty = true;
      }
      line += (empty ? "" : " ") + item;
      empty = false;
    }
    Put(line);
  }
  // Words on as many lines as the width needs.
  void PutWords(const std::string& first, const std::string& text, const std::string& indent) {
    std::vector<std::string> words;
    // Splits at each single space, so two in a row give an empty word and PutList puts both spaces
    // back; an empty text leaves just `first`.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t space = text.find(' ', at);
      words.push_back(text.substr(at, space == std::string::npos ? std::string::npos : space - at));
      at = space == std::string::npos ? text.size() : space + 1;
    }
    PutList(first, words, indent, "");
  }
  void PutHeading(const std::string& line) {
    // Fitted before it is painted, so that the width is measured on the bare text.
    const std::string shown = Fit(line);
    text_ += layout_.paint(Paint::Tone::kHeading, shown) + "\n";
  }
  // Moves the text out, so it is to be called once, when the writing is done; cut() still answers
  // afterwards.
  std::string Take() { return std::move(text_); }

 private:
  std::string Fit(const std::string& line) {
    // Has to come first: with a width of 0, the `width - 1` below would wrap round to a huge
    // number.
    if (layout_.width == 0) return line;
    std::size_t columns = 0;
    std::size_t keep = std::string::npos;  // where a cut line ends, leaving a column for the mark
    for (std::size_t at = 0; at < line.size();) {
      const auto [length, c] = CodePoint(line, at);
      columns += Columns(c);
      // Notes where the last column begins, in case the line turns out too long. At width 10,
      // eleven one-column letters set `keep` to 9 at the tenth and are cut at the eleventh: nine
      // letters and "…". A line of exactly ten sets `keep` too, but is returned whole.
      if (columns > layout_.width - 1 && keep == std::string::npos) keep = at;
      if (columns > layout_.width) {
        cut_ = true;
        return line.substr(0, keep) + "\xe2\x80\xa6";
      }
      at += length;
    }
    return line;
  }

  DiffLayout layout_;
  bool cut_ = false;
  std::string text_;
};

// Each line of two outcomes after `lead`, the changed characters of paired lines marked.
void PutLines(Writer& out, const std::string& lead, const std::vector<DiffLine>& lines, bool whole,
              const std::vector<std::string>& marks = {}) {
  const std::vector<std::size_t> partner = PairedLines(lines);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::optional<DiffSpan> changed;
    if (partner[k] != kUnpaired) {
      // PairSpans takes A's text first and returns the spans in that order, so a "+" line passes
      // its partner first and takes the second span.
      const bool first = lines[k].mark == '-';
      const auto spans = first ? PairSpans(lines[k].text, lines[partner[k]].text)
                               : PairSpans(lines[partner[k]].text, lines[k].text);
      changed = first ? spans.first : spans.second;
    }
    // What follows the mark: a single space, or the two characters PutRow gives to tell lines
    // whose text depends on the language.
    const std::string extra = k < marks.size() ? marks[k] : " ";
    out.PutLine(lead + lines[k].mark + extra, lines[k], changed ? &*changed : nullptr, lines[k].mark == '+', whole);
  }
}

std::size_t Bits(std::uint32_t cell) {
  std::size_t count = 0;
  // `cell & (cell - 1)` clears the lowest set bit, so the loop runs once per set bit: 1011, 1010,
  // 1000, 0 counts 3.
  for (; cell != 0; cell &= cell - 1) ++count;
  return count;
}

// A row's languages: all of the table's, or which; nothing where only one was explored.
std::string LanguagesText(const Input& input, std::uint32_t cell) {
  const std::size_t all = input.classes.size();
  const std::size_t in = Bits(cell & Full(input));
  // Tested before the single language below: with one language in the table both tests hold, and
  // the row should say nothing.
  if (in == all) return all == 1 ? "" : "all " + std::to_string(all) + " languages";
  if (in == 1) return "language " + CellText(input, cell);
  return "languages " + CellText(input, cell) + " (" + std::to_string(in) + " of " + std::to_string(all) + ")";
}

// A row under its change: its number, how many cases, the inputs that are
// not `any`; then its lines, in its first language where its languages' texts
// differ ("~").
void PutRow(Writer& out, std::size_t number, const DiffRow& row, const std::vector<Input>& inputs,
            bool* languageTexts) {
  std::vector<std::string> items{std::to_string(row.cases) + (row.cases == 1 ? " case" : " cases")};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].kind == InputKind::kLanguage) {
      // An empty text means there was no choice of language, so no item is added.
      if (std::string languages = LanguagesText(inputs[i], row.cells[i]); !languages.empty())
        items.push_back(languages);
      continue;
    }
    const std::string cell = CellText(inputs[i], row.cells[i]);
    if (cell == "any") continue;
    items.push_back(Plain(inputs[i].name) + (Varies(inputs[i]) ? ": " : " ") + cell);
  }
  out.PutList("      " + std::to_string(number) + ". ", items, "         ");
  const DiffVariant& first = row.variants.front();
  std::vector<std::string> marks;
  for (std::size_t k = 0; k < first.lines.size(); ++k) {
    bool differs = false;
    // Indexing the others by `k` relies on their having as many lines as the first: DifferenceRows
    // puts variants in one row only if their shapes are equal, and a shape holds the mark of each
    // line. The flag below stays set once any row has set it, for the legend.
    for (const DiffVariant& other : row.variants) differs = differs || other.lines[k].text != first.lines[k].text;
    *languageTexts = *languageTexts || differs;
    marks.push_back(differs ? "~ " : "  ");
  }
  PutLines(out, "         ", first.lines, /*whole=*/false, marks);
}

// Names each input with its one class, also those that a row leaves out as `any`, so that a case
// can be told from its line alone.
std::string CaseText(const std::vector<Input>& inputs, const Case& which) {
  std::string text;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    text += (text.empty() ? "" : ", ") + Plain(inputs[i].name) + (Varies(inputs[i]) ? " = " : " ") +
            ClassLabel(inputs[i], which[i]);
  }
  return text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ComparisonText(const Comparison& comparison, const DiffLayout& layout) {
  Writer out(layout);
  std::size_t cases = 0;
  std::size_t differences = 0;
  bool languageTexts = false;
  bool rows = false;
  std::vector<const ActionDifference*> boundedAlike;  // bounded actions that agree, said after the others
  for (const ActionDifference& action : comparison.actions) {
    cases += action.cases;
    differences += action.differences.size();
    if (!action.differs()) {
      // An action that agrees and was explored whole shows up in the closing counts alone.
      if (!action.bound.empty()) boundedAlike.push_back(&action);
      continue;
    }
    const std::vector<DiffRow> joined = DifferenceRows(action);
    const std::vector<DiffChange> changes = JoinChanges(joined);
    std::string heading = "== " + action.action + ": ";
    // An action may have a problem, differing cases or both; the "; " is needed only for both.
    if (!action.problem.empty()) heading += action.problem + (action.differences.empty() ? "" : "; ");
    if (!action.differences.empty()) {
      heading += std::to_string(action.differences.size()) + " of " + std::to_string(action.cases) +
                 " cases differ, in " + Plural(joined.size(), "row", "rows") + ", " +
                 Plural(changes.size(), "change", "changes");
    }
    out.PutHeading(heading);
    if (!action.bound.empty()) out.PutWords("   bounded, not explored whole: ", action.bound, "      ");
    for (const DiffChange& change : changes) {
      out.Put("   " + Plural(change.rows.size(), "row", "rows") + ", " + Plural(change.cases, "case", "cases") + ": " +
              change.text);
      if (!layout.rows) continue;
      // The number is the row's place among all of the action's rows, not within the change: a
      // change made by the first and third rows lists 1 and 3.
      for (const std::size_t r : change.rows) PutRow(out, r + 1, joined[r], action.inputs, &languageTexts);
    }
    rows = rows || !joined.empty();
    if (layout.cases) {
      for (const CaseDifference& difference : action.differences) {
        out.Put("-- " + CaseText(action.inputs, difference.inputs), /*whole=*/true);
        PutLines(out, "   ", DiffLines(difference.a, difference.b), /*whole=*/true);
      }
    }
    out.Put("");
  }
  // Every bounded space is said in the output itself, the actions that agree in it too.
  Writer bounds(layout);
  // Kept in a writer of its own, as its place depends on the result: after the closing line if all
  // agree, before it if not.
  for (const ActionDifference* action : boundedAlike) {
    bounds.PutWords("== " + action->action + ": the " + Plural(action->cases, "case", "cases") +
                        " explored agree; bounded, not explored whole: ",
                    action->bound, "      ");
  }
  const std::size_t differing = comparison.differing();
  if (differing == 0) {
    const std::string agree = "A and B agree on all " + std::to_string(comparison.actions.size()) + " actions, " +
                              std::to_string(cases) + " cases\n";
    return boundedAlike.empty() ? agree : agree + "\n" + bounds.Take();
  }
  std::vector<std::string> more;
  // Suggests just the options that would add something: "(--rows lists each change's rows; --cases
  // lists each case)" in a plain run with nothing cut.
  if (rows && !layout.rows) more.push_back("--rows lists each change's rows");
  if (rows && !layout.cases) more.push_back("--cases lists each case");
  if (out.cut() || bounds.cut()) more.push_back("--width 0 shows every line whole");
  std::string tail = bounds.Take();
  if (!tail.empty()) tail += "\n";
  if (!more.empty()) tail += "(" + Join(more, "; ") + ")\n";
  // Written only now, because PutRow settles `languageTexts` while the body is being written.
  Writer legend(layout);
  legend.Put("- A: " + comparison.a);
  legend.Put("+ B: " + comparison.b);
  if (languageTexts) legend.Put("~ in the row's first language; others in their own words");
  legend.Put("");
  return legend.Take() + out.Take() + tail + std::to_string(differing) + " of " +
         std::to_string(comparison.actions.size()) + " actions differ, " + std::to_string(differences) +
         " cases in all\n";
}

Json ComparisonJson(const Comparison& comparison) {
  Json actions = Json::array();
  for (const ActionDifference& action : comparison.actions) {
    Json differences = Json::array();
    for (const CaseDifference& difference : action.differences) {
      Json inputs = Json::object();
      for (std::size_t i = 0; i < action.inputs.size(); ++i) {
        // The key is the input's name as stored, not the Plain form that the text shows.
        inputs[action.inputs[i].name] = ClassJson(action.inputs[i], difference.inputs[i]);
      }
      // A side without an outcome is null here, where the text has "(not run)".
      differences.push_back({{"inputs", std::move(inputs)},
                             {"a", difference.a ? OutcomeJson(*difference.a) : Json(nullptr)},
                             {"b", difference.b ? OutcomeJson(*difference.b) : Json(nullptr)}});
    }
    Json entry = {{"action", action.action}, {"cases", action.cases}, {"differs", action.differs()}};
    entry["problem"] = action.problem.empty() ? Json(nullptr) : Json(action.problem);
    entry["bound"] = action.bound.empty() ? Json(nullptr) : Json(action.bound);
    Json changes = Json::array();
    // An action without differences keeps an empty `changes` array, so the key is there for each
    // action.
    if (!action.differences.empty()) {
      const std::vector<DiffRow> joined = DifferenceRows(action);
      for (const DiffChange& change : JoinChanges(joined)) {
        // `rows` is a count here; the cells of the rows are not written, while the differing cases
        // themselves follow in full under `differences`.
        changes.push_back({{"change", change.text}, {"rows", change.rows.size()}, {"cases", change.cases}});
      }
    }
    entry["changes"] = std::move(changes);
    entry["differences"] = std::move(differences);
    actions.push_back(std::move(entry));
  }
  return {{"format", kJsonFormat},
          {"a", comparison.a},
          {"b", comparison.b},
          {"differing", comparison.differing()},
          {"actions", std::move(actions)}};
}

}  // namespace kvhost
