// Out of memory at every point of every action. For each action and each
// setup of its table, the 1st, 2nd, ... allocation of a host string or of a
// narrow-text conversion fails in turn, until a run
// completes without reaching the failure. Each failing run must return
// E_OUTOFMEMORY, make exactly the first host calls of the complete run, and
// leave no host string, received value, interface reference or registry key
// behind. The setups are chosen from the actions' decision tables so that
// every branch that allocates is reached; each names the calls that prove it
// got there.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Support/ActionTest.h"
#include "Support/Features.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/FeatureNames.h"

namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// One setup of an action's sweep: what the host holds, which product keys open, and the calls that
// prove the branch was reached. The cases below fill it by position, so the order of the members
// is part of their meaning, and a new member belongs at the end with a default.
// AllocationSweep::SetUp applies the products and the version once; Attempt applies the rest anew
// for each run.
struct Scenario {
  std::string name;
  // Set on the fresh host before each run. A property left out here is the way to test an absent
  // one, which the expected log lines show as ''.
  Properties properties;           // what the host holds; anything else is absent
  Properties values;               // what HostApiBasic's GetValue answers
  std::vector<Product> installed;  // products whose keys open
  std::vector<HostCall> reaches;   // calls the complete run makes, in this order
  // SetUp sets the version for these setups, so SweepCases drops them where it cannot be set.
  bool xp = false;                 // run on Windows XP, where the version can be set
  bool validateFirst = false;      // KVSuiteExt_Validate runs first, without failures
  bool versionOfTheRun = false;    // reaches what the run's Windows version decides
};

// A scenario bound to the action it runs. Most cases leave narrowConversions at 0; the number is
// checked exactly, so an action that starts or stops converting a constant needs it changed here.
struct SweepCase {
  std::string action;
  Scenario setup;
  unsigned narrowConversions = 0;  // conversions of 8-bit constants per run
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SweepCase.
void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.action << "_" << sweep.setup.name; }

// A warning in whatever language the run speaks: any text and caption, style 48.
HostCall AnyWarning() { return {"ShowMessage", {"*", "*", "48", "0"}}; }

// A wanted argument of "*" stands for one whole argument, not for part of one, and the number of
// arguments must still agree. AnyWarning thus takes any text and caption, but only with "48" and
// "0" after them.
bool Matches(const HostCall& wanted, const HostCall& made) {
  if (wanted.operation != made.operation || wanted.arguments.size() != made.arguments.size()) return false;
  for (std::size_t i = 0; i < wanted.arguments.size(); ++i) {
    if (wanted.arguments[i] != "*" && wanted.arguments[i] != made.arguments[i]) return false;
  }
  return true;
}

// Whether `wanted` occur in `made` in this order, other calls between them allowed.
bool Reaches(const HostCalls& made, const std::vector<HostCall>& wanted) {
  // Index of the next wanted call still to be found. With A, B wanted and A, X, B made it goes 0,
  // 1, 1, 2 and the result is true. Taking the earliest match is enough, since an earlier match
  // leaves more calls for the rest. An empty list is reached by any run.
  std::size_t next = 0;
  for (const HostCall& call : made) {
    // The bound comes first because calls may follow after everything wanted was found. One made
    // call satisfies at most one wanted call, so a call wanted twice must be made twice.
    if (next < wanted.size() && Matches(wanted[next], call)) ++next;
  }
  return next == wanted.size();
}

// Some setups make a label or a value exactly this long, the room a line was
// once built in before it grew, so that lengths at that edge stay covered.
constexpr std::size_t kFirstCapacity = 64;

// Strings, so that the list can go to Each as it is. Its order matters below: the expected calls
// are built by walking it, and Reaches compares them in order.
const std::vector<std::string> kClientFeatures(std::begin(kClientFeatureIds), std::end(kClientFeatureIds));

// The same value in one property of each of `ids`.
Properties Each(const std::vector<std::string>& ids, std::string (*property)(std::string_view),
                const std::string& value) {
  // The function turns a feature id into the name of one of its properties, so the same ids give
  // install states with InstallStateOf and requests with ActionStateOf.
  Properties properties;
  for (const std::string& id : ids) properties.push_back({property(id), value});
  return properties;
}

