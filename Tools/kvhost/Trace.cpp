/*
 * Renders events, runs, computers and property changes twice over, as aligned text for a reader
 * and as JSON. FormatRun prints each event through FormatEvent, then the result; EventJson
 * switches over the same kinds and takes its type word from EventType, as the text does. Either
 * overload of Changes yields the list that FormatChanges and ChangesJson render. The text quotes
 * values and escapes names, so that a line feed within one cannot break a line.
 */
#include "Trace.h"

#include <cstdio>

#include "Text.h"

namespace {

// Indexed by the low four bits of a message box style, so the order is that of the Windows values,
// from MB_OK (0) to MB_CANCELTRYCONTINUE (6).
constexpr const char* kButtons[] = {
    "OK button",
    "OK and Cancel buttons",
    "Abort, Retry and Ignore buttons",
    "Yes, No and Cancel buttons",
    "Yes and No buttons",
    "Retry and Cancel buttons",
    "Cancel, Try Again and Continue buttons",
};
// Indexed by the style's second hex digit: 0x10 is the error icon, 0x40 the information icon.
// Entry 0 means no icon, and StyleText must skip it because a null pointer cannot be appended.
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
  return "?";
}

namespace {

std::string Column(const std::string& indent, const char* word) {
  // Words are padded to nine characters so that what follows lines up; an empty word gives a blank
  // column for a continuation line. The buffer cuts a word off after 15 characters.
  char column[16];
  std::snprintf(column, sizeof column, "%-9s", word);
  return indent + column;
}

std::string Assignment(const Event& event) {
  if (!event.value) return Plain(Utf8(event.name)) + " (not set)";
  return Plain(Utf8(event.name)) + " = " + Quoted(*event.value);
}

std::string VerdictText(LONG verdict) {
  return std::string(verdict != 0 ? "true" : "false") + " (" + std::to_string(verdict) + ")";
}

}  // namespace

// The missing value is left unquoted, which sets it apart from a property whose text is "(not
// set)".
std::string ValueText(const std::optional<std::u16string>& value) { return value ? Quoted(*value) : "(not set)"; }

std::string LabelValue(const std::optional<std::u16string>& value) {
  constexpr std::size_t kShown = 40;  // characters
  if (!value) return ValueText(value);
  std::size_t characters = 0;
  std::size_t cut = value->size();
  for (std::size_t i = 0; i < value->size(); ++i) {
    // A surrogate pair counts as one character, at its first half. The second half is skipped
    // before the cut is set, so the cut never splits a pair; an unpaired surrogate counts by
    // itself.
    const bool trailingSurrogate = (*value)[i] >= 0xDC00 && (*value)[i] <= 0xDFFF && i > 0 &&
                                   (*value)[i - 1] >= 0xD800 && (*value)[i - 1] <= 0xDBFF;
    if (trailingSurrogate) continue;
    // True once, at the 41st character, whose index becomes the cut: 40 characters stay in front
    // of it.
    if (characters++ == kShown) cut = i;
  }
  // Up to three characters over the limit are still shown whole. 43 characters appear in full; 44
  // become the first 40 and "... (44 characters)".
  if (characters <= kShown + 3) return Quoted(*value);
  return Quoted(value->substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

Json ValueJson(const std::optional<std::u16string>& value) { return value ? Json(Utf8(*value)) : Json(nullptr); }

Json ComputerJson(const Computer& computer) {
  Json products = Json::object();
  std::size_t i = 0;
  // States are matched to products by position alone, so computer.products must follow the order
  // of Products() and have an entry for each.
  for (const ProductRow& product : Products()) products[product.id] = ProductStateName(computer.products[i++]);
  // Null for a language that the table lacks: its name and label are then null in the JSON, while
  // the id is still given.
  const LanguageRow* known = LanguageOfId(computer.language);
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
            {"texts", TextsLanguage(computer.language).name}}}};
}

Json RealComputerJson() { return {{"real", true}}; }

std::string Paint::operator()(Tone tone, const std::string& text) const {
  if (!on) return text;
  const char* colour = tone == Tone::kHeading ? "\x1b[1m" : tone == Tone::kPassed ? "\x1b[32m" : "\x1b[1;31m";
  return colour + text + "\x1b[0m";
}

std::string StyleText(LONG style) {
  const auto buttons = static_cast<std::size_t>(style & 0x0F);
  // Style 292 is 0x124: buttons 4, icon 2 and a bit above the low byte, which gives "292 (Yes and
  // No buttons, question icon, other flags)".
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
      // A message takes two lines: the caption and style, then the text under a blank column. A
      // missing text prints as "" here, while EventJson gives null.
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

Json EventJson(const Event& event) {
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
      json["value"] = event.number != 0;
      // The raw number is kept beside the boolean because any nonzero verdict counts as true: -1
      // gives true and -1.
      json["raw"] = event.number;
      break;
    case Event::Kind::kNote:
      json["text"] = event.detail;
      break;
  }
  return json;
}

std::string FormatRun(const ActionRun& run, const std::string& indent) {
  std::string text;
  for (const Event& event : run.events) text += FormatEvent(event, indent);
  return text + Column(indent, "result") + ResultName(run.result) + "\n";
}

// With A=1, B=2 before and B=3, C=4 after, the result is A from 1 to not set, B from 2 to 3, and C
// from not set to 4, in name order.
std::vector<Change> Changes(const Properties& before, const Properties& after) {
  std::vector<Change> changes;
  auto old = before.begin();
  auto now = after.begin();
  // Both stores are ordered by name: walk them side by side.
  while (old != before.end() || now != after.end()) {
    // The end checks come before the names are compared, so neither iterator is read past its end.
    // The smaller name exists in one store only; equal names fall through to the last branch.
    if (now == after.end() || (old != before.end() && old->first < now->first)) {
      changes.push_back({old->first, old->second, std::nullopt});
      ++old;
    } else if (old == before.end() || now->first < old->first) {
      changes.push_back({now->first, std::nullopt, now->second});
      ++now;
    } else {
      if (old->second != now->second) changes.push_back({now->first, old->second, now->second});
      ++old;
      ++now;
    }
  }
  return changes;
}

std::vector<Change> Changes(const PropertyJournal& written, const Properties& after) {
  std::vector<Change> changes;
  for (const auto& [name, before] : written) {
    const auto now = after.find(name);
    // A name that the store no longer holds counts as not set, so a removed property is reported
    // as a change.
    const std::optional<std::u16string> value = now == after.end() ? std::nullopt
                                                                   : std::optional<std::u16string>(now->second);
    // A property written and then put back to its earlier value is left out. Not set and empty are
    // different values here.
    if (value != before) changes.push_back({name, before, value});
  }
  return changes;
}

std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent) {
  // No changes still print a line, "nothing", whereas ChangesJson gives an empty list.
  if (changes.empty()) return Column(indent, "changed") + "nothing\n";
  std::string text;
  for (const Change& change : changes) {
    text += Column(indent, "changed") + Plain(Utf8(change.name)) + ": " + ValueText(change.before) + " -> " +
            ValueText(change.after) + "\n";
  }
  return text;
}

Json ChangesJson(const std::vector<Change>& changes) {
  Json json = Json::array();
  for (const Change& change : changes) {
    json.push_back(
        {{"name", Utf8(change.name)}, {"before", ValueJson(change.before)}, {"after", ValueJson(change.after)}});
  }
  return json;
}
