/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: ToUtf16 and ToUtf8 decode and
 * check their input, and the Append helpers encode the result without checking it again.
 * Ill-formed input does not stop a conversion; the first bad offset is kept and decoding resumes
 * at the next unit. Host strings are copied by their stored length.
 */
#include "setuphostsim/Text.h"

namespace sim {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 gives 0xF600, so D83D and then
    // DE00.
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// The length of the sequence a lead byte starts, 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

}  // namespace

Converted<std::u16string> ToUtf16(std::string_view utf8) {
  Converted<std::u16string> out;
  out.text.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = SequenceLength(lead);
    static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = lead & kLeadBits[length];
    // The length check comes first, so the loop below never reads beyond the end of a cut-short
    // sequence.
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond U+10FFFF are not UTF-8.
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The smallest value for the length catches overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes must reach.
    valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      if (out.ok()) out.firstIllFormed = i;
      AppendUtf16(out.text, kReplacement);
      // Only one byte is skipped, so a good character right after a broken lead survives. A lone
      // E2 82 therefore yields two U+FFFD.
      ++i;
      continue;
    }
    AppendUtf16(out.text, c);
    i += length;
  }
  return out;
}

Converted<std::string> ToUtf8(std::u16string_view utf16) {
  Converted<std::string> out;
  out.text.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (IsHigh(c) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
      AppendUtf8(out.text, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      // The low half was used with the high one; without this step it would be reported as
      // unpaired.
      ++i;
    } else if (IsHigh(c) || IsLow(c)) {
      if (out.ok()) out.firstIllFormed = i;
      AppendUtf8(out.text, kReplacement);
    } else {
      AppendUtf8(out.text, c);
    }
  }
  return out;
}

std::u16string FromHost(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

}  // namespace sim
