// Texts loaded from the string table and shown as warnings through the host,
// called directly.
#include <cstdlib>
#include <string>
#include <vector>

#include "Domain/Messages.h"
#include "Frame/LocalizedMessage.h"
#include "Frame/Module.h"
#include "Support/HostTest.h"
#include "Units/UnitSupport.h"

#if !defined(_WIN32)
#include "kvplatform/Control.h"
#include "kvplatform/Resources.h"
#endif

namespace {

// The range of text ids is inclusive at both ends: 101 to 109, nine texts.
constexpr unsigned kFirstId = 101;
constexpr unsigned kLastId = 109;

class WarningTest : public HostTest {
 protected:
  // Points the module's code at the string table under test before any text is loaded, then asks
  // the fake host for its HostApi. QueryInterface returns a counted reference, which the fixture
  // holds in api_ for the whole test.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_NE(ModuleStringTable(), nullptr) << "the module's string table cannot be read";
    kvsuite::SetModuleInstance(ModuleStringTable());
    void* pointer = nullptr;
    host.object()->vtbl->QueryInterface(host.object(), &kvsuite::kHostApiId, &pointer);
    api_ = static_cast<kvsuite::HostApi*>(pointer);
  }
  // Gives back the reference from SetUp while the host still exists, and clears the module
  // instance and the language, which are global and would otherwise reach the next test.
  void TearDown() override {
    api_->vtbl->Release(api_);
    kvsuite::SetModuleInstance(nullptr);
    testplatform::SetLanguage(0);
    HostTest::TearDown();
  }

  // Loads one text and returns it as UTF-8. The buffer is read up to its terminating NUL, and a
  // text with an unpaired surrogate fails the test inside Utf8.
  std::string Load(kvsuite::MessageId id) {
    kvsuite::LoadedText loaded;
    kvsuite::LoadText(id, &loaded);
    return Utf8(reinterpret_cast<const char16_t*>(loaded.text));
  }

  kvsuite::HostApi* api_ = nullptr;
};

TEST_F(WarningTest, ShowsOneMessageBoxWithTextCaptionAndWarningStyle) {
  kvsuite::Host session(api_);
  EXPECT_EQ(kvsuite::ShowLocalizedWarning(session, kvsuite::kAdminCaption, kvsuite::kAdminPrerequisiteMissing), S_OK);
  const unsigned short language = RunLanguage();
  // The caption id is passed first, yet the host receives the text first and the caption second.
  // Comparing the whole call list also proves that the box is shown once and that no other
  // recorded call is made.
  EXPECT_EQ(
      host.Calls(),
      (HostCalls{{"ShowMessage",
                  {TextIn(language, TextId::kProductNeeded), TextIn(language, TextId::kAdminCaption), "48", "0"}}}));
}

TEST_F(WarningTest, LoadsTextsInTheLanguageOfTheRun) {
  // The trace adds the id to a failure message, as the comparison alone would not say which text
  // was wrong.
  for (unsigned id = kFirstId; id <= kLastId; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Load(static_cast<kvsuite::MessageId>(id)), TextIn(RunLanguage(), id));
  }
}

TEST_F(WarningTest, LoadsEveryLanguageWhenThePlatformPicksIt) {
  if (!testplatform::CanSetLanguage()) GTEST_SKIP() << "the language is fixed for the process";
  for (const ExpectedText& expected : kExpectedTexts) {
    SCOPED_TRACE(std::string(expected.language) + " " + std::to_string(expected.id));
    testplatform::SetLanguage(expected.languageId);
    EXPECT_EQ(Load(static_cast<kvsuite::MessageId>(expected.id)), expected.text);
  }
}

