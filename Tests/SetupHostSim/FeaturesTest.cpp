// The simulator's features are the module's ten, page by page in the order of
// its feature table, as the tests' own list has them; and every click handler
// of the action list serves one of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Support/Features.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/Features.h"

namespace {

struct Expected {
  std::string id;
  std::string page;
};

TEST(FeatureList, IsTheTestsListPageByPage) {
  std::vector<Expected> expected;
  for (const char* id : kClientFeatureIds) expected.push_back({id, "client"});
  for (const char* id : kAdminFeatureIds) expected.push_back({id, "admin"});

  ASSERT_EQ(sim::kFeatureCount, expected.size());
  ASSERT_EQ(sim::kFeatureCount, std::size(sim::kFeatures));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sim::kFeatures[i].id, expected[i].id) << "row " << i;
    EXPECT_EQ(sim::kFeatures[i].page, expected[i].page) << sim::kFeatures[i].id;
  }
}

TEST(FeatureList, HoldsTheFeatureOfEveryClickHandler) {
  for (const sim::ActionRow& action : sim::Actions()) {
    if (action.feature == nullptr) continue;
    std::size_t found = 0;
    for (const sim::FeatureRow& feature : sim::kFeatures) found += std::string(feature.id) == action.feature;
    EXPECT_EQ(found, 1u) << action.name << " serves " << action.feature;
  }
}

}  // namespace
