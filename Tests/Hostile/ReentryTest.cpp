// A host that calls back into the module from inside one of its operations,
// on the same host object: whatever action the outer call is and whatever
// action the host calls back, nothing is leaked, freed twice or left
// referenced, and the module keeps exactly its two sample values.
#include <set>

#include "Hostile/HostileHost.h"
#include "Support/ActionTest.h"

namespace {

using hostile::Entry;
using hostile::HostileHost;
using hostile::Operation;

const Entry& Named(const std::vector<Entry>& entries, const std::string& name) {
  for (const Entry& entry : entries) {
    if (entry.row->name == name) return entry;
  }
  static const Entry kNone = {nullptr, nullptr};
  ADD_FAILURE() << name << " is not among the actions";
  return kNone;
}

class Reentry : public FreshModuleTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(Reentry, FromEveryActionIntoEveryActionLeavesNothingBehind) {
  const std::vector<Entry> entries = hostile::ModuleEntries();
  const long before = testplatform::LiveStrings();
  {
    // From here on the module keeps both sample values.
    HostileHost plain;
    ASSERT_EQ(hostile::Call(Named(entries, "KVSuiteExt_Validate"), plain.object(), nullptr), S_OK);
  }
  constexpr long kKept = 2;
  ASSERT_EQ(testplatform::LiveStrings(), before + kKept);
  std::set<std::string> reached;
  unsigned callsBack = 0;
  for (const Entry& outer : entries) {
    for (const Entry& inner : entries) {
      SCOPED_TRACE(std::string(outer.row->name) + " calls back into " + inner.row->name + " from " +
                   hostile::NameOf(GetParam()));
      HostileHost host;
      host.CallBackFrom(GetParam(), inner);
      VARIANT_BOOL verdict = 0;
      hostile::Call(outer, host.object(), &verdict);
      if (host.callsBack() != 0) reached.insert(outer.row->name);
      callsBack += host.callsBack();
      EXPECT_EQ(host.references(), 0);
      EXPECT_EQ(host.faults(), std::vector<std::string>{});
      ASSERT_EQ(testplatform::LiveStrings(), before + kKept) << "host strings leaked";
      ASSERT_EQ(testplatform::BadFrees(), 0u);
    }
  }
  // The host's operation was reached, so the calls back were made.
  EXPECT_FALSE(reached.empty()) << "no action calls " << hostile::NameOf(GetParam());
  RecordProperty("callsBack", static_cast<int>(callsBack));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Reentry, ::testing::ValuesIn(hostile::kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(hostile::NameOf(info.param));
                         });

}  // namespace
