// The three tables: each named slot reaches its operation on the host that
// owns the interface, told which interface it came through; every other slot
// stops the program and says which slot of which interface was called.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "setuphostsim/Host.h"

namespace {

using sim::Interface;

// One call as the host saw it. Two are equal only if both the operation and the interface match,
// so an AddRef through the wrong table is noticed.
struct Received {
  std::string operation;
  Interface through;
  bool operator==(const Received& other) const { return operation == other.operation && through == other.through; }
};

// GoogleTest finds this by argument type and uses it in failure messages, which would otherwise
// show the raw bytes of the struct.
void PrintTo(const Received& received, std::ostream* out) {
  *out << received.operation << " through " << sim::NameOf(received.through);
}

// Takes down each operation and answers with a value that tells them apart.
class RecordingHost : public sim::Host {
 public:
  std::vector<Received> received;

 private:
  // Every operation ends here: it is recorded first, then its fixed answer is returned, so a test
  // can check both where a call arrived and that the result travelled back.
  HRESULT Take(const char* operation, Interface through, HRESULT answer) {
    received.push_back({operation, through});
    return answer;
  }
  HRESULT QueryInterface(Interface through, const IID*, void**) override { return Take("QueryInterface", through, 10); }
  ULONG AddRef(Interface through) override { return static_cast<ULONG>(Take("AddRef", through, 11)); }
  ULONG Release(Interface through) override { return static_cast<ULONG>(Take("Release", through, 12)); }
  HRESULT WriteLog(Interface through, BSTR) override { return Take("WriteLog", through, 13); }
  // From here on each operation belongs to a single interface and is not told which one was used,
  // so the name is filled in here. The operations above are reached through more than one.
  HRESULT GetProperty(BSTR, BSTR*) override { return Take("GetProperty", Interface::kHostApi, 14); }
  HRESULT SetProperty(BSTR, BSTR) override { return Take("SetProperty", Interface::kHostApi, 15); }
  HRESULT ShowDialog(BSTR, LONG*) override { return Take("ShowDialog", Interface::kHostApi, 16); }
  HRESULT ShowMessage(BSTR, BSTR, LONG, LONG*) override { return Take("ShowMessage", Interface::kHostApi, 17); }
  HRESULT GetValue(BSTR, BSTR*) override { return Take("GetValue", Interface::kHostApiBasic, 18); }
};

struct SlotCase {
  const char* operation;
  Interface through;
  long answer;
  // Takes the host as the base class, so a row can reach the recording operations, which are
  // private here, only through the interface tables.
  std::function<long(sim::Host&)> call;  // through the table, as the module calls
};

// Sixteen rows: three slots of HostObject, eight of HostApi and five of HostApiBasic. The null
// arguments do no harm because RecordingHost never looks at them. A slot that the module starts to
// use needs a row here and its index in the list of the death test below.
const SlotCase kNamedSlots[] = {
    {"QueryInterface", Interface::kHostObject, 10,
     [](sim::Host& h) { return h.object()->vtbl->QueryInterface(h.object(), nullptr, nullptr); }},
    {"AddRef", Interface::kHostObject, 11, [](sim::Host& h) { return long(h.object()->vtbl->AddRef(h.object())); }},
    {"Release", Interface::kHostObject, 12, [](sim::Host& h) { return long(h.object()->vtbl->Release(h.object())); }},
    {"QueryInterface", Interface::kHostApi, 10,
     [](sim::Host& h) { return h.api()->vtbl->QueryInterface(h.api(), nullptr, nullptr); }},
    {"AddRef", Interface::kHostApi, 11, [](sim::Host& h) { return long(h.api()->vtbl->AddRef(h.api())); }},
    {"Release", Interface::kHostApi, 12, [](sim::Host& h) { return long(h.api()->vtbl->Release(h.api())); }},
    {"WriteLog", Interface::kHostApi, 13, [](sim::Host& h) { return h.api()->vtbl->WriteLog(h.api(), nullptr); }},
    {"GetProperty", Interface::kHostApi, 14,
     [](sim::Host& h) { return h.api()->vtbl->GetProperty(h.api(), nullptr, nullptr); }},
    {"SetProperty", Interface::kHostApi, 15,
     [](sim::Host& h) { return h.api()->vtbl->SetProperty(h.api(), nullptr, nullptr); }},
    {"ShowDialog", Interface::kHostApi, 16,
     [](sim::Host& h) { return h.api()->vtbl->ShowDialog(h.api(), nullptr, nullptr); }},
    {"ShowMessage", Interface::kHostApi, 17,
     [](sim::Host& h) { return h.api()->vtbl->ShowMessage(h.api(), nullptr, nullptr, 0, nullptr); }},
    {"QueryInterface", Interface::kHostApiBasic, 10,
     [](sim::Host& h) { return h.basic()->vtbl->QueryInterface(h.basic(), nullptr, nullptr); }},
    {"AddRef", Interface::kHostApiBasic, 11, [](sim::Host& h) { return long(h.basic()->vtbl->AddRef(h.basic())); }},
    {"Release", Interface::kHostApiBasic, 12, [](sim::Host& h) { return long(h.basic()->vtbl->Release(h.basic())); }},
    {"GetValue", Interface::kHostApiBasic, 18,
     [](sim::Host& h) { return h.basic()->vtbl->GetValue(h.basic(), nullptr, nullptr); }},
    {"WriteLog", Interface::kHostApiBasic, 13,
     [](sim::Host& h) { return h.basic()->vtbl->WriteLog(h.basic(), nullptr); }},
};

TEST(HostTables, EveryNamedSlotReachesItsOperationOnItsOwnHost) {
  // Two hosts side by side: each call must land on the host whose interface it used.
  RecordingHost first;
  RecordingHost second;
  for (std::size_t i = 0; i < std::size(kNamedSlots); ++i) {
    const SlotCase& slot = kNamedSlots[i];
    SCOPED_TRACE(std::string(slot.operation) + " through " + sim::NameOf(slot.through));
    // Even rows go to the first host and odd rows to the second, so the target changes with every
    // call and a table that remembered the last host would be caught.
    RecordingHost& called = i % 2 == 0 ? first : second;
    const RecordingHost& other = i % 2 == 0 ? second : first;
    // The other host may already have calls from earlier rows, so it is its count that must stay
    // the same, not its list that must be empty.
    const std::size_t before = other.received.size();
    EXPECT_EQ(slot.call(called), slot.answer);
    ASSERT_FALSE(called.received.empty());
    EXPECT_EQ(called.received.back(), (Received{slot.operation, slot.through}));
    EXPECT_EQ(other.received.size(), before);
  }
  // Sixteen calls in all, eight on each host. A slot that reached its operation twice would pass
  // the check of the last entry but not this sum.
  EXPECT_EQ(first.received.size() + second.received.size(), std::size(kNamedSlots));
}

TEST(HostTables, FacesAreTheInterfacesTheModuleIsGiven) {
  RecordingHost host;
  // The table pointer has to sit at the very start of the object, because a COM caller reads it
  // from the address it was given.
  EXPECT_EQ(static_cast<void*>(host.object()), static_cast<void*>(&host.object()->vtbl));
  EXPECT_NE(static_cast<void*>(host.api()), static_cast<void*>(host.basic()));
  // One table per interface, shared by every host.
  RecordingHost other;
  EXPECT_EQ(host.api()->vtbl, other.api()->vtbl);
  EXPECT_EQ(host.basic()->vtbl, other.basic()->vtbl);
  EXPECT_EQ(host.object()->vtbl, other.object()->vtbl);
}

// The slots of a table that the module may call.
struct TableCase {
  const char* name;
  // Indices into the table, counted from 0, of the slots that lead to an operation. They follow
  // the layout of the table: in HostApi, for example, 0 to 2 are the three reference and query
  // slots.
  std::vector<std::size_t> named;
  std::size_t slots;
  const void* table;
};

// Reads a slot by its index, since the unnamed ones are to be reached by position. Slot n starts n
// pointer sizes into the table; copying the bytes avoids a cast from a data pointer to a function
// pointer.
kvsuite::HostSlot SlotOf(const void* table, std::size_t slot) {
  kvsuite::HostSlot function = nullptr;
  std::memcpy(&function, static_cast<const unsigned char*>(table) + slot * sizeof(kvsuite::HostSlot), sizeof function);
  return function;
}

TEST(HostTablesDeathTest, EveryOtherSlotNamesItselfAndStops) {
  // In this style the child process starts the test program anew and runs up to the statement,
  // rather than going on from a plain fork, so threads that already exist in the parent do not
  // disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingHost host;
  const TableCase tables[] = {
      {"HostApi",
       {0, 1, 2, 8, 9, 10, 15, 16},
       sizeof(kvsuite::HostApiVtbl) / sizeof(kvsuite::HostSlot),
       host.api()->vtbl},
      {"HostApiBasic",
       {0, 1, 2, 7, 8},
       sizeof(kvsuite::HostApiBasicVtbl) / sizeof(kvsuite::HostSlot),
       host.basic()->vtbl},
  };
  for (const TableCase& table : tables) {
    for (std::size_t slot = 0; slot < table.slots; ++slot) {
      // The named slots would return instead of stopping the program, and they expect arguments
      // that the bare call below does not pass.
      if (std::find(table.named.begin(), table.named.end(), slot) != table.named.end()) continue;
      // The words around the number and the name make the match exact: "slot 1 of" does not fit
      // slot 11, and the comma after "HostApi" keeps a message about HostApiBasic from passing for
      // it.
      const std::string message = "called slot " + std::to_string(slot) + " of " + table.name + ", which";
      EXPECT_DEATH(SlotOf(table.table, slot)(), message) << table.name << " slot " << slot;
    }
  }
  EXPECT_TRUE(host.received.empty());
}

}  // namespace
