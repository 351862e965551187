#include "DecisionTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Text.h"
#include "setuphostsim/Text.h"

namespace kvhost {

namespace {

// Each pass clears the lowest set bit, so binary 1010 goes to 1000 and then to 0, which counts 2.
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
  // The second separator is tried only when the first finds nothing, and one replacement ends the
  // call, so a later echo of the same value stays as logged.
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

bool Echoable(InputKind kind) { return kind == InputKind::kProperty || kind == InputKind::kValue; }

// Where `part` first stands in `text`, or npos.
std::size_t Find(const std::u16string& text, const std::u16string& part) {
  if (part.empty()) return 0;
  if (part.size() > text.size()) return std::u16string::npos;
  const char16_t* data = text.data();
  const std::size_t last = text.size() - part.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (data[at] == part[0] && std::memcmp(data + at, part.data(), part.size() * sizeof(char16_t)) == 0) return at;
  }
  return std::u16string::npos;
}

bool HasSurrogates(const std::u16string& text) {
  for (const char16_t c : text) {
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  }
  return false;
}

// A table's rows while they are joined, each a record of words in one array:
// a hash of the row's outcome and cells (two words), kept up to date as cells
// grow, so that the hash of a row without one of its cells takes no look at
// the others; its outcome, its count of cases, its first case; its cells. A
// row joined into another stays where it is, out of the list of live rows.
class Rows {
 public:
  static constexpr std::size_t kHash = 0;
  static constexpr std::size_t kOutcome = 2;
  static constexpr std::size_t kCases = 3;
  static constexpr std::size_t kFirst = 4;
  static constexpr std::size_t kCells = 5;

  Rows(std::size_t width, std::size_t rows) : width_(width), stride_(kCells + width), words_(rows * stride_, 0) {
    live_.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) live_[r] = static_cast<std::uint32_t>(r);
  }
  std::size_t width() const { return width_; }
  std::uint32_t* operator[](std::size_t row) { return words_.data() + row * stride_; }
  const std::uint32_t* operator[](std::size_t row) const { return words_.data() + row * stride_; }
  std::vector<std::uint32_t>& live() { return live_; }
  const std::vector<std::uint32_t>& live() const { return live_; }
  std::uint64_t Hash(std::size_t row) const {
    const std::uint32_t* at = (*this)[row];
    return static_cast<std::uint64_t>(at[kHash + 1]) << 32 | at[kHash];
  }
  void SetHash(std::size_t row, std::uint64_t hash) {
    std::uint32_t* at = (*this)[row];
    at[kHash] = static_cast<std::uint32_t>(hash);
    at[kHash + 1] = static_cast<std::uint32_t>(hash >> 32);
  }
  // Rows of one outcome alike in every cell but `d`.
  bool Alike(std::size_t a, std::size_t b, std::size_t d) const {
    const std::uint32_t* x = (*this)[a];
    const std::uint32_t* y = (*this)[b];
    if (x[kOutcome] != y[kOutcome]) return false;
    for (std::size_t i = kCells; i < kCells + d; ++i) {
      if (x[i] != y[i]) return false;
    }
    for (std::size_t i = kCells + d + 1; i < stride_; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }

 private:
  std::size_t width_;
  std::size_t stride_;
  std::vector<std::uint32_t> words_;
  std::vector<std::uint32_t> live_;  // in the order of the rows
};

// A cell's part of a row's hash; a row's hash is that of its outcome and each of its cells, joined by xor.
std::uint64_t CellHash(std::size_t input, std::uint32_t cell) {
  return ((static_cast<std::uint64_t>(input) << 32 | cell) ^ 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
}

// An outcome's part of a row's hash.
std::uint64_t OutcomePart(std::uint32_t outcome) { return (outcome ^ 0x94d049bb133111ebull) * 0x9e3779b97f4a7c15ull; }

// Joins rows of one outcome that differ in one input only, input after input
// (the last first with `reverse`), round and round, until no two can be
// joined: once a step through every input in turn has joined none, none can.
// A row joined into another leaves the live rows; the others keep their order.
void JoinRows(Rows* rows, bool reverse) {
  const std::size_t n = rows->width();
  constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  struct Slot {
    std::uint32_t check;  // the high half of the hash
    std::uint32_t row;
  };
  std::vector<Slot> slots;
  std::vector<std::uint32_t>& live = rows->live();
  // The inputs taken since the last join: when it reaches n, every input has been taken on the same rows.
  std::size_t unjoined = 0;
  for (std::size_t step = 0; unjoined < n; step = step + 1 == n ? 0 : step + 1) {
    ++unjoined;
    const std::size_t d = reverse ? n - 1 - step : step;
    // Rows alike in everything but input d become one, holding the union of their classes of d:
    // open addressing over the rows kept so far, by the hash of all their cells but d.
    std::size_t size = 16;
    while (size < 2 * live.size()) size *= 2;
    slots.assign(size, {0, kEmpty});
    const std::size_t mask = size - 1;
    std::size_t kept = 0;
    for (const std::uint32_t r : live) {
      std::uint32_t* row = (*rows)[r];
      const std::uint64_t hash = rows->Hash(r) ^ CellHash(d, row[Rows::kCells + d]);
      const auto check = static_cast<std::uint32_t>(hash >> 32);
      std::size_t at = (hash ^ check) & mask;
      while (slots[at].row != kEmpty && !(slots[at].check == check && rows->Alike(slots[at].row, r, d))) {
        at = (at + 1) & mask;
      }
      if (slots[at].row == kEmpty) {
        slots[at] = {check, r};
        live[kept++] = r;
        continue;
      }
      std::uint32_t* into = (*rows)[slots[at].row];
      std::uint32_t& cell = into[Rows::kCells + d];
      const std::uint32_t joint = cell | row[Rows::kCells + d];
      rows->SetHash(slots[at].row, rows->Hash(slots[at].row) ^ CellHash(d, cell) ^ CellHash(d, joint));
      cell = joint;
      into[Rows::kCases] += row[Rows::kCases];
      into[Rows::kFirst] = std::min(into[Rows::kFirst], row[Rows::kFirst]);
      unjoined = 0;
    }
    live.resize(kept);
  }
}

}  // namespace

// Three classes give binary 111. Shifting a 32-bit value by 32 is undefined, so that size gets its
// mask directly.
std::uint32_t Full(const Input& input) { return input.classes.size() >= 32 ? ~0u : (1u << input.classes.size()) - 1; }

Generaliser::Generaliser(const std::vector<Input>& inputs) : inputs_(inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    braces_ = braces_ || input.name.find_first_of("{}") != std::string::npos;
    if (!Echoable(input.kind)) continue;
    const sim::Converted<std::u16string> name = sim::ToUtf16(input.name);
    wellFormed_ = wellFormed_ && name.ok();
    Echo echo{i, name.text, {}, {}};
    static constexpr const char16_t* kSeparators[] = {u" = ", u": "};
    for (std::size_t s = 0; s < 2; ++s) {
      const std::u16string named = name.text + kSeparators[s] + u"'";
      echo.general[s] = named + u"{" + name.text + u"}'";
      for (const InputClass& chosen : input.classes) {
        // The module logs a value that is not set as the empty string.
        const std::u16string& value = chosen.value ? *chosen.value : std::u16string();
        wellFormed_ = wellFormed_ && sim::ToUtf8(value).ok();
        echo.logged[s].push_back(named + value + u"'");
      }
    }
    echoes_.push_back(std::move(echo));
  }
}