#if !defined(_WIN32)
// The native layer picks the language from the locale variables as a POSIX
// program does, and falls back as a resource loader does. It knows each
// language of the string table by the locale its PO file names, so a new
// language is read in its locale without a row of the layer's own.
TEST_F(WarningTest, PicksTheLanguageFromTheLocaleVariables) {
  struct LocaleCase {
    std::string lcAll;  // "-": unset
    const char* lcMessages;
    const char* lang;
    unsigned short language;
  };
  std::vector<LocaleCase> cases = {
      {"de_DE.UTF-8", nullptr, nullptr, 0x0007},      {"", "ja_JP.UTF-8", "fr_FR", 0x0011},
      {"-", nullptr, "zh_TW.UTF-8", 0x0404},          {"-", nullptr, "zh_CN.GB2312", 0x0804},
      {"pt_BR.UTF-8", "de_DE", nullptr, 0x0016},      {"ko_KR", nullptr, nullptr, 0x0012},
      {"es_MX.UTF-8@euro", nullptr, nullptr, 0x000A}, {"it", nullptr, nullptr, 0x0010},
      {"en_GB.UTF-8", nullptr, nullptr, 0x0409},      {"C", nullptr, nullptr, 0x0409},
      {"sv_SE.UTF-8", nullptr, nullptr, 0x0409},      {"-", nullptr, nullptr, 0x0409},
      {"zh_HK.UTF-8", nullptr, nullptr, 0x0409},
  };
  for (const kvtexts::Language& language : kvtexts::kLanguages)
    cases.push_back({std::string(language.locale) + ".UTF-8", nullptr, nullptr, language.id});
  const char* saved = std::getenv("LC_ALL");
  const std::string restore = saved ? saved : "";
  for (const LocaleCase& locale : cases) {
    SCOPED_TRACE(locale.lcAll + "/" + (locale.lcMessages ? locale.lcMessages : "-") + "/" +
                 (locale.lang ? locale.lang : "-"));
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", locale.lcAll == "-" ? nullptr : locale.lcAll.c_str()},
        {"LC_MESSAGES", locale.lcMessages},
        {"LANG", locale.lang}};
    for (const auto& [name, value] : variables) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    kvplatform::LocaleChanged();
    EXPECT_EQ(Load(kvsuite::kRemoveVerb), TextIn(locale.language, kvsuite::kRemoveVerb));
    EXPECT_EQ(Load(kvsuite::kEditionsExclusive), TextIn(locale.language, kvsuite::kEditionsExclusive));
  }
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  setenv("LC_ALL", restore.c_str(), 1);
  kvplatform::LocaleChanged();
}

// The locale is read once, as a process on Windows keeps its language, and
// again only when the platform is told it changed.
TEST_F(WarningTest, ReadsTheLocaleAgainOnlyAfterAChange) {
  const char* saved = std::getenv("LC_ALL");
  const std::string restore = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  kvplatform::LocaleChanged();
  EXPECT_EQ(Load(kvsuite::kRemoveVerb), TextIn(0x0007, kvsuite::kRemoveVerb));
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  // The variable already says French, but German is still expected, as the platform has not been
  // told of the change.
  EXPECT_EQ(Load(kvsuite::kRemoveVerb), TextIn(0x0007, kvsuite::kRemoveVerb)) << "read again without a change";
  kvplatform::LocaleChanged();
  EXPECT_EQ(Load(kvsuite::kRemoveVerb), TextIn(0x000C, kvsuite::kRemoveVerb));
  setenv("LC_ALL", restore.c_str(), 1);
  kvplatform::LocaleChanged();
}

TEST_F(WarningTest, CutsALongTextAndShowsAMissingOneEmpty) {
  // 300 characters go in and 259 come out. The table holds the caption alone, so the message text
  // asked for below is missing: the box is still shown, with an empty text and the cut caption,
  // and the result is S_OK.
  const std::u16string longText(300, u'x');
  const KvStringResource strings[] = {{0x0409, kvsuite::kAdminCaption, longText.c_str()}};
  const KvResourceModule resources = {strings, 1};
  kvsuite::SetModuleInstance(&resources);
  EXPECT_EQ(Load(kvsuite::kAdminCaption), std::string(259, 'x'));
  kvsuite::Host session(api_);
  EXPECT_EQ(kvsuite::ShowLocalizedWarning(session, kvsuite::kAdminCaption, kvsuite::kAdminToolsAlreadyInstalled), S_OK);
  EXPECT_EQ(host.Calls(), (HostCalls{{"ShowMessage", {"", std::string(259, 'x'), "48", "0"}}}));
}
#endif

}  // namespace
