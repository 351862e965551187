// The instructions one call of an action costs through a lean host, next to
// its floor: a routine written by hand for the same setup, in a straight
// line, that does the work the rules ask for and nothing else. It makes the
// same host calls with the same host strings (each allocated with its known
// length and freed after the call), scans each logged value for its first
// NUL, allocates the constant of each comparison as a host string and
// compares with the platform's equality, loads the same texts from the
// module's string table, converts the narrow names through the code page in
// the two steps the rules give, asks for the Windows version and opens the
// same registry keys. The ratio of the two is what the module adds.
//
// Under callgrind (scripts/bench.sh) each measured stretch is collected alone
// and dumped under its name; `--report FILE...` reads the dumps and prints the
// table. Run directly, the program checks each floor against its action, call
// by call, and exits.
#include <dlfcn.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tests/Support/TextIds.h"
#include "kvplatform/Control.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/FeatureNames.h"
#include "setuphostsim/Features.h"
#include "setuphostsim/Host.h"
#include "setuphostsim/Module.h"
#include "setuphostsim/Products.h"

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;
using namespace std::literals;

TextView View(BSTR text) { return text == nullptr ? TextView() : TextView(text, SysStringLen(text)); }

// One host call, or one of the platform's services that the rules need.
struct Call {
  enum Operation {
    kQuery,
    kAddRef,
    kRelease,
    kGetProperty,
    kGetValue,
    kSetProperty,
    kWriteLog,
    kShowDialog,
    kShowMessage,
    kOpenKey,
    kLoadString,
  };
  Operation operation;
  bool basic;               // on HostApiBasic
  std::vector<Text> texts;  // its string arguments
  LONG style;               // a message's style, a loaded text's id
  bool operator==(const Call& other) const {
    return operation == other.operation && basic == other.basic && texts == other.texts && style == other.style;
  }
};
using Script = std::vector<Call>;

// Names and their values in one flat table: a name is found by its length
// and one memcmp per entry of that length, so that the host's part of a call
// stays small beside the module's.
class Store {
 public:
  void Put(TextView name, TextView value) {
    if (Text* found = Find(name)) {
      found->assign(value);
    } else {
      entries_.emplace_back(Text(name), Text(value));
    }
  }
  Text* Find(TextView name) {
    for (auto& [key, value] : entries_) {
      if (key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size() * sizeof(char16_t)) == 0) {
        return &value;
      }
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<Text, Text>> entries_;
};

// A host that answers from its stores and does as little as it can.
class BenchHost : public sim::Host {
 public:
  Store properties;
  Store values;
  bool keepsWrites = true;
  Script* recording = nullptr;

 private:
  // Takes down a call while recording; the arguments are copied only then.
  template <typename... Texts>
  void Record(Call::Operation operation, bool basic, LONG style, Texts... texts) {
    if (recording != nullptr) recording->push_back({operation, basic, {Text(View(texts))...}, style});
  }
  static BSTR Answer(Store& from, BSTR name) {
    const Text* found = from.Find(View(name));
    if (found == nullptr) return nullptr;
    return SysAllocStringLen(found->data(), static_cast<UINT>(found->size()));
  }

  HRESULT QueryInterface(sim::Interface, const IID* iid, void** result) override {
    const bool basic = *iid == kvsuite::kHostApiBasicId;
    Record(Call::kQuery, basic, 0);
    *result = basic ? static_cast<void*>(this->basic()) : static_cast<void*>(api());
    return S_OK;
  }
  ULONG AddRef(sim::Interface through) override {
    if (through == sim::Interface::kHostObject) return 1;
    Record(Call::kAddRef, through == sim::Interface::kHostApiBasic, 0);
    return 2;
  }
  ULONG Release(sim::Interface through) override {
    if (through == sim::Interface::kHostObject) return 1;
    Record(Call::kRelease, through == sim::Interface::kHostApiBasic, 0);
    return 1;
  }
  HRESULT WriteLog(sim::Interface through, BSTR text) override {
    Record(Call::kWriteLog, through == sim::Interface::kHostApiBasic, 0, text);
    return S_OK;
  }
  HRESULT GetProperty(BSTR name, BSTR* value) override {
    Record(Call::kGetProperty, false, 0, name);
    *value = Answer(properties, name);
    return S_OK;
  }
  HRESULT GetValue(BSTR name, BSTR* value) override {
    Record(Call::kGetValue, true, 0, name);
    *value = Answer(values, name);
    return S_OK;
  }
  HRESULT SetProperty(BSTR name, BSTR value) override {
    Record(Call::kSetProperty, false, 0, name, value);
    if (keepsWrites) properties.Put(View(name), View(value));
    return S_OK;
  }
  HRESULT ShowDialog(BSTR name, LONG* result) override {
    Record(Call::kShowDialog, false, 0, name);
    *result = 1;
    return S_OK;
  }
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override {
    Record(Call::kShowMessage, false, style, text, caption);
    *answer = 1;
    return S_OK;
  }
};

// The module's string table, as its own loads name it (natively the
// instance handle is the module's resource directory).
HINSTANCE g_instance = nullptr;

// A text loaded from the string table into room of the loader's size. The
// loader's result is not looked at: the text is what lies before its NUL.
struct Loaded {
  WCHAR text[261];
  UINT length;
  TextView view() const { return TextView(text, length); }
};

// A product of the simulator's list, its sentence with its length.
struct Product {
  const sim::ProductRow& row;
  TextView foundSentence;
};
const Product kWorkstation = {sim::kWorkstation, sim::kWorkstation.foundSentence};
const Product kKiosk = {sim::kKiosk, sim::kKiosk.foundSentence};
const Product kServer = {sim::kServer, sim::kServer.foundSentence};
const Product kAdminTools = {sim::kAdminTools, sim::kAdminTools.foundSentence};

// The floor's means: every host string made with its known length, freed
// right after the call; nothing kept but the sample's two values.
class Floor {
 public:
  explicit Floor(kvsuite::HostObject* object) : object_(object) {}

  void QueryApi() { object_->vtbl->QueryInterface(object_, &kvsuite::kHostApiId, reinterpret_cast<void**>(&api_)); }
  void QueryBasic() {
    object_->vtbl->QueryInterface(object_, &kvsuite::kHostApiBasicId, reinterpret_cast<void**>(&basic_));
  }
  void Release() { api_->vtbl->Release(api_); }
  void ReleaseBasic() { basic_->vtbl->Release(basic_); }

