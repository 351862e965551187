// The floor of `kvhost explore`: the module's own calls over every case that
// explore runs, with the least host that the outcomes need. The cases are
// explore's own (kvhost's explorer finds the inputs and enumerates them first,
// uncounted); then each case's calls are made again through a lean host: a
// flat store of the case's properties, each input set again only where its
// class changed or the module wrote it, the computer given to the platform
// layer only where it changed, and each outcome (what the host saw written,
// logged, shown and opened, and the result) appended to one reused buffer,
// compared with the last case's and kept once. Under callgrind only that second part is collected:
//
//   valgrind --tool=callgrind --collect-atstart=no ExploreFloor KVSuiteExt.so [--all-languages] [ACTION...]
//
// Without callgrind it checks itself: each action's distinct outcomes must be
// as many as explore found, or the floor did not do the work the output needs.
#include <valgrind/callgrind.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Explore.h"
#include "Session.h"
#include "Text.h"
#include "kvplatform/Control.h"
#include "setuphostsim/Host.h"
#include "setuphostsim/Module.h"

namespace {

std::u16string_view View(BSTR text) {
  if (text == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

// Texts compared as bytes (char16_t's character traits compare unit by unit).
bool Same(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

struct SameText {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return Same(a, b); }
};

class FloorHost : public sim::Host {
 public:
  // The properties by name, the inputs' first; a name stays in its slot, with
  // its buffer, for the action's every case, and is set or not.
  std::vector<std::u16string> names;
  std::vector<std::u16string> values;
  std::vector<unsigned char> set;
  std::vector<unsigned char> written;  // per slot, written by the module in this case
  std::u16string outcome;              // what the case did that the output shows

  // An action's inputs named, none set.
  void Name(const std::vector<kvhost::Input>& inputs) {
    names.clear();
    for (const kvhost::Input& input : inputs) names.push_back(kvhost::Utf16(input.name));
    values.assign(names.size(), {});
    set.assign(names.size(), false);
    written.assign(names.size(), false);
  }
  // For the next case: what the module wrote under other names than the inputs' is not set.
  void Unwrite(std::size_t inputs) {
    for (std::size_t i = inputs; i < names.size(); ++i) set[i] = false;
    written.assign(names.size(), false);
  }
  void Put(std::size_t slot, const std::optional<std::u16string>& value) {
    set[slot] = value.has_value();
    if (value) values[slot].assign(*value);
  }

 private:
  std::size_t Slot(std::u16string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].size() == name.size() && std::memcmp(names[i].data(), name.data(), name.size() * 2) == 0) {
        return i;
      }
    }
    return names.size();
  }
  void Add(char16_t kind, std::u16string_view text) {
    outcome += kind;
    outcome.append(text);
  }
  BSTR Answer(BSTR name) {
    const std::size_t slot = Slot(View(name));
    if (slot == names.size() || !set[slot]) return nullptr;
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(values[slot].data()),
                             static_cast<UINT>(values[slot].size()));
  }

  HRESULT QueryInterface(sim::Interface, const IID* iid, void** result) override {
    *result = std::memcmp(iid, &kvsuite::kHostApiBasicId, sizeof(IID)) == 0 ? static_cast<void*>(basic())
                                                                            : static_cast<void*>(api());
    return S_OK;
  }
  ULONG AddRef(sim::Interface) override { return 2; }
  ULONG Release(sim::Interface) override { return 1; }
  HRESULT WriteLog(sim::Interface, BSTR text) override {
    Add(u'L', View(text));
    return S_OK;
  }
  HRESULT GetProperty(BSTR name, BSTR* value) override {
    *value = Answer(name);
    return S_OK;
  }
  HRESULT GetValue(BSTR name, BSTR* value) override {
    *value = Answer(name);
    return S_OK;
  }
  HRESULT SetProperty(BSTR name, BSTR value) override {
    const std::u16string_view key = View(name);
    const std::size_t slot = Slot(key);
    if (slot == names.size()) {
      names.emplace_back(key);
      values.emplace_back();
      set.push_back(false);
      written.push_back(false);
    }
    values[slot].assign(View(value));
    set[slot] = true;
    written[slot] = true;
    Add(u'W', key);
    Add(u'=', View(value));
    return S_OK;
  }
  HRESULT ShowDialog(BSTR name, LONG* result) override {
    Add(u'D', View(name));
    *result = 1;
    return S_OK;
  }
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override {
    Add(u'M', View(caption));
    Add(u'=', View(text));
    outcome += static_cast<char16_t>(style);
    *answer = 1;
    return S_OK;
  }
};

