// A JSON text read in one pass into a flat list of its values, each a view
// of the text: how a large file (explore's output) is read, with no document
// built and nothing allocated per value. The text is checked as ParseJson
// and JsonPlaces check it, and refused with their words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JsonText.h"

namespace kvhost {

class JsonView;

// A value of a JsonView: a scalar's bytes (a string's within its quotes), a
// list's elements or an object's members (each a key, then its value).
// `next` is the value after it and all it holds. A list of small unsigned
// numbers only (explore's cases) is packed: its elements are no nodes but
// numbers of the view's, from the `begin`th on.
struct JsonNode {
  std::uint32_t begin;
  std::uint32_t size;
  std::uint32_t next;
  std::uint8_t type;  // a JsonValue::Type
  bool escaped;       // a string that holds an escape
  bool packed;
};

// One value of a JsonView, valid while the view is. Numbers are typed and
// converted as the document type (Json) types and converts them: a number
// with neither a fraction nor an exponent is unsigned, or signed when it
// starts with '-', and one too large for its type is a double.
class JsonValue {
 public:
  enum class Type : std::uint8_t { kNull, kBoolean, kUnsigned, kSigned, kDouble, kString, kArray, kObject };

  inline Type type() const;
  bool IsNull() const { return type() == Type::kNull; }
  bool IsBoolean() const { return type() == Type::kBoolean; }
  bool IsString() const { return type() == Type::kString; }
  bool IsArray() const { return type() == Type::kArray; }
  bool IsObject() const { return type() == Type::kObject; }
  bool IsNumber() const { return IsInteger() || type() == Type::kDouble; }
  bool IsInteger() const { return type() == Type::kUnsigned || type() == Type::kSigned; }
  bool IsUnsigned() const { return type() == Type::kUnsigned; }

  // A number as each type: the others cast to it, as static_cast does.
  inline std::uint64_t AsUnsigned() const;
  std::int64_t AsSigned() const;
  double AsDouble() const;
  bool AsBoolean() const;
  // A string's text, its escapes decoded: UTF-8, or UTF-16.
  std::string Text() const;
  std::u16string Utf16Text() const;
  // The string's text is `text`.
  bool Is(std::string_view text) const { return Escaped() || Packed() ? Text() == text : Raw() == text; }

  // Elements of a list, members of an object.
  std::size_t size() const { return IsArray() || IsObject() ? Node().size : 0; }
  // The elements of a list of small unsigned numbers only, held packed, size() of them; null for any other value.
  inline const std::uint32_t* PackedNumbers() const;
  bool empty() const { return size() == 0; }
  // The member `key` of an object; none for another value or a key it lacks.
  std::optional<JsonValue> Find(std::string_view key) const;
  // The members that `keys` name, in one pass: found[k] that of keys[k],
  // none where the value is no object or the object lacks it.
  template <std::size_t kCount>
  void FindEach(const std::string_view (&keys)[kCount], std::optional<JsonValue> (&found)[kCount]) const {
    FindEach(keys, kCount, found);
  }
  void FindEach(const std::string_view* keys, std::size_t count, std::optional<JsonValue>* found) const;

  // The value as a document, for a reader that walks one (a scenario's).
  Json Document() const;

  // The elements of a list, in order.
  class Iterator {
   public:
    JsonValue operator*() const { return {view_, index_}; }
    inline Iterator& operator++();
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    friend class JsonValue;
    Iterator(const JsonView* view, std::uint32_t index) : view_(view), index_(index) {}
    const JsonView* view_;
    std::uint32_t index_;
  };
  inline Iterator begin() const;
  inline Iterator end() const;

 private:
  friend class JsonView;
  // An element of a packed list: the index of its offset among the view's, with this bit.
  static constexpr std::uint32_t kPacked = 1u << 31;
  JsonValue(const JsonView* view, std::uint32_t index) : view_(view), index_(index) {}
  bool Packed() const { return (index_ & kPacked) != 0; }
  const JsonNode& Node() const;
  // The bytes of a value that is a node (a string's within its quotes).
  std::string_view Raw() const;
  bool Escaped() const { return !Packed() && Node().escaped; }
  static std::uint32_t Next(const JsonView* view, std::uint32_t index);
  std::uint64_t Converted() const;

  const JsonView* view_;
  std::uint32_t index_;
};

class JsonView {
 public:
  // Reads `text`, the file `path`'s bytes (at most kMaxFileBytes, which its
  // 32-bit offsets hold), which must outlive the view.
  // Throws the InputError that ParseJson throws for a text that is not JSON
  // (as its own, of at most kMaxJsonDepth levels), and then the one that
  // JsonPlaces gives for the first key that an object gives twice.
  JsonView(const std::string& path, const std::string& text);
  JsonView(const std::string& path, std::string&& text) = delete;

  JsonValue root() const { return {this, 0}; }

 private:
  friend class JsonValue;
  // False for a text that ParseJson refuses; *duplicate tells a key given twice.
  bool Scan(bool* duplicate);

  const std::string& text_;
  std::vector<JsonNode> nodes_;
  std::vector<std::uint32_t> numbers_;  // the packed lists' numbers
};

// An unsigned integer of at most this many digits fits whatever its digits;
// one of at most kJsonDigitsPacked digits fits 32 bits.
constexpr std::uint32_t kJsonDigitsThatFit = 18;
constexpr std::uint32_t kJsonDigitsPacked = 9;

inline const JsonNode& JsonValue::Node() const { return view_->nodes_[index_]; }
inline JsonValue::Type JsonValue::type() const { return Packed() ? Type::kUnsigned : static_cast<Type>(Node().type); }
inline std::string_view JsonValue::Raw() const { return {view_->text_.data() + Node().begin, Node().size}; }
inline const std::uint32_t* JsonValue::PackedNumbers() const {
  return !Packed() && Node().packed ? view_->numbers_.data() + Node().begin : nullptr;
}
inline JsonValue::Iterator JsonValue::begin() const {
  if (Packed()) return {view_, index_};
  const JsonNode& node = Node();
  if (node.packed) return {view_, kPacked | node.begin};
  return {view_, IsArray() ? index_ + 1 : node.next};
}
inline JsonValue::Iterator JsonValue::end() const {
  if (Packed()) return {view_, index_};
  const JsonNode& node = Node();
  return {view_, node.packed ? kPacked | (node.begin + node.size) : node.next};
}

inline std::uint64_t JsonValue::AsUnsigned() const {
  if (Packed()) return view_->numbers_[index_ & ~kPacked];
  const JsonNode& node = Node();
  if (node.type != static_cast<std::uint8_t>(Type::kUnsigned) || node.size > kJsonDigitsThatFit) return Converted();
  std::uint64_t value = 0;
  for (const char digit : Raw()) value = value * 10 + static_cast<unsigned>(digit - '0');
  return value;
}
inline std::uint32_t JsonValue::Next(const JsonView* view, std::uint32_t index) {
  return (index & kPacked) != 0 ? index + 1 : view->nodes_[index].next;
}
inline JsonValue::Iterator& JsonValue::Iterator::operator++() {
  index_ = Next(view_, index_);
  return *this;
}

}  // namespace kvhost
