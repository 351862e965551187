#include "JsonView.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_set>

#include "Errors.h"
#include "JsonText.h"
#include "setuphostsim/Text.h"

namespace kvhost {

namespace {

using Type = JsonValue::Type;

// What a byte is within a string: most bytes stand for themselves.
enum Within : std::uint8_t { kPlain, kQuote, kEscape, kControl, kMultibyte };

struct Bytes {
  Within within[256] = {};
  bool space[256] = {};
  bool digit[256] = {};
  bool numberGoesOn[256] = {};  // after a number's digits: more of it, or a fault
  constexpr Bytes() {
    for (int c = 0; c < 0x20; ++c) within[c] = kControl;
    for (int c = 0x80; c < 0x100; ++c) within[c] = kMultibyte;
    within[static_cast<unsigned char>('"')] = kQuote;
    within[static_cast<unsigned char>('\\')] = kEscape;
    for (const char c : {' ', '\t', '\n', '\r'}) space[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
      digit[static_cast<unsigned char>(c)] = numberGoesOn[static_cast<unsigned char>(c)] = true;
    for (const char c : {'.', 'e', 'E'}) numberGoesOn[static_cast<unsigned char>(c)] = true;
  }
};
constexpr Bytes kBytes;

unsigned char At(const char* at) { return static_cast<unsigned char>(*at); }
bool IsDigit(const char* at) { return kBytes.digit[At(at)]; }

// The text is a std::string, which ends in a NUL that no rule below accepts:
// a scan stops there without counting what is left. Indentation, the most of
// explore's output, is passed over eight bytes at a time.
const char* Space(const char* at, const char* end) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  while (kBytes.space[At(at)]) {
    ++at;
    while (end - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      word ^= kSpaces;
      if (word != 0) {
        at += __builtin_ctzll(word) / 8;
        break;
      }
      at += 8;
    }
  }
  return at;
}

// Past a character of two to four bytes of well-formed UTF-8 (no overlong
// form, no surrogate, nothing beyond U+10FFFF); null if it is not one.
const char* Multibyte(const char* at) {
  const unsigned lead = At(at);
  struct Form {
    unsigned char last;  // the last lead byte of the form
    unsigned char length;
    unsigned char low;  // the second byte's range
    unsigned char high;
  };
  constexpr Form kForms[] = {{0xC1, 0, 0, 0},       {0xDF, 2, 0x80, 0xBF}, {0xE0, 3, 0xA0, 0xBF}, {0xEC, 3, 0x80, 0xBF},
                             {0xED, 3, 0x80, 0x9F}, {0xEF, 3, 0x80, 0xBF}, {0xF0, 4, 0x90, 0xBF}, {0xF3, 4, 0x80, 0xBF},
                             {0xF4, 4, 0x80, 0x8F}, {0xFF, 0, 0, 0}};
  const Form* form = kForms;
  while (lead > form->last) ++form;
  if (form->length == 0 || At(at + 1) < form->low || At(at + 1) > form->high) return nullptr;
  for (unsigned k = 2; k < form->length; ++k) {
    if ((At(at + k) & 0xC0) != 0x80) return nullptr;
  }
  return at + form->length;
}

// The four hex digits at `at`, or -1.
long Hex4(const char* at) {
  long value = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = at[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

// Past an escape of a string (at its backslash) that the parser accepts: a
// high surrogate only with its low one; null if it does not.
const char* Escape(const char* at, char32_t* code) {
  static constexpr char kShort[] = "\"\\/bfnrt";
  static constexpr char kMeans[] = "\"\\/\b\f\n\r\t";
  if (const char* found = at[1] != '\0' ? std::strchr(kShort, at[1]) : nullptr) {
    *code = static_cast<unsigned char>(kMeans[found - kShort]);
    return at + 2;
  }
  if (at[1] != 'u') return nullptr;
  const long unit = Hex4(at + 2);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return nullptr;
  if (unit < 0xD800 || unit > 0xDBFF) {
    *code = static_cast<char32_t>(unit);
    return at + 6;
  }
  const long low = at[6] == '\\' && at[7] == 'u' ? Hex4(at + 8) : -1;
  if (low < 0xDC00 || low > 0xDFFF) return nullptr;
  *code = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  return at + 12;
}

void AppendUtf8(char32_t code, std::string* text) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | code >> 6);
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *text += static_cast<char>(0xE0 | code >> 12);
    *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | code >> 18);
    *text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Past a string at its opening quote, *escaped telling whether it holds an
// escape; null where the parser refuses it.
const char* PastString(const char* at, const char* end, bool* escaped) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  for (++at;;) {
    // Eight bytes at a time while none is a quote, a backslash, a control or beyond ASCII.
    while (end - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      const std::uint64_t stops = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  ((word - kOnes * 0x20) & ~word) | word;
      if ((stops & kHigh) != 0) break;
      at += 8;
    }
    while (kBytes.within[At(at)] == kPlain) ++at;
    switch (kBytes.within[At(at)]) {
      case kPlain:
        continue;
      case kQuote:
        return at + 1;
      case kEscape: {
        char32_t code = 0;
        at = Escape(at, &code);
        *escaped = true;
        break;
      }
      case kMultibyte:
        at = Multibyte(at);
        break;
      case kControl:
        return nullptr;
    }
    if (at == nullptr) return nullptr;
  }
}

// Past a number of at most kJsonDigitsPacked digits, neither signed nor with a fraction or an exponent, and
// its value; null at anything else.
const char* PastSmallNumber(const char* at, std::uint32_t* value) {
  if (!IsDigit(at)) return nullptr;
  const char* past = at + 1;
  std::uint32_t number = static_cast<std::uint32_t>(*at - '0');
  if (number != 0) {
    while (IsDigit(past) && past - at < static_cast<std::ptrdiff_t>(kJsonDigitsPacked)) {
      number = number * 10 + static_cast<std::uint32_t>(*past++ - '0');
    }
  }
  *value = number;
  return kBytes.numberGoesOn[At(past)] ? nullptr : past;
}

// Past a number and its type; null where the parser refuses it.
const char* PastNumber(const char* at, Type* type) {
  const char* const begin = at;
  const bool negative = *at == '-';
  at += negative;
  if (*at == '0') {
    ++at;
  } else if (IsDigit(at)) {
    while (IsDigit(at)) ++at;
  } else {
    return nullptr;
  }
  const std::size_t digits = at - begin - negative;
  *type = negative ? Type::kSigned : Type::kUnsigned;
  // Most numbers are small integers.
  if (*at != '.' && *at != 'e' && *at != 'E' && digits <= kJsonDigitsThatFit) return at;
  bool integer = true;
  if (*at == '.') {
    if (!IsDigit(++at)) return nullptr;
    while (IsDigit(at)) ++at;
    integer = false;
  }
  if (*at == 'e' || *at == 'E') {
    ++at;
    at += *at == '+' || *at == '-';
    if (!IsDigit(at)) return nullptr;
    while (IsDigit(at)) ++at;
    integer = false;
  }
  if (integer) {
    errno = 0;
    if (negative) {
      std::strtoll(begin, nullptr, 10);
    } else {
      std::strtoull(begin, nullptr, 10);
    }
    integer = errno == 0;
  }
  if (integer) return at;
  *type = Type::kDouble;
  // A number too large for a double is refused, as the parser refuses it.
  return std::isfinite(std::strtod(begin, nullptr)) ? at : nullptr;
}

// An object's keys so far, each seen once: looked through while they are
// few, as most objects' are, and hashed once they are many.
struct Keys {
  static constexpr std::size_t kFew = 16;
  std::vector<std::string_view> few;
  std::unordered_set<std::string_view> many;