// The computer of a case, given to the platform layer where it differs from the last.
class Computer {
 public:
  // `product`: per input, the product it is (inputs of other kinds: anything);
  // `machine`: the inputs that are the computer's, not properties.
  void Use(const std::vector<kvhost::Input>& inputs, const std::vector<std::size_t>& product,
           const std::vector<std::size_t>& machine, const kvhost::Case& which) {
    std::array<kvhost::ProductState, kvhost::kProductCount> products{};
    unsigned windows = 0;
    std::size_t language = 0;
    for (const std::size_t i : machine) {
      const kvhost::InputClass& chosen = inputs[i].classes[which[i]];
      if (inputs[i].kind == kvhost::InputKind::kProduct) products[product[i]] = chosen.product;
      if (inputs[i].kind == kvhost::InputKind::kWindows) windows = static_cast<unsigned>(chosen.index);
      if (inputs[i].kind == kvhost::InputKind::kLanguage) language = chosen.index;
    }
    if (!set_ || products != products_) {
      kvplatform::ClearRegistry();
      for (std::size_t p = 0; p < kvhost::kProductCount; ++p) {
        if (products[p] == kvhost::ProductState::kAbsent) continue;
        kvplatform::SetKey(kvhost::Products().begin()[p].subKey, products[p] == kvhost::ProductState::kInstalled
                                                                     ? kvplatform::KeyState::kPresent
                                                                     : kvplatform::KeyState::kAccessDenied);
      }
    }
    if (!set_ || windows != windows_) {
      const kvhost::VersionRow& row = kvhost::ExploreWindows()[windows];
      kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, row.major, row.minor, /*queryFails=*/false});
    }
    if (!set_ || language != language_) kvplatform::SetUiLanguage(kvhost::TableLanguages().begin()[language].id);
    set_ = true;
    products_ = products;
    windows_ = windows;
    language_ = language;
  }

 private:
  bool set_ = false;
  std::array<kvhost::ProductState, kvhost::kProductCount> products_{};
  unsigned windows_ = 0;
  std::size_t language_ = 0;
};

struct Floor {
  const kvhost::Exploration* exploration;
  const sim::ActionRow* action;
  void* entry;
  void* after;  // the earlier action's function, or null
  const sim::ActionRow* afterRow;
  std::size_t outcomes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ExploreFloor MODULE [--all-languages] [ACTION...]\n");
    return 2;
  }
  const std::string modulePath = argv[1];
  kvhost::ExploreOptions options;
  std::vector<std::string> named;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--all-languages") {
      options.allLanguages = true;
    } else {
      named.emplace_back(argv[i]);
    }
  }
  const std::vector<const sim::ActionRow*> actions = named.empty() ? kvhost::AllActions() : kvhost::ActionsNamed(named);

  // Explore's own cases, uncounted.
  kvhost::Session session;
  session.Open(modulePath, /*realComputer=*/false);
  std::vector<kvhost::Exploration> explorations;
  for (const sim::ActionRow* action : actions) {
    if (session.Exports(*action)) explorations.push_back(kvhost::Explore(session, *action, options));
  }
  kvplatform::SetKeyOpenObserver(nullptr, nullptr);  // explore's watch of the registry is no part of the floor

  sim::Module module;
  std::string reason;
  if (!module.Load(modulePath.find('/') == std::string::npos ? "./" + modulePath : modulePath, &reason)) {
    std::fprintf(stderr, "cannot load %s: %s\n", modulePath.c_str(), reason.c_str());
    return 2;
  }
  std::vector<Floor> floors;
  for (const kvhost::Exploration& exploration : explorations) {
    const sim::ActionRow* action = sim::FindAction(exploration.action);
    const sim::ActionRow* after = exploration.after.empty() ? nullptr : sim::FindAction(exploration.after);
    floors.push_back({&exploration, action, module.Find(action->name),
                      after != nullptr ? module.Find(after->name) : nullptr, after});
  }

  FloorHost host;
  Computer computer;
  std::unordered_map<std::u16string, std::size_t, std::hash<std::u16string>, SameText> seen;
  std::u16string last;  // the last case's outcome: neighbouring cases often do the same
  std::size_t cases = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (Floor& floor : floors) {
    const std::vector<kvhost::Input>& inputs = floor.exploration->inputs;
    host.Name(inputs);
    std::vector<std::size_t> product(inputs.size(), 0);
    std::vector<std::size_t> machine;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].kind == kvhost::InputKind::kProduct) product[i] = *kvhost::FindProduct(inputs[i].name);
      if (inputs[i].kind != kvhost::InputKind::kProperty && inputs[i].kind != kvhost::InputKind::kValue) {
        machine.push_back(i);
      }
    }
    seen.clear();
    last.clear();
    const kvhost::Case* before = nullptr;  // the last case, whose inputs the store holds but where written
    for (const kvhost::Case& which : floor.exploration->cases) {
      // Each input set again where its class changed or the module wrote it.
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (before == nullptr || (*before)[i] != which[i] || host.written[i]) {
          host.Put(i, inputs[i].classes[which[i]].value);
        }
      }
      host.Unwrite(inputs.size());
      before = &which;
      computer.Use(inputs, product, machine, which);
      VARIANT_BOOL verdict = 0;
      if (floor.after != nullptr) sim::CallAction(*floor.afterRow, floor.after, host.object(), &verdict);
      host.outcome.clear();
      const HRESULT result = sim::CallAction(*floor.action, floor.entry, host.object(), &verdict);
      host.outcome += static_cast<char16_t>(result & 0xFFFF);
      if (floor.action->shape == sim::ActionShape::kHostAndVerdict) host.outcome += static_cast<char16_t>(verdict);
      if (seen.empty() || !Same(host.outcome, last)) {
        if (seen.find(host.outcome) == seen.end()) seen.emplace(host.outcome, seen.size());
        last.swap(host.outcome);
      }
      ++cases;
    }
    floor.outcomes = seen.size();
  }
  CALLGRIND_TOGGLE_COLLECT;

  int status = 0;
  for (const Floor& floor : floors) {
    std::printf("%-26s %7zu cases %5zu outcomes\n", floor.action->name, floor.exploration->cases.size(),
                floor.outcomes);
    if (floor.outcomes != floor.exploration->outcomes.size()) {
      std::fprintf(stderr, "%s: the floor found %zu outcomes where explore found %zu\n", floor.action->name,
                   floor.outcomes, floor.exploration->outcomes.size());
      status = 1;
    }
  }
  std::printf("%zu cases\n", cases);
  return status;
}
