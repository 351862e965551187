/*
 * Builds HTML as strings, from single spans up to the drawn windows and the whole page. Plain text
 * is escaped by Escape or Shown on its way in, and identifiers and values also pass through
 * AppendJoints, which adds the places where they may break. Ready markup is inserted as it stands:
 * the attributes and content of Element, and the style, header, main part and source of PageParts,
 * so callers must escape what they put there. Page joins PageStart, the main part and PageEnd in
 * that order.
 */
#include "HtmlPage.h"

#include "Markup.h"
#include "Shared.h"
#include "Text.h"

#ifndef KV_VERSION
#error "the build passes kvhost's version as KV_VERSION"
#endif

namespace kvhost::html {

namespace {

// No script may run, whatever a scenario or the module put into the page.
constexpr const char* kPolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// The message box icons by the style's icon bits (0x10 to 0x40), drawn inline.
constexpr const char* kIcons[] = {
    "",
    R"(<svg class="icon" role="img" aria-label="error" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#e81123"/><path d="M10 10 22 22M22 10 10 22" stroke="#fff" )"
    R"(stroke-width="3" stroke-linecap="round"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="question" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#0063b1"/><path d="M11.5 12a4.5 4.5 0 1 1 6.5 4c-1.3.7-2 1.5-2 3v1" )"
    R"(fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round"/><circle cx="16" cy="24.5" r="1.9" fill="#fff"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="warning" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<path d="M16 2.5 30.5 28.5h-29z" fill="#ffc83d" stroke="#c19c00" stroke-width="1.5" stroke-linejoin="round"/>)"
    R"(<path d="M16 11v9" stroke="#000" stroke-width="3" stroke-linecap="round"/><circle cx="16" cy="24.3" r="1.8"/></svg>)",
    R"(<svg class="icon" role="img" aria-label="information" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<circle cx="16" cy="16" r="15" fill="#0063b1"/><path d="M16 14v9" stroke="#fff" stroke-width="3" )"
    R"(stroke-linecap="round"/><circle cx="16" cy="9.5" r="1.9" fill="#fff"/></svg>)",
};

// The buttons of each button set (the style's low four bits); kvhost answers OK.
constexpr const char* kButtonSets[][3] = {
    {"OK", nullptr, nullptr},
    {"OK", "Cancel", nullptr},
    {"Abort", "Retry", "Ignore"},
    {"Yes", "No", "Cancel"},
    {"Yes", "No", nullptr},
    {"Retry", "Cancel", nullptr},
    {"Cancel", "Try Again", "Continue"},
};

}  // namespace

std::string Escape(const std::string& utf8) { return HtmlEscape(utf8, false); }
std::string Shown(const std::u16string& text) { return HtmlEscape(Utf8(text), true); }
std::string Value(const std::optional<std::u16string>& value) {
  std::string out;
  AppendValue(value, &out);
  return out;
}

void AppendValue(const std::optional<std::u16string>& value, std::string* out) {
  out->append("<span class=\"value\">");
  AppendJoints(ValueText(value), out);
  out->append("</span>");
}

std::string Joints(const std::string& utf8) {
  std::string out;
  AppendJoints(utf8, &out);
  return out;
}

void AppendJoints(const std::string& utf8, std::string* out) {
  const auto joint = [](char c) { return c == '.' || c == '[' || c == ']' || c == '_'; };
  // Only ASCII letters and digits count. The bytes of a longer UTF-8 character match neither test,
  // so a break never lands inside one.
  const auto word = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Escaping comes before the breaks are added, or the <wbr> tags would themselves be escaped. An
  // entity such as &amp; holds no joint, so it stays whole.
  const std::string escaped = Escape(utf8);
  // `from` is the first byte not yet copied. For A.B_ the dot at 1 is followed by B, so "A." and a
  // break go out and `from` becomes 2; the last underscore has nothing after it, and the tail "B_"
  // is copied after the loop.
  std::size_t from = 0;
  // Written as i + 1 < size because size() - 1 would wrap around on an empty text.
  for (std::size_t i = 0; i + 1 < escaped.size(); ++i) {
    if (!joint(escaped[i]) || !word(escaped[i + 1])) continue;
    out->append(escaped, from, i + 1 - from).append("<wbr>");
    from = i + 1;
  }
  out->append(escaped, from, std::string::npos);
}

std::string Name(const std::string& utf8) { return "<span class=\"name\">" + Joints(utf8) + "</span>"; }

