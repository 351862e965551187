#include "DecisionTable.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "Text.h"

namespace kvhost {

namespace {

int Bits(std::uint32_t cell) {
  int count = 0;
  for (; cell != 0; cell &= cell - 1) ++count;
  return count;
}

std::string Labels(const Input& input, std::uint32_t cell) {
  std::string text;
  for (std::size_t c = 0; c < input.classes.size(); ++c) {
    if ((cell >> c & 1u) != 0) text += (text.empty() ? "" : ", ") + ClassLabel(input, c);
  }
  return text;
}

// Replaces the first "NAME<separator>'value'" in `text` by "NAME<separator>'{NAME}'".
void Generalise(std::string* text, const std::string& name, const std::string& value) {
  for (const char* separator : {" = ", ": "}) {
    const std::string logged = name + separator + "'" + value + "'";
    if (const std::size_t at = text->find(logged); at != std::string::npos) {
      text->replace(at, logged.size(), name + separator + "'{" + name + "}'");
      return;
    }
  }
}

void GeneraliseLine(std::string* text, const std::vector<Input>& inputs, const Case& which) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    if (input.kind != InputKind::kProperty && input.kind != InputKind::kValue) continue;
    // A line that does not hold the name has nothing of this input to generalise.
    if (text->find(input.name) == std::string::npos) continue;
    // The module logs a value that is not set as the empty string.
    Generalise(text, input.name, Utf8(input.classes[which[i]].value.value_or(u"")));
  }
}

// Rows alike in everything but input `d`, found by a hash of the other cells:
// open addressing over the indices of the rows kept so far.
class RowsAlike {
 public:
  RowsAlike(std::size_t rows, std::size_t d) : d_(d) {
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.assign(size, kEmpty);
  }
  // The kept row alike to `row`, or `next` (the index `row` is to take) if there is none.
  std::size_t Find(const std::vector<DecisionRow>& kept, const DecisionRow& row, std::size_t next) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = HashOf(row) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) {
        slots_[at] = next;
        return next;
      }
      if (Alike(kept[slots_[at]], row)) return slots_[at];
    }
  }

 private:
  static constexpr std::size_t kEmpty = ~std::size_t{0};

  std::size_t HashOf(const DecisionRow& row) const {
    std::size_t hash = row.outcome * 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i != d_) hash = (hash ^ row.cells[i]) * 0x100000001b3ull;
    }
    return hash ^ (hash >> 29);
  }
  bool Alike(const DecisionRow& a, const DecisionRow& b) const {
    if (a.outcome != b.outcome) return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
      if (i != d_ && a.cells[i] != b.cells[i]) return false;
    }
    return true;
  }

  std::size_t d_;
  std::vector<std::size_t> slots_;
};

// Joins rows of one outcome that differ in one input only, input after input
// (the last first with `reverse`), until no two can be joined.
std::vector<DecisionRow> JoinRows(std::vector<DecisionRow> rows, std::size_t inputs, bool reverse) {
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t step = 0; step < inputs; ++step) {
      const std::size_t d = reverse ? inputs - 1 - step : step;
      // Rows alike in everything but input d become one, holding the union of their classes of d.
      RowsAlike alike(rows.size(), d);
      std::vector<DecisionRow> merged;
      merged.reserve(rows.size());
      for (DecisionRow& row : rows) {
        const std::size_t at = alike.Find(merged, row, merged.size());
        if (at == merged.size()) {
          merged.push_back(std::move(row));
          continue;
        }
        DecisionRow& into = merged[at];
        into.cells[d] |= row.cells[d];
        into.cases += row.cases;
        into.first = std::min(into.first, row.first);
        joined = true;
      }
      rows = std::move(merged);
    }
  }
  return rows;
}

// The inputs whose logged value can be written {NAME} in an outcome: those
// whose name its log lines hold. A replacement puts only a name and braces
// where a value stood, so no other name can appear by it unless a name holds
// a brace; then every property input counts.
std::vector<std::size_t> EchoedInputs(const Outcome& outcome, const std::vector<Input>& inputs, bool braces) {
  std::vector<std::string> lines;
  for (const Event& event : outcome.events) {
    if (event.kind == Event::Kind::kLog && event.value) lines.push_back(Utf8(*event.value));
  }
  std::vector<std::size_t> echoed;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].kind != InputKind::kProperty && inputs[i].kind != InputKind::kValue) continue;
    bool logged = braces;
    for (const std::string& line : lines) logged = logged || line.find(inputs[i].name) != std::string::npos;
    if (logged) echoed.push_back(i);
  }
  return echoed;
}

}  // namespace

