// The frame of kvhost's HTML pages, the run's and explore's alike: the policy
// that lets no script run, the style sheets (page.css and tables.css, embedded
// at build time), escaping, and the windows a user meets, a message box and a
// named dialog, drawn as Windows draws them.
#pragma once

#include <optional>
#include <string>

#include "Host.h"

namespace kvhost::html {

extern const char* const kPageStyle;   // page.css: every page
extern const char* const kTableStyle;  // tables.css: explore's decision tables

// Text as content or an attribute value; Shown keeps the line feeds of a text users read.
std::string Escape(const std::string& utf8);
std::string Shown(const std::u16string& text);
// A property value as the trace writes it, in a span of its own.
std::string Value(const std::optional<std::u16string>& value);
void AppendValue(const std::optional<std::u16string>& value, std::string* out);
std::string Element(const char* tag, const std::string& attributes, const std::string& content);
// ` name="value"`, the value escaped.
std::string Attribute(const char* name, const std::string& value);
// Escaped text whose identifiers break only at their joints: a <wbr> after each
// `.`, `[`, `]` and `_` that a letter or digit follows, and nowhere else.
std::string Joints(const std::string& utf8);
void AppendJoints(const std::string& utf8, std::string* out);
// An identifier (a property, feature, action or input name), breaking only at
// its joints: never inside a word, however narrow the box it stands in.
std::string Name(const std::string& utf8);
// The language of a text, where kvhost knows it (not on the real computer).
std::string Language(const std::string& language);

std::string TitleBar(const std::u16string& caption);
// A message box in the language of its texts: caption, the icon and the buttons of its style, kvhost's answer.
std::string MessageBox(const Event& message, const std::string& language);
std::string DialogWindow(const Event& dialog);

// The frame both pages share: the policy, the style, the header, the main part.
struct PageParts {
  std::string title;
  std::string style;  // after the shared one
  std::string header;
  std::string main;
  std::string source;  // what the page was written from
};

std::string Page(const PageParts& page);
// The page around its main part, for a page written in one piece: Page is
// PageStart, the main part, then PageEnd.
std::string PageStart(const PageParts& page);
std::string PageEnd(const PageParts& page);

}  // namespace kvhost::html