  // The value received; the caller frees it.
  BSTR Get(TextView name) {
    BSTR hostName = Make(name);
    BSTR value = nullptr;
    api_->vtbl->GetProperty(api_, hostName, &value);
    SysFreeString(hostName);
    return value;
  }
  BSTR GetValue(TextView name) {
    BSTR hostName = Make(name);
    BSTR value = nullptr;
    basic_->vtbl->GetValue(basic_, hostName, &value);
    SysFreeString(hostName);
    return value;
  }
  // Reads a value and logs "<name> = '<value>'", the value up to its first
  // NUL, built in the host string itself; the caller frees the value.
  BSTR GetLogged(TextView name) {
    BSTR value = Get(name);
    const TextView got = UpToNul(value);
    BSTR line = SysAllocStringLen(nullptr, static_cast<UINT>(name.size() + 5 + got.size()));
    WCHAR* out = Copy(line, name);
    out = Copy(out, u" = '"sv);
    out = Copy(out, got);
    Copy(out, u"'"sv);
    api_->vtbl->WriteLog(api_, line);
    SysFreeString(line);
    return value;
  }
  void Set(TextView name, TextView value) {
    BSTR hostName = Make(name);
    BSTR hostValue = Make(value);
    api_->vtbl->SetProperty(api_, hostName, hostValue);
    SysFreeString(hostValue);
    SysFreeString(hostName);
  }
  // `name` set to the pieces one after the other, in one host string.
  void SetJoined(TextView name, std::initializer_list<TextView> pieces) {
    BSTR hostName = Make(name);
    BSTR hostValue = Join(pieces);
    api_->vtbl->SetProperty(api_, hostName, hostValue);
    SysFreeString(hostValue);
    SysFreeString(hostName);
  }
  void Log(TextView text) { Log(api_, text); }
  // The equality rule: the constant as a host string, the platform's comparison.
  bool Is(BSTR value, TextView constant) {
    BSTR right = Make(constant);
    const bool equal = VarBstrCmp(value, right, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    SysFreeString(right);
    return equal;
  }
  // Reads, compares and frees.
  bool GetIs(TextView name, TextView constant) {
    BSTR value = Get(name);
    const bool equal = Is(value, constant);
    SysFreeString(value);
    return equal;
  }
  // A product probe: a reference of its own to the interface, the key opened
  // and, when it opens, the sentence logged before it is closed.
  bool Probe(const Product& product) {
    api_->vtbl->AddRef(api_);
    HKEY key = nullptr;
    const bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, product.row.subKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (found) {
      Log(product.foundSentence);
      RegCloseKey(key);
    }
    api_->vtbl->Release(api_);
    return found;
  }
  // A warning: both texts loaded, made into host strings and shown.
  void Warning(TextId caption, TextId message) {
    Loaded captionText, messageText;
    Load(caption, &captionText);
    Load(message, &messageText);
    BSTR hostCaption = Make(captionText.view());
    BSTR hostMessage = Make(messageText.view());
    LONG answer = 0;
    api_->vtbl->ShowMessage(api_, hostMessage, hostCaption, 48, &answer);
    SysFreeString(hostMessage);
    SysFreeString(hostCaption);
  }
  void ShowMessage(TextView text, const char* narrowCaption, LONG style) {
    BSTR hostCaption = FromNarrow(narrowCaption);
    BSTR hostText = Make(text);
    LONG answer = 0;
    api_->vtbl->ShowMessage(api_, hostText, hostCaption, style, &answer);
    SysFreeString(hostText);
    SysFreeString(hostCaption);
  }
  void Dialog(const char* narrowName) {
    BSTR hostName = FromNarrow(narrowName);
    LONG result = 0;
    api_->vtbl->ShowDialog(api_, hostName, &result);
    SysFreeString(hostName);
  }
  static bool IsXp() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
  }
  static void Load(TextId id, Loaded* loaded) {
    loaded->text[0] = 0;
    LoadStringW(g_instance, IdOf(id), loaded->text, 260);
    UINT length = 0;
    while (loaded->text[length] != 0) ++length;
    loaded->length = length;
  }

  // The sample's two values, kept from one call to the next as the module keeps them.
  struct Samples {
    BSTR first = nullptr, second = nullptr;
  };
  static Samples& Kept() {
    static Samples samples;
    return samples;
  }
  void Validate() {
    Samples& kept = Kept();
    SysFreeString(kept.first);
    kept.first = GetValue(u"Param1"sv);
    SysFreeString(kept.second);
    kept.second = GetValue(u"Param2"sv);
    // The line in a straight line: its length, then its five pieces.
    constexpr TextView kFirst = u"KVSuiteExt_Validate: Param1: '"sv, kSecond = u"', Param2: '"sv;
    const TextView first = UpToNul(kept.first), second = UpToNul(kept.second);
    BSTR line = SysAllocStringLen(nullptr,
                                  static_cast<UINT>(kFirst.size() + first.size() + kSecond.size() + second.size() + 1));
    Copy(Copy(Copy(Copy(Copy(line, kFirst), first), kSecond), second), u"'"sv);
    basic_->vtbl->WriteLog(basic_, line);
    SysFreeString(line);
  }
  void LogBasic(TextView text) { Log(basic_, text); }

 private:
  static BSTR Make(TextView text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }
  static WCHAR* Copy(WCHAR* out, TextView text) {
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    return out + text.size();
  }
  static TextView UpToNul(BSTR value) {
    const TextView whole = View(value);
    return whole.substr(0, std::min(whole.size(), whole.find(u'\0')));
  }
  static BSTR Join(std::initializer_list<TextView> pieces) {
    std::size_t length = 0;
    for (const TextView piece : pieces) length += piece.size();
    BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    WCHAR* out = joined;
    for (const TextView piece : pieces) out = Copy(out, piece);
    return joined;
  }
  // The code page's two steps: the length needed, then the conversion.
  static BSTR FromNarrow(const char* text) {
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(needed - 1));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide, needed);
    return wide;
  }
  template <typename Interface>
  static void Log(Interface* api, TextView text) {
    BSTR line = Make(text);
    api->vtbl->WriteLog(api, line);
    SysFreeString(line);
  }

  kvsuite::HostObject* object_;
  kvsuite::HostApi* api_ = nullptr;
  kvsuite::HostApiBasic* basic_ = nullptr;
};

