#include "DecisionTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Text.h"
#include "setuphostsim/Text.h"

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

// A table's rows while they are joined, side by side: each row's cells in one
// array, and beside them a hash of the row's outcome and cells, kept up to
// date as cells grow, so that the hash of a row without one of its cells takes
// no look at the others.
struct Rows {
  std::size_t width = 0;  // cells per row
  std::vector<std::uint32_t> cells;
  std::vector<std::size_t> outcome;
  std::vector<std::size_t> cases;
  std::vector<std::size_t> first;
  std::vector<std::uint64_t> hash;
  std::size_t size() const { return outcome.size(); }
};

std::uint64_t Mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

std::uint64_t CellHash(std::size_t input, std::uint32_t cell) {
  return Mix((static_cast<std::uint64_t>(input + 1) << 32 | cell) + 0x9e3779b97f4a7c15ull);
}

// Rows of one outcome alike in every cell but `d`.
bool Alike(const Rows& rows, std::size_t a, std::size_t b, std::size_t d) {
  if (rows.outcome[a] != rows.outcome[b]) return false;
  const std::uint32_t* x = rows.cells.data() + a * rows.width;
  const std::uint32_t* y = rows.cells.data() + b * rows.width;
  for (std::size_t i = 0; i < rows.width; ++i) {
    if (i != d && x[i] != y[i]) return false;
  }
  return true;
}

// Joins rows of one outcome that differ in one input only, input after input
// (the last first with `reverse`), until no two can be joined. A row joined
// into another leaves its place; the others keep their order.
void JoinRows(Rows* rows, bool reverse) {
  const std::size_t n = rows->width;
  constexpr std::size_t kEmpty = ~std::size_t{0};
  struct Slot {
    std::uint64_t hash;
    std::size_t row;
  };
  std::vector<Slot> slots;
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t step = 0; step < n; ++step) {
      const std::size_t d = reverse ? n - 1 - step : step;
      // Rows alike in everything but input d become one, holding the union of their classes of d:
      // open addressing over the rows kept so far, by the hash of all their cells but d.
      std::size_t size = 16;
      while (size < 2 * rows->size()) size *= 2;
      slots.assign(size, {0, kEmpty});
      const std::size_t mask = size - 1;
      std::size_t kept = 0;
      for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::uint64_t hash = rows->hash[r] ^ CellHash(d, rows->cells[r * n + d]);
        std::size_t at = (hash ^ (hash >> 32)) & mask;
        while (slots[at].row != kEmpty && !(slots[at].hash == hash && Alike(*rows, slots[at].row, r, d))) {
          at = (at + 1) & mask;
        }
        if (slots[at].row == kEmpty) {
          slots[at] = {hash, kept};
          if (kept != r) {
            std::copy_n(rows->cells.data() + r * n, n, rows->cells.data() + kept * n);
            rows->outcome[kept] = rows->outcome[r];
            rows->cases[kept] = rows->cases[r];
            rows->first[kept] = rows->first[r];
            rows->hash[kept] = rows->hash[r];
          }
          ++kept;
          continue;
        }
        const std::size_t into = slots[at].row;
        std::uint32_t& cell = rows->cells[into * n + d];
        const std::uint32_t joint = cell | rows->cells[r * n + d];
        rows->hash[into] ^= CellHash(d, cell) ^ CellHash(d, joint);
        cell = joint;
        rows->cases[into] += rows->cases[r];
        rows->first[into] = std::min(rows->first[into], rows->first[r]);
        joined = true;
      }
      rows->cells.resize(kept * n);
      rows->outcome.resize(kept);
      rows->cases.resize(kept);
      rows->first.resize(kept);
      rows->hash.resize(kept);
    }
  }
}

}  // namespace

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

const std::vector<std::size_t>& Generaliser::NamedIn(const std::u16string& line) {
  auto [at, added] = named_.try_emplace(line);
  if (added) {
    for (std::size_t e = 0; e < echoes_.size(); ++e) {
      if (braces_ || Find(line, echoes_[e].name) != std::u16string::npos) at->second.push_back(e);
    }
  }
  return at->second;
}

// Each input's logged value, written {NAME} where the line holds NAME = 'value'
// or else NAME: 'value', the first of them; the inputs in their order, each
// on what the ones before it left. Only an input whose name the line held can
// be written so: a value written {NAME} brings in no other name unless a name
// holds a brace, and then every input is looked for.
void Generaliser::GeneraliseLine(std::u16string* line, const Case& which) {
  const std::vector<std::size_t>& named = NamedIn(*line);
  for (const std::size_t e : named) {
    const Echo& echo = echoes_[e];
    for (std::size_t s = 0; s < 2; ++s) {
      const std::u16string& logged = echo.logged[s][which[echo.input]];
      if (const std::size_t at = Find(*line, logged); at != std::u16string::npos) {
        line->replace(at, logged.size(), echo.general[s]);
        break;
      }
    }
  }
}

Outcome Generaliser::operator()(const Outcome& outcome, const Case& which) {
  Outcome general = outcome;
  for (Event& event : general.events) {
    if (event.kind != Event::Kind::kLog || !event.value) continue;
    if (wellFormed_ && !HasSurrogates(*event.value)) {
      GeneraliseLine(&*event.value, which);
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
    if (wellFormed_ && !HasSurrogates(*event.value)) {
      for (const std::size_t e : NamedIn(*event.value)) logged[echoes_[e].input] = true;
      continue;
    }
    const std::string line = Utf8(*event.value);
    for (const Echo& echo : echoes_) {
      if (!logged[echo.input]) logged[echo.input] = line.find(inputs_[echo.input].name) != std::string::npos;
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
  Rows rows;
  rows.width = n;
  const std::size_t count = exploration.cases.size();
  rows.cells.reserve(count * n);
  rows.outcome.reserve(count);
  rows.cases.assign(count, 1);
  rows.hash.reserve(count);
  rows.first.reserve(count);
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
    std::uint64_t hash = Mix(into);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t cell = 1u << which[k];
      rows.cells.push_back(cell);
      hash ^= CellHash(k, cell);
    }
    rows.outcome.push_back(into);
    rows.first.push_back(i);
    rows.hash.push_back(hash);
  }
  // Which rows can be joined depends on the order the inputs are taken in:
  // both ways are tried, and the one with fewer rows kept.
  Rows forward = rows;
  JoinRows(&forward, /*reverse=*/false);
  JoinRows(&rows, /*reverse=*/true);
  const Rows& joined = rows.size() < forward.size() ? rows : forward;
  std::vector<std::size_t> order(joined.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return joined.first[a] < joined.first[b]; });
  table.rows.reserve(order.size());
  for (const std::size_t r : order) {
    const std::uint32_t* cells = joined.cells.data() + r * n;
    table.rows.push_back(
        {std::vector<std::uint32_t>(cells, cells + n), joined.outcome[r], joined.cases[r], joined.first[r]});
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

std::string CellText(const Input& input, std::uint32_t cell) {
  const std::uint32_t full = Full(input);
  if (cell == full) return "any";
  const std::uint32_t others = full & ~cell;
  if (Bits(cell) > 1 && Bits(others) < Bits(cell)) return "any but " + Labels(input, others);
  return Labels(input, cell);
}

}  // namespace kvhost