std::string Element(const char* tag, const std::string& attributes, const std::string& content) {
  // The attributes follow the tag name directly, so they must start with a space, as those from
  // Attribute do.
  return std::string("<") + tag + attributes + ">" + content + "</" + tag + ">";
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + Escape(value) + "\"";
}

std::string Language(const std::string& language) {
  // With no language the attribute is left out and the text inherits the page's lang. RowLanguage
  // in ExplorePage.cpp gives an empty one when a row's languages read different texts.
  return language.empty() ? std::string() : Attribute("lang", language);
}
std::string TitleBar(const std::u16string& caption) {
  return "<div class=\"title\"><span class=\"caption\">" + Shown(caption) +
         "</span><span class=\"close\" aria-hidden=\"true\">✕</span></div>";
}

std::string MessageBox(const Event& message, const std::string& language) {
  // The style's bits 4 to 7 choose the icon and its low four the buttons: 0x34 gives icon 3, the
  // warning, and set 4, Yes and No.
  const auto icon = static_cast<std::size_t>((message.number & 0xF0) >> 4);
  const auto buttons = static_cast<std::size_t>(message.number & 0x0F);
  // kvhost answers every message box with OK.
  std::string drawn;
  // The sets run from 0 to 6; a higher number gets a lone OK instead of reading past the table.
  if (buttons < sizeof kButtonSets / sizeof kButtonSets[0]) {
    for (const char* button : kButtonSets[buttons]) {
      // Null fills up the sets of fewer than three buttons.
      if (button == nullptr) continue;
      // Compared as a std::string, since == on two char pointers would compare addresses. A set
      // without an OK gets no marked button.
      const bool answered = std::string(button) == "OK";
      drawn += std::string("<span class=\"button") + (answered ? " answered" : "") + "\">" + button + "</span>";
    }
  } else {
    drawn = "<span class=\"button answered\">OK</span>";
  }
  // Icon 0 is an empty string, so a style without an icon draws nothing; from 5 up (0x50 and
  // higher) a text stands in for the drawing.
  const std::string icons = icon < sizeof kIcons / sizeof kIcons[0] ? kIcons[icon]
                                                                    : "<span class=\"icon\">(unknown icon)</span>";
  // The dialog needs its open attribute: browsers hide one without it, and the page's policy lets
  // no script open it. A message without a value draws an empty paragraph.
  return "<dialog open class=\"window message\"" + Language(language) + Attribute("aria-label", Utf8(message.name)) +
         ">" + TitleBar(message.name) + "<div class=\"content\">" + icons + "<p class=\"text\">" +
         Shown(message.value.value_or(u"")) + "</p></div><div class=\"buttons\">" + drawn +
         "</div></dialog><p class=\"answer\">Message box, style " + Escape(StyleText(message.number)) +
         ", answered OK</p>";
}

std::string DialogWindow(const Event& dialog) {
  // Attribute escapes its value itself, so the label gets the plain UTF-8 name; passing Shown's
  // result would escape it twice.
  return "<dialog open class=\"window named\"" + Attribute("aria-label", Utf8(dialog.name)) + ">" +
         TitleBar(dialog.name) + "<div class=\"content\"><p class=\"text\">The SetupHost's dialog <code>" +
         Shown(dialog.name) +
         "</code> opened.</p></div><div class=\"buttons\"><span class=\"button answered\">OK"
         "</span></div></dialog><p class=\"answer\">Dialog, answered OK</p>";
}
std::string PageStart(const PageParts& page) {
  // The charset comes first because browsers look for it only near the start of a page. The policy
  // must stand ahead of what it governs, as a policy in a meta element does not reach back to
  // content before it. Its 'unsafe-inline' for styles is what lets the style element below apply.
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kPolicy + "\">\n" + "<title>" +
         Escape(page.title) + "</title>\n<style>" + kPageStyle + page.style + "</style>\n</head>\n<body>\n<header>" +
         page.header + "</header>\n<main>\n";
}

std::string PageEnd(const PageParts& page) {
  // KV_VERSION is joined to its neighbours as adjacent literals, so the build must define it as a
  // quoted string.
  return "\n</main>\n<footer><p>Written by kvhost " KV_VERSION " from " + page.source +
         ".</p></footer>\n</body>\n</html>\n";
}

std::string Page(const PageParts& page) {
  std::string head = PageStart(page);
  // Built before the reserve so that its length is counted; both appends then fit without growing
  // the string again.
  const std::string foot = PageEnd(page);
  // A page of many steps is hundreds of megabytes: its main part is copied once, into a page of its size.
  head.reserve(head.size() + page.main.size() + foot.size());
  head.append(page.main).append(foot);
  return head;
}

}  // namespace kvhost::html