// A feature's properties, named from the simulator's list of features as the
// program starts, before anything is counted; its label is the text that the
// summaries write for it.
struct FeatureNames {
  Text actionState, installState, checkbox;
  TextView label;
};
FeatureNames Named(std::string_view id, TextView label) {
  for (const sim::FeatureRow& row : sim::kFeatures) {
    if (id == row.id) {
      const Text wide(id.begin(), id.end());
      return {sim::ActionStateOf(wide), sim::InstallStateOf(wide), sim::CheckboxOf(wide), label};
    }
  }
  std::fprintf(stderr, "KVSuiteExtBench: %.*s is not among the simulator's features\n", static_cast<int>(id.size()),
               id.data());
  std::exit(1);
}
const FeatureNames kTavroWS = Named("TavroWS", u"Tavro Halvane Workstation"sv);
const FeatureNames kTavroKiosk = Named("TavroKiosk", u"Tavro Halvane Kiosk"sv);
const FeatureNames kCardReaders = Named("CardReaders", u"Contactless/Proximity Cards Driver"sv);
const FeatureNames kCardReadersXP = Named("CardReadersXP", u"Contactless/Proximity Cards Driver (XP only)"sv);
const FeatureNames kValidityNonSecure = Named("ValidityNonSecure", u"Validity FingerPro FDG-100, VFS201 Driver"sv);
const FeatureNames kValiditySecure = Named("ValiditySecure", u"Validity VFS451, VFS471 Driver"sv);
const FeatureNames kValiditySecure2 = Named("ValiditySecure2", u"Validity VFS491 Driver"sv);
const FeatureNames kFelica = Named("Felica", u"Felica Driver"sv);
const FeatureNames kAdminTool = Named("TavroAdminTool", u""sv);
const FeatureNames kSkarnTool = Named("SkarnTool", u""sv);
const FeatureNames* const kClientOrder[] = {&kTavroWS,           &kTavroKiosk,     &kCardReaders,     &kCardReadersXP,
                                            &kValidityNonSecure, &kValiditySecure, &kValiditySecure2, &kFelica};
const FeatureNames* const kSummaryOrder[] = {&kTavroWS,         &kTavroKiosk,  &kValidityNonSecure, &kValiditySecure,
                                             &kValiditySecure2, &kCardReaders, &kCardReadersXP,     &kFelica};

// The floors, one per action and path: the same calls as the module's for
// that setup, in a straight line. A helper that takes a feature or product
// serves twins; none of them decides anything.

// A click's reads: the box, logged, the install state, both compared.
void ReadClick(Floor& f, const FeatureNames& feature) {
  BSTR box = f.GetLogged(feature.checkbox);
  BSTR state = f.Get(feature.installState);
  f.Is(box, u"true"sv);
  f.Is(state, u"0"sv);
  SysFreeString(state);
  SysFreeString(box);
}

// A driver's click that writes `request`.
void FloorDriverClick(Floor& f, const FeatureNames& feature, TextView request) {
  f.QueryApi();
  ReadClick(f, feature);
  f.Set(feature.actionState, request);
  f.Release();
}

// The two editions: the other one's checkbox and request, its product, the
// sentence and the message of a refusal.
struct Edition {
  const FeatureNames& own;
  const FeatureNames& other;
  const Product& otherProduct;
  TextView otherCheckedSentence;
  TextId otherInstalledMessage;
};
const Edition kWorkstationEdition = {kTavroWS, kTavroKiosk, kKiosk, u"Tavro Kiosk is checked"sv,
                                     TextId::kKioskInstalled};
const Edition kKioskEdition = {kTavroKiosk, kTavroWS, kWorkstation, u"Tavro WS is checked"sv,
                               TextId::kWorkstationInstalled};

// An edition's click with the box cleared: judged as a driver's.
void FloorEditionClickCleared(Floor& f, const Edition& e, TextView request) { FloorDriverClick(f, e.own, request); }

void FloorEditionClickPasses(Floor& f, const Edition& e) {
  f.QueryApi();
  ReadClick(f, e.own);
  f.GetIs(e.other.checkbox, u"true"sv);
  f.Probe(e.otherProduct);
  f.Set(e.own.actionState, u"install"sv);
  f.Release();
}

// Refused because the other edition is ticked; an installed feature also loses its request.
void FloorEditionClickOtherTicked(Floor& f, const Edition& e, bool installed) {
  f.QueryApi();
  ReadClick(f, e.own);
  f.GetIs(e.other.checkbox, u"true"sv);
  f.Warning(TextId::kClientCaption, TextId::kEditionsExclusive);
  if (installed) f.Set(e.own.actionState, u""sv);
  f.Set(e.own.checkbox, u""sv);
  f.Release();
}

// Refused because the other edition's product is installed.
void FloorEditionClickOtherInstalled(Floor& f, const Edition& e, bool installed) {
  f.QueryApi();
  ReadClick(f, e.own);
  f.GetIs(e.other.checkbox, u"true"sv);
  f.Probe(e.otherProduct);
  f.Warning(TextId::kClientCaption, e.otherInstalledMessage);
  if (installed) f.Set(e.own.actionState, u""sv);
  f.Set(e.own.checkbox, u""sv);
  f.Release();
}

void FloorAdminClickCleared(Floor& f) { FloorDriverClick(f, kAdminTool, u"remove"sv); }

void FloorAdminClickPasses(Floor& f) {
  f.QueryApi();
  ReadClick(f, kAdminTool);
  f.Probe(kWorkstation);
  f.Probe(kAdminTools);
  f.Set(kAdminTool.actionState, u"install"sv);
  f.Release();
}

void FloorAdminClickNoPrerequisite(Floor& f) {
  f.QueryApi();
  ReadClick(f, kAdminTool);
  f.Probe(kWorkstation);
  f.Probe(kServer);
  f.Warning(TextId::kAdminCaption, TextId::kProductNeeded);
  f.Set(kAdminTool.checkbox, u""sv);
  f.Release();
}

// An earlier copy installed, the feature installed too: its request goes, the box stays.
void FloorAdminClickEarlierCopy(Floor& f) {
  f.QueryApi();
  ReadClick(f, kAdminTool);
  f.Probe(kWorkstation);
  f.Probe(kAdminTools);
  f.Warning(TextId::kAdminCaption, TextId::kAdminToolsInstalled);
  f.Set(kAdminTool.actionState, u""sv);
  f.Release();
}

// An edition's validation: its request read, logged and compared.
BSTR ReadRequest(Floor& f, const FeatureNames& feature) {
  BSTR request = f.GetLogged(feature.actionState);
  f.Is(request, u"install"sv);
  return request;
}

void FloorEditionNotRequested(Floor& f, const Edition& e) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, e.own));
  f.Release();
}

void FloorEditionValidatePasses(Floor& f, const Edition& e) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, e.own));
  f.GetIs(e.other.actionState, u"install"sv);
  f.Probe(e.otherProduct);
  f.Release();
}