  void Clear() {
    few.clear();
    if (!many.empty()) many.clear();  // an empty set's clear() still wipes its buckets
  }
  // False for a key given before.
  bool Add(std::string_view key) {
    if (few.size() < kFew) {
      // Sizes and the end bytes first: most keys differ there ("type", "text", "name").
      for (const std::string_view seen : few) {
        if (seen.size() == key.size() && (key.empty() || (seen.front() == key.front() && seen.back() == key.back())) &&
            seen == key) {
          return false;
        }
      }
      few.push_back(key);
      if (few.size() == kFew) many.insert(few.begin(), few.end());
      return true;
    }
    return many.insert(key).second;
  }
};

}  // namespace

JsonView::JsonView(const std::string& path, const std::string& text) : text_(text) {
  // Of explore's output, a node for about every twenty bytes and a packed number for about every ten.
  nodes_.reserve(text.size() / 16 + 1);
  numbers_.reserve(text.size() / 8 + 1);
  bool duplicate = false;
  if (!Scan(&duplicate)) {
    ParseJson(path, text);  // throws the parser's own words
    throw std::logic_error(path + ": read as JSON by the parser but not by JsonView");
  }
  if (duplicate) throw InputError(JsonPlaces(text, /*keep=*/false).DuplicateText(path));
}

