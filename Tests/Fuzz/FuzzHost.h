// The SetupHost as the fuzzer plays it: the simulator's host object with
// HostApi and HostApiBasic, whose answers and failures the input chooses, and
// which checks every call the module makes against what the module's rules
// allow. A call that breaks a rule ends the run with a report on standard error.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setuphostsim/Host.h"

using Text = std::u16string;
using Value = std::optional<Text>;  // nullopt: the host answers nothing

// How the host object answers QueryInterface.
enum class InterfaceAnswer { kGiven, kRefused, kNullWithSuccess, kGivenWithFailure };

// Where GetProperty and GetValue take their answers from.
enum class AnswerSource { kStore, kNothing, kInput };

// What one action may do to the host, by its rules.
struct ActionRule {
  const char* name;
  bool basic;                               // works through HostApiBasic
  std::vector<std::pair<Text, std::vector<Text>>> writes;  // property, values it may get
  bool writesInstallSummary;
  bool writesMaintenanceSummary;
  std::vector<unsigned> messages;           // the warnings it may show (105..109)
  bool plainMessage;                        // ShowMessageBox's "Hello"
  const char16_t* dialog;                   // the dialog it opens, or null
  bool logsReads;                           // logs "<NAME> = '<value>'" after reads
  std::vector<Text> sentences;              // fixed log lines it may write
};

struct Fault {
  InterfaceAnswer interfaceAnswer = InterfaceAnswer::kGiven;
  AnswerSource answers = AnswerSource::kStore;
  HRESULT operationResult = S_OK;
  HRESULT showMessageResult = S_OK;
  unsigned failAllocationAt = 0;            // 0: none
};

class FuzzHost : public sim::Host {
 public:
  FuzzHost() = default;

  std::map<Text, Text> store;               // the property store; a missing name is absent
  std::map<Text, Text> values;              // what GetValue answers
  std::function<Value()> inputAnswer;       // the answer when the source is the input
  std::map<Text, bool> probeFound;          // by probe sentence: whether its product's key opens

  // Starts and ends one action call.
  void Begin(const ActionRule& rule, const Fault& fault);
  void End();

  // What the call did.
  bool interfaceTaken() const { return interfaceTaken_; }
  int references() const { return references_; }
  bool showMessageCalled() const { return showMessageCalled_; }
  unsigned hostCalls() const { return hostCalls_; }
  // The GetValue answers, once asked: outer nullopt when not asked.
  const std::optional<Value>& param1() const { return param1_; }
  const std::optional<Value>& param2() const { return param2_; }
  const Text& lastLog() const { return lastLog_; }

  [[noreturn]] void Fail(const std::string& what) const;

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

  void Enter(const char* operation);
  void CheckArgument(BSTR text, const char* what) const;
  Value Answer(const std::map<Text, Text>& from, const Text& name);
  void CheckWrite(const Text& name, const Text& value) const;
  void CheckLog(const Text& line) const;
  void CheckMessage(const Text& text, const Text& caption, LONG style, LONG answer) const;

  const ActionRule* rule_ = nullptr;
  Fault fault_;
  int references_ = 0;
  bool interfaceTaken_ = false;
  bool wrote_ = false;
  bool showMessageCalled_ = false;
  unsigned hostCalls_ = 0;
  std::string lastOperation_;
  Text lastName_;
  Value lastAnswer_;
  std::optional<Value> param1_;
  std::optional<Value> param2_;
  Text lastLog_;
  mutable std::set<Text> loggedSentences_;
};

// A name written in ASCII, as a host text.
Text Ascii(const char* name);

// Every property the module may read: the three of each feature, "XP" and
// "KVInstallSummary".
const std::vector<Text>& KnownProperties();

// The text up to its first NUL, as the module logs and forwards values.
Text UpToNul(const Text& text);
// For reports: printable ASCII, everything else escaped, long texts cut.
std::string Printable(const Text& text);