void FloorEditionValidateOtherRequested(Floor& f, const Edition& e) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, e.own));
  f.GetIs(e.other.actionState, u"install"sv);
  f.Log(e.otherCheckedSentence);
  f.Warning(TextId::kClientCaption, TextId::kEditionsExclusive);
  f.Set(e.own.actionState, u""sv);
  f.Release();
}

void FloorEditionValidateOtherInstalled(Floor& f, const Edition& e) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, e.own));
  f.GetIs(e.other.actionState, u"install"sv);
  f.Probe(e.otherProduct);
  f.Warning(TextId::kClientCaption, e.otherInstalledMessage);
  f.Set(e.own.actionState, u""sv);
  f.Release();
}

void FloorAdminValidateNotRequested(Floor& f) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, kAdminTool));
  f.Release();
}

void FloorAdminValidateWorkstation(Floor& f) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, kAdminTool));
  f.Probe(kWorkstation);
  f.Release();
}

void FloorAdminValidateServer(Floor& f) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, kAdminTool));
  f.Probe(kWorkstation);
  f.Probe(kServer);
  f.Release();
}

void FloorAdminValidateRefused(Floor& f) {
  f.QueryApi();
  SysFreeString(ReadRequest(f, kAdminTool));
  f.Probe(kWorkstation);
  f.Probe(kServer);
  f.Warning(TextId::kAdminCaption, TextId::kProductNeeded);
  f.Set(kAdminTool.actionState, u""sv);
  f.Release();
}

// A page's install states, each read, logged and compared; an installed
// feature's box ticked.
void TickInstalled(Floor& f, const FeatureNames& feature, bool installed) {
  BSTR state = f.GetLogged(feature.installState);
  f.Is(state, u"0"sv);
  SysFreeString(state);
  if (installed) f.Set(feature.checkbox, u"true"sv);
}

void FloorValidateClientFeatures(Floor& f, bool installed) {
  f.QueryApi();
  if (Floor::IsXp()) f.Set(u"XP"sv, u"1"sv);
  for (const FeatureNames* feature : kClientOrder) TickInstalled(f, *feature, installed);
  f.Release();
}

void FloorValidateAdminFeatures(Floor& f, bool installed) {
  f.QueryApi();
  TickInstalled(f, kAdminTool, installed);
  TickInstalled(f, kSkarnTool, installed);
  f.Release();
}

void FloorInitClientFeatures(Floor& f) {
  f.QueryApi();
  if (Floor::IsXp()) f.Set(u"XP"sv, u"1"sv);
  for (const FeatureNames* feature : kClientOrder) {
    if (feature != &kTavroWS) f.Set(feature->actionState, u""sv);
  }
  f.Release();
}

void FloorInitAdminToolsInstalled(Floor& f) {
  f.QueryApi();
  f.Probe(kAdminTools);
  f.Set(kAdminTool.actionState, u""sv);
  f.Release();
}

void FloorInitAdminWorkstation(Floor& f) {
  f.QueryApi();
  f.Probe(kAdminTools);
  f.Probe(kWorkstation);
  f.Set(kAdminTool.actionState, u"install"sv);
  f.Release();
}

void FloorInitAdminServer(Floor& f) {
  f.QueryApi();
  f.Probe(kAdminTools);
  f.Probe(kWorkstation);
  f.Probe(kServer);
  f.Set(kAdminTool.actionState, u"install"sv);
  f.Release();
}

void FloorInitAdminNothing(Floor& f) {
  f.QueryApi();
  f.Probe(kAdminTools);
  f.Probe(kWorkstation);
  f.Probe(kServer);
  f.Release();
}

void FloorDialog(Floor& f, const char* name) {
  f.QueryApi();
  f.Dialog(name);
  f.Release();
}

void FloorInitSummary(Floor& f, TextView summary) {
  f.QueryApi();
  for (const FeatureNames* feature : kSummaryOrder) f.GetIs(feature->actionState, u"install"sv);
  f.Set(u"KVInstallSummary"sv, summary);
  f.Release();
}

// One row of the maintenance summary: both values read, the request compared
// with "install" and, where it is not, with "remove"; the install state
// compared only for a request.
void MaintenanceRow(Floor& f, const FeatureNames& feature) {
  BSTR request = f.Get(feature.actionState);
  BSTR state = f.Get(feature.installState);
  if (f.Is(request, u"install"sv) || f.Is(request, u"remove"sv)) f.Is(state, u"0"sv);
  SysFreeString(state);
  SysFreeString(request);
}

// The verbs are loaded whatever the rows hold: the summary may need them.
void FloorInitMaintSummaryEverything(Floor& f) {
  f.QueryApi();
  Loaded install, remove;
  Floor::Load(TextId::kInstall, &install);
  Floor::Load(TextId::kRemove, &remove);
  for (const FeatureNames* feature : kSummaryOrder) MaintenanceRow(f, *feature);
  const TextView open = u" ("sv, close = u")\n\n"sv;
  f.SetJoined(
      u"KVInstallSummary"sv,
      {kTavroWS.label,           open, install.view(), close, kTavroKiosk.label,     open, remove.view(),  close,
       kValidityNonSecure.label, open, install.view(), close, kValiditySecure.label, open, install.view(), close,
       kValiditySecure2.label,   open, install.view(), close, kCardReaders.label,    open, install.view(), close,
       kCardReadersXP.label,     open, install.view(), close, kFelica.label,         open, install.view(), close});
  f.Release();
}

void FloorInitMaintSummaryOneRemoval(Floor& f) {
  f.QueryApi();
  Loaded install, remove;
  Floor::Load(TextId::kInstall, &install);
  Floor::Load(TextId::kRemove, &remove);
  for (const FeatureNames* feature : kSummaryOrder) MaintenanceRow(f, *feature);
  f.SetJoined(u"KVInstallSummary"sv, {kTavroKiosk.label, u" ("sv, remove.view(), u")\n\n"sv});
  f.Release();
}

void FloorInitMaintSummaryNothing(Floor& f) {
  f.QueryApi();
  Loaded install, remove;
  Floor::Load(TextId::kInstall, &install);
  Floor::Load(TextId::kRemove, &remove);
  for (const FeatureNames* feature : kSummaryOrder) MaintenanceRow(f, *feature);
  f.Set(u"KVInstallSummary"sv, u""sv);
  f.Release();
}

void FloorValidateParameters(Floor& f) {
  f.QueryBasic();
  f.Validate();
  f.ReleaseBasic();
}

void FloorEvaluateTrue(Floor& f) {
  f.QueryBasic();
  f.Is(Floor::Kept().first, u"blah"sv);
  f.Is(Floor::Kept().second, u"hello, world"sv);
  f.LogBasic(u"KVSuiteExt_Evaluate: condition is true"sv);
  f.ReleaseBasic();
}

