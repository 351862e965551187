/*
 * Gives the report printers one wording and one JSON form for events, computers, changes and
 * compared values. Text for people is built by AppendEvent and the Format functions, which put a
 * padded word in front of each line, and by EventLines and OutcomeLines, which return lines
 * without indent or line feed. The JSON functions keep the same data as separate fields and pass
 * names on without the escaping used for the trace. Compared values meet in ComparedJson, which
 * ComparedText and ActualText turn back into text. The functions share no changing state, so they
 * can be called in any order.
 */
#include "Shared.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <variant>

#include "Catalog.h"
#include "Text.h"

namespace kvhost {

namespace {

// Indexed by the low four bits of a message style, so the order of the entries matters.
constexpr const char* kButtons[] = {
    "OK button",
    "OK and Cancel buttons",
    "Abort, Retry and Ignore buttons",
    "Yes, No and Cancel buttons",
    "Yes and No buttons",
    "Retry and Cancel buttons",
    "Cancel, Try Again and Continue buttons",
};
// Indexed by the second four bits of the style. The null entry keeps the place of 0, for which
// StyleText writes no icon at all.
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
  // Reached only by a value that is none of the kinds. The switch has no default, so a compiler
  // can warn when a new kind lacks a case.
  return "?";
}

namespace {

// The word padded to the trace's column of nine characters, after the indent.
void AppendColumn(const std::string& indent, const char* word, std::string* out) {
  constexpr std::size_t kColumn = 9;
  const std::size_t length = std::strlen(word);
  out->append(indent).append(word, length);
  // "log" gets six spaces and "registry" one. A word of nine characters or more is not cut, but
  // would run into the text after it. An empty word gives a blank column, used for continuation
  // lines.
  if (length < kColumn) out->append(kColumn - length, ' ');
}

// Printable ASCII, most of what a trace shows, is its own Plain text, and
// without a quote or a backslash its own JSON string: appended as it is, in
// one pass. False, with `out` as it was, for any other text.
bool AppendPrintable(const std::u16string& text, bool quotes, std::string* out) {
  const std::size_t at = out->size();
  out->resize(at + text.size());
  // With empty text this points at the string's terminator, which may be addressed, and the loop
  // then writes nothing.
  char* to = &(*out)[at];
  for (const char16_t c : text) {
    if (c < 0x20 || c >= 0x7F || (quotes && (c == u'"' || c == u'\\'))) {
      // Drops the characters already copied as well as the unused room, so the caller can append
      // the slow form at the same place.
      out->resize(at);
      return false;
    }
    *to++ = static_cast<char>(c);
  }
  return true;
}

// Plain(Utf8(text)).
void AppendPlain(const std::u16string& text, std::string* out) {
  if (!AppendPrintable(text, /*quotes=*/false, out)) out->append(Plain(Utf8(text)));
}

// Quoted(text).
void AppendQuoted(const std::u16string& text, std::string* out) {
  out->push_back('"');
  if (AppendPrintable(text, /*quotes=*/true, out)) {
    out->push_back('"');
    return;
  }
  // Quoted writes its own quotation marks, so the opening one has to go first.
  out->pop_back();
  out->append(Quoted(text));
}

void AppendAssignment(const Event& event, std::string* out) {
  AppendPlain(event.name, out);
  // A property without a value reads "NAME (not set)", which keeps it apart from an empty one,
  // shown as a pair of quotation marks after the equals sign.
  if (!event.value) {
    out->append(" (not set)");
  } else {
    out->append(" = ");
    AppendQuoted(*event.value, out);
  }
}

// Any verdict but 0 counts as true, and the number is kept beside the word: -1 gives "true (-1)".
std::string VerdictText(LONG verdict) {
  return std::string(verdict != 0 ? "true" : "false") + " (" + std::to_string(verdict) + ")";
}

}  // namespace

std::string Paint::operator()(Tone tone, const std::string& text) const {
  if (!on) return text;
  // The last branch serves kFailed and would also catch any tone added without a branch of its
  // own. The reset at the end keeps the colour from running into later text.
  const char* colour = tone == Tone::kHeading  ? "\x1b[1m"
                       : tone == Tone::kPassed ? "\x1b[32m"
                       : tone == Tone::kMarked ? "\x1b[7m"
                                               : "\x1b[1;31m";
  return colour + text + "\x1b[0m";
}

// Splits the style into button set, icon and the rest. For 292, which is 0x124, the low digit 4
// gives "Yes and No buttons", the next digit 2 gives "question icon", and the remaining 0x100 adds
// ", other flags".
std::string StyleText(LONG style) {
  const auto buttons = static_cast<std::size_t>(style & 0x0F);
  const auto icon = static_cast<std::size_t>((style & 0xF0) >> 4);
  std::string text = std::to_string(style) + " (";
  // Four bits reach 15 but the tables are shorter, so both lookups are checked against the table's
  // size before reading.
  text += buttons < sizeof kButtons / sizeof kButtons[0] ? kButtons[buttons] : "unknown buttons";
  if (icon != 0) text += std::string(", ") + (icon < sizeof kIcons / sizeof kIcons[0] ? kIcons[icon] : "unknown icon");
  if ((style & ~0xFF) != 0) text += ", other flags";
  return text + ")";
}

void AppendEvent(const Event& event, const std::string& indent, std::string* out) {
  AppendColumn(indent, EventType(event.kind), out);
  switch (event.kind) {
    case Event::Kind::kUserSet:
    case Event::Kind::kRead:
    case Event::Kind::kValue:
    case Event::Kind::kWrite:
      AppendAssignment(event, out);
      break;
    case Event::Kind::kLog:
      AppendQuoted(event.value.value_or(u""), out);
      break;
    case Event::Kind::kMessage:
      // A message takes two lines: the caption, style and answer first, then its text under a
      // blank column. The line feed of the second comes from the end of the function, as for the
      // other kinds.
      out->append(Quoted(event.name)).append(", style ").append(StyleText(event.number)).append(", answered OK\n");
      AppendColumn(indent, "", out);
      out->append(Quoted(event.value.value_or(u"")));
      break;
    case Event::Kind::kDialog:
      out->append(Quoted(event.name)).append(", answered OK");
      break;
    case Event::Kind::kRegistry:
      out->append("HKLM\\");
      AppendPlain(event.name, out);
      out->append(": ").append(event.detail);
      break;
    case Event::Kind::kVerdict:
      out->append(VerdictText(event.number));
      break;
    case Event::Kind::kNote:
      out->append(Plain(event.detail));
      break;
  }
  out->push_back('\n');
}

std::string FormatRun(const ActionRun& run, const std::string& indent) {
  std::string text;
  for (const Event& event : run.events) AppendEvent(event, indent, &text);
  AppendColumn(indent, "result", &text);
  return text + ResultName(run.result) + "\n";
}

std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent) {
  std::string text;
  // An empty list still gives a line, so the reader sees that nothing changed instead of a gap.
  if (changes.empty()) {
    AppendColumn(indent, "changed", &text);
    return text + "nothing\n";
  }
  for (const Change& change : changes) {
    AppendColumn(indent, "changed", &text);
    text += Plain(Utf8(change.name)) + ": " + ValueText(change.before) + " -> " + ValueText(change.after) + "\n";
  }
  return text;
}