// Takes its first list by value and extends that copy, so the caller's list stays as it was. The
// entries of the second list are set on the host after those of the first.
Properties Join(Properties a, const Properties& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two edition actions mirror each other, so one table row with own and other exchanged gives
// both the same four setups: no installation requested, both editions requested, the other
// edition's product found, and nothing in the way.
void AddEditionValidations(std::vector<SweepCase>* cases) {
  struct Twin {
    const char* action;
    const char* own;
    const char* other;
    Product otherProduct;
    const char* otherRequested;
  };
  const Twin twins[] = {
      {"ValidateTavroWS", "TavroWS", "TavroKiosk", Product::kKiosk, "Tavro Kiosk is checked"},
      {"ValidateTavroKiosk", "TavroKiosk", "TavroWS", Product::kWorkstation, "Tavro WS is checked"},
  };
  for (const Twin& t : twins) {
    const std::string own = sim::ActionStateOf(t.own);
    const std::string other = sim::ActionStateOf(t.other);
    const HostCall ownLine = Log(own + " = 'install'");
    // A request other than 'install' is expected to be logged, and nothing more is asked of the
    // run. The other product is installed all the same.
    cases->push_back({t.action, {"NotRequested", {{own, "remove"}}, {}, {t.otherProduct}, {Log(own + " = 'remove'")}}});
    // With both requests at 'install' the expected path logs that the other edition is checked,
    // warns and empties the own request. No probe is listed, although the other product is
    // installed.
    cases->push_back({t.action,
                      {"BothRequested",
                       {{own, "install"}, {other, "install"}},
                       {},
                       {t.otherProduct},
                       {ownLine, Log(t.otherRequested), AnyWarning(), Set(own, "")}}});
    // The other request is 'remove' here, so that the conflict comes from the registry: the probe
    // finds the key, its sentence is logged, and the warning and the emptied request follow.
    cases->push_back(
        {t.action,
         {"OtherProductInstalled",
          {{own, "install"}, {other, "remove"}},
          {},
          {t.otherProduct},
          {ownLine, Probe(t.otherProduct), Log(FoundSentence(t.otherProduct)), AnyWarning(), Set(own, "")}}});
    cases->push_back({t.action, {"Passes", {{own, "install"}}, {}, {}, {ownLine, Probe(t.otherProduct)}}});
  }
}

// Either of two products satisfies this action, workstation or server. The setups let the first
// probe succeed, then only the second, then neither, which ends in the warning and the emptied
// request.
void AddAdminValidation(std::vector<SweepCase>* cases) {
  const std::string request = sim::ActionStateOf("TavroAdminTool");
  const HostCall line = Log(request + " = 'install'");
  const char* action = "ValidateTavroAdminTool";
  cases->push_back({action, {"NotRequested", {}, {}, {Product::kWorkstation}, {Log(request + " = ''")}}});
  // Both products are installed, but the expected calls end with the workstation's sentence, the
  // first of the two that are probed.
  cases->push_back({action,
                    {"WorkstationInstalled",
                     {{request, "install"}},
                     {},
                     {Product::kWorkstation, Product::kServer},
                     {line, Probe(Product::kWorkstation), Log(FoundSentence(Product::kWorkstation))}}});
  cases->push_back(
      {action,
       {"ServerInstalled",
        {{request, "install"}},
        {},
        {Product::kServer},
        {line, Probe(Product::kWorkstation), Probe(Product::kServer), Log(FoundSentence(Product::kServer))}}});
  cases->push_back(
      {action,
       {"Refused", {{request, "install"}}, {}, {}, {line, Probe(Product::kServer), AnyWarning(), Set(request, "")}}});
}

// For every installed feature the tick actions log the install state and then set its checkbox to
// "true"; with a state of "0" just the log line is expected. The lists built here hold two calls
// per feature for the first and one for the second.
void AddTickInstalled(std::vector<SweepCase>* cases) {
  std::vector<HostCall> tickedAll;
  std::vector<HostCall> loggedOnly;
  for (const std::string& id : kClientFeatures) {
    tickedAll.push_back(Log(sim::InstallStateOf(id) + " = '1'"));
    tickedAll.push_back(Set(sim::CheckboxOf(id), "true"));
    loggedOnly.push_back(Log(sim::InstallStateOf(id) + " = '0'"));
  }
  std::vector<HostCall> xpTickedAll = tickedAll;
  // The XP property is expected ahead of the first feature's log line, so it goes to the front and
  // not to the end of the list.
  xpTickedAll.insert(xpTickedAll.begin(), Set("XP", "1"));
  const char* client = "ValidateClientFeatures";
  cases->push_back({client,
                    {"XpAllInstalled",
                     Each(kClientFeatures, sim::InstallStateOf, "1"),
                     {},
                     {},
                     xpTickedAll,
                     /*xp=*/true}});
  // The same properties as XpAllInstalled, but on the version the run was started with. The
  // expected calls are therefore chosen while the cases are built, and versionOfTheRun moves the
  // case to the second instantiation.
  cases->push_back({client,
                    {"AllInstalled",
                     Each(kClientFeatures, sim::InstallStateOf, "1"),
                     {},
                     {},
                     RunsOnWindowsXp() ? xpTickedAll : tickedAll,
                     /*xp=*/false,
                     /*validateFirst=*/false,
                     /*versionOfTheRun=*/true}});
  cases->push_back({client, {"NoneInstalled", Each(kClientFeatures, sim::InstallStateOf, "0"), {}, {}, loggedOnly}});

  const std::vector<std::string> admin = {"TavroAdminTool", "SkarnTool"};
  cases->push_back({"ValidateAdminFeatures",
                    {"BothInstalled",
                     Each(admin, sim::InstallStateOf, "1"),
                     {},
                     {},
                     {Log(sim::InstallStateOf("TavroAdminTool") + " = '1'"), Set("TAVROADMINTOOL", "true"),
                      Log(sim::InstallStateOf("SkarnTool") + " = '1'"), Set("SKARNTOOL", "true")}}});
  cases->push_back(
      {"ValidateAdminFeatures",
       {"NoneInstalled",
        Each(admin, sim::InstallStateOf, "0"),
        {},
        {},
        {Log(sim::InstallStateOf("TavroAdminTool") + " = '0'"), Log(sim::InstallStateOf("SkarnTool") + " = '0'")}}});
}

// Six driver actions share one decision table of checkbox against install state. The request
// written is the change still needed: ticked and not installed gives "install", cleared and
// installed gives "remove", and where the two agree it is emptied.
void AddDriverClicks(std::vector<SweepCase>* cases) {
  struct Row {
    const char* name;
    const char* checkbox;  // null: absent
    const char* installState;
    const char* written;
  };
  const Row rows[] = {
      {"TickedNotInstalled", "true", "0", "install"},
      {"TickedInstalled", "true", "1", ""},
      {"ClearedInstalled", "", "1", "remove"},
      {"AbsentNotInstalled", nullptr, "0", ""},
  };
  for (const char* id :
       {"CardReaders", "ValidityNonSecure", "ValiditySecure", "ValiditySecure2", "Felica", "SkarnTool"}) {
    const std::string action = std::string("Clicked_") + id;
    for (const Row& row : rows) {
      Properties properties = {{sim::InstallStateOf(id), row.installState}};
      // An absent checkbox is left off the host altogether, which differs from the empty one of
      // ClearedInstalled. Both are expected to be logged as ''.
      if (row.checkbox != nullptr) properties.push_back({sim::CheckboxOf(id), row.checkbox});
      const std::string logged = sim::CheckboxOf(id) + " = '" + (row.checkbox ? row.checkbox : "") + "'";
      cases->push_back(
          {action, {row.name, properties, {}, {}, {Log(logged), Set(sim::ActionStateOf(id), row.written)}}});
    }
  }
  // The log line grows while the value is appended, or only for the closing
  // apostrophe when the value ends exactly at its first capacity.
  for (const auto& [name, length] : {std::pair<const char*, std::size_t>{"LongValue", 150},
                                     {"ValueEndsAtTheFirstCapacity", kFirstCapacity - sizeof "CARDREADERS = '" + 1}}) {
    // For the edge case, CARDREADERS = ' takes 15 characters and sizeof counts 16 with the
    // terminator, so the length is 64 - 16 + 1 = 49. Prefix and value then fill exactly 64, and
    // the closing apostrophe is the 65th. A value of x's is not "true", so with the feature
    // installed the expected request is "remove".
    const std::string value(length, 'x');
    cases->push_back({"Clicked_CardReaders",
                      {name,
                       {{"CARDREADERS", value}, {sim::InstallStateOf("CardReaders"), "1"}},
                       {},
                       {},
                       {Log("CARDREADERS = '" + value + "'"), Set(sim::ActionStateOf("CardReaders"), "remove")}}});
  }
}

// As in AddEditionValidations, one row per edition exchanges the two roles. A ticked box can meet
// the other box ticked, or the other product installed; both end in a warning and the own box
// cleared, and the remaining setups write a request.
void AddEditionClicks(std::vector<SweepCase>* cases) {
  struct Twin {
    const char* action;
    const char* own;
    const char* other;
    Product otherProduct;
  };
  const Twin twins[] = {
      {"Clicked_TavroWS", "TavroWS", "TavroKiosk", Product::kKiosk},
      {"Clicked_TavroKiosk", "TavroKiosk", "TavroWS", Product::kWorkstation},
  };
  for (const Twin& t : twins) {
    const std::string box = sim::CheckboxOf(t.own);
    const std::string otherBox = sim::CheckboxOf(t.other);
    const std::string request = sim::ActionStateOf(t.own);
    const std::string state = sim::InstallStateOf(t.own);
    const HostCall ticked = Log(box + " = 'true'");
    // With the own edition installed, the request is expected to be emptied before the box. The
    // next setup differs in the install state of "0" and lists the box alone, so the two cover
    // both sides of that decision.
    cases->push_back({t.action,
                      {"OtherTickedInstalled",
                       {{box, "true"}, {state, "1"}, {otherBox, "true"}},
                       {},
                       {t.otherProduct},
                       {ticked, AnyWarning(), Set(request, ""), Set(box, "")}}});
    cases->push_back({t.action,
                      {"OtherTickedNotInstalled",
                       {{box, "true"}, {state, "0"}, {otherBox, "true"}},
                       {},
                       {},
                       {ticked, AnyWarning(), Set(box, "")}}});
    // The other box is empty, which takes the run past the first check and on to the probe. The
    // product's key then opens, so its sentence is expected before the warning.
    cases->push_back({t.action,
                      {"OtherProductInstalled",
                       {{box, "true"}, {state, "1"}, {otherBox, ""}},
                       {},
                       {t.otherProduct},
                       {ticked, Probe(t.otherProduct), Log(FoundSentence(t.otherProduct)), AnyWarning(),
                        Set(request, ""), Set(box, "")}}});
    cases->push_back(
        {t.action,
         {"Passes", {{box, "true"}, {state, "0"}}, {}, {}, {ticked, Probe(t.otherProduct), Set(request, "install")}}});
    // Clearing the box of an installed edition asks for its removal, and the other product being
    // installed does not stand in the way.
    cases->push_back(
        {t.action,
         {"Cleared", {{box, ""}, {state, "1"}}, {}, {t.otherProduct}, {Log(box + " = ''"), Set(request, "remove")}}});
  }
}

// The admin tool needs the workstation or the server product, and is refused when its own key is
// already there. Each setup opens just the keys that lead to one of these outcomes.
void AddAdminClick(std::vector<SweepCase>* cases) {
  const std::string request = sim::ActionStateOf("TavroAdminTool");
  const Properties tickedInstalled = {{"TAVROADMINTOOL", "true"}, {sim::InstallStateOf("TavroAdminTool"), "1"}};
  const HostCall ticked = Log("TAVROADMINTOOL = 'true'");
  const char* action = "Clicked_TavroAdminTool";
  // The tools' own key opens but neither prerequisite does, so the run is expected to get as far
  // as the server probe, warn, and empty both the request and the box.
  cases->push_back({action,
                    {"PrerequisiteMissing",
                     tickedInstalled,
                     {},
                     {Product::kAdminTools},
                     {ticked, Probe(Product::kServer), AnyWarning(), Set(request, ""), Set("TAVROADMINTOOL", "")}}});
  // The workstation satisfies the prerequisite, so the run goes on to the tools' key, finds it and
  // warns. Unlike the setup above, only the emptied request is listed, not the box.
  cases->push_back({action,
                    {"EarlierCopy",
                     tickedInstalled,
                     {},
                     {Product::kWorkstation, Product::kAdminTools},
                     {ticked, Log(FoundSentence(Product::kWorkstation)), Log(FoundSentence(Product::kAdminTools)),
                      AnyWarning(), Set(request, "")}}});
  // The server alone satisfies the prerequisite. The tools' key is probed and does not open, which
  // leaves the way free for "install".
  cases->push_back(
      {action,
       {"ServerOnly",
        {{"TAVROADMINTOOL", "true"}, {sim::InstallStateOf("TavroAdminTool"), "0"}},
        {},
        {Product::kServer},
        {ticked, Log(FoundSentence(Product::kServer)), Probe(Product::kAdminTools), Set(request, "install")}}});
  cases->push_back({action,
                    {"Cleared",
                     {{sim::InstallStateOf("TavroAdminTool"), "1"}},
                     {},
                     {Product::kWorkstation},
                     {Log("TAVROADMINTOOL = ''"), Set(request, "remove")}}});
}

// Setups for the actions that prepare pages and open dialogs. The client page empties requests,
// the admin page chooses one from the installed products, and the two modal actions show a dialog.
void AddPages(std::vector<SweepCase>* cases) {
  std::vector<HostCall> cleared;
  for (const std::string& id : kClientFeatures) {
    // TavroWS is left out of the expected calls, so these setups ask nothing about its request.
    if (id != "TavroWS") cleared.push_back(Set(sim::ActionStateOf(id), ""));
  }
  std::vector<HostCall> xpCleared = cleared;
  xpCleared.insert(xpCleared.begin(), Set("XP", "1"));
  cases->push_back({"InitClientFeatures", {"Xp", {}, {}, {}, xpCleared, /*xp=*/true}});
  cases->push_back({"InitClientFeatures",
                    {"NothingSet",
                     {},
                     {},
                     {},
                     RunsOnWindowsXp() ? xpCleared : cleared,
                     /*xp=*/false,
                     /*validateFirst=*/false,
                     /*versionOfTheRun=*/true}});

  const std::string request = sim::ActionStateOf("TavroAdminTool");
  const char* admin = "InitAdminFeatures";
  // The four setups walk the probes in order: tools first, then workstation, then server. Found
  // tools empty the request even with the workstation present; either of the other two makes it
  // "install"; with none, all three probes must have been made.
  cases->push_back({admin,
                    {"ToolsInstalled",
                     {},
                     {},
                     {Product::kAdminTools, Product::kWorkstation},
                     {Log(FoundSentence(Product::kAdminTools)), Set(request, "")}}});
  cases->push_back({admin,
                    {"WorkstationInstalled",
                     {},
                     {},
                     {Product::kWorkstation},
                     {Log(FoundSentence(Product::kWorkstation)), Set(request, "install")}}});
  cases->push_back({admin,
                    {"ServerInstalled",
                     {},
                     {},
                     {Product::kServer},
                     {Probe(Product::kWorkstation), Log(FoundSentence(Product::kServer)), Set(request, "install")}}});
  cases->push_back({admin,
                    {"NothingInstalled",
                     {},
                     {},
                     {},
                     {Probe(Product::kAdminTools), Probe(Product::kWorkstation), Probe(Product::kServer)}}});

  // The trailing 1 is narrowConversions: the run converts one 8-bit constant, and the conversion
  // test fails if it finds another number.
  cases->push_back({"ShowDriversModal", {"Default", {}, {}, {}, {Dialog("KVDrivers")}}, 1});
  cases->push_back({"ShowMaintDriversModal", {"Default", {}, {}, {}, {Dialog("KVMaintDrivers")}}, 1});
}

// InitSummary is driven by the requests alone, InitMaintSummary by requests and install states
// together. The expected text is the labels in the order of kSummaryRows, each followed by a blank
// line.
void AddSummaries(std::vector<SweepCase>* cases) {
  std::string everything;
  std::vector<std::string> ids;
  for (const auto& [id, label] : kSummaryRows) {
    everything += std::string(label) + "\n\n";
    ids.push_back(id);
  }
  cases->push_back({"InitSummary",
                    {"EverythingRequested",
                     Each(ids, sim::ActionStateOf, "install"),
                     {},
                     {},
                     {Set("KVInstallSummary", everything)}}});
  cases->push_back(
      {"InitSummary",
       {"NothingRequested", Each(ids, sim::ActionStateOf, "remove"), {}, {}, {Set("KVInstallSummary", "")}}});
  // 27 + 24 + 13 characters: the last label ends at the first capacity.
  const std::string threeEntries = "Tavro Halvane Workstation\n\nValidity VFS491 Driver\n\nFelica Driver\n\n";
  // Holds the sum at compile time: 27 + 24 + 13 is 64, so the line breaks after the last label are
  // what no longer fits. If a label is reworded, other features have to be chosen to reach the
  // edge again.
  static_assert(sizeof "Tavro Halvane Workstation\n\nValidity VFS491 Driver\n\nFelica Driver" - 1 == kFirstCapacity);
  cases->push_back({"InitSummary",
                    {"LabelEndsAtTheFirstCapacity",
                     Each({"TavroWS", "ValiditySecure2", "Felica"}, sim::ActionStateOf, "install"),
                     {},
                     {},
                     {Set("KVInstallSummary", threeEntries)}}});

  const char* maintenance = "InitMaintSummary";
  // Requests of "install" against states of "0" make every row a change. The text is left open
  // with "*", so that only the writing of the summary is checked here.
  cases->push_back({maintenance,
                    {"EverythingInstalled",
                     Join(Each(ids, sim::ActionStateOf, "install"), Each(ids, sim::InstallStateOf, "0")),
                     {},
                     {},
                     {Set("KVInstallSummary", "*")}}});
  cases->push_back({maintenance,
                    {"EverythingRemoved",
                     Join(Each(ids, sim::ActionStateOf, "remove"), Each(ids, sim::InstallStateOf, "1")),
                     {},
                     {},
                     {Set("KVInstallSummary", "*")}}});
  // Requests that change nothing: an installation of what is installed, a
  // removal of what is not, and no request.
  Properties noChange = {{sim::ActionStateOf("TavroWS"), "install"},
                         {sim::InstallStateOf("TavroWS"), "1"},
                         {sim::ActionStateOf("TavroKiosk"), "remove"},
                         {sim::InstallStateOf("TavroKiosk"), "0"}};
  // Features not named in the list have no request at all, so all three kinds of unchanged row
  // occur in one run, and the summary is expected to be empty.
  cases->push_back({maintenance, {"NothingChanges", noChange, {}, {}, {Set("KVInstallSummary", "")}}});
  // In English the kiosk's removal line and the next label fill the first
  // capacity exactly, so that the opening parenthesis grows the text.
  const Properties fillsCapacity = {{sim::ActionStateOf("TavroKiosk"), "remove"},
                                    {sim::InstallStateOf("TavroKiosk"), "1"},
                                    {sim::ActionStateOf("CardReaders"), "install"},
                                    {sim::InstallStateOf("CardReaders"), "0"}};
  // The removal line with its blank line is 30 characters and the driver's label 34, together 64.
  // The parenthesis that opens the next remark is then the first thing that does not fit.
  static_assert(sizeof "Tavro Halvane Kiosk (Remove)\n\nContactless/Proximity Cards Driver" - 1 == kFirstCapacity);
  cases->push_back(
      {maintenance, {"LabelEndsAtTheFirstCapacity", fillsCapacity, {}, {}, {Set("KVInstallSummary", "*")}}});
}

// The sample actions read their input through GetValue, so the setups fill values and leave
// properties empty.
void AddSamples(std::vector<SweepCase>* cases) {
  const char* validate = "KVSuiteExt_Validate";
  cases->push_back({validate,
                    {"Values",
                     {},
                     {{"Param1", "blah"}, {"Param2", "hello, world"}},
                     {},
                     {Log("KVSuiteExt_Validate: Param1: 'blah', Param2: 'hello, world'")}}});
  cases->push_back({validate, {"Absent", {}, {}, {}, {Log("KVSuiteExt_Validate: Param1: '', Param2: ''")}}});
  // Values that make the log line grow at each of its five appends in turn.
  const std::size_t prefix = sizeof "KVSuiteExt_Validate: Param1: '" - 1;
  // With a prefix of 30 and a middle of 12 characters, the rows below give Param1 34 characters
  // (30 + 34 = 64) or Param2 22 (30 + 12 + 22 = 64). The crossing row makes Param2 30 long, so the
  // text passes 64 within that value and ends it at 72.
  const std::size_t middle = sizeof "', Param2: '" - 1;
  struct Lengths {
    const char* name;
    std::size_t param1;
    std::size_t param2;
  };
  const Lengths lengths[] = {
      {"LongValues", 100, 100},
      {"Param1EndsAtTheFirstCapacity", kFirstCapacity - prefix, 1},
      {"Param2CrossesTheFirstCapacity", 0, kFirstCapacity - prefix - middle + 8},
      {"Param2EndsAtTheFirstCapacity", 0, kFirstCapacity - prefix - middle},
  };
  for (const Lengths& row : lengths) {
    const std::string param1(row.param1, '1');
    const std::string param2(row.param2, '2');
    cases->push_back({validate,
                      {row.name,
                       {},
                       {{"Param1", param1}, {"Param2", param2}},
                       {},
                       {Log("KVSuiteExt_Validate: Param1: '" + param1 + "', Param2: '" + param2 + "'")}}});
  }

  struct Row {
    const char* name;
    const char* param1;
    const char* param2;
    bool holds;
  };
  // Each pair reaches a different set of the four comparisons.
  const Row rows[] = {
      {"TrueFirstConstants", "blah", "hello, world", true},
      {"TrueSecondConstants", "test2", "blah", true},
      {"FalseAtTheFirstValue", "other", "blah", false},
      {"FalseAtTheSecondValue", "test2", "other", false},
  };
  const auto verdictLine = [](bool holds) {
    return Log(std::string("KVSuiteExt_Evaluate: condition is ") + (holds ? "true" : "false"));
  };
  for (const Row& row : rows) {
    Scenario setup{row.name, {}, {{"Param1", row.param1}, {"Param2", row.param2}}, {}, {verdictLine(row.holds)}};
    // Evaluate judges what an earlier Validate left in the module, so Validate has to run first in
    // the same load of it. Attempt does this before it arms a failure.
    setup.validateFirst = true;
    cases->push_back({"KVSuiteExt_Evaluate", setup});
  }
  // Every attempt ends by loading the module anew, so no values of an earlier setup remain, and
  // the condition is expected to be false.
  cases->push_back({"KVSuiteExt_Evaluate", {"BeforeAnyValidate", {}, {}, {}, {verdictLine(false)}}});

  cases->push_back(
      {"ShowMessageBox", {"Default", {}, {}, {}, {{"ShowMessage", {"Hello", "DLL Action", "0", "0"}}}}, 1});
}

// Builds the whole list afresh at each call, so callers may filter their copy. Every action needs
// at least one setup here, which CoverEveryAction checks.
std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  AddEditionValidations(&cases);
  AddAdminValidation(&cases);
  AddTickInstalled(&cases);
  AddDriverClicks(&cases);
  AddEditionClicks(&cases);
  AddAdminClick(&cases);
  AddPages(&cases);
  AddSummaries(&cases);
  AddSamples(&cases);
  // Under Wine the version is the one a run was started with: there the
  // setups that take the run's version reach the XP branch in the Windows XP run.
  if (!testplatform::CanSetWindowsVersion()) {
    // Both client actions keep a setup without xp, so dropping these leaves no action uncovered.
    cases.erase(std::remove_if(cases.begin(), cases.end(), [](const SweepCase& c) { return c.setup.xp; }), cases.end());
  }
  return cases;
}

// Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so that a verdict stored by the action can be
// told from none at all.
constexpr VARIANT_BOOL kUntouched = 0x1234;

// Runs one case again and again through Attempt, first without a failure and then with one at each
// point. The installed products and the Windows version hold for the whole test, while the host
// and the loaded module are new for every run.
class AllocationSweep : public ActionTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    action_ = sim::FindAction(GetParam().action);
    // A fatal failure in SetUp keeps the test body from running, which matters because Attempt
    // dereferences action_ without a check.
    ASSERT_NE(action_, nullptr) << GetParam().action << " is not in the simulator's list of actions";
    for (Product product : GetParam().setup.installed) Install(product);
    // Version 5.1 on the NT platform is Windows XP.
    if (GetParam().setup.xp) {
      testplatform::SetWindowsVersion(/*platformId=*/2, /*major=*/5, /*minor=*/1, /*queryFails=*/false);
    }
  }

  // One run of the action on a fresh host, with the `failAt`th allocation and
  // the `shortenAt`th conversion failing (0: none). The module is loaded anew
  // afterwards, so that what the sample actions keep is freed and counted too.
  struct Outcome {
    // Attempt fills this by position, so its members and that initializer must change together.
    // Everything in it is read before the module is unloaded.
    HRESULT result;
    HostCalls calls;
    // Allocations attempted, the failing one included: a run that stops at the 3rd reports 3.
    unsigned allocations;
    long references;
    int nonEmptyReceivers;
    VARIANT_BOOL verdict;
  };
  // The order is strict: prepare the host, reset the counters, arm the failure, run the action,
  // read the count, disarm, collect, reload. A step moved across the reset or the disarming would
  // count or fail allocations that are not the action's.
  Outcome Attempt(unsigned failAt, unsigned shortenAt) {
    const Scenario& setup = GetParam().setup;
    FakeHost fresh;
    Observe(fresh);
    for (const auto& [name, value] : setup.properties) fresh.Set(name, value);
    for (const auto& [name, value] : setup.values) fresh.SetValue(name, value);
    if (setup.validateFirst) {
      // Runs before anything is armed and must succeed, otherwise the action would be judged on
      // values that were never kept.
      EXPECT_EQ(module::Action("KVSuiteExt_Validate")(fresh.object()), S_OK);
      // Validate's own calls must not stand at the head of the list that is compared with the
      // setup.
      fresh.ClearCalls();
    }
    // Asked before the action runs, so that a bad free made while setting up is reported apart
    // from the action's own.
    EXPECT_EQ(testplatform::BadFrees(), 0u);
    // Setting up the host and running Validate may allocate too; resetting here makes the 1st
    // allocation the action's first.
    testplatform::ResetCounters();
    testplatform::FailAllocationAt(failAt);
    testplatform::ShortenConversionAt(shortenAt);
    Outcome attempt{S_OK, {}, 0, 0, 0, kUntouched};
    attempt.result = sim::CallAction(*action_, module::Entry(action_->name), fresh.object(), &attempt.verdict);
    attempt.allocations = testplatform::AllocationsAttempted();
    // A failure that was not reached is still armed, as in the run one beyond the last allocation.
    // Without disarming, it could strike the reload or the next run instead.
    testplatform::FailAllocationAt(0);
    testplatform::ShortenConversionAt(0);
    attempt.calls = fresh.Calls();
    attempt.references = fresh.References();
    attempt.nonEmptyReceivers = fresh.NonEmptyReceivers();
    module::Unload();
    module::Load();
    // The fresh host goes when this function returns, so observation returns to the fixture's host
    // before that.
    Observe(host);
    return attempt;
  }

  const sim::ActionRow* action_ = nullptr;

  // What every failing run must show, against the complete one.
  void ExpectCleanFailure(const Outcome& failed, const Outcome& complete, long live) {
    EXPECT_EQ(failed.result, E_OUTOFMEMORY);
    // The calls made before the failure stand, and are those of the complete run.
    ASSERT_LE(failed.calls.size(), complete.calls.size());
    // The assertion above keeps this iterator within the complete run's calls. If the run stopped
    // after 3 of 5 calls, those 3 must equal the first 3, arguments included.
    EXPECT_EQ(failed.calls, HostCalls(complete.calls.begin(), complete.calls.begin() + failed.calls.size()));
    EXPECT_EQ(failed.references, 0) << "an interface reference was left behind";
    EXPECT_EQ(failed.nonEmptyReceivers, 0) << "a receiving string was handed to the host unemptied";
    EXPECT_EQ(testplatform::LiveStrings(), live) << "a host string or received value was left behind";
    EXPECT_EQ(testplatform::BadFrees(), 0u);
    EXPECT_EQ(testplatform::OpenKeys(), 0);
    // The verdict is stored only once the action has logged it.
    EXPECT_EQ(failed.verdict, kUntouched);
  }
};