void FloorEvaluateFalse(Floor& f) {
  f.QueryBasic();
  f.Is(Floor::Kept().first, u"blah"sv);
  f.Is(Floor::Kept().first, u"test2"sv);
  f.LogBasic(u"KVSuiteExt_Evaluate: condition is false"sv);
  f.ReleaseBasic();
}

void FloorShowMessageBox(Floor& f) {
  f.QueryApi();
  f.ShowMessage(u"Hello"sv, "DLL Action", 0);
  f.Release();
}

void FloorFirstInstallation(Floor& f) {
  FloorInitClientFeatures(f);
  FloorEditionClickPasses(f, kWorkstationEdition);
  FloorDriverClick(f, kCardReaders, u"install"sv);
  FloorEditionValidatePasses(f, kWorkstationEdition);
  FloorEditionNotRequested(f, kKioskEdition);
  FloorValidateClientFeatures(f, /*installed=*/false);
  FloorInitSummary(f, u"Tavro Halvane Workstation\n\nContactless/Proximity Cards Driver\n\n"sv);
}

// An action of the simulator's list, found in the module as the host finds it.
struct Entry {
  const sim::ActionRow* action;
  void* entry;
  HRESULT operator()(kvsuite::HostObject* host) const {
    VARIANT_BOOL verdict = VARIANT_FALSE;
    return sim::CallAction(*action, entry, host, &verdict);
  }
};

[[noreturn]] void Stop(const std::string& what) {
  std::fprintf(stderr, "KVSuiteExtBench: %s\n", what.c_str());
  std::exit(1);
}

sim::Module& TheModule() {
  static sim::Module module;
  return module;
}

Entry Load(const char* name) {
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) Stop(std::string(name) + " is not among the simulator's actions");
  void* entry = TheModule().Find(name);
  if (entry == nullptr) Stop(std::string(name) + " is not exported");
  return {action, entry};
}

void SetAll(BenchHost& host, Text FeatureNames::*property, TextView value) {
  for (const FeatureNames* feature : kClientOrder) host.properties.Put(feature->*property, value);
}

void Installed(const Product& product) { kvplatform::SetKey(product.row.subKey, kvplatform::KeyState::kPresent); }

void Xp() { kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 5, 1, false}); }

struct Case {
  std::string name;                  // action / path
  std::vector<const char*> actions;  // called in this order, one iteration
  std::function<void(BenchHost&)> setup;
  std::function<void(Floor&)> floor;
  std::vector<const char*> before = {};               // called once before, for what they keep
  std::function<void(Floor&)> floorBefore = nullptr;  // the floor's counterpart of `before`
  // The host keeps what the actions write only where a later action of the
  // same iteration reads it; elsewhere a write is taken down and dropped, so
  // that a refusal does not undo its own setup for the next call.
  bool keepsWrites = false;
};

// A click on a box: its value and the feature's install state.
std::function<void(BenchHost&)> Box(const FeatureNames& feature, TextView box, TextView installState,
                                    std::function<void(BenchHost&)> more = nullptr) {
  return [&feature, box, installState, more](BenchHost& host) {
    host.properties.Put(feature.checkbox, box);
    host.properties.Put(feature.installState, installState);
    if (more) more(host);
  };
}

std::function<void(BenchHost&)> Request(const FeatureNames& feature, TextView request,
                                        std::function<void(BenchHost&)> more = nullptr) {
  return [&feature, request, more](BenchHost& host) {
    host.properties.Put(feature.actionState, request);
    if (more) more(host);
  };
}

void AddDriverClicks(std::vector<Case>& cases) {
  struct Driver {
    const char* action;
    const FeatureNames& feature;
  };
  static const Driver kDrivers[] = {
      {"Clicked_CardReaders", kCardReaders},
      {"Clicked_ValidityNonSecure", kValidityNonSecure},
      {"Clicked_ValiditySecure", kValiditySecure},
      {"Clicked_ValiditySecure2", kValiditySecure2},
      {"Clicked_Felica", kFelica},
      {"Clicked_SkarnTool", kSkarnTool},
  };
  struct Path {
    const char* name;
    TextView box, installState, request;
  };
  static const Path kPaths[] = {
      {"TickedNotInstalled", u"true"sv, u"0"sv, u"install"sv},
      {"ClearedInstalled", u""sv, u"1"sv, u"remove"sv},
      {"TickedInstalled", u"true"sv, u"1"sv, u""sv},
  };
  for (const Driver& driver : kDrivers) {
    for (const Path& path : kPaths) {
      const FeatureNames& feature = driver.feature;
      cases.push_back({std::string(driver.action) + "/" + path.name,
                       {driver.action},
                       Box(feature, path.box, path.installState),
                       [&feature, &path](Floor& f) { FloorDriverClick(f, feature, path.request); }});
    }
  }
}