bool JsonView::Scan(bool* duplicate) {
  const char* at = text_.c_str();
  const char* const end = at + text_.size();
  if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at += 3;
  struct Open {
    std::uint32_t node;
    std::uint32_t count;
    char closer;
    Keys keys;
  };
  std::vector<Open> open(kMaxJsonDepth);
  Open* innermost = nullptr;  // the last of open's first `depth`
  std::size_t depth = 0;
  std::deque<std::string> decoded;  // the keys that hold an escape, as the others are: text
  const auto add = [this](Type type, const char* begin, const char* past, bool escaped) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({static_cast<std::uint32_t>(begin - text_.data()), static_cast<std::uint32_t>(past - begin),
                      index + 1, static_cast<std::uint8_t>(type), escaped, false});
    return index;
  };
  // A member's key and its colon, at `from`; null where there is none.
  const auto key = [&](const char* from) -> const char* {
    if (*from != '"') return nullptr;
    ++innermost->count;
    bool escaped = false;
    const char* past = PastString(from, end, &escaped);
    if (past == nullptr) return nullptr;
    add(Type::kString, from + 1, past - 1, escaped);
    if (!*duplicate) {
      const JsonValue name(this, static_cast<std::uint32_t>(nodes_.size() - 1));
      *duplicate = !innermost->keys.Add(name.Escaped() ? decoded.emplace_back(name.Text()) : name.Raw());
    }
    past = Space(past, end);
    return *past == ':' ? past + 1 : nullptr;
  };
  // Past a list's small numbers and its end, from its first element, the numbers kept; null, with nothing
  // kept, at anything else.
  const auto packed = [&](const char* from) -> const char* {
    const std::size_t kept = numbers_.size();
    for (const char* at = from;;) {
      std::uint32_t value = 0;
      const char* past = PastSmallNumber(at, &value);
      if (past == nullptr) break;
      numbers_.push_back(value);
      at = kBytes.space[At(past)] ? Space(past, end) : past;
      if (*at == ']') {
        innermost->count = static_cast<std::uint32_t>(numbers_.size() - kept);
        return at + 1;
      }
      if (*at != ',') break;
      ++at;
      if (kBytes.space[At(at)]) at = Space(at, end);
    }
    numbers_.resize(kept);
    return nullptr;
  };
  bool due = true;  // a value is due; else a comma or the innermost's end
  for (;;) {
    at = Space(at, end);
    if (!due) {
      // The parser takes a NUL for the end of the text, and leaves what follows it unread.
      if (innermost == nullptr) return at == end || *at == '\0';
      if (*at == ',') {
        at = innermost->closer == '}' ? key(Space(at + 1, end)) : at + 1;
        due = true;
      } else if (*at == innermost->closer) {
        JsonNode& closed = nodes_[innermost->node];
        closed.size = innermost->count;
        closed.next = static_cast<std::uint32_t>(nodes_.size());
        innermost = --depth == 0 ? nullptr : &open[depth - 1];
        ++at;
      } else {
        return false;
      }
      if (at == nullptr) return false;
      continue;
    }
    due = false;
    if (innermost != nullptr && innermost->closer == ']') ++innermost->count;
    const char c = *at;
    if (c == '"') {
      bool escaped = false;
      const char* past = PastString(at, end, &escaped);
      if (past != nullptr) add(Type::kString, at + 1, past - 1, escaped);
      at = past;
    } else if (c == '{' || c == '[') {
      if (depth == kMaxJsonDepth) return false;
      innermost = &open[depth++];
      innermost->closer = c == '{' ? '}' : ']';
      innermost->node = add(c == '{' ? Type::kObject : Type::kArray, at, at, false);
      innermost->count = 0;
      innermost->keys.Clear();
      at = Space(at + 1, end);
      if (*at == innermost->closer) continue;  // empty: closed as a value ends
      due = true;
      if (c == '{') {
        at = key(at);
        if (at == nullptr) return false;
        continue;
      }
      // A list of small numbers only, as explore's cases are, is packed; any other is left to the loop above.
      if (const char* past = packed(at)) {
        JsonNode& list = nodes_[innermost->node];
        list.packed = true;
        list.begin = static_cast<std::uint32_t>(numbers_.size() - innermost->count);
        list.size = innermost->count;
        list.next = static_cast<std::uint32_t>(nodes_.size());
        innermost = --depth == 0 ? nullptr : &open[depth - 1];
        at = past;
        due = false;
      }
      continue;
    } else if (c == 't' || c == 'f' || c == 'n') {
      constexpr struct {
        std::string_view word;
        Type type;
      } kLiterals[] = {{"true", Type::kBoolean}, {"false", Type::kBoolean}, {"null", Type::kNull}};
      const auto& literal = kLiterals[c == 't' ? 0 : c == 'f' ? 1 : 2];
      if (static_cast<std::size_t>(end - at) < literal.word.size() ||
          literal.word != std::string_view(at, literal.word.size())) {
        return false;
      }
      add(literal.type, at, at + literal.word.size(), false);
      at += literal.word.size();
    } else {
      Type type = Type::kNull;
      const char* past = PastNumber(at, &type);
      if (past != nullptr) add(type, at, past, false);
      at = past;
    }
    if (at == nullptr) return false;
  }
}

