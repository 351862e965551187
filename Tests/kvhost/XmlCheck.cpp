// Checks that a file is well-formed XML 1.0 (the subset that reports use:
// a declaration, elements, attributes, character data, entity and character
// references) and prints its elements and their text with references decoded,
// one per line, so that a test can match what a report holds.
//   xmlcheck FILE
// Exit status 0 when well-formed, 1 with the first fault otherwise.
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Errors.h"
#include "Files.h"
#include "Text.h"
#include "setuphostsim/Text.h"

namespace kvhost {
namespace {

// Parses the text by recursive descent: at_ is the read position the methods share, and out_
// collects the listing. Run checks the characters of the whole text, passes over the declaration
// and gives the root to Element, which calls itself for each child. Fail throws a Fault that
// nothing catches before main, so the first problem ends the check and no part of the listing is
// printed. Wrong arguments or an unreadable file end with status 2, apart from the 1 of a faulty
// document.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Checker {
 public:
  // Keeps a reference, so the string must outlive the Checker.
  explicit Checker(const std::string& text) : text_(text) {}

  std::string Run() {
    // Comes first because the parsing goes byte by byte and compares only with ASCII, which in
    // valid UTF-8 never occurs inside a longer character.
    CheckCharacters();
    if (text_.compare(0, 5, "<?xml") == 0) {
      const std::size_t end = text_.find("?>");
      if (end == std::string::npos) Fail("unterminated XML declaration");
      at_ = end + 2;
    }
    SkipSpace();
    if (!Peek('<')) Fail("no root element");
    Element(0);
    SkipSpace();
    if (at_ != text_.size()) Fail("content after the root element");
    return out_;
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    throw Fault("byte " + std::to_string(at_) + ": " + problem);
  }

  // Valid UTF-8 with only the characters XML 1.0 allows.
  void CheckCharacters() {
    const sim::Converted<std::u16string> wide = sim::ToUtf16(text_);
    if (!wide.ok()) {
      // Moves the position so that Fail names the offending byte.
      at_ = wide.firstIllFormed;
      Fail("not valid UTF-8");
    }
    for (char16_t c : wide.text) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
        Fail("a character XML does not allow");
      }
    }
  }

  // False at the end of the text, so Expect fails there instead of reading beyond it.
  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void Expect(char c) {
    if (!Peek(c)) Fail(std::string("expected '") + c + "'");
    ++at_;
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  std::string Name() {
    const std::size_t start = at_;
    auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
    auto rest = [&](char c) { return first(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (at_ >= text_.size() || !first(text_[at_])) Fail("expected a name");
    while (at_ < text_.size() && rest(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  std::string Reference() {
    Expect('&');
    const std::size_t end = text_.find(';', at_);
    // At most 10 characters may stand between '&' and ';', which also bounds the number converted
    // below.
    if (end == std::string::npos || end - at_ > 10) Fail("unterminated reference");
    const std::string name = text_.substr(at_, end - at_);
    at_ = end + 1;
    static const std::pair<const char*, const char*> kEntities[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    for (const auto& [entity, text] : kEntities) {
      if (name == entity) return text;
    }
    if (name.size() < 2 || name[0] != '#') Fail("unknown entity &" + name + ";");
    const bool hex = name[1] == 'x';
    const std::string digits = name.substr(hex ? 2 : 1);
    // Catches "&#x;", where nothing is left after the x.
    if (digits.empty() ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
      Fail("bad character reference &" + name + ";");
    }
    // Cannot overflow: the length limit leaves at most 9 decimal or 8 hex digits, and both fit 32
    // bits.
    const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
    if (code != 0x9 && code != 0xA && code != 0xD &&
        (code < 0x20 || code > 0xFFFD || (code >= 0xD800 && code <= 0xDFFF))) {
      Fail("character reference to a character XML does not allow");
    }
    // The check above leaves nothing over 0xFFFD and no surrogate, so one UTF-16 unit holds the
    // character.
    return Utf8(std::u16string(1, static_cast<char16_t>(code)));
  }

  // Character data up to `stop`, references decoded.
  std::string Text(char stop) {
    std::string text;
    while (at_ < text_.size() && text_[at_] != stop) {
      // Matters only in attribute values; in element content '<' is the stop and ends the loop.
      if (text_[at_] == '<') Fail("'<' inside a value");
      if (text_[at_] == '&') {
        // Appended without another look, so a decoded "&lt;" does not end the text.
        text += Reference();
        continue;
      }
      if (stop == '<' && text_.compare(at_, 3, "]]>") == 0) Fail("']]>' in character data");
      text += text_[at_++];
    }
    return text;
  }

  static std::string Shown(const std::string& text) {
    std::string shown;
    // A line break is shown as a backslash and an n, to keep each item on one line.
    for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
  }

  void Element(int depth) {
    Expect('<');
    const std::string name = Name();
    std::string line = std::string(static_cast<std::size_t>(depth) * 2, ' ') + name;
    std::set<std::string> attributes;
    for (;;) {
      const std::size_t before = at_;
      SkipSpace();
      if (Peek('/') || Peek('>')) break;
      // If no space was skipped, a second attribute directly after a closing quote, as in
      // a="1"b="2", is refused.
      if (at_ == before) Fail("expected a space before an attribute");
      const std::string attribute = Name();
      if (!attributes.insert(attribute).second) Fail("attribute " + attribute + " given twice");
      SkipSpace();
      Expect('=');
      SkipSpace();
      if (!Peek('"') && !Peek('\'')) Fail("attribute value without quotes");
      const char quote = text_[at_++];
      line += " " + attribute + "=" + Shown(Text(quote));
      Expect(quote);
    }
    // Written before the children are read, so a parent stands above them.
    out_ += line + "\n";
    if (Peek('/')) {
      ++at_;
      Expect('>');
      return;
    }
    Expect('>');
    std::string text;
    for (;;) {
      // Collects the text around all children in one string: <a>x<b/>y</a> lists a, then b, then
      // "text xy".
      text += Text('<');
      // Text also returns when the input runs out before a '<'.
      if (at_ >= text_.size()) Fail("element " + name + " is not closed");
      if (text_.compare(at_, 2, "</") == 0) break;
      if (text_.compare(at_, 2, "<!") == 0 || text_.compare(at_, 2, "<?") == 0) Fail("unexpected markup");
      Element(depth + 1);
    }
    // Indentation between elements is not listed.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
      out_ += std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') + "text " + Shown(text) + "\n";
    }
    at_ += 2;
    if (Name() != name) Fail("element " + name + " closed by another name");
    SkipSpace();
    Expect('>');
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string out_;
};

}  // namespace
}  // namespace kvhost

using namespace kvhost;

int main(int argc, char** argv) {
#if defined(_WIN32)
  // In text mode Windows would write each line end as "\r\n", and the listing would differ between
  // platforms.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: xmlcheck FILE\n");
    return 2;
  }
  std::string text;
  try {
    text = ReadWholeFile(argv[1]);
  } catch (const InputError& error) {
    std::fprintf(stderr, "xmlcheck: %s\n", error.what());
    return 2;
  }
  try {
    const std::string elements = Checker(text).Run();
    std::fwrite(elements.data(), 1, elements.size(), stdout);
    return 0;
  } catch (const Fault& fault) {
    std::fprintf(stderr, "xmlcheck: %s: %s\n", argv[1], fault.what());
    return 1;
  }
}
