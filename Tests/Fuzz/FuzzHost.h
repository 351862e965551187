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

#include "Tests/Support/ExpectedTexts.h"
#include "setuphostsim/Host.h"

using Text = std::u16string;
using Value = std::optional<Text>;  // nullopt: the host answers nothing

// How the host object answers QueryInterface.
enum class InterfaceAnswer { kGiven, kRefused, kNullWithSuccess, kGivenWithFailure };

// Where GetProperty and GetValue take their answers from.
enum class AnswerSource { kStore, kNothing, kInput };

// A warning an action may show: its caption and its text, by the tests' own
// names of the string table's ids, apart from the module's.
struct Warning {
  TextId caption;
  TextId text;
};

// What one action may do to the host, by its rules.
struct ActionRule {
  const char* name;
  bool basic;                                              // works through HostApiBasic
  std::vector<std::pair<Text, std::vector<Text>>> writes;  // property, values it may get
  bool writesInstallSummary;
  bool writesMaintenanceSummary;
  std::vector<Warning> messages;  // the warnings it may show
  bool plainMessage;              // ShowMessageBox's "Hello"
  const char16_t* dialog;         // the dialog it opens, or null
  bool logsReads;                 // logs "<NAME> = '<value>'" after reads
  std::vector<Text> sentences;    // fixed log lines it may write
};

// The host operations that can call back into the module.
enum class Operation { kWriteLog, kGetProperty, kSetProperty, kShowDialog, kShowMessage, kGetValue, kNone };

struct Fault {
  InterfaceAnswer interfaceAnswer = InterfaceAnswer::kGiven;
  AnswerSource answers = AnswerSource::kStore;
  HRESULT operationResult = S_OK;
  HRESULT showMessageResult = S_OK;
  unsigned failAllocationAt = 0;  // 0: none
  bool oddLengths = false;        // received strings have an odd byte length
  LONG dialogResult = 7;          // what ShowDialog and ShowMessage answer
  LONG messageAnswer = 2;
  Operation callBackFrom = Operation::kNone;  // where the host calls back into the module
};

class FuzzHost : public sim::Host {
 public:
  FuzzHost() = default;

  std::map<Text, Text> store;          // the property store; a missing name is absent
  std::map<Text, Text> values;         // what GetValue answers
  std::function<Value()> inputAnswer;  // the answer when the source is the input
  std::map<Text, bool> probeFound;     // by probe sentence: whether its product's key opens
  // Called from the operation that the fault names, once per action call,
  // while no call back is running.
  std::function<void()> callBack;

  // Starts and ends one action call.
  void Begin(const ActionRule& rule, const Fault& fault);
  void End();

  // What the call did.
  bool interfaceTaken() const { return call_.interfaceTaken; }
  int references() const { return call_.references; }
  bool showMessageCalled() const { return call_.showMessageCalled; }
  unsigned hostCalls() const { return call_.hostCalls; }
  bool calledBack() const { return call_.calledBack; }
  const Text& lastLog() const { return call_.lastLog; }
  // The two values the module keeps, as it must keep them: emptied when
  // KVSuiteExt_Validate obtains its interface (Param1) and once Param1 is
  // received (Param2), each replaced by the answer it receives, both gone
  // when the module is unloaded. As the module sees them: an odd-length
  // answer without its last character.
  const Value& kept1() const { return kept1_; }
  const Value& kept2() const { return kept2_; }
  const Value& keptAtLog1() const { return call_.keptAtLog1; }
  const Value& keptAtLog2() const { return call_.keptAtLog2; }
  void Unloaded() { kept1_.reset(), kept2_.reset(); }
  // Runs `call` as an action call of its own inside the current one, with
  // the current call's state set aside meanwhile.
  void Nested(const std::function<void()>& call);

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
  // The answer, allocated into `value`; returned as the module sees it.
  Value Answer(const std::map<Text, Text>& from, const Text& name, BSTR* value);
  void CheckWrite(const Text& name, const Text& value) const;
  void CheckLog(const Text& line) const;
  void CheckMessage(const Text& text, const Text& caption, LONG style, LONG answer) const;

  // What one action call did; set aside while a call back runs.
  struct CallState {
    const ActionRule* rule = nullptr;
    Fault fault;
    int references = 0;
    bool interfaceTaken = false;
    bool wrote = false;
    bool showMessageCalled = false;
    bool calledBack = false;
    unsigned hostCalls = 0;
    std::string lastOperation;
    Text lastName;
    Value lastAnswer;
    std::optional<Value> param1;
    std::optional<Value> param2;
    Text lastLog;
    // The kept values when the last line was logged, before any call back
    // from that WriteLog could change them.
    Value keptAtLog1;
    Value keptAtLog2;
    mutable std::set<Text> loggedSentences;
  };
  void CallBack(Operation from);

  CallState call_;
  bool inCallBack_ = false;
  Value kept1_;
  Value kept2_;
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
