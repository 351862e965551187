// The fuzzer's model of the platform's comparison against the platform
// itself, through the module: KVSuiteExt_Evaluate's verdict for Param1
// values that differ from "blah" only by characters the locale-aware
// comparison may ignore must be what the model predicts.
#include "Support/ActionTest.h"
#include "Tests/Fuzz/Comparison.h"

namespace {

struct Param1Case {
  const char* name;
  std::u16string value;
};

const Param1Case kParam1Values[] = {
    {"Plain", u"blah"},
    {"SoftHyphen", u"bl\u00ADah"},
    {"ByteOrderMark", u"\uFEFFblah"},
    {"EmbeddedNul", std::u16string(u"bl\0ah", 5)},
    {"TrailingNul", std::u16string(u"blah\0", 5)},
    {"LeadingNul", std::u16string(u"\0blah", 5)},
    {"OnlySoftHyphen", u"\u00AD"},
    {"OtherCase", u"Blah"},
};

void PrintTo(const Param1Case& c, std::ostream* out) { *out << c.name; }

class PlatformComparison : public FreshModuleTest, public ::testing::WithParamInterface<Param1Case> {};

TEST_P(PlatformComparison, DecidesTheVerdictAsTheFuzzersModelDoes) {
  host.SetValue("Param1", Utf8(GetParam().value));
  host.SetValue("Param2", "blah");
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  VARIANT_BOOL verdict = 0x1234;
  ASSERT_EQ(module::Evaluate()(host.object(), &verdict), S_OK);
  const bool modelled = PlatformEquals(GetParam().value, u"blah") || PlatformEquals(GetParam().value, u"test2");
  EXPECT_EQ(verdict, modelled ? VARIANT_TRUE : VARIANT_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, PlatformComparison, ::testing::ValuesIn(kParam1Values),
                         [](const ::testing::TestParamInfo<Param1Case>& info) { return std::string(info.param.name); });

}  // namespace