std::uint64_t JsonValue::Converted() const {
  switch (type()) {
    case Type::kUnsigned:
      return std::strtoull(Raw().data(), nullptr, 10);
    case Type::kSigned:
      return static_cast<std::uint64_t>(AsSigned());
    default:
      return static_cast<std::uint64_t>(AsDouble());
  }
}

std::int64_t JsonValue::AsSigned() const {
  switch (type()) {
    case Type::kSigned:
      return std::strtoll(Raw().data(), nullptr, 10);
    case Type::kUnsigned:
      return static_cast<std::int64_t>(AsUnsigned());
    default:
      return static_cast<std::int64_t>(AsDouble());
  }
}

double JsonValue::AsDouble() const {
  switch (type()) {
    case Type::kUnsigned:
      return static_cast<double>(AsUnsigned());
    case Type::kSigned:
      return static_cast<double>(AsSigned());
    default:
      return std::strtod(Raw().data(), nullptr);
  }
}

bool JsonValue::AsBoolean() const { return !Packed() && Raw() == "true"; }

std::string JsonValue::Text() const {
  // A packed number's digits are those its value prints: no sign, no leading zero.
  if (Packed()) return std::to_string(AsUnsigned());
  const std::string_view raw = Raw();
  if (!Escaped()) return std::string(raw);
  std::string text;
  text.reserve(raw.size());
  for (const char* at = raw.data(); at < raw.data() + raw.size();) {
    if (*at != '\\') {
      text += *at++;
      continue;
    }
    char32_t code = 0;
    at = Escape(at, &code);
    AppendUtf8(code, &text);
  }
  return text;
}

