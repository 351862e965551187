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

// A recorded value set to `text`, in the buffer it had.
void SetValue(std::optional<std::u16string>& value, std::u16string_view text) {
  if (value) {
    value->assign(text);
  } else {
    value.emplace(text);
  }
}

}  // namespace

HRESULT SimulatedHost::QueryInterface(sim::Interface, const IID* iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (iid == nullptr) return E_INVALIDARG;
  *result = FaceFor(*iid);
  if (*result == nullptr) return E_NOINTERFACE;
  ++references_;
  return S_OK;
}

// The SetupHost keeps a reference of its own, hence the 1.
ULONG SimulatedHost::AddRef(sim::Interface) { return static_cast<ULONG>(1 + ++references_); }

ULONG SimulatedHost::Release(sim::Interface) { return static_cast<ULONG>(1 + --references_); }

HRESULT SimulatedHost::WriteLog(sim::Interface, BSTR text) {
  if (Event* event = Next(Event::Kind::kLog)) SetValue(event->value, View(text));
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
  if (Event* event = Next(Event::Kind::kWrite)) {
    event->name.assign(key);
    SetValue(event->value, text);
  }
  return S_OK;
}

HRESULT SimulatedHost::ShowDialog(BSTR name, LONG* result) {
  if (Event* event = Next(Event::Kind::kDialog)) {
    event->name.assign(View(name));
    event->value.reset();
  }
  if (result != nullptr) *result = kAnsweredOk;
  return S_OK;
}

HRESULT SimulatedHost::ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) {
  if (Event* event = Next(Event::Kind::kMessage)) {
    event->name.assign(View(caption));
    SetValue(event->value, View(text));
    event->number = style;
  }
  if (answer != nullptr) *answer = kAnsweredOk;
  return S_OK;
}

void SimulatedHost::Refuse(bool hostApi, bool hostApiBasic) {
  refuseHostApi_ = hostApi;
  refuseHostApiBasic_ = hostApiBasic;
}

void SimulatedHost::RecordInto(std::vector<Event>* events) {
  if (events_ != nullptr) events_->erase(events_->begin() + static_cast<std::ptrdiff_t>(recorded_), events_->end());
  events_ = events;
  recorded_ = 0;
}

void SimulatedHost::Record(Event event) {
  if (Event* slot = Next(event.kind)) *slot = std::move(event);
}

Event* SimulatedHost::Next(Event::Kind kind) {
  if (events_ == nullptr) return nullptr;
  if (recorded_ == events_->size()) events_->push_back(Event{kind, {}, std::nullopt, 0, {}});
  Event& event = (*events_)[recorded_++];
  event.kind = kind;
  event.name.clear();
  event.number = 0;
  event.detail.clear();
  return &event;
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
  const std::u16string* found = properties_.Value(properties_.SlotOf(key));
  Event* event = Next(kind);
  if (event != nullptr) event->name.assign(key);
  if (found == nullptr) {
    if (event != nullptr) event->value.reset();
    return S_OK;
  }
  if (event != nullptr) SetValue(event->value, *found);
  *value = ToHost(*found);
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kvhost