std::uint32_t Full(const Input& input) { return input.classes.size() >= 32 ? ~0u : (1u << input.classes.size()) - 1; }

namespace {

// Well-formed UTF-16 that holds none of the names: a line generalising leaves as it is.
bool HoldsNoName(const std::u16string& text, const std::vector<std::u16string>& names) {
  for (const char16_t c : text) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
  }
  for (const std::u16string& name : names) {
    if (text.find(name) != std::u16string::npos) return false;
  }
  return true;
}

}  // namespace

Outcome Generalised(const Outcome& outcome, const std::vector<Input>& inputs, const Case& which) {
  Outcome general = outcome;
  std::vector<std::u16string> names;
  for (const Input& input : inputs) {
    if (input.kind == InputKind::kProperty || input.kind == InputKind::kValue) names.push_back(Utf16(input.name));
  }
  for (Event& event : general.events) {
    if (event.kind != Event::Kind::kLog || !event.value || HoldsNoName(*event.value, names)) continue;
    std::string text = Utf8(*event.value);
    GeneraliseLine(&text, inputs, which);
    event.value = Utf16(text);
  }
  return general;
}

DecisionTable MakeTable(const Exploration& exploration) {
  DecisionTable table;
  const std::vector<Input>& inputs = exploration.inputs;
  bool braces = false;
  for (const Input& input : inputs) braces = braces || input.name.find_first_of("{}") != std::string::npos;
  // A case's table outcome follows from its outcome and the classes of the
  // inputs that outcome echoes: each is generalised once, for the first case
  // that has it.
  std::vector<std::vector<std::size_t>> echoed(exploration.outcomes.size());
  std::vector<bool> found(exploration.outcomes.size(), false);
  std::unordered_map<std::string, std::size_t> general;
  std::map<std::u16string, std::size_t> known;
  table.rows.reserve(exploration.cases.size());
  for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
    const std::size_t outcome = exploration.outcomeOf[i];
    const Case& which = exploration.cases[i];
    if (!found[outcome]) {
      echoed[outcome] = EchoedInputs(exploration.outcomes[outcome], inputs, braces);
      found[outcome] = true;
    }
    std::string key(reinterpret_cast<const char*>(&outcome), sizeof outcome);
    for (const std::size_t input : echoed[outcome]) key += static_cast<char>(which[input]);
    auto [at, added] = general.emplace(std::move(key), 0);
    if (added) {
      Outcome generalised = Generalised(exploration.outcomes[outcome], inputs, which);
      const auto [same, first] = known.emplace(OutcomeKey(generalised), table.outcomes.size());
      if (first) table.outcomes.push_back(std::move(generalised));
      at->second = same->second;
    }
    DecisionRow row;
    row.cells.reserve(which.size());
    for (std::uint8_t c : which) row.cells.push_back(1u << c);
    row.outcome = at->second;
    row.cases = 1;
    row.first = i;
    table.rows.push_back(std::move(row));
  }
  // Which rows can be joined depends on the order the inputs are taken in:
  // both ways are tried, and the one with fewer rows kept.
  std::vector<DecisionRow> forward = JoinRows(table.rows, exploration.inputs.size(), /*reverse=*/false);
  std::vector<DecisionRow> backward = JoinRows(std::move(table.rows), exploration.inputs.size(), /*reverse=*/true);
  table.rows = backward.size() < forward.size() ? std::move(backward) : std::move(forward);
  std::sort(table.rows.begin(), table.rows.end(),
            [](const DecisionRow& a, const DecisionRow& b) { return a.first < b.first; });
  return table;
}

std::string TableHeading(const Exploration& exploration, const DecisionTable& table) {
  std::string text = std::to_string(exploration.cases.size()) + (exploration.cases.size() == 1 ? " case" : " cases") +
                     " in " + std::to_string(table.rows.size()) + (table.rows.size() == 1 ? " row" : " rows");
  if (!exploration.after.empty()) text += ", each case after " + exploration.after;
  return text;
}

std::vector<std::string> TableNotes(const Exploration& exploration) {
  std::vector<std::string> notes;
  if (exploration.bounded()) notes.push_back("bounded: " + exploration.note);
  if (!exploration.unvaried.empty()) notes.push_back("read but not varied: " + Join(exploration.unvaried, ", "));
  return notes;
}

std::string CellText(const Input& input, std::uint32_t cell) {
  const std::uint32_t full = Full(input);
  if (cell == full) return "any";
  const std::uint32_t others = full & ~cell;
  if (Bits(cell) > 1 && Bits(others) < Bits(cell)) return "any but " + Labels(input, others);
  return Labels(input, cell);
}

}  // namespace kvhost