const Generaliser::Line& Generaliser::LineOf(const std::u16string& text) {
  auto [at, added] = lines_.try_emplace(text);
  Line& line = at->second;
  if (added) {
    line.asIs = wellFormed_ && !HasSurrogates(text);
    for (std::size_t e = 0; line.asIs && e < echoes_.size(); ++e) {
      if (braces_ || Find(text, echoes_[e].name) != std::u16string::npos) line.named.push_back(e);
    }
  }
  return line;
}

// Each input's logged value, written {NAME} where the line holds NAME = 'value'
// or else NAME: 'value', the first of them; the inputs in their order, each
// on what the ones before it left. Only an input whose name the line held can
// be written so: a value written {NAME} brings in no other name unless a name
// holds a brace, and then every input is looked for.
void Generaliser::GeneraliseLine(std::u16string* text, const Line& line, const Case& which) const {
  for (const std::size_t e : line.named) {
    const Echo& echo = echoes_[e];
    for (std::size_t s = 0; s < 2; ++s) {
      const std::u16string& logged = echo.logged[s][which[echo.input]];
      if (const std::size_t at = Find(*text, logged); at != std::u16string::npos) {
        text->replace(at, logged.size(), echo.general[s]);
        break;
      }
    }
  }
}

Outcome Generaliser::operator()(const Outcome& outcome, const Case& which) {
  Outcome general = outcome;
  for (Event& event : general.events) {
    if (event.kind != Event::Kind::kLog || !event.value) continue;
    const Line& line = LineOf(*event.value);
    if (line.asIs) {
      GeneraliseLine(&*event.value, line, which);
      continue;
    }
    // UTF-8 is where the names are looked for: a line that is not well-formed is searched as it reads there.
    bool holdsName = HasSurrogates(*event.value);
    for (const Echo& echo : echoes_) holdsName = holdsName || Find(*event.value, echo.name) != std::u16string::npos;
    if (!holdsName) continue;
    std::string text = Utf8(*event.value);
    kvhost::GeneraliseLine(&text, inputs_, which);
    event.value = Utf16(text);
  }
  return general;
}

std::vector<std::size_t> Generaliser::Echoed(const Outcome& outcome) {
  std::vector<bool> logged(inputs_.size(), braces_);
  for (const Event& event : outcome.events) {
    if (event.kind != Event::Kind::kLog || !event.value) continue;
    const Line& line = LineOf(*event.value);
    if (line.asIs) {
      for (const std::size_t e : line.named) logged[echoes_[e].input] = true;
      continue;
    }
    const std::string text = Utf8(*event.value);
    for (const Echo& echo : echoes_) {
      if (!logged[echo.input]) logged[echo.input] = text.find(inputs_[echo.input].name) != std::string::npos;
    }
  }
  std::vector<std::size_t> echoed;
  for (const Echo& echo : echoes_) {
    if (logged[echo.input]) echoed.push_back(echo.input);
  }
  return echoed;
}

