#include "Host.h"

#include <cstdint>
#include <cstring>

#include "Text.h"
#include "setuphostsim/Text.h"

namespace kvhost {

namespace {

// {00000000-0000-0000-C000-000000000046}: every interface of the object answers for its identity.
constexpr IID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr LONG kAnsweredOk = 1;

bool SameId(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// A host string as it is, without a copy; no string reads as the empty one.
std::u16string_view View(BSTR text) {
  if (text == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

template <typename Unit>
bool Holds(const std::basic_string<Unit>& field, std::basic_string_view<Unit> text) {
  // An empty view may have no data at all.
  return field.size() == text.size() &&
         (text.empty() || std::memcmp(field.data(), text.data(), text.size() * sizeof(Unit)) == 0);
}

// Out of line: a case seldom records another text than the last case did there.
template <typename Unit>
[[gnu::noinline]] void Assign(std::basic_string<Unit>& field, std::basic_string_view<Unit> text) {
  field.assign(text);
}

// A recorded field set to `text`, in the buffer it had; true when it held another text.
template <typename Unit>
bool Put(std::basic_string<Unit>& field, std::basic_string_view<Unit> text) {
  if (Holds(field, text)) return false;
  Assign(field, text);
  return true;
}

bool PutValue(std::optional<std::u16string>& value, const std::u16string_view* text) {
  if (text == nullptr) {
    const bool had = value.has_value();
    value.reset();
    return had;
  }
  if (value) return Put(*value, *text);
  value.emplace(*text);
  return true;
}

}  // namespace

HRESULT SimulatedHost::QueryInterface(sim::Interface, const IID* iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (iid == nullptr) return E_INVALIDARG;
  *result = FaceFor(*iid);
  if (*result == nullptr) return E_NOINTERFACE;
  // Counted only once an interface has been found, so a refused request leaves ReferencesHeld
  // unchanged.
  ++references_;
  return S_OK;
}

// The SetupHost keeps a reference of its own, hence the 1.
ULONG SimulatedHost::AddRef(sim::Interface) { return static_cast<ULONG>(1 + ++references_); }

// Nothing is destroyed here when the count runs out. A surplus release takes references_ from 0 to
// -1 and returns 0, and Session::Run reports the difference.
ULONG SimulatedHost::Release(sim::Interface) { return static_cast<ULONG>(1 + --references_); }

HRESULT SimulatedHost::WriteLog(sim::Interface, BSTR text) {
  const std::u16string_view line = View(text);
  Record(Event::Kind::kLog, {}, &line);
  return S_OK;
}

HRESULT SimulatedHost::GetProperty(BSTR name, BSTR* value) { return Answer(Event::Kind::kRead, name, value); }

HRESULT SimulatedHost::GetValue(BSTR name, BSTR* value) { return Answer(Event::Kind::kValue, name, value); }

HRESULT SimulatedHost::SetProperty(BSTR name, BSTR value) {
  const std::u16string_view key = View(name);
  const std::u16string_view text = View(value);
  const Properties::Slot slot = properties_.Intern(key);
  // The journal keeps the value before the first write of each name.
  if (journal_ != nullptr) journal_->Note(slot, properties_.Value(slot));
  properties_.Set(slot, text);
  Record(Event::Kind::kWrite, key, &text);
  return S_OK;
}

HRESULT SimulatedHost::ShowDialog(BSTR name, LONG* result) {
  Record(Event::Kind::kDialog, View(name), nullptr);
  if (result != nullptr) *result = kAnsweredOk;
  return S_OK;
}

HRESULT SimulatedHost::ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) {
  const std::u16string_view message = View(text);
  Record(Event::Kind::kMessage, View(caption), &message, style);
  if (answer != nullptr) *answer = kAnsweredOk;
  return S_OK;
}

void SimulatedHost::Refuse(bool hostApi, bool hostApiBasic) {
  refuseHostApi_ = hostApi;
  refuseHostApiBasic_ = hostApiBasic;
}

void SimulatedHost::RecordInto(std::vector<Event>* events) {
  if (events_ != nullptr) {
    bool dropped = false;  // an observed event of the run before that this run did not repeat
    for (std::size_t i = recorded_; i < events_->size(); ++i) dropped = dropped || Event::Observed((*events_)[i].kind);
    repeated_ = !changed_ && !dropped;
    sameNames_ = !renamed_ && recorded_ == events_->size();
    events_->erase(events_->begin() + static_cast<std::ptrdiff_t>(recorded_), events_->end());
  }
  events_ = events;
  recorded_ = 0;
  changed_ = false;
  renamed_ = false;
}

// A place for one more event than the vector held, out of line: a case seldom records more than the last case did.
void SimulatedHost::Grow(Event::Kind kind) {
  events_->push_back(Event{kind, {}, std::nullopt, 0, {}});
  changed_ = changed_ || Event::Observed(kind);
  renamed_ = true;
}

void SimulatedHost::Record(const Event& event) {
  const std::u16string_view value = event.value ? std::u16string_view(*event.value) : std::u16string_view();
  Record(event.kind, event.name, event.value ? &value : nullptr, event.number, event.detail);
}

void SimulatedHost::Record(Event::Kind kind, std::u16string_view name, const std::u16string_view* value, LONG number,
                           std::string_view detail) {
  if (events_ == nullptr) return;
  if (recorded_ == events_->size()) Grow(kind);
  Event& event = (*events_)[recorded_++];
  const Event::Kind before = event.kind;
  const bool renamed = Put(event.name, name) || before != kind;
  renamed_ = renamed_ || renamed;
  bool changed = renamed || event.number != number;
  event.kind = kind;
  event.number = number;
  changed = PutValue(event.value, value) || changed;
  changed = Put(event.detail, detail) || changed;
  // A changed read does not change what was observed, unless it stands where an observed event stood.
  changed_ = changed_ || (changed && (Event::Observed(kind) || Event::Observed(before)));
}

// The slot found for the name read in this place last time, while the store's names are as they were then.
Properties::Slot SimulatedHost::SlotOf(std::u16string_view name) {
  const std::size_t at = recorded_;
  if (at >= found_.size()) found_.resize(at + 1);
  Found& found = found_[at];
  if (found.naming != properties_.naming() || !Holds(found.name, name)) {
    found.name.assign(name);
    found.naming = properties_.naming();
    found.slot = properties_.SlotOf(name);
  }
  return found.slot;
}

void* SimulatedHost::FaceFor(const IID& iid) {
  const struct {
    const IID& id;
    void* face;
    bool refused;
  } faces[] = {
      {kUnknownId, object(), false},
      {kvsuite::kHostApiId, api(), refuseHostApi_},
      {kvsuite::kHostApiBasicId, basic(), refuseHostApiBasic_},
  };
  for (const auto& entry : faces) {
    // A refused interface ends the search with null, which QueryInterface turns into
    // E_NOINTERFACE, the same answer as for an unknown id.
    if (SameId(iid, entry.id)) return entry.refused ? nullptr : entry.face;
  }
  return nullptr;
}

// GetProperty and GetValue: a property that is not set is answered with no
// string at all; the module owns whatever string it receives.
HRESULT SimulatedHost::Answer(Event::Kind kind, BSTR name, BSTR* value) {
  if (value == nullptr) {
    Record(Event::Note("the module asked for a property without a receiving string"));
    return E_POINTER;
  }
  if (*value != nullptr) {
    Record(Event::Note("the module handed over a receiving string that was not empty; its old string is lost"));
  }
  *value = nullptr;
  const std::u16string_view key = View(name);
  const std::u16string* found = properties_.Value(SlotOf(key));
  if (found == nullptr) {
    Record(kind, key, nullptr);
    return S_OK;
  }
  const std::u16string_view text = *found;
  Record(kind, key, &text);
  *value = ToHost(*found);
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kvhost
