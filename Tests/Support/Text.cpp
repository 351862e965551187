/*
 * Wraps the simulator's converters so that ill-formed input becomes a non-fatal test failure
 * naming the first bad position; the converted text is returned all the same, so the test runs on
 * and its later checks still report.
 */
#include "Support/Text.h"

#include <gtest/gtest.h>

#include "setuphostsim/Text.h"

std::u16string Utf16(const std::string& utf8) {
  sim::Converted<std::u16string> wide = sim::ToUtf16(utf8);
  if (!wide.ok()) ADD_FAILURE() << "not well-formed UTF-8 from byte " << wide.firstIllFormed << ": " << utf8;
  return std::move(wide.text);
}

std::string Utf8(const std::u16string& utf16) {
  sim::Converted<std::string> narrow = sim::ToUtf8(utf16);
  if (!narrow.ok()) {
    ADD_FAILURE() << "an unpaired surrogate at unit " << narrow.firstIllFormed << " of a host string, shown here as "
                  << narrow.text << "; compare such values as UTF-16";
  }
  return std::move(narrow.text);
}

std::u16string FromHostString(BSTR text) { return sim::FromHost(text); }