std::u16string JsonValue::Utf16Text() const {
  if (Escaped() || Packed()) return sim::ToUtf16(Text()).text;
  const std::string_view raw = Raw();
  // Most texts are ASCII, a code unit to a byte: told eight bytes at a time.
  std::uint64_t high = 0;
  std::size_t k = 0;
  for (; k + 8 <= raw.size(); k += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, raw.data() + k, sizeof word);
    high |= word;
  }
  for (; k < raw.size(); ++k) high |= static_cast<unsigned char>(raw[k]);
  if ((high & 0x8080808080808080u) == 0) return {raw.begin(), raw.end()};
  return sim::ToUtf16(raw).text;
}

std::optional<JsonValue> JsonValue::Find(std::string_view key) const {
  if (!IsObject()) return std::nullopt;
  const JsonNode* const nodes = view_->nodes_.data();
  const char* const text = view_->text_.data();
  for (std::uint32_t at = index_ + 1; at < nodes[index_].next; at = nodes[at + 1].next) {
    const JsonNode& name = nodes[at];
    const bool found = name.escaped
                           ? JsonValue(view_, at).Text() == key
                           : name.size == key.size() && std::memcmp(text + name.begin, key.data(), key.size()) == 0;
    if (found) return JsonValue(view_, at + 1);
  }
  return std::nullopt;
}

void JsonValue::FindEach(const std::string_view* keys, std::size_t count, std::optional<JsonValue>* found) const {
  for (std::size_t k = 0; k < count; ++k) found[k].reset();
  if (!IsObject()) return;
  const JsonNode* const nodes = view_->nodes_.data();
  const char* const text = view_->text_.data();
  for (std::uint32_t at = index_ + 1; at < nodes[index_].next; at = nodes[at + 1].next) {
    const JsonNode& name = nodes[at];
    // Most keys are plain: compared by their sizes and first bytes before their whole bytes.
    const std::string decoded = name.escaped ? JsonValue(view_, at).Text() : std::string();
    const std::string_view key = name.escaped ? std::string_view(decoded)
                                              : std::string_view(text + name.begin, name.size);
    for (std::size_t k = 0; k < count; ++k) {
      if (key.size() == keys[k].size() && (key.empty() || key[0] == keys[k][0]) && key == keys[k]) {
        found[k] = JsonValue(view_, at + 1);
        break;
      }
    }
  }
}

Json JsonValue::Document() const {
  switch (type()) {
    case Type::kNull:
      return nullptr;
    case Type::kBoolean:
      return AsBoolean();
    case Type::kUnsigned:
      return AsUnsigned();
    case Type::kSigned:
      return AsSigned();
    case Type::kDouble:
      return AsDouble();
    case Type::kString:
      return Text();
    case Type::kArray: {
      Json list = Json::array();
      for (const JsonValue element : *this) list.push_back(element.Document());
      return list;
    }
    case Type::kObject:
      break;
  }
  // Members appended in their order, as the parser's builder appends them: no key is given twice.
  Json object = Json::object();
  Json::object_t::Container& members = object.get_ref<Json::object_t&>();
  const JsonNode* const nodes = view_->nodes_.data();
  for (std::uint32_t at = index_ + 1; at < nodes[index_].next; at = nodes[at + 1].next) {
    members.emplace_back(JsonValue(view_, at).Text(), JsonValue(view_, at + 1).Document());
  }
  return object;
}

}  // namespace kvhost