Outcome Generalised(const Outcome& outcome, const std::vector<Input>& inputs, const Case& which) {
  Generaliser generalise(inputs);
  return generalise(outcome, which);
}

DecisionTable MakeTable(const Exploration& exploration) {
  DecisionTable table;
  const std::size_t n = exploration.inputs.size();
  Generaliser generalise(exploration.inputs);
  // A case's table outcome follows from its outcome and the classes of the
  // inputs that outcome echoes: each is generalised once, for the first case
  // that has it. The classes are packed into a number where they fit in one,
  // and the last of an outcome is kept beside it: cases of one outcome mostly
  // come together.
  struct Seen {
    bool found = false;
    std::vector<std::size_t> echoed;
    bool packed = false;
    std::uint64_t last = 0;
    std::size_t lastInto = 0;
    bool hasLast = false;
    std::unordered_map<std::uint64_t, std::size_t> byClasses;
  };
  std::vector<Seen> seen(exploration.outcomes.size());
  std::unordered_map<std::string, std::size_t> general;  // the outcome and its echoed classes, where they do not pack
  OutcomeIndex known(&table.outcomes);
  const std::size_t count = exploration.cases.size();
  Rows rows(n, count);
  // A case's cells each hold one class: each class's part of a row's hash, made once, input after input.
  std::vector<std::size_t> firstPart(n);
  std::vector<std::uint64_t> classPart;
  for (std::size_t k = 0; k < n; ++k) {
    firstPart[k] = classPart.size();
    for (std::size_t c = 0; c < exploration.inputs[k].classes.size(); ++c) {
      classPart.push_back(CellHash(k, 1u << c));
    }
  }
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t outcome = exploration.outcomeOf[i];
    const Case& which = exploration.cases[i];
    Seen& of = seen[outcome];
    if (!of.found) {
      of.echoed = generalise.Echoed(exploration.outcomes[outcome]);
      of.packed = of.echoed.size() <= sizeof(std::uint64_t);
      of.found = true;
    }
    std::size_t into = 0;
    if (of.packed) {
      std::uint64_t classes = 0;
      for (const std::size_t input : of.echoed) classes = classes << 8 | which[input];
      if (!of.hasLast || of.last != classes) {
        const auto [at, added] = of.byClasses.emplace(classes, 0);
        if (added) at->second = known.IndexOf(generalise(exploration.outcomes[outcome], which));
        of.last = classes;
        of.lastInto = at->second;
        of.hasLast = true;
      }
      into = of.lastInto;
    } else {
      key.assign(reinterpret_cast<const char*>(&outcome), sizeof outcome);
      for (const std::size_t input : of.echoed) key += static_cast<char>(which[input]);
      auto at = general.find(key);
      if (at == general.end()) {
        at = general.emplace(key, known.IndexOf(generalise(exploration.outcomes[outcome], which))).first;
      }
      into = at->second;
    }
    std::uint32_t* row = rows[i];
    row[Rows::kOutcome] = static_cast<std::uint32_t>(into);
    row[Rows::kCases] = 1;
    row[Rows::kFirst] = static_cast<std::uint32_t>(i);
    std::uint64_t hash = OutcomePart(row[Rows::kOutcome]);
    for (std::size_t k = 0; k < n; ++k) {
      row[Rows::kCells + k] = 1u << which[k];
      hash ^= classPart[firstPart[k] + which[k]];
    }
    rows.SetHash(i, hash);
  }
  // Which rows can be joined depends on the order the inputs are taken in:
  // both ways are tried, and the one with fewer rows kept.
  Rows forward = rows;
  JoinRows(&forward, /*reverse=*/false);
  JoinRows(&rows, /*reverse=*/true);
  const Rows& joined = rows.live().size() < forward.live().size() ? rows : forward;
  std::vector<std::uint32_t> order = joined.live();
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return joined[a][Rows::kFirst] < joined[b][Rows::kFirst]; });
  table.rows.reserve(order.size());
  for (const std::uint32_t r : order) {
    const std::uint32_t* row = joined[r];
    table.rows.push_back({std::vector<std::uint32_t>(row + Rows::kCells, row + Rows::kCells + n), row[Rows::kOutcome],
                          row[Rows::kCases], row[Rows::kFirst]});
  }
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

// With five classes, a cell of four reads "any but" the fifth, while a cell of two is listed, as
// the other three are not fewer. The test for a full cell comes first, so an input with a single
// class reads "any".
std::string CellText(const Input& input, std::uint32_t cell) {
  const std::uint32_t full = Full(input);
  if (cell == full) return "any";
  const std::uint32_t others = full & ~cell;
  if (Bits(cell) > 1 && Bits(others) < Bits(cell)) return "any but " + Labels(input, others);
  return Labels(input, cell);
}

}  // namespace kvhost
