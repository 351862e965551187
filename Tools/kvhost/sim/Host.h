// kvhost's SetupHost: the simulator's host object with its HostApi and
// HostApiBasic interfaces, a property store, the setup log, message boxes
// answered with OK and named dialogs, all recorded in the order the module
// uses them.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Properties.h"
#include "setuphostsim/Host.h"

namespace kvhost {

// Texts equal unit for unit, compared as bytes.
inline bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// One thing that happened while an action ran, or that the user did.
struct Event {
  enum class Kind { kUserSet, kRead, kValue, kWrite, kLog, kMessage, kDialog, kRegistry, kVerdict, kNote };
  Kind kind;
  std::u16string name;                  // property, dialog, caption or registry key
  std::optional<std::u16string> value;  // value read or written (none: not set), log line, message text
  LONG number = 0;                      // a message box's style, a verdict's value
  std::string detail;                   // registry outcome or note, UTF-8

  static Event Property(Kind kind, std::u16string name, std::optional<std::u16string> value) {
    return {kind, std::move(name), std::move(value), 0, {}};
  }
  static Event Log(std::u16string text) { return {Kind::kLog, {}, std::move(text), 0, {}}; }
  static Event Message(std::u16string caption, std::u16string text, LONG style) {
    return {Kind::kMessage, std::move(caption), std::move(text), style, {}};
  }
  static Event Dialog(std::u16string name) { return {Kind::kDialog, std::move(name), std::nullopt, 0, {}}; }
  static Event Registry(std::u16string subKey, std::string outcome) {
    return {Kind::kRegistry, std::move(subKey), std::nullopt, 0, std::move(outcome)};
  }
  static Event Verdict(LONG verdict) { return {Kind::kVerdict, {}, std::nullopt, verdict, {}}; }
  static Event Note(std::string text) { return {Kind::kNote, {}, std::nullopt, 0, std::move(text)}; }
  bool operator==(const Event& other) const {
    return kind == other.kind && number == other.number && SameText(name, other.name) &&
           value.has_value() == other.value.has_value() && (!value || SameText(*value, *other.value)) &&
           detail == other.detail;
  }
  bool operator!=(const Event& other) const { return !(*this == other); }
  // Whether an event of the kind is part of what a run did that can be
  // observed; reads are how the run came to it, not part of it.
  static bool Observed(Kind kind) {
    return kind == Kind::kWrite || kind == Kind::kLog || kind == Kind::kMessage || kind == Kind::kDialog ||
           kind == Kind::kVerdict || kind == Kind::kNote;
  }
};

class SimulatedHost : public sim::Host {
 public:
  SimulatedHost() = default;

  Properties& properties() { return properties_; }

  // QueryInterface answers for these as if the host did not have them.
  void Refuse(bool hostApi, bool hostApiBasic);
  // Events go to `events` from now on, over the events it holds, whose
  // buffers are used again; null stops recording and leaves the vector with
  // just what was recorded.
  void RecordInto(std::vector<Event>* events);
  // Whether the events last recorded, from RecordInto(events) to
  // RecordInto(nullptr), left the observed events the vector held before as
  // they were, event for event: a run that did what the run before it did.
  bool Repeated() const { return repeated_; }
  // Whether those events were, kind and name, the ones the vector held
  // before, place for place: a run that read and did what the run before it
  // did, under the same names, whatever the values.
  bool SameNames() const { return sameNames_; }
  // Writes are journalled into `journal` from now on; null stops it.
  void JournalInto(PropertyJournal* journal) { journal_ = journal; }
  void Record(const Event& event);
  // Records an event (no value: a value not set). The event in its place is
  // compared with it and only what differs is copied: a case records much
  // what the case before it recorded.
  void Record(Event::Kind kind, std::u16string_view name, const std::u16string_view* value, LONG number = 0,
              std::string_view detail = {});

  // References that the module holds on the host object's interfaces.
  long ReferencesHeld() const { return references_; }

 private:
  HRESULT QueryInterface(sim::Interface through, const IID* iid, void** result) override;
  ULONG AddRef(sim::Interface through) override;
  ULONG Release(sim::Interface through) override;
  HRESULT WriteLog(sim::Interface through, BSTR text) override;
  HRESULT GetProperty(BSTR name, BSTR* value) override;
  HRESULT SetProperty(BSTR name, BSTR value) override;
  HRESULT ShowDialog(BSTR name, LONG* result) override;
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override;
  HRESULT GetValue(BSTR name, BSTR* value) override;

  void* FaceFor(const IID& iid);
  HRESULT Answer(Event::Kind kind, BSTR name, BSTR* value);

  bool refuseHostApi_ = false;
  bool refuseHostApiBasic_ = false;
  long references_ = 0;
  Properties properties_;
  PropertyJournal* journal_ = nullptr;
  std::vector<Event>* events_ = nullptr;
  std::size_t recorded_ = 0;  // events of *events_ recorded since RecordInto
  bool changed_ = false;      // an observed event recorded since differs from the one it replaced
  bool repeated_ = false;
  bool renamed_ = false;  // an event recorded since differs in kind or name from the one it replaced
  bool sameNames_ = false;
  // Per place among the events, the name last read there and its slot: a
  // case reads the names the case before it read, in the same order.
  struct Found {
    std::u16string name;
    std::uint64_t naming = 0;  // the store's naming when the slot was found
    Properties::Slot slot = Properties::kNoSlot;
  };
  Properties::Slot SlotOf(std::u16string_view name);
  [[gnu::noinline]] void Grow(Event::Kind kind);
  std::vector<Found> found_;
};

}  // namespace kvhost