TEST_P(AllocationSweep, FailsCleanlyAtEveryAllocation) {
  // Taken before the first attempt, so that strings the fixture itself holds are not counted as
  // left behind.
  const long live = testplatform::LiveStrings();
  const Outcome complete = Attempt(/*failAt=*/0, /*shortenAt=*/0);
  // Every later run is measured against this one, both its calls and its number of allocations, so
  // there is no use going on if it fails.
  ASSERT_EQ(complete.result, S_OK);
  ASSERT_TRUE(Reaches(complete.calls, GetParam().setup.reaches))
      << "the setup no longer reaches the branch it was made for; the run made\n"
      << ::testing::PrintToString(complete.calls);
  EXPECT_EQ(testplatform::LiveStrings(), live);

  // Starts at 1 because 0 means no failure. With 3 allocations the runs fail at 1, 2 and 3, and
  // the run after the loop arms the 4th.
  for (unsigned failAt = 1; failAt <= complete.allocations; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(complete.allocations));
    const Outcome failed = Attempt(failAt, /*shortenAt=*/0);
    ExpectCleanFailure(failed, complete, live);
    EXPECT_EQ(failed.allocations, failAt) << "the action went on allocating after a failure";
  }

  // One allocation beyond the last is never reached: the run is the complete one.
  const Outcome beyond = Attempt(complete.allocations + 1, /*shortenAt=*/0);
  EXPECT_EQ(beyond.result, S_OK);
  EXPECT_EQ(beyond.calls, complete.calls);
  EXPECT_EQ(beyond.verdict, complete.verdict);
}

