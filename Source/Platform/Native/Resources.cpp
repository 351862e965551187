// String resources. The language is chosen the POSIX way (LC_ALL, then
// LC_MESSAGES, then LANG), read once and again only after LocaleChanged(), as
// a process on Windows keeps the language it started with. A text is looked
// up as the resource loader does: strings are stored in blocks of 16 (ids
// 0-15, 16-31, ...), one block per language, and the loader picks the block
// before it picks the string. The block is taken in the exact language, then
// in its primary language, then in English (United States), as Wine's loader
// does (Chinese as written in Hong Kong or Singapore gets English, not a
// Chinese table); a string that the chosen block lacks is not found, even
// where another language has it.
#include <cstdlib>
#include <string>

#include "kvplatform/Control.h"
#include "kvplatform/Resources.h"
#include "kvplatform/Win32.h"

namespace {

constexpr WORD kEnglishUnitedStates = 0x0409;

WORD g_override = 0;
// The language the locale variables name, read at the first load after a
// change (0: to be read).
WORD g_fromLocale = 0;
kvplatform::StringLoadObserver g_loadObserver = nullptr;
void* g_loadObserverContext = nullptr;

struct LanguageName {
  const char* code;  // ISO 639-1
  WORD primary;
};

constexpr LanguageName kLanguages[] = {
    {"zh", 0x04}, {"de", 0x07}, {"en", 0x09}, {"es", 0x0A}, {"fr", 0x0C},
    {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"pt", 0x16},
};

struct CountryName {
  const char* code;  // language_COUNTRY
  WORD language;
};

constexpr CountryName kCountries[] = {
    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
    {"de_DE", 0x0407}, {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"en_US", 0x0409}, {"en_GB", 0x0809},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"fr_FR", 0x040C}, {"fr_CA", 0x0C0C}, {"it_IT", 0x0410},
    {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
};

std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

WORD PrimaryOf(WORD language) { return static_cast<WORD>(language & 0x3FF); }

constexpr UINT kBlockSize = 16;

bool HasBlock(const KvResourceModule& module, WORD language, UINT id) {
  for (std::size_t i = 0; i < module.count; ++i) {
    const KvStringResource& entry = module.strings[i];
    if (entry.language == language && entry.id / kBlockSize == id / kBlockSize) return true;
  }
  return false;
}

const KvStringResource* Find(const KvResourceModule& module, WORD language, UINT id) {
  for (std::size_t i = 0; i < module.count; ++i) {
    const KvStringResource& entry = module.strings[i];
    if (entry.id == id && entry.language == language) return &entry;
  }
  return nullptr;
}

// The string `id` from the first language in the loader's order that has its
// block, or null.
const KvStringResource* FindInBlock(const KvResourceModule& module, WORD wanted, UINT id) {
  for (const WORD language : {wanted, PrimaryOf(wanted), kEnglishUnitedStates}) {
    if (language != 0 && HasBlock(module, language, id)) return Find(module, language, id);
  }
  return nullptr;
}

}  // namespace

namespace kvplatform {

WORD LanguageFromLocale(const std::string& locale) {
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  for (const CountryName& country : kCountries) {
    if (name == country.code) return country.language;
  }
  const std::string code = name.substr(0, name.find('_'));
  for (const LanguageName& language : kLanguages) {
    if (code != language.code) continue;
    // A country we do not list: the default sublanguage of the primary language.
    return static_cast<WORD>((name.size() > code.size() ? 0x0400 : 0) | language.primary);
  }
  return 0;
}

void SetUiLanguage(WORD language) {
  g_override = language;
  g_fromLocale = 0;
}

void LocaleChanged() { g_fromLocale = 0; }

void SetStringLoadObserver(StringLoadObserver observer, void* context) {
  g_loadObserver = observer;
  g_loadObserverContext = context;
}

WORD UiLanguage() {
  if (g_override != 0) return g_override;
  if (g_fromLocale == 0) {
    const WORD fromLocale = LanguageFromLocale(EnvironmentLocale());
    g_fromLocale = fromLocale != 0 ? fromLocale : kEnglishUnitedStates;
  }
  return g_fromLocale;
}

}  // namespace kvplatform

extern "C" int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  if (g_loadObserver != nullptr) g_loadObserver(id, g_loadObserverContext);
  if (instance == nullptr || buffer == nullptr || bufferMax <= 0) return 0;
  const KvStringResource* entry = FindInBlock(*instance, kvplatform::UiLanguage(), id);
  if (entry == nullptr || entry->text[0] == 0) {
    buffer[0] = 0;
    return 0;
  }
  int n = 0;
  while (n < bufferMax - 1 && entry->text[n] != 0) {
    buffer[n] = entry->text[n];
    ++n;
  }
  buffer[n] = 0;
  return n;
}
