// JSON as kvhost reads and writes it: the document type, the names of the
// places in a document ("steps[0].expect.log"), where each place stands in
// the text, and the layout of the scenario files that kvhost writes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace kvhost {

using Json = nlohmann::ordered_json;

// The version of kvhost's JSON output: it goes up when a field changes its
// meaning or goes away; new fields come without it.
constexpr int kJsonFormat = 1;

Json ValueJson(const std::optional<std::u16string>& value);

// The deepest nesting a document kvhost reads may have. Scenarios nest about
// seven deep and explore's output five; every walk through a document (the
// places, the layout, a copy, the output) recurses once per level.
constexpr std::size_t kMaxJsonDepth = 64;

// Parses the JSON text of the file `path` (the name messages give it), of at
// most kMaxJsonDepth levels, in time and memory linear in its size. Throws
// InputError "PATH:LINE:COLUMN: what is wrong" for a text that is not JSON, a
// number out of range, or a deeper nesting, at the place where it is found.
Json ParseJson(const std::string& path, const std::string& text);
// What the parser does with each element of one list, the root object's
// member `member`, as soon as it has read it: hands it to `take` with its
// index (an empty `take` drops it) and keeps null in its place, so that a
// long list is never held whole.
struct ListTaker {
  std::string member;
  std::function<void(std::size_t index, const Json& element)> take;
};
// ParseJson, with each element of that list handed over as it is read.
Json ParseJson(const std::string& path, const std::string& text, const ListTaker& list);

// JSON as kvhost prints it: indented by two, with ill-formed UTF-8 (which
// only a file name or a message quoting a file's bytes can bring) as U+FFFD
// and with what EscapeC1 escapes escaped.
std::string Printed(const Json& document);

// A member of the object at `path`: path.key, or path["key"] for a key that is
// not a plain name. The root's members have no leading dot.
std::string Member(const std::string& path, const std::string& key);
// An element of the array at `path`: path[index].
std::string Element(const std::string& path, std::size_t index);

// A line and a column, counted from 1 as editors count (columns in characters).
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
std::string PositionText(const TextPosition& position);
TextPosition PositionOf(const std::string& text, std::size_t byte);

// Where each place of a JSON text starts: a member at its key, an element and
// the root at their value. Built from a text that the parser has accepted.
class JsonPlaces {
 public:
  JsonPlaces() = default;
  // With `keep` false only the first duplicate key is looked for: a large
  // document (explore's output) is not held a second time as places.
  explicit JsonPlaces(const std::string& text, bool keep = true);

  // The place's position, or the root's when the document has no such place.
  TextPosition Find(const std::string& path) const;

  // The first key that an object gives twice: the parser would quietly keep
  // the last, so kvhost refuses the file.
  struct Duplicate {
    std::string object;  // the object's place
    std::string key;
    TextPosition first;
    TextPosition second;
  };
  const std::optional<Duplicate>& duplicate() const { return duplicate_; }
  // "FILE:LINE:COLUMN: OBJECT: the key "K" is given twice (first at LINE:COLUMN)", for `file`.
  std::string DuplicateText(const std::string& file) const;

  // The bytes of the place's value in the text, from its first to past its
  // last (a string's quotes, an object's braces), for an edit that keeps the
  // rest of the text as it is.
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::optional<Span> SpanOf(const std::string& path) const;

 private:
  std::unordered_map<std::string, TextPosition> positions_;
  std::map<std::string, Span> spans_;
  std::optional<Duplicate> duplicate_;
};

// A document laid out as kvhost writes scenarios: a value that fits on its
// line stays on one line, a longer object or list takes a line per member,
// indented by two spaces. The same document always gives the same bytes.
std::string Layout(const Json& document);
// A value laid out so, to stand where a line holds `lead` characters before
// it (its indent of `indent` and, say, its key) and `tail` after it.
std::string LayoutAt(const Json& value, std::size_t indent, std::size_t lead, std::size_t tail);

}  // namespace kvhost
