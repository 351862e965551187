/*
 * Turns what happened in a run into aligned lines of text. FormatRun passes each event to
 * FormatEvent, which starts the line with the event's type padded by Column and adds a body that
 * depends on the kind. FormatRun then adds the result, while FormatChanges lists property
 * differences under the same column width. The functions return strings and keep no state between
 * calls.
 */
#include "Trace.h"

#include <cstdio>

#include "Text.h"

namespace kvhost {

namespace {

constexpr const char* kButtons[] = {
    "OK button",
    "OK and Cancel buttons",
    "Abort, Retry and Ignore buttons",
    "Yes, No and Cancel buttons",
    "Yes and No buttons",
    "Retry and Cancel buttons",
    "Cancel, Try Again and Continue buttons",
};
// Indexed by the icon bits. Entry 0 is null, so StyleText tests for a nonzero icon before it looks
// here.
constexpr const char* kIcons[] = {nullptr, "error icon", "question icon", "warning icon", "information icon"};

}  // namespace

const char* EventType(Event::Kind kind) {
  switch (kind) {
    case Event::Kind::kUserSet:
      return "user";
    case Event::Kind::kRead:
      return "read";
    case Event::Kind::kValue:
      return "value";
    case Event::Kind::kWrite:
      return "write";
    case Event::Kind::kLog:
      return "log";
    case Event::Kind::kMessage:
      return "message";
    case Event::Kind::kDialog:
      return "dialog";
    case Event::Kind::kRegistry:
      return "registry";
    case Event::Kind::kVerdict:
      return "verdict";
    case Event::Kind::kNote:
      return "note";
  }
  // Reached when the value is none of the enumerators above.
  return "?";
}

namespace {

// Pads the word to nine characters so that the bodies line up. The longest word used here,
// "registry", has eight, which leaves one space; the buffer would cut a word off after 15.
std::string Column(const std::string& indent, const char* word) {
  char column[16];
  std::snprintf(column, sizeof column, "%-9s", word);
  return indent + column;
}

std::string Assignment(const Event& event) {
  // An unset value is kept apart from an empty one, which is printed as a quoted text.
  if (!event.value) return Plain(Utf8(event.name)) + " (not set)";
  return Plain(Utf8(event.name)) + " = " + Quoted(*event.value);
}

std::string VerdictText(LONG verdict) {
  return std::string(verdict != 0 ? "true" : "false") + " (" + std::to_string(verdict) + ")";
}

}  // namespace

std::string Paint::operator()(Tone tone, const std::string& text) const {
  if (!on) return text;
  // The last arm serves kFailed, and would also serve a tone added later.
  const char* colour = tone == Tone::kHeading ? "\x1b[1m" : tone == Tone::kPassed ? "\x1b[32m" : "\x1b[1;31m";
  return colour + text + "\x1b[0m";
}

// The low four bits choose the buttons and the next four the icon: 48 is 0x30, so buttons 0 and
// icon 3. Numbers beyond either table are named unknown instead of being looked up, and higher
// bits are mentioned without being decoded.
std::string StyleText(LONG style) {
  const auto buttons = static_cast<std::size_t>(style & 0x0F);
  const auto icon = static_cast<std::size_t>((style & 0xF0) >> 4);
  std::string text = std::to_string(style) + " (";
  text += buttons < sizeof kButtons / sizeof kButtons[0] ? kButtons[buttons] : "unknown buttons";
  if (icon != 0) text += std::string(", ") + (icon < sizeof kIcons / sizeof kIcons[0] ? kIcons[icon] : "unknown icon");
  if ((style & ~0xFF) != 0) text += ", other flags";
  return text + ")";
}

std::string FormatEvent(const Event& event, const std::string& indent) {
  std::string line = Column(indent, EventType(event.kind));
  switch (event.kind) {
    case Event::Kind::kUserSet:
    case Event::Kind::kRead:
    case Event::Kind::kValue:
    case Event::Kind::kWrite:
      line += Assignment(event);
      break;
    case Event::Kind::kLog:
      line += Quoted(event.value.value_or(u""));
      break;
    case Event::Kind::kMessage:
      // The message text goes on a second line, under a blank column so that it starts where the
      // first line's body does.
      line += Quoted(event.name) + ", style " + StyleText(event.number) + ", answered OK\n" + Column(indent, "") +
              Quoted(event.value.value_or(u""));
      break;
    case Event::Kind::kDialog:
      line += Quoted(event.name) + ", answered OK";
      break;
    case Event::Kind::kRegistry:
      line += "HKLM\\" + Plain(Utf8(event.name)) + ": " + event.detail;
      break;
    case Event::Kind::kVerdict:
      line += VerdictText(event.number);
      break;
    case Event::Kind::kNote:
      line += Plain(event.detail);
      break;
  }
  return line + "\n";
}

std::string FormatRun(const ActionRun& run, const std::string& indent) {
  std::string text;
  for (const Event& event : run.events) text += FormatEvent(event, indent);
  return text + Column(indent, "result") + ResultName(run.result) + "\n";
}

std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent) {
  // An empty list still gives a line, so the reader sees that nothing changed.
  if (changes.empty()) return Column(indent, "changed") + "nothing\n";
  std::string text;
  for (const Change& change : changes) {
    text += Column(indent, "changed") + Plain(Utf8(change.name)) + ": " + ValueText(change.before) + " -> " +
            ValueText(change.after) + "\n";
  }
  return text;
}

}  // namespace kvhost
