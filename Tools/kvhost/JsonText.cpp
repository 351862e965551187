/*
 * Lays JSON out as text within a line width, and finds the line and column at which each path of a
 * JSON text begins. For the layout, Laid descends into a container only when its OneLine form does
 * not fit. For the places, the JsonPlaces constructor lets Value walk the text once and note byte
 * offsets, then turns them into positions that Find looks up. Paths are spelled by Member and
 * Element, and a lookup must use the same spelling.
 */
#include "JsonText.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr std::size_t kLineWidth = 100;

// ASCII only, and no leading digit: "a1" and "_x" are plain, while "1a", "a-b" and the empty key
// are not.
bool IsPlainName(const std::string& key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters, not bytes: what a line's width is counted in.
std::size_t Width(const std::string& utf8) {
  std::size_t width = 0;
  // Continuation bytes have the form 10xxxxxx and add nothing, so a two-byte letter counts as 1.
  for (char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// Past one byte of UTF-8 text.
void Advance(TextPosition* position, char c) {
  if (c == '\n') {
    ++position->line;
    position->column = 1;
  } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
    ++position->column;
  }
}

// An empty text marks the first entry, which works because no entry renders as nothing. Empty
// containers become {} and [].
std::string OneLine(const Json& value) {
  if (value.is_object()) {
    std::string text;
    for (const auto& item : value.items()) {
      text += (text.empty() ? "" : ", ") + Json(item.key()).dump() + ": " + OneLine(item.value());
    }
    return "{" + text + "}";
  }
  if (value.is_array()) {
    std::string text;
    for (const Json& element : value) text += (text.empty() ? "" : ", ") + OneLine(element);
    return "[" + text + "]";
  }
  return value.dump();
}

// `lead` is what stands before the value on its line (the indent and the
// key), `tail` what follows it (a comma, or nothing).
std::string Laid(const Json& value, std::size_t indent, std::size_t lead, std::size_t tail) {
  const std::string line = OneLine(value);
  const bool container = value.is_object() || value.is_array();
  // Scalars stay whole however long they are. For a container the limit is inclusive: a lead of
  // 10, a width of 89 and a comma make 100 and stay on one line, while a width of 90 is broken up.
  if (!container || value.empty() || lead + Width(line) + tail <= kLineWidth) return line;
  const std::string inner(indent + 2, ' ');
  std::string text = value.is_object() ? "{\n" : "[\n";
  std::size_t left = value.size();
  // items() also walks arrays, where its key is just the index and is left unused.
  for (const auto& item : value.items()) {
    std::string head = inner;
    if (value.is_object()) head += Json(item.key()).dump() + ": ";
    // The comma is decided before the recursion because it takes one column of the child's last
    // line.
    const bool last = --left == 0;
    text += head + Laid(item.value(), indent + 2, Width(head), last ? 0 : 1) + (last ? "\n" : ",\n");
  }
  return text + std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

}  // namespace

// With path "a", key "b" gives a.b and key "x y" gives a["x y"]; with an empty path, "b" stands
// alone. Quoting through dump escapes quotes inside a key, so it cannot be mistaken for path
// syntax.
std::string Member(const std::string& path, const std::string& key) {
  if (IsPlainName(key)) return path.empty() ? key : path + "." + key;
  return path + "[" + Json(key).dump() + "]";
}

std::string Element(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

std::string PositionText(const TextPosition& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

// An offset beyond the end gives the position of the end.
TextPosition PositionOf(const std::string& text, std::size_t byte) {
  TextPosition position;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) Advance(&position, text[i]);
  return position;
}

JsonPlaces::JsonPlaces(const std::string& text) : text_(&text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
  while (at_ < text.size() && IsSpace(text[at_])) ++at_;
  // The root is filed under the empty path, which Find falls back on.
  starts_[""] = at_;
  Value("");
  text_ = nullptr;
  // One walk through the text turns every start into a line and column.
  std::vector<std::pair<std::size_t, const std::string*>> order;
  // The pairs point at the keys inside starts_, so it must stay unchanged until the loop below is
  // done.
  for (const auto& [path, start] : starts_) order.emplace_back(start, &path);
  // Sorted by offset, the starts can be reached by moving forward only, instead of counting from
  // the beginning for each.
  std::sort(order.begin(), order.end());
  TextPosition position;
  std::size_t byte = 0;
  for (const auto& [start, path] : order) {
    for (; byte < start; ++byte) Advance(&position, text[byte]);
    positions_[*path] = position;
  }
  starts_.clear();
}

// An unknown path yields the root's position rather than an error.
TextPosition JsonPlaces::Find(const std::string& path) const {
  const auto found = positions_.find(path);
  if (found != positions_.end()) return found->second;
  const auto root = positions_.find("");
  return root != positions_.end() ? root->second : TextPosition{};
}

// The text was accepted by the parser, so a value is well-formed here.
void JsonPlaces::Value(const std::string& path) {
  const std::string& text = *text_;
  auto space = [&] {
    while (at_ < text.size() && IsSpace(text[at_])) ++at_;
  };
  space();
  if (at_ >= text.size()) return;
  if (text[at_] == '{') {
    ++at_;
    std::set<std::string> keys;
    std::map<std::string, std::size_t> firstAt;
    for (space(); at_ < text.size() && text[at_] != '}'; space()) {
      // The comma is taken at the head of the round, so the first member simply has none.
      if (text[at_] == ',') {
        ++at_;
        space();
      }
      const std::size_t keyStart = at_;
      const std::string key = KeyAt();
      const std::string member = Member(path, key);
      if (!keys.insert(key).second && !duplicate_) {
        duplicate_ = Duplicate{path, key, PositionOf(text, firstAt[key]), PositionOf(text, keyStart)};
      }
      firstAt.emplace(key, keyStart);
      // A member's place is its key, not its value. emplace leaves an existing entry alone, so a
      // repeated key keeps its first place.
      starts_.emplace(member, keyStart);
      space();
      ++at_;  // the colon
      Value(member);
    }
    ++at_;
    return;
  }
  if (text[at_] == '[') {
    ++at_;
    std::size_t index = 0;
    for (space(); at_ < text.size() && text[at_] != ']'; space()) {
      if (text[at_] == ',') {
        ++at_;
        space();
      }
      const std::string element = Element(path, index++);
      // The space skipping has already brought at_ to the first byte of the element.
      starts_.emplace(element, at_);
      Value(element);
    }
    ++at_;
    return;
  }
  Skip();
}

void JsonPlaces::Skip() {
  const std::string& text = *text_;
  // Strings need their own scan because they may contain the commas, brackets and spaces that end
  // other scalars.
  if (text[at_] == '"') {
    KeyAt();
    return;
  }
  while (at_ < text.size() && !IsSpace(text[at_]) && text[at_] != ',' && text[at_] != ']' && text[at_] != '}') ++at_;
}

// A string at the current place, decoded by the parser; the place moves past it.
std::string JsonPlaces::KeyAt() {
  const std::string& text = *text_;
  // The start keeps the opening quote, since the parser below needs a complete JSON string. In the
  // scan a backslash takes the next byte with it, so the \" in "a\"b" does not end the string.
  const std::size_t start = at_++;
  while (at_ < text.size() && text[at_] != '"') at_ += text[at_] == '\\' ? 2 : 1;
  ++at_;
  return Json::parse(text.substr(start, at_ - start)).get<std::string>();
}

// The root has nothing before or after it on its line, hence the zeros.
std::string Layout(const Json& document) { return Laid(document, 0, 0, 0) + "\n"; }