// Sweeps the conversions of 8-bit constants as the test above sweeps allocations, but against a
// number declared in the case, since a run does not report how many it made.
TEST_P(AllocationSweep, FailsCleanlyAtEveryShortConversion) {
  const long live = testplatform::LiveStrings();
  const Outcome complete = Attempt(/*failAt=*/0, /*shortenAt=*/0);
  ASSERT_EQ(complete.result, S_OK);
  unsigned conversions = 0;
  // Goes one past the declared number. With 1 declared, the first run fails and the second
  // completes and ends the loop, leaving 1. An undeclared conversion would make the second fail
  // too, giving 2; a missing one would let the first complete, giving 0.
  for (unsigned shortenAt = 1; shortenAt <= GetParam().narrowConversions + 1; ++shortenAt) {
    SCOPED_TRACE("conversion " + std::to_string(shortenAt));
    const Outcome shortened = Attempt(/*failAt=*/0, shortenAt);
    // Success means the run never got as far as this conversion, so it must have made the same
    // calls as the complete one.
    if (shortened.result == S_OK) {
      EXPECT_EQ(shortened.calls, complete.calls);
      break;
    }
    ++conversions;
    ExpectCleanFailure(shortened, complete, live);
  }
  EXPECT_EQ(conversions, GetParam().narrowConversions);
}