void AddEditions(std::vector<Case>& cases) {
  struct Twin {
    const char* click;
    const char* validate;
    const Edition& edition;
  };
  static const Twin kTwins[] = {{"Clicked_TavroWS", "ValidateTavroWS", kWorkstationEdition},
                                {"Clicked_TavroKiosk", "ValidateTavroKiosk", kKioskEdition}};
  for (const Twin& twin : kTwins) {
    const Edition& e = twin.edition;
    const std::string click = std::string(twin.click) + "/";
    const std::string validate = std::string(twin.validate) + "/";
    const auto otherTicked = [&e](BenchHost& host) { host.properties.Put(e.other.checkbox, u"true"sv); };
    const auto otherInstalled = [&e](BenchHost&) { Installed(e.otherProduct); };
    cases.push_back({click + "ClearedInstalled", {twin.click}, Box(e.own, u""sv, u"1"sv), [&e](Floor& f) {
                       FloorEditionClickCleared(f, e, u"remove"sv);
                     }});
    cases.push_back({click + "TickedPasses", {twin.click}, Box(e.own, u"true"sv, u"0"sv), [&e](Floor& f) {
                       FloorEditionClickPasses(f, e);
                     }});
    cases.push_back(
        {click + "RefusedOtherTicked", {twin.click}, Box(e.own, u"true"sv, u"1"sv, otherTicked), [&e](Floor& f) {
           FloorEditionClickOtherTicked(f, e, /*installed=*/true);
         }});
    cases.push_back({click + "RefusedOtherTickedNotInstalled",
                     {twin.click},
                     Box(e.own, u"true"sv, u"0"sv, otherTicked),
                     [&e](Floor& f) { FloorEditionClickOtherTicked(f, e, /*installed=*/false); }});
    cases.push_back(
        {click + "RefusedOtherInstalled", {twin.click}, Box(e.own, u"true"sv, u"1"sv, otherInstalled), [&e](Floor& f) {
           FloorEditionClickOtherInstalled(f, e, /*installed=*/true);
         }});
    cases.push_back({validate + "NotRequested", {twin.validate}, Request(e.own, u""sv), [&e](Floor& f) {
                       FloorEditionNotRequested(f, e);
                     }});
    cases.push_back({validate + "Passes", {twin.validate}, Request(e.own, u"install"sv), [&e](Floor& f) {
                       FloorEditionValidatePasses(f, e);
                     }});
    // The refusal writes the request away; the setup writes it back before each call.
    cases.push_back({validate + "RefusedOtherRequested",
                     {twin.validate},
                     Request(e.own, u"install"sv, Request(e.other, u"install"sv)),
                     [&e](Floor& f) { FloorEditionValidateOtherRequested(f, e); }});
    cases.push_back({validate + "RefusedOtherInstalled",
                     {twin.validate},
                     Request(e.own, u"install"sv, otherInstalled),
                     [&e](Floor& f) { FloorEditionValidateOtherInstalled(f, e); }});
  }
}

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  AddEditions(cases);
  AddDriverClicks(cases);
  const auto none = [](BenchHost&) {};
  const auto bothAdminInstalled = [](BenchHost& host) {
    host.properties.Put(kAdminTool.installState, u"1"sv);
    host.properties.Put(kSkarnTool.installState, u"1"sv);
  };
  const auto noAdminInstalled = [](BenchHost& host) {
    host.properties.Put(kAdminTool.installState, u"0"sv);
    host.properties.Put(kSkarnTool.installState, u"0"sv);
  };
  const std::vector<Case> rest = {
      {"ValidateTavroAdminTool/NotRequested",
       {"ValidateTavroAdminTool"},
       Request(kAdminTool, u""sv),
       FloorAdminValidateNotRequested},
      {"ValidateTavroAdminTool/WorkstationInstalled",
       {"ValidateTavroAdminTool"},
       Request(kAdminTool, u"install"sv, [](BenchHost&) { Installed(kWorkstation); }),
       FloorAdminValidateWorkstation},
      {"ValidateTavroAdminTool/ServerInstalled",
       {"ValidateTavroAdminTool"},
       Request(kAdminTool, u"install"sv, [](BenchHost&) { Installed(kServer); }),
       FloorAdminValidateServer},
      {"ValidateTavroAdminTool/Refused",
       {"ValidateTavroAdminTool"},
       Request(kAdminTool, u"install"sv),
       FloorAdminValidateRefused},
      {"Clicked_TavroAdminTool/ClearedInstalled",
       {"Clicked_TavroAdminTool"},
       Box(kAdminTool, u""sv, u"1"sv),
       FloorAdminClickCleared},
      {"Clicked_TavroAdminTool/TickedPasses",
       {"Clicked_TavroAdminTool"},
       Box(kAdminTool, u"true"sv, u"0"sv, [](BenchHost&) { Installed(kWorkstation); }),
       FloorAdminClickPasses},
      {"Clicked_TavroAdminTool/RefusedNoPrerequisite",
       {"Clicked_TavroAdminTool"},
       Box(kAdminTool, u"true"sv, u"0"sv),
       FloorAdminClickNoPrerequisite},
      {"Clicked_TavroAdminTool/RefusedEarlierCopy",
       {"Clicked_TavroAdminTool"},
       Box(kAdminTool, u"true"sv, u"1"sv,
           [](BenchHost&) {
             Installed(kWorkstation);
             Installed(kAdminTools);
           }),
       FloorAdminClickEarlierCopy},
      {"ValidateClientFeatures/XpAllInstalled",
       {"ValidateClientFeatures"},
       [](BenchHost& host) {
         Xp();
         SetAll(host, &FeatureNames::installState, u"1"sv);
       },
       [](Floor& f) { FloorValidateClientFeatures(f, /*installed=*/true); }},
      {"ValidateClientFeatures/NothingInstalled",
       {"ValidateClientFeatures"},
       [](BenchHost& host) { SetAll(host, &FeatureNames::installState, u"0"sv); },
       [](Floor& f) { FloorValidateClientFeatures(f, /*installed=*/false); }},
      {"ValidateAdminFeatures/BothInstalled",
       {"ValidateAdminFeatures"},
       bothAdminInstalled,
       [](Floor& f) { FloorValidateAdminFeatures(f, /*installed=*/true); }},
      {"ValidateAdminFeatures/NoneInstalled",
       {"ValidateAdminFeatures"},
       noAdminInstalled,
       [](Floor& f) { FloorValidateAdminFeatures(f, /*installed=*/false); }},
      {"InitClientFeatures/Xp", {"InitClientFeatures"}, [](BenchHost&) { Xp(); }, FloorInitClientFeatures},
      {"InitClientFeatures/NotXp", {"InitClientFeatures"}, none, FloorInitClientFeatures},
      {"InitAdminFeatures/ToolsInstalled",
       {"InitAdminFeatures"},
       [](BenchHost&) { Installed(kAdminTools); },
       FloorInitAdminToolsInstalled},
      {"InitAdminFeatures/WorkstationInstalled",
       {"InitAdminFeatures"},
       [](BenchHost&) { Installed(kWorkstation); },
       FloorInitAdminWorkstation},
      {"InitAdminFeatures/ServerInstalled",
       {"InitAdminFeatures"},
       [](BenchHost&) { Installed(kServer); },
       FloorInitAdminServer},
      {"InitAdminFeatures/NothingInstalled", {"InitAdminFeatures"}, none, FloorInitAdminNothing},
      {"ShowDriversModal", {"ShowDriversModal"}, none, [](Floor& f) { FloorDialog(f, "KVDrivers"); }},
      {"ShowMaintDriversModal", {"ShowMaintDriversModal"}, none, [](Floor& f) { FloorDialog(f, "KVMaintDrivers"); }},
      {"InitSummary/EverythingRequested",
       {"InitSummary"},
       [](BenchHost& host) { SetAll(host, &FeatureNames::actionState, u"install"sv); },
       [](Floor& f) {
         FloorInitSummary(f,
                          u"Tavro Halvane Workstation\n\nTavro Halvane Kiosk\n\n"
                          u"Validity FingerPro FDG-100, VFS201 Driver\n\nValidity VFS451, VFS471 Driver\n\n"
                          u"Validity VFS491 Driver\n\nContactless/Proximity Cards Driver\n\n"
                          u"Contactless/Proximity Cards Driver (XP only)\n\nFelica Driver\n\n"sv);
       }},
      {"InitSummary/NothingRequested",
       {"InitSummary"},
       [](BenchHost& host) { SetAll(host, &FeatureNames::actionState, u""sv); },
       [](Floor& f) { FloorInitSummary(f, u""sv); }},
      {"InitMaintSummary/EverythingChanges",
       {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, &FeatureNames::actionState, u"install"sv);
         SetAll(host, &FeatureNames::installState, u"0"sv);
         host.properties.Put(kTavroKiosk.actionState, u"remove"sv);
         host.properties.Put(kTavroKiosk.installState, u"1"sv);
       },
       FloorInitMaintSummaryEverything},
      {"InitMaintSummary/OneRemoval",
       {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, &FeatureNames::actionState, u""sv);
         SetAll(host, &FeatureNames::installState, u"1"sv);
         host.properties.Put(kTavroKiosk.actionState, u"remove"sv);
       },
       FloorInitMaintSummaryOneRemoval},
      {"InitMaintSummary/NothingChanges",
       {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, &FeatureNames::actionState, u""sv);
         SetAll(host, &FeatureNames::installState, u"1"sv);
       },
       FloorInitMaintSummaryNothing},
      {"KVSuiteExt_Validate/TwoValues",
       {"KVSuiteExt_Validate"},
       [](BenchHost& host) {
         host.values.Put(u"Param1"sv, u"blah"sv);
         host.values.Put(u"Param2"sv, u"hello, world"sv);
       },
       FloorValidateParameters},
      {"KVSuiteExt_Evaluate/True",
       {"KVSuiteExt_Evaluate"},
       [](BenchHost& host) {
         host.values.Put(u"Param1"sv, u"blah"sv);
         host.values.Put(u"Param2"sv, u"hello, world"sv);
       },
       FloorEvaluateTrue,
       {"KVSuiteExt_Validate"},
       FloorValidateParameters},
      {"KVSuiteExt_Evaluate/False",
       {"KVSuiteExt_Evaluate"},
       [](BenchHost& host) {
         host.values.Put(u"Param1"sv, u"nothing"sv);
         host.values.Put(u"Param2"sv, u"hello, world"sv);
       },
       FloorEvaluateFalse,
       {"KVSuiteExt_Validate"},
       FloorValidateParameters},
      {"ShowMessageBox", {"ShowMessageBox"}, none, FloorShowMessageBox},
      {"FirstInstallation",
       {"InitClientFeatures", "Clicked_TavroWS", "Clicked_CardReaders", "ValidateTavroWS", "ValidateTavroKiosk",
        "ValidateClientFeatures", "InitSummary"},
       [](BenchHost& host) {
         SetAll(host, &FeatureNames::installState, u"0"sv);
         host.properties.Put(kTavroWS.checkbox, u"true"sv);
         host.properties.Put(kCardReaders.checkbox, u"true"sv);
       },
       FloorFirstInstallation,
       {},
       nullptr,
       /*keepsWrites=*/true},
  };
  cases.insert(cases.end(), rest.begin(), rest.end());
  return cases;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