// Makes exactly one line per event, so line positions match event positions. A verdict is given as
// true or false without its number, and the kinds left to the default give their type alone.
std::vector<std::string> EventLines(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& event : events) {
    std::string line = std::string(EventType(event.kind)) + " ";
    switch (event.kind) {
      case Event::Kind::kWrite:
        line += Plain(Utf8(event.name)) + " = " + ValueText(event.value);
        break;
      case Event::Kind::kLog:
        line += ValueText(event.value);
        break;
      case Event::Kind::kMessage:
        line += Quoted(event.name) + ", style " + StyleText(event.number) + ": " + ValueText(event.value);
        break;
      case Event::Kind::kDialog:
        line += Quoted(event.name);
        break;
      case Event::Kind::kVerdict:
        line += event.number != 0 ? "true" : "false";
        break;
      case Event::Kind::kNote:
        line += Plain(event.detail);
        break;
      default:
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> OutcomeLines(const Outcome& outcome) {
  std::vector<std::string> lines = EventLines(outcome.events);
  lines.push_back("result " + ResultName(outcome.result));
  return lines;
}

Json ComputerJson(const Computer& computer) {
  Json products = Json::object();
  std::size_t i = 0;
  // The states have no ids of their own: the first belongs to the first row of Products(), and so
  // on. Both must keep the same order and length.
  for (const ProductRow& product : Products()) products[product.id] = ProductStateName(computer.products[i++]);
  // Null for a language the catalog does not list. Its id is still written, with null for name and
  // label.
  const LanguageRow* known = LanguageOfId(computer.language);
  // Holds "0x", four hexadecimal digits and the terminator with a byte to spare: 1033 becomes
  // "0x0409".
  char id[8];
  std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(computer.language));
  return {{"real", false},
          {"products", products},
          {"windows",
           {{"name", *computer.windows.name != '\0' ? Json(computer.windows.name) : Json(nullptr)},
            {"label", computer.windows.label},
            {"major", computer.windows.major},
            {"minor", computer.windows.minor},
            {"build", computer.windows.build}}},
          {"language",
           {{"id", id},
            {"name", known != nullptr ? Json(known->name) : Json(nullptr)},
            {"label", known != nullptr ? Json(known->label) : Json(nullptr)},
            {"texts", TextsName(computer.language)}}}};
}

Json RealComputerJson() { return {{"real", true}}; }

Json EventJson(const Event& event) {
  // The type decides which other keys follow, so a reader should look at it first. For a log or
  // message, a missing value goes through ValueJson, while the trace shows it as an empty string.
  Json json = {{"type", EventType(event.kind)}};
  switch (event.kind) {
    case Event::Kind::kUserSet:
    case Event::Kind::kRead:
    case Event::Kind::kValue:
    case Event::Kind::kWrite:
      json["name"] = Utf8(event.name);
      json["value"] = ValueJson(event.value);
      break;
    case Event::Kind::kLog:
      json["text"] = ValueJson(event.value);
      break;
    case Event::Kind::kMessage:
      json["caption"] = Utf8(event.name);
      json["text"] = ValueJson(event.value);
      json["style"] = event.number;
      break;
    case Event::Kind::kDialog:
      json["name"] = Utf8(event.name);
      break;
    case Event::Kind::kRegistry:
      json["key"] = "HKLM\\" + Utf8(event.name);
      json["outcome"] = event.detail;
      break;
    case Event::Kind::kVerdict:
      // The truth value is for simple tests, and the raw number keeps which non-zero value was
      // returned.
      json["value"] = event.number != 0;
      json["raw"] = event.number;
      break;
    case Event::Kind::kNote:
      json["text"] = event.detail;
      break;
  }
  return json;
}

Json ChangesJson(const std::vector<Change>& changes) {
  Json json = Json::array();
  for (const Change& change : changes) {
    json.push_back(
        {{"name", Utf8(change.name)}, {"before", ValueJson(change.before)}, {"after", ValueJson(change.after)}});
  }
  return json;
}

Json ClassJson(const Input& input, std::size_t which) {
  const InputClass& chosen = input.classes[which];
  // Inputs of these two kinds are written as the value itself, and the others by the label of the
  // class. The index is not checked, so it must lie within the input's classes.
  if (input.kind == InputKind::kProperty || input.kind == InputKind::kValue) return ValueJson(chosen.value);
  return ClassLabel(input, which);
}

Json OutcomeJson(const Outcome& outcome) {
  Json events = Json::array();
  for (const Event& event : outcome.events) events.push_back(EventJson(event));
  return {{"result", ResultName(outcome.result)}, {"events", std::move(events)}};
}

namespace {

Json MessageJson(const MessageParts& message) {
  // Starting from an object makes a message that gives no parts an empty object instead of null.
  // Only the parts given become keys.
  Json json = Json::object();
  if (message.caption) json["caption"] = Utf8(*message.caption);
  if (message.text) json["text"] = Utf8(*message.text);
  if (message.style) json["style"] = *message.style;
  return json;
}

// std::visit picks the overload for the type that Compared holds, so a type added there needs an
// overload here.
struct ComparedToJson {
  Json operator()(const std::string& name) const { return name; }
  // Three outcomes: true, false, or null when there was no verdict.
  Json operator()(const std::optional<bool>& verdict) const { return verdict ? Json(*verdict) : Json(nullptr); }
  Json operator()(const std::vector<std::u16string>& texts) const {
    Json json = Json::array();
    for (const std::u16string& text : texts) json.push_back(Utf8(text));
    return json;
  }
  Json operator()(const std::vector<MessageParts>& messages) const {
    Json json = Json::array();
    for (const MessageParts& message : messages) json.push_back(MessageJson(message));
    return json;
  }
  Json operator()(const PropertyValue& value) const { return ValueJson(value); }
};

}  // namespace

Json ComparedJson(const Compared& compared) { return std::visit(ComparedToJson{}, compared); }

// Steps are indexed from 0 and shown from 1, so index 1 gives "2. " and the label. The index must
// lie within the scenario's steps.
std::string StepTitle(const ScenarioResult& result, std::size_t step) {
  return std::to_string(step + 1) + ". " + result.scenario->steps[step].label;
}

// An expected or actual value as the trace, the JUnit report and the unmet line show it.
std::string Shown(const Json& value) { return EscapeC1(value.dump()); }

std::string ComparedText(const Compared& value) {
  const auto* property = std::get_if<PropertyValue>(&value);
  // A property that is not set is caught before it becomes JSON, so that it is not shown in JSON
  // form. A missing verdict is a different type and still appears as null.
  return property != nullptr && !*property ? ValueText(*property) : Shown(ComparedJson(value));
}

std::string ActualText(const Unmet& unmet) {
  return ComparedText(unmet.actual) + (unmet.note.empty() ? "" : ": " + Plain(unmet.note));
}

std::string ReportPath(const std::string& file) {
  namespace fs = std::filesystem;
  fs::path path = fs::u8path(file);
  // With an error code the call does not throw. If the working directory cannot be read, the path
  // is kept and only normalised.
  std::error_code error;
  const fs::path here = fs::current_path(error);
  if (!error && path.is_absolute()) {
    // Works on the text of the paths without touching the disk. From /work, /work/tests/a becomes
    // tests/a, while /other/a would begin with ".." and so stays absolute. The result is empty
    // when no relative path exists, as between two drives.
    const fs::path relative = path.lexically_relative(here);
    if (!relative.empty() && *relative.begin() != "..") path = relative;
  }
  return path.lexically_normal().generic_u8string();
}

}  // namespace kvhost
