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
  // The two outcomes of a case as the rows show them, each pair of them lined
  // up once: many cases differ alike.
  constexpr std::size_t kNotRun = ~std::size_t{0};
  std::vector<Outcome> shown;
  OutcomeIndex shownIndex(&shown);
  struct Pair {
    std::size_t a;
    std::size_t b;
    std::vector<DiffLine> lines;
    std::u16string shape;
  };
  std::vector<Pair> pairs;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> pairOf;
  struct Member {
    std::size_t difference;
    std::size_t language;
    std::size_t pair;
  };
  // The differing cases of the same inputs but for the language.
  std::map<Case, std::vector<Member>> others;
  Generaliser generalise(inputs);
  for (std::size_t k = 0; k < action.differences.size(); ++k) {
    const CaseDifference& difference = action.differences[k];
    const std::size_t a = difference.a ? shownIndex.IndexOf(generalise(*difference.a, difference.inputs)) : kNotRun;
    const std::size_t b = difference.b ? shownIndex.IndexOf(generalise(*difference.b, difference.inputs)) : kNotRun;
    const auto [at, added] = pairOf.emplace(std::pair{a, b}, pairs.size());
    if (added) {
      std::optional<Outcome> left;
      std::optional<Outcome> right;
      if (a != kNotRun) left = shown[a];
      if (b != kNotRun) right = shown[b];
      std::vector<DiffLine> lines = DiffLines(left, right);
      std::u16string shape = Shape(left, right, lines);
      pairs.push_back({a, b, std::move(lines), std::move(shape)});
    }
    Case rest = difference.inputs;
    if (language < inputs.size()) rest[language] = 0;
    others[rest].push_back({k, language < inputs.size() ? difference.inputs[language] : std::size_t{0}, at->second});
  }
  // Cases of the same inputs but for the language that differ alike join one key: the same languages, each
  // with the same outcomes.
  std::map<std::vector<std::size_t>, std::size_t> keys;
  std::vector<std::vector<DiffVariant>> variants;  // per key
  std::vector<std::size_t> keyOf(action.differences.size());
  for (auto& [rest, members] : others) {
    std::map<std::u16string, std::vector<const Member*>> alike;
    for (const Member& member : members) alike[pairs[member.pair].shape].push_back(&member);
    for (auto& [shape, same] : alike) {
      std::sort(same.begin(), same.end(), [](const Member* x, const Member* y) { return x->language < y->language; });
      std::vector<std::size_t> key;
      for (const Member* member : same)
        key.insert(key.end(), {member->language, pairs[member->pair].a, pairs[member->pair].b});
      const auto [at, added] = keys.emplace(std::move(key), variants.size());
      if (added) {
        variants.emplace_back();
        for (const Member* member : same) variants.back().push_back({member->language, pairs[member->pair].lines});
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

std::pair<DiffSpan, DiffSpan> DifferingSpans(const std::string& a, const std::string& b) {
  // Alike from the start, then from the end, never into the same bytes twice; a code point's bytes go together.
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  std::size_t tail = 0;
  while (tail < a.size() - start && tail < b.size() - start && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  while (tail > 0 && (static_cast<unsigned char>(a[a.size() - tail]) & 0xC0) == 0x80) --tail;
  return {{start, a.size() - tail}, {start, b.size() - tail}};
}

namespace {

// A line's subject: what stands before its first quoted value ("write NAME = ", "message "), or its first word.
std::string Subject(const std::string& line) {
  const std::size_t quote = line.find('"');
  if (quote != std::string::npos) return line.substr(0, quote);
  return line.substr(0, line.find(' ') + 1);
}

// The subject as the change names it: a written property by its name, any other line by its first word.
std::string SubjectName(const std::string& subject) {
  if (subject.rfind("write ", 0) == 0 && subject.size() > 9 && subject.compare(subject.size() - 3, 3, " = ") == 0) {
    return subject.substr(6, subject.size() - 9);
  }
  return subject.substr(0, subject.find(' '));
}

// The part of `value` between `begin` and `end` widened to what stands between the line breaks written in
// it ("\n") or, in a value of one line, between spaces; quoted values keep their quotes.
std::string Widened(const std::string& value, std::size_t begin, std::size_t end) {
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  const std::size_t first = quoted ? 1 : 0;
  const std::size_t last = quoted ? value.size() - 1 : value.size();
  const std::string inner = value.substr(first, last - first);
  const bool lines = inner.find("\\n") != std::string::npos;
  const std::string cut = lines ? "\\n" : " ";
  begin = std::max(begin, first) - first;
  end = std::min(std::max(end, begin + first), last) - first;
  std::size_t from = begin == 0 ? std::string::npos : inner.rfind(cut, begin - 1);
  from = from == std::string::npos ? 0 : from + cut.size();
  std::size_t to = inner.find(cut, end);
  to = to == std::string::npos ? inner.size() : to;
  if (to < from) to = from;
  const std::string part = inner.substr(from, to - from);
  return quoted ? "\"" + part + "\"" : part;
}

}  // namespace

std::vector<std::size_t> PairedLines(const std::vector<DiffLine>& lines) {
  std::vector<std::size_t> partner(lines.size(), kUnpaired);
  for (std::size_t k = 0; k < lines.size();) {
    if (lines[k].mark == ' ') {
      ++k;
      continue;
    }
    // A run of A's lines, then B's: each of A's paired with the next of B's of the same subject.
    std::size_t minus_end = k;
    while (minus_end < lines.size() && lines[minus_end].mark == '-') ++minus_end;
    std::size_t plus_end = minus_end;
    while (plus_end < lines.size() && lines[plus_end].mark == '+') ++plus_end;
    for (std::size_t i = k; i < minus_end; ++i) {
      const std::string subject = Subject(lines[i].text);
      for (std::size_t j = minus_end; j < plus_end; ++j) {
        if (partner[j] == kUnpaired && Subject(lines[j].text) == subject) {
          partner[i] = j;
          partner[j] = i;
          break;
        }
      }
    }
    k = std::max(plus_end, k + 1);
  }
  return partner;
}

std::pair<DiffSpan, DiffSpan> PairSpans(const std::string& a, const std::string& b) {
  const std::size_t subject = Subject(a).size();
  auto [in_a, in_b] = DifferingSpans(a.substr(subject), b.substr(subject));
  for (DiffSpan* span : {&in_a, &in_b}) {
    span->begin += subject;
    span->end += subject;
  }
  return {in_a, in_b};
}

std::string ChangeText(const std::vector<DiffLine>& lines) {
  const std::vector<std::size_t> partner = PairedLines(lines);
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].mark == ' ' || (lines[k].mark == '+' && partner[k] != kUnpaired)) continue;
    if (partner[k] == kUnpaired) {
      parts.push_back(std::string(1, lines[k].mark) + " " + lines[k].text);
      continue;
    }
    const std::string& a = lines[k].text;
    const std::string& b = lines[partner[k]].text;
    const std::string subject = Subject(a);
    const auto [in_a, in_b] = DifferingSpans(a.substr(subject.size()), b.substr(subject.size()));
    parts.push_back(SubjectName(subject) + " " + Widened(a.substr(subject.size()), in_a.begin, in_a.end) +
                    " \xe2\x86\x92 " + Widened(b.substr(subject.size()), in_b.begin, in_b.end));
  }
  return Join(parts, "; ");
}

std::vector<DiffChange> JoinChanges(const std::vector<DiffRow>& rows) {
  std::vector<DiffChange> changes;
  std::map<std::string, std::size_t> byText;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string text = ChangeText(rows[r].variants.front().lines);
    const auto [at, added] = byText.emplace(text, changes.size());
    if (added) changes.push_back({std::move(text), {}, 0});
    changes[at->second].rows.push_back(r);
    changes[at->second].cases += rows[r].cases;
  }
  return changes;
}

}  // namespace kvhost