// Stops unless every action the simulator lists has a floor.
void CheckEveryActionMeasured() {
  for (const sim::ActionRow& action : sim::Actions()) {
    const bool measured = std::any_of(Cases().begin(), Cases().end(), [&](const Case& c) {
      return std::find_if(c.actions.begin(), c.actions.end(),
                          [&](const char* name) { return std::strcmp(name, action.name) == 0; }) != c.actions.end();
    });
    if (!measured) Stop(std::string(action.name) + " has no floor among the cases");
  }
}

// Sets up the computer and the host for a case and runs its actions once, so
// that what they write is in place: every later call makes the same calls.
std::vector<Entry> Prepare(const Case& c, BenchHost& host) {
  kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 10, 0, false});
  kvplatform::ClearRegistry();
  kvplatform::ClearOpenLog();
  c.setup(host);
  for (const char* name : c.before) Load(name)(host.object());
  if (c.floorBefore) {
    Floor f(host.object());
    c.floorBefore(f);
  }
  std::vector<Entry> actions;
  for (const char* name : c.actions) actions.push_back(Load(name));
  for (const Entry& action : actions) action(host.object());
  return actions;
}

void TakeDownOpen(const WCHAR* subKey, void* script) {
  static_cast<Script*>(script)->push_back({Call::kOpenKey, false, {Text(subKey)}, 0});
}

void TakeDownLoad(UINT id, void* script) {
  static_cast<Script*>(script)->push_back({Call::kLoadString, false, {}, static_cast<LONG>(id)});
}

// What one iteration did: its calls, registry opens and string loads in
// order, the version queries and the host strings allocated.
struct Trace {
  Script calls;
  unsigned versionQueries;
  unsigned allocations;
};

template <typename Iteration>
Trace TraceOf(BenchHost& host, Iteration iteration) {
  Trace trace;
  host.recording = &trace.calls;
  kvplatform::SetKeyOpenObserver(TakeDownOpen, &trace.calls);
  kvplatform::SetStringLoadObserver(TakeDownLoad, &trace.calls);
  kvplatform::ResetCounters();
  const unsigned queries = kvplatform::VersionQueries();
  iteration();
  trace.allocations = kvplatform::AllocationsAttempted();
  trace.versionQueries = kvplatform::VersionQueries() - queries;
  kvplatform::SetStringLoadObserver(nullptr, nullptr);
  kvplatform::SetKeyOpenObserver(nullptr, nullptr);
  host.recording = nullptr;
  return trace;
}

std::string Narrow(const Text& text) { return std::string(text.begin(), text.end()); }

std::string Describe(const Call& call) {
  static const char* const kNames[] = {"QueryInterface", "AddRef",        "Release",    "GetProperty",
                                       "GetValue",       "SetProperty",   "WriteLog",   "ShowDialog",
                                       "ShowMessage",    "RegOpenKeyExW", "LoadStringW"};
  std::string line = std::string(kNames[call.operation]) + (call.basic ? " (HostApiBasic)" : "");
  for (const Text& text : call.texts) line += " \"" + Narrow(text) + "\"";
  if (call.operation == Call::kShowMessage) line += " style " + std::to_string(call.style);
  if (call.operation == Call::kLoadString) line += " " + std::to_string(call.style);
  return line;
}

