// Text for kvhost's users: the module speaks UTF-16 host strings, users read
// and write UTF-8.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Frame/Platform.h"

namespace kvhost {

// What kvhost shows and reads: the simulator's conversion, each ill-formed
// part (a malformed sequence, an unpaired surrogate) shown as U+FFFD.
std::string Utf8(const std::u16string& utf16);
std::u16string Utf16(const std::string& utf8);

// A value as users read it in a trace: a JSON string literal, so that line
// feeds, NULs, quotes and every other control character stay visible.
std::string Quoted(const std::u16string& text);
// Text shown as it is (names, file names, labels, messages), with each control
// and format character written as an escape ("\n", "\u001b", "\u202e") and
// each ill-formed UTF-8 part as U+FFFD: nothing a scenario holds can move the
// cursor, recolour a terminal or reorder the text around it.
std::string Plain(const std::string& text);
// JSON text with DEL, the C1 controls and the format characters, which JSON
// may leave as they are, written as \u escapes; the text means the same.
std::string EscapeC1(const std::string& json);
// Well-formed UTF-8 with only the format characters written as \u escapes,
// for writers that have their own way with the controls (XML).
std::string EscapeFormat(const std::string& utf8);
std::string Lower(std::string text);
// A property value as users read it: a JSON string, or (not set).
std::string ValueText(const std::optional<std::u16string>& value);
// The same in a step's label, where a long value is cut short:
// "aaaa..." (5000 characters). The trace's lines show it whole.
std::string LabelValue(const std::optional<std::u16string>& value);
// The columns a code point takes on a terminal: two in the wide and
// full-width blocks (CJK, Hangul, kana, full-width forms), else one.
std::size_t Columns(char32_t c);
// The UTF-8 sequence at `at` (kvhost's texts are well-formed): its length and code point.
std::pair<std::size_t, char32_t> CodePoint(const std::string& utf8, std::size_t at);
// The columns a UTF-8 text takes on a terminal.
std::size_t Width(const std::string& utf8);
// The bytes of the longest start of a UTF-8 text that takes at most `columns` columns.
std::size_t WithinColumns(const std::string& utf8, std::size_t columns);
std::string Join(const std::vector<std::string>& parts, const std::string& between);
// The parts of `text` between the `at`s: one more than there are `at`s.
std::vector<std::string> Split(const std::string& text, char at);

// A new host string holding `text`, for the module to own; null if it cannot be allocated.
BSTR ToHost(const std::u16string& text);

}  // namespace kvhost
