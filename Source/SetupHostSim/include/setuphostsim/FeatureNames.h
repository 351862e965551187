// The host properties that belong to a feature, named from its id as the
// SetupHost names them: its checkbox is the id in upper case ("TAVROWS" for
// TavroWS), its states are "FEATURE[<id>].actionState" and
// "FEATURE[<id>].installState". For both kinds of text that callers hold.
#pragma once

#include <string>
#include <string_view>

namespace sim {
namespace names {

template <typename Char>
std::basic_string<Char> Upper(std::basic_string_view<Char> id) {
  std::basic_string<Char> upper(id);
  for (Char& c : upper) {
    if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
  }
  return upper;
}

template <typename Char>
std::basic_string<Char> State(std::basic_string_view<Char> id, std::string_view which) {
  const std::string_view open = "FEATURE[";
  const std::string_view close = "].";
  std::basic_string<Char> name(open.begin(), open.end());
  name.append(id);
  name.append(close.begin(), close.end());
  name.append(which.begin(), which.end());
  return name;
}

}  // namespace names

inline std::string CheckboxOf(std::string_view id) { return names::Upper(id); }
inline std::u16string CheckboxOf(std::u16string_view id) { return names::Upper(id); }
inline std::string ActionStateOf(std::string_view id) { return names::State(id, "actionState"); }
inline std::u16string ActionStateOf(std::u16string_view id) { return names::State(id, "actionState"); }
inline std::string InstallStateOf(std::string_view id) { return names::State(id, "installState"); }
inline std::u16string InstallStateOf(std::u16string_view id) { return names::State(id, "installState"); }

}  // namespace sim
