#include "DiffRows.h"

#include <algorithm>
#include <map>

#include "DecisionTable.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

constexpr const char* kNotRun = "(not run)";

std::vector<std::string> SideLines(const std::optional<Outcome>& outcome) {
  return outcome ? OutcomeLines(*outcome) : std::vector<std::string>{kNotRun};
}

// The two sides' lines beside each other, the lines they share on one row
// and each line that only one side has on a row of its own (the longest
// common sequence of lines, as a text diff aligns them).
std::vector<std::pair<std::string, std::string>> Aligned(const std::vector<std::string>& left,
                                                         const std::vector<std::string>& right) {
  const std::size_t n = left.size();
  const std::size_t m = right.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = left[i] == right[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && left[i] == right[j]) {
      rows.emplace_back(left[i++], right[j++]);
    } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      rows.emplace_back(left[i++], "");
    } else {
      rows.emplace_back("", right[j++]);
    }
  }
  return rows;
}

std::u16string Counted(const std::u16string& part) { return Utf16(std::to_string(part.size())) + u':' + part; }

// The texts of an outcome that a language may change: the log lines, the
// values written, each message box's caption and text.
bool HasTexts(Event::Kind kind) {
  return kind == Event::Kind::kLog || kind == Event::Kind::kWrite || kind == Event::Kind::kMessage;
}

// A case's two outcomes with each text told apart from the others only by
// which texts are equal, and the marks of their lines: the languages of a case
// whose shapes are equal differ in the same way, each in its own texts.
std::u16string Shape(const std::optional<Outcome>& a, const std::optional<Outcome>& b,
                     const std::vector<DiffLine>& lines) {
  std::map<std::u16string, std::size_t> texts;
  const auto placeholder = [&texts](const std::u16string& text) {
    return u"#" + Utf16(std::to_string(texts.emplace(text, texts.size()).first->second));
  };
  std::u16string shape;
  for (const std::optional<Outcome>* side : {&a, &b}) {
    if (!*side) {
      shape += Counted(u"\x1c");
      continue;
    }
    Outcome skeleton = **side;
    for (Event& event : skeleton.events) {
      if (!HasTexts(event.kind)) continue;
      if (event.value) event.value = placeholder(*event.value);
      if (event.kind == Event::Kind::kMessage) event.name = placeholder(event.name);
    }
    shape += Counted(OutcomeKey(skeleton));
  }
  for (const DiffLine& line : lines) shape += static_cast<char16_t>(line.mark);
  return shape;
}

std::u16string SideKey(const std::optional<Outcome>& outcome) {
  return Counted(outcome ? OutcomeKey(*outcome) : std::u16string(u"\x1c"));
}

}  // namespace

std::vector<DiffLine> DiffLines(const std::optional<Outcome>& a, const std::optional<Outcome>& b) {
  std::vector<DiffLine> lines;
  for (const auto& [left, right] : Aligned(SideLines(a), SideLines(b))) {
    if (left == right) {
      lines.push_back({' ', left});
    } else if (!left.empty()) {
      lines.push_back({'-', left});
    } else {
      lines.push_back({'+', right});
    }
  }
  return lines;
}

std::vector<DiffRow> DifferenceRows(const ActionDifference& action) {
  const std::vector<Input>& inputs = action.inputs;
  std::size_t language = inputs.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].kind == InputKind::kLanguage) language = i;
  }
  struct Member {
    std::size_t difference;
    std::size_t language;
    std::optional<Outcome> a;
    std::optional<Outcome> b;
    std::vector<DiffLine> lines;
    std::u16string shape;
  };
  // The differing cases of the same inputs but for the language.
  std::map<Case, std::vector<Member>> others;
  for (std::size_t k = 0; k < action.differences.size(); ++k) {
    const CaseDifference& difference = action.differences[k];
    Member member{k, language < inputs.size() ? difference.inputs[language] : std::size_t{0}, {}, {}, {}, {}};
    if (difference.a) member.a = Generalised(*difference.a, inputs, difference.inputs);
    if (difference.b) member.b = Generalised(*difference.b, inputs, difference.inputs);
    member.lines = DiffLines(member.a, member.b);
    member.shape = Shape(member.a, member.b, member.lines);
    Case rest = difference.inputs;
    if (language < inputs.size()) rest[language] = 0;
    others[rest].push_back(std::move(member));
  }
  std::map<std::u16string, std::size_t> keys;
  std::vector<std::vector<DiffVariant>> variants;  // per key
  std::vector<std::size_t> keyOf(action.differences.size());
  for (auto& [rest, members] : others) {
    std::map<std::u16string, std::vector<const Member*>> alike;
    for (const Member& member : members) alike[member.shape].push_back(&member);
    for (auto& [shape, same] : alike) {
      std::sort(same.begin(), same.end(), [](const Member* x, const Member* y) { return x->language < y->language; });
      std::u16string key;
      for (const Member* member : same) {
        key += Counted(Utf16(std::to_string(member->language))) + SideKey(member->a) + SideKey(member->b);
      }
      const auto [at, added] = keys.emplace(std::move(key), variants.size());
      if (added) {
        variants.emplace_back();
        for (const Member* member : same) variants.back().push_back({member->language, member->lines});
      }
      for (const Member* member : same) keyOf[member->difference] = at->second;
    }
  }
  Exploration joint;
  joint.action = action.action;
  joint.inputs = inputs;
  for (std::size_t key = 0; key < variants.size(); ++key) {
    joint.outcomes.push_back({S_OK, {Event::Note(std::to_string(key))}});
  }
  for (std::size_t k = 0; k < action.differences.size(); ++k) {
    joint.cases.push_back(action.differences[k].inputs);
    joint.outcomeOf.push_back(keyOf[k]);
  }
  const DecisionTable table = MakeTable(joint);
  std::vector<DiffRow> rows;
  for (const DecisionRow& joined : table.rows) {
    DiffRow row{joined.cells, joined.cases, {}};
    for (const DiffVariant& variant : variants[std::stoul(table.outcomes[joined.outcome].events.front().detail)]) {
      if (language == inputs.size() || (joined.cells[language] >> variant.language & 1u) != 0) {
        row.variants.push_back(variant);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kvhost
