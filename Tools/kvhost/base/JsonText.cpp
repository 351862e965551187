#include "JsonText.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Errors.h"
#include "Text.h"

namespace kvhost {

namespace {

constexpr std::size_t kLineWidth = 100;

bool IsPlainName(const std::string& key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A line's length in characters, not bytes nor terminal columns: JSON files
// are laid out for editors, which count characters.
std::size_t Characters(const std::string& utf8) {
  std::size_t width = 0;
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
  if (!container || value.empty() || lead + Characters(line) + tail <= kLineWidth) return line;
  const std::string inner(indent + 2, ' ');
  std::string text = value.is_object() ? "{\n" : "[\n";
  std::size_t left = value.size();
  for (const auto& item : value.items()) {
    std::string head = inner;
    if (value.is_object()) head += Json(item.key()).dump() + ": ";
    const bool last = --left == 0;
    text += head + Laid(item.value(), indent + 2, Characters(head), last ? 0 : 1) + (last ? "\n" : ",\n");
  }
  return text + std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

// The first byte at which the text nests deeper than kMaxJsonDepth; the
// text's size if it nowhere does. Strings are skipped, escapes and all.
std::size_t PastDepth(const std::string& text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if ((c == '[' || c == '{') && ++depth > kMaxJsonDepth) {
      return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return text.size();
}

// nlohmann's message without its "[json.exception.parse_error.101] " and
// the position it gives in its own words.
std::string ProblemText(std::string text) {
  const std::size_t bracket = text.find("] ");
  if (text.compare(0, 1, "[") == 0 && bracket != std::string::npos) text.erase(0, bracket + 2);
  const std::size_t column = text.find("column ");
  const std::size_t colon = column == std::string::npos ? std::string::npos : text.find(": ", column);
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// Where the parser stopped in a text (the byte, from 0) and what is wrong there, in one line.
struct Stop {
  std::size_t byte;
  std::string message;
};

// Builds the document as the parser reads it, refusing a level too deep.
// Members are appended in the order given: the parser's own builder looks
// each key up first, which grows with the square of an object's size (a key
// given twice is refused afterwards, from the places).
class Builder {
 public:
  Builder(Json* root, const ListTaker* list) : root_(*root), list_(list) {}

  bool null() { return Add(Json(nullptr)); }
  bool boolean(bool value) { return Add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return Add(Json(value)); }
  bool string(Json::string_t& value) { return Add(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return Add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool key(Json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    // A number out of range is read whole before it is refused: its place is where it starts.
    constexpr int kNumberOverflow = 406;
    const std::size_t back = error.id == kNumberOverflow ? token.size() : 1;
    problem_ = Stop{position < back ? 0 : position - back, ProblemText(error.what())};
    return false;
  }

  const std::optional<Stop>& problem() const { return problem_; }
  bool tooDeep() const { return tooDeep_; }

 private:
  // The new value's place: the root, the open list's end or the open object's member.
  Json* Place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    using Members = Json::object_t::Container;
    Members& members = container.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }
  bool Add(Json value) {
    Place(std::move(value));
    Read();
    return true;
  }
  bool Open(Json container) {
    if (open_.size() == kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    const bool taken = list_ != nullptr && open_.size() == 1 && open_[0]->is_object() && container.is_array() &&
                       key_ == list_->member;
    open_.push_back(Place(std::move(container)));
    if (taken) taken_ = open_.back();
    return true;
  }
  bool Close() {
    if (open_.back() == taken_) taken_ = nullptr;
    open_.pop_back();
    Read();
    return true;
  }
  // A value just read that is an element of the taken list goes to its taker, null in its place.
  void Read() {
    if (taken_ == nullptr || open_.back() != taken_) return;
    Json::array_t& elements = taken_->get_ref<Json::array_t&>();
    if (list_->take) list_->take(elements.size() - 1, elements.back());
    elements.back() = nullptr;
  }

  Json& root_;
  const ListTaker* list_;
  Json* taken_ = nullptr;    // the list whose elements are handed over, while it is open
  std::vector<Json*> open_;  // each points into its parent, which grows only after it is closed
  std::string key_;
  std::optional<Stop> problem_;
  bool tooDeep_ = false;
};

}  // namespace

Json ParseJson(const std::string& path, const std::string& text) { return ParseJson(path, text, ListTaker{}); }

Json ParseJson(const std::string& path, const std::string& text, const ListTaker& list) {
  Json document;
  Builder builder(&document, list.member.empty() ? nullptr : &list);
  if (Json::sax_parse(text, &builder)) return document;
  Stop stop{0, "not a JSON document"};
  if (builder.tooDeep()) {
    stop = Stop{PastDepth(text), "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep"};
  } else if (builder.problem()) {
    stop = *builder.problem();
  }
  throw InputError(path + ":" + PositionText(PositionOf(text, stop.byte)) + ": " + stop.message);
}

std::string Printed(const Json& document) {
  return EscapeC1(document.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::string Member(const std::string& path, const std::string& key) {
  if (IsPlainName(key)) return path.empty() ? key : path + "." + key;
  return path + "[" + Json(key).dump() + "]";
}

std::string Element(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

std::string PositionText(const TextPosition& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

TextPosition PositionOf(const std::string& text, std::size_t byte) {
  TextPosition position;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) Advance(&position, text[i]);
  return position;
}

namespace {

// The text was accepted by the parser, so a value is well-formed where these
// look. The key (a string) at `*at`, decoded as the parser decodes it; the place
// moves past it. Most keys hold no escape: their text is the key.
std::string KeyAt(const std::string& text, std::size_t* at) {
  const std::size_t start = (*at)++;
  bool escaped = false;
  while (*at < text.size() && text[*at] != '"') {
    escaped = escaped || text[*at] == '\\';
    *at += text[*at] == '\\' ? 2 : 1;
  }
  ++*at;
  if (!escaped) return text.substr(start + 1, *at - start - 2);
  return Json::parse(text.substr(start, *at - start)).get<std::string>();
}

// A scalar at `*at`: the place moves past it.
void SkipScalar(const std::string& text, std::size_t* at) {
  if (text[*at] == '"') {
    KeyAt(text, at);
    return;
  }
  while (*at < text.size() && !IsSpace(text[*at]) && text[*at] != ',' && text[*at] != ']' && text[*at] != '}') ++*at;
}

}  // namespace

// One pass over the text with a stack of the objects and lists still open,
// so that no depth of nesting deepens the program's own stack.
JsonPlaces::JsonPlaces(const std::string& text, bool keep) {
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const auto space = [&] {
    while (at < text.size() && IsSpace(text[at])) ++at;
  };
  struct Open {
    std::string path;
    bool object;
    std::size_t begin;
    std::size_t elements = 0;
    std::map<std::string, std::size_t> keys;  // each key at its first start
  };
  std::vector<Open> open;
  // Places come in the order of the text: each one's line and column follow
  // from the last one's, the bytes between them walked once. A place given
  // twice (a duplicate key) keeps its first.
  TextPosition position;
  std::size_t byte = 0;
  const auto mark = [&](std::string place, std::size_t start) {
    if (!keep) return;
    for (; byte < start; ++byte) Advance(&position, text[byte]);
    positions_.emplace(std::move(place), position);
  };
  // The value at `at`, named `path`: an object or a list is opened, a scalar passed over.
  const auto enter = [&](std::string path) {
    space();
    if (at >= text.size()) return;
    if (text[at] == '{' || text[at] == '[') {
      open.push_back({std::move(path), text[at] == '{', at, 0, {}});
      ++at;
      return;
    }
    const std::size_t begin = at;
    SkipScalar(text, &at);
    if (keep) spans_.emplace(std::move(path), Span{begin, at});
  };
  space();
  mark("", at);
  enter("");
  while (!open.empty()) {
    space();
    if (at >= text.size()) break;
    Open& innermost = open.back();
    if (text[at] == (innermost.object ? '}' : ']')) {
      ++at;
      if (keep) spans_.emplace(std::move(innermost.path), Span{innermost.begin, at});
      open.pop_back();
      continue;
    }
    if (text[at] == ',') {
      ++at;
      space();
    }
    // A value's place is named where places are kept, else only for an
    // object or a list, which a key given twice in it names: most values are
    // scalars, and a large file's paths were most of the work.
    const auto opens = [&] { return at < text.size() && (text[at] == '{' || text[at] == '['); };
    std::string place;
    if (innermost.object) {
      const std::size_t keyStart = at;
      const std::string key = KeyAt(text, &at);
      const auto [first, fresh] = innermost.keys.emplace(key, keyStart);
      if (!fresh && !duplicate_) {
        duplicate_ = Duplicate{innermost.path, key, PositionOf(text, first->second), PositionOf(text, keyStart)};
      }
      space();
      ++at;  // the colon
      space();
      if (keep || opens()) place = Member(innermost.path, key);
      mark(place, keyStart);
    } else {
      const std::size_t index = innermost.elements++;
      if (keep || opens()) place = Element(innermost.path, index);
      mark(place, at);
    }
    enter(std::move(place));
  }
}

std::string JsonPlaces::DuplicateText(const std::string& file) const {
  if (!duplicate_) return "";
  return file + ":" + PositionText(duplicate_->second) + ": " +
         (duplicate_->object.empty() ? "" : duplicate_->object + ": ") + "the key \"" + duplicate_->key +
         "\" is given twice (first at " + PositionText(duplicate_->first) + ")";
}

std::optional<JsonPlaces::Span> JsonPlaces::SpanOf(const std::string& path) const {
  const auto found = spans_.find(path);
  if (found == spans_.end()) return std::nullopt;
  return found->second;
}

TextPosition JsonPlaces::Find(const std::string& path) const {
  const auto found = positions_.find(path);
  if (found != positions_.end()) return found->second;
  const auto root = positions_.find("");
  return root != positions_.end() ? root->second : TextPosition{};
}

std::string Layout(const Json& document) { return Laid(document, 0, 0, 0) + "\n"; }

std::string LayoutAt(const Json& value, std::size_t indent, std::size_t lead, std::size_t tail) {
  return Laid(value, indent, lead, tail);
}

Json ValueJson(const std::optional<std::u16string>& value) { return value ? Json(Utf8(*value)) : Json(nullptr); }

}  // namespace kvhost