// Stops when the floor does not make the module's calls, or allocates otherwise.
void CheckFloor(const std::string& name, const Trace& module, const Trace& floor) {
  for (std::size_t i = 0; i < module.calls.size() || i < floor.calls.size(); ++i) {
    if (i < module.calls.size() && i < floor.calls.size() && module.calls[i] == floor.calls[i]) continue;
    Stop(name + ": call " + std::to_string(i + 1) +
         " of the floor differs from the module's: " + (i < floor.calls.size() ? Describe(floor.calls[i]) : "(none)") +
         " where the module makes " + (i < module.calls.size() ? Describe(module.calls[i]) : "(none)"));
  }
  if (module.versionQueries != floor.versionQueries) Stop(name + ": the floor asks for the version otherwise");
  if (module.allocations != floor.allocations) {
    Stop(name + ": the floor allocates " + std::to_string(floor.allocations) + " host strings, the module " +
         std::to_string(module.allocations));
  }
}

// Each measured stretch repeats this many times; the dump is divided by it.
constexpr int kIterations = 100;

// The stretch runs once unmeasured first, so that both module and floor find
// the host's store and the registry's log of opens grown to their size.
template <typename Iteration>
void Measure(const std::string& name, Iteration iteration) {
  for (int i = 0; i < kIterations; ++i) iteration();
  kvplatform::ClearOpenLog();
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < kIterations; ++i) iteration();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  // The native registry logs each key it opens, for tests: emptied outside the count.
  kvplatform::ClearOpenLog();
}

int Run(const std::string& modulePath) {
  std::string error;
  if (!TheModule().Load(modulePath, &error)) Stop("cannot load the module: " + error);
  g_instance = static_cast<HINSTANCE>(dlsym(TheModule().handle(), "kModuleResources"));
  if (g_instance == nullptr) Stop("the module does not name its string table (kModuleResources)");
  CheckEveryActionMeasured();
  const bool counting = RUNNING_ON_VALGRIND != 0;
  for (const Case& c : Cases()) {
    BenchHost host;
    host.keepsWrites = c.keepsWrites;
    const std::vector<Entry> actions = Prepare(c, host);
    const auto module = [&] {
      for (const Entry& action : actions) action(host.object());
    };
    const auto floor = [&] {
      Floor f(host.object());
      c.floor(f);
    };
    const Trace moduleTrace = TraceOf(host, module);
    const Trace floorTrace = TraceOf(host, floor);
    CheckFloor(c.name, moduleTrace, floorTrace);
    std::printf("%s: %zu calls, %u allocations\n", c.name.c_str(), moduleTrace.calls.size(), moduleTrace.allocations);
    if (!counting) continue;
    Measure(c.name + "|module", module);
    Measure(c.name + "|floor", floor);
  }
  if (!counting) std::printf("every floor makes its actions' calls; scripts/bench.sh counts their instructions\n");
  return 0;
}

// The instructions of each dump, by case and kind, and the floor's share
// that the host's operations took (their inclusive cost, as callgrind_annotate
// counts it).
struct Count {
  std::uint64_t module = 0, floor = 0, host = 0;
};

std::uint64_t HostInstructions(const char* file) {
  const std::string command = std::string("callgrind_annotate --inclusive=yes --threshold=100 '") + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) Stop("cannot run callgrind_annotate");
  std::uint64_t host = 0;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line = buffer;
    // The host's operations are entered through the simulator's thunks alone.
    if (line.find("sim::Thunks<") == std::string::npos) continue;
    std::string digits;
    for (char c : line.substr(0, line.find('('))) {
      if (c >= '0' && c <= '9') digits += c;
    }
    if (!digits.empty()) host += std::strtoull(digits.c_str(), nullptr, 10);
  }
  if (pclose(pipe) != 0) Stop(std::string("callgrind_annotate failed on ") + file);
  return host;
}

bool ReadDump(const char* file, std::map<std::string, Count>* counts) {
  std::ifstream in(file);
  if (!in) return false;
  const std::string trigger = "desc: Trigger: Client Request: ";
  std::string name, line;
  std::uint64_t total = 0;
  bool found = false;
  while (std::getline(in, line)) {
    if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
    if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0) {
      total = std::strtoull(line.c_str() + line.find(' ') + 1, nullptr, 10);
      found = true;
    }
  }
  const std::size_t bar = name.find('|');
  if (!found || bar == std::string::npos) return true;  // not one of ours
  const std::string caseName = name.substr(0, bar);
  const std::string kind = name.substr(bar + 1);
  Count& count = (*counts)[caseName];
  if (kind == "module") {
    count.module = total / kIterations;
  } else {
    count.floor = total / kIterations;
    count.host = HostInstructions(file) / kIterations;
  }
  return true;
}

// Reads the dumps of one or two runs (before;after, a lone ';' between
// them) and prints one line per case: the module's instructions per call, the
// floor's, what the module adds, their ratio, and the host's part of the floor.
int Report(int argc, char** argv) {
  std::vector<std::map<std::string, Count>> runs(1);
  std::vector<std::string> order;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], ";") == 0) {
      runs.emplace_back();
      continue;
    }
    if (!ReadDump(argv[i], &runs.back())) Stop(std::string("cannot read ") + argv[i]);
  }
  for (const Case& c : Cases()) {
    if (std::any_of(runs.begin(), runs.end(), [&](const auto& run) { return run.count(c.name) != 0; })) {
      order.push_back(c.name);
    }
  }
  if (order.empty()) Stop("no measurements among the dumps");
  const char* const columns = " %8s %8s %6s %6s %6s";
  if (runs.size() == 2) std::printf("%-48s %-37s  %s\n", "", " before", " after");
  std::printf("%-48s", "action / path");
  for (std::size_t r = 0; r < runs.size(); ++r) std::printf(columns, "module", "floor", "added", "ratio", "host");
  std::printf("\n");
  for (const std::string& name : order) {
    std::printf("%-48s", name.c_str());
    for (const auto& run : runs) {
      auto found = run.find(name);
      if (found == run.end() || found->second.floor == 0) {
        std::printf(columns, "-", "-", "-", "-", "-");
        continue;
      }
      const Count& c = found->second;
      std::printf(" %8" PRIu64 " %8" PRIu64 " %6" PRId64 " %5.3fx %5.1f%%", c.module, c.floor,
                  static_cast<std::int64_t>(c.module - c.floor),
                  static_cast<double>(c.module) / static_cast<double>(c.floor),
                  100.0 * static_cast<double>(c.host) / static_cast<double>(c.floor));
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--report") == 0) return Report(argc - 2, argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "--module") == 0) return Run(argv[2]);
  if (argc == 1) return Run(sim::Module::NextToProgram());
  std::fprintf(stderr, "usage: KVSuiteExtBench [--module FILE] | --report DUMP... [';' DUMP...]\n");
  return 2;
}
