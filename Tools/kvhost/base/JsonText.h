// JSON as kvhost reads and writes it: the document type, the names of the
// places in a document ("steps[0].expect.log"), where each place stands in
// the text, and the layout of the scenario files that kvhost writes.
#pragma once

#include <cstddef>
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
  // With `positions` false only the duplicate is looked for: Find then knows no place.
  explicit JsonPlaces(const std::string& text, bool positions = true);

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

 private:
  std::unordered_map<std::string, TextPosition> positions_;
  std::optional<Duplicate> duplicate_;
};

// A document laid out as kvhost writes scenarios: a value that fits on its
// line stays on one line, a longer object or list takes a line per member,
// indented by two spaces. The same document always gives the same bytes.
std::string Layout(const Json& document);

}  // namespace kvhost