// Splits the list in two without overlap: true keeps the setups whose expected calls depend on the
// version of the run, false all the others.
std::vector<SweepCase> SweepCasesWhere(bool versionOfTheRun) {
  std::vector<SweepCase> cases = SweepCases();
  cases.erase(std::remove_if(cases.begin(), cases.end(),
                             [&](const SweepCase& c) { return c.setup.versionOfTheRun != versionOfTheRun; }),
              cases.end());
  return cases;
}

// GoogleTest wants each name unique within an instantiation and made of letters, digits and
// underscores. Setup names may recur under different actions, but not twice under the same one.
std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info) {
  return info.param.action + "_" + info.param.setup.name;
}

INSTANTIATE_TEST_SUITE_P(Frame, AllocationSweep, ::testing::ValuesIn(SweepCasesWhere(false)), SweepCaseName);
// The Windows-version runs repeat these: what they reach depends on the
// version the run was started with.
INSTANTIATE_TEST_SUITE_P(WindowsVersionOfTheRun, AllocationSweep, ::testing::ValuesIn(SweepCasesWhere(true)),
                         SweepCaseName);

// Compares the two sets both ways: an action of the simulator without a setup fails, and so does a
// setup whose action the simulator does not list.
TEST(AllocationSweepCases, CoverEveryAction) {
  std::set<std::string> swept;
  for (const SweepCase& sweep : SweepCases()) swept.insert(sweep.action);
  std::set<std::string> all;
  for (const sim::ActionRow& action : sim::Actions()) all.insert(action.name);
  EXPECT_EQ(swept, all) << "every action needs setups here that reach each branch that allocates";
}

}  // namespace
