// The texts users must read, in each of the ten languages, by language id.
// Kept apart from the module's resources so that a slip in either shows.
#pragma once

#include <string>

// The string table's ids, named by what their texts say: the tests' own names,
// apart from the module's, so that a call reads Warning(TextId::kEditionsExclusive,
// TextId::kClientCaption) and not two numbers.
enum class TextId : unsigned {
  // The numbers are spelled out because the table below repeats them as literals: renumber an
  // enumerator alone and its lookups miss. Spanish and Portuguese share "Instalar" for 101, so
  // only 102 ("Quitar", "Tirar") tells those two apart; the two Chinese tables share 102 and
  // differ in 101.
  kInstall = 101,  // the maintenance summary's verbs
  kRemove = 102,
  // Passed as the second argument of Warning. Both captions read the same in all ten languages, so
  // a matching caption says nothing about the language the module chose; the message beside it has
  // to show that.
  kClientCaption = 103,  // the captions of the two pages' warnings
  kAdminCaption = 104,
  kEditionsExclusive = 105,     // both editions requested
  // The product in the name is the one already present, not the one refused. The English text
  // opens with "Tavro Halvane Kiosk is already installed." and then repeats the whole sentence of
  // 105.
  kKioskInstalled = 106,        // the workstation refused over an installed kiosk
  // The mirror image of 106. Swapping the two still yields a plausible warning, so a test has to
  // pick the id by what is installed, not by what is requested.
  kWorkstationInstalled = 107,  // the kiosk refused over an installed workstation
  // The English text names the workstation and the server only, so a kiosk is not offered as a way
  // to meet the requirement.
  kProductNeeded = 108,         // the administration tools without the workstation or server
  // Unlike 106 and 107, the second sentence of this text is about upgrades over an earlier
  // version, not about two products sharing a computer.
  kAdminToolsInstalled = 109,   // the administration tools over an installed copy
};
// A scoped enum does not turn into a number by itself, so each lookup by name passes through this
// cast: IdOf(TextId::kKioskInstalled) is 106. The underlying type is unsigned as well, so no value
// changes on the way.
constexpr unsigned IdOf(TextId text) { return static_cast<unsigned>(text); }

// One row of the table. The pair of languageId and id is the key and should occur once, since the
// lookup stops at the first row that matches it.
struct ExpectedText {
  // For the reader of the table only: no lookup compares it, so a misspelt name here changes no
  // test result.
  const char* language;
  // A Windows language id: the low ten bits name the language, the bits above them the regional
  // variant. 0x0404 and 0x0804 are both language 0x04, with variants 1 and 2, which keeps the two
  // Chinese tables apart. 0x0007 has variant 0, German of no particular region.
  unsigned short languageId;
  // A bare number and not a TextId, so the rows stand on their own. It must equal the value of an
  // enumerator, or the lookups by TextId never reach the row.
  unsigned id;
  // The fake host records its arguments as UTF-8 too, so an expected text is compared with the
  // shown one byte by byte. Nothing is trimmed or normalised: a space after a full stop, or a
  // full-width stop in place of a plain one, decides whether a test passes.
  const char* text;  // UTF-8
};

// Ninety rows, ten languages with ids 101 to 109 each. A new message therefore needs ten rows and
// a new language nine, or some lookups end in the placeholder text. Being inline, the array is one
// object shared by all the sources that include it. The u8 literals initialise plain char
// pointers, which holds up to C++17; from C++20 on they have type char8_t and no longer convert
// without a compiler switch.
inline const ExpectedText kExpectedTexts[] = {
    {"English (United States)", 0x0409, 101, u8"Install"},
    {"English (United States)", 0x0409, 102, u8"Remove"},
    {"English (United States)", 0x0409, 103, u8"Kelvorin client"},
    {"English (United States)", 0x0409, 104, u8"Kelvorin administration"},
    {"English (United States)", 0x0409, 105,
     u8"Tavro Halvane Workstation and Tavro Halvane Kiosk cannot be installed on the same computer."},
    {"English (United States)", 0x0409, 106,
     u8"Tavro Halvane Kiosk is already installed. Tavro Halvane Workstation and Tavro Halvane Kiosk cannot be installed on the same computer."},
    {"English (United States)", 0x0409, 107,
     u8"Tavro Halvane Workstation is already installed. Tavro Halvane Workstation and Tavro Halvane Kiosk cannot be installed on the same computer."},
    {"English (United States)", 0x0409, 108, u8"Tavro Halvane Workstation or Tavro Halvane Server must be installed."},
    {"English (United States)", 0x0409, 109,
     u8"Tavro Administration Tools is already installed. Tavro Administration Tools does not support upgrades over previous versions."},
    {"German", 0x0007, 101, u8"Installieren"},
    {"German", 0x0007, 102, u8"Entfernen"},
    {"German", 0x0007, 103, u8"Kelvorin client"},
    {"German", 0x0007, 104, u8"Kelvorin administration"},
    {"German", 0x0007, 105,
     u8"Tavro Halvane Workstation und Tavro Halvane Kiosk kann nicht auf demselben Computer installiert werden."},
    {"German", 0x0007, 106,
     u8"Tavro Halvane Kiosk ist bereits installiert. Tavro Halvane Workstation und Tavro Halvane Kiosk kann nicht auf demselben Computer installiert werden."},
    {"German", 0x0007, 107,
     u8"Tavro Halvane Workstation bereits installiert ist. Tavro Halvane Workstation und Tavro Halvane Kiosk kann nicht auf demselben Computer installiert werden."},
    {"German", 0x0007, 108, u8"Tavro Halvane Workstation oder Tavro Halvane Server installiert werden muss."},
    {"German", 0x0007, 109,
     u8"Tavro Administration Tools ist bereits installiert. Tavro Administration Tools nicht unterstützt Upgrades im Vergleich zu früheren Versionen."},
    {"Spanish", 0x000A, 101, u8"Instalar"},
    {"Spanish", 0x000A, 102, u8"Quitar"},
    {"Spanish", 0x000A, 103, u8"Kelvorin client"},
    {"Spanish", 0x000A, 104, u8"Kelvorin administration"},
    {"Spanish", 0x000A, 105,
     u8"Tavro Halvane Workstation y Tavro Halvane Kiosk no se puede instalar en el mismo equipo."},
    {"Spanish", 0x000A, 106,
     u8"Tavro Halvane Kiosk ya está instalado. Tavro Halvane Workstation y Tavro Halvane Kiosk no se puede instalar en el mismo equipo."},
    {"Spanish", 0x000A, 107,
     u8"Tavro Halvane Workstation ya está instalado. Tavro Halvane Workstation y Tavro Halvane Kiosk no se puede instalar en el mismo equipo."},
    {"Spanish", 0x000A, 108, u8"Tavro Halvane Workstation o Tavro Halvane Server debe estar instalado."},
    {"Spanish", 0x000A, 109,
     u8"Tavro Administration Tools ya está instalado. Tavro Administration Tools no es compatible con las actualizaciones con respecto a versiones anteriores."},
    {"French", 0x000C, 101, u8"Installer"},
    {"French", 0x000C, 102, u8"Supprimer"},
    {"French", 0x000C, 103, u8"Kelvorin client"},
    {"French", 0x000C, 104, u8"Kelvorin administration"},
    {"French", 0x000C, 105,
     u8"Tavro Halvane Workstation et Tavro Halvane Kiosk ne peut pas être installé sur le même ordinateur."},
    {"French", 0x000C, 106,
     u8"Tavro Halvane Kiosk est déjà installé. Tavro Halvane Workstation et Tavro Halvane Kiosk ne peut pas être installé sur le même ordinateur."},
    {"French", 0x000C, 107,
     u8"Tavro Halvane Workstation est déjà installé. Tavro Halvane Workstation et Tavro Halvane Kiosk ne peut pas être installé sur le même ordinateur."},
    {"French", 0x000C, 108, u8"Tavro Halvane Workstation ou Tavro Halvane Server doit être installé."},
    {"French", 0x000C, 109,
     u8"Tavro Administration Tools est déjà installé. Tavro Administration Tools ne supporte pas les mises à niveau par rapport aux versions précédentes."},
    {"Italian", 0x0010, 101, u8"Installare"},
    {"Italian", 0x0010, 102, u8"Togliere"},
    {"Italian", 0x0010, 103, u8"Kelvorin client"},
    {"Italian", 0x0010, 104, u8"Kelvorin administration"},
    {"Italian", 0x0010, 105,
     u8"Tavro Halvane Workstation e Tavro Halvane Kiosk non possono essere installati sullo stesso computer."},
    {"Italian", 0x0010, 106,
     u8"Tavro Halvane Kiosk è già installato. Tavro Halvane Workstation e Tavro Halvane Kiosk non possono essere installati sullo stesso computer."},
    {"Italian", 0x0010, 107,
     u8"Tavro Halvane Workstation è già installato. Tavro Halvane Workstation e Tavro Halvane Kiosk non possono essere installati sullo stesso computer."},
    {"Italian", 0x0010, 108, u8"Tavro Halvane Workstation o Tavro Halvane Server deve essere installato."},
    {"Italian", 0x0010, 109,
     u8"Tavro Administration Tools è già installato. Tavro Administration Tools non supporta gli aggiornamenti rispetto alle versioni precedenti."},
    {"Japanese", 0x0011, 101, u8"据え付ける"},
    {"Japanese", 0x0011, 102, u8"取り去る"},
    {"Japanese", 0x0011, 103, u8"Kelvorin client"},
    {"Japanese", 0x0011, 104, u8"Kelvorin administration"},
    {"Japanese", 0x0011, 105,
     u8"Tavro Halvane WorkstationとTavro Halvane Kioskと同じコンピュータにインストールすることはできません。"},
    {"Japanese", 0x0011, 106,
     u8"Tavro Halvane Kioskが既にインストールされています。 Tavro Halvane WorkstationとTavro Halvane Kioskと同じコンピュータにインストールすることはできません。"},
    {"Japanese", 0x0011, 107,
     u8"Tavro Halvane Workstationが既にインストールされています。 Tavro Halvane WorkstationとTavro Halvane Kioskと同じコンピュータにインストールすることはできません。"},
    {"Japanese", 0x0011, 108,
     u8"Tavro Halvane WorkstationまたはTavro Halvane Serverをインストールする必要があります。"},
    {"Japanese", 0x0011, 109,
     u8"Tavro Administration Toolsが既にインストールされています。 Tavro Administration Tools以前のバージョンに比べてアップグレードをサポートしていません。"},
    {"Korean", 0x0012, 101, u8"장치하다"},
    {"Korean", 0x0012, 102, u8"제거하다"},
    {"Korean", 0x0012, 103, u8"Kelvorin client"},
    {"Korean", 0x0012, 104, u8"Kelvorin administration"},
    {"Korean", 0x0012, 105, u8"Tavro Halvane Workstation와Tavro Halvane Kiosk동일한 컴퓨터에 설치할 수 없습니다."},
    {"Korean", 0x0012, 106,
     u8"Tavro Halvane Kiosk이 이미 설치되어 있습니다. Tavro Halvane Workstation과Tavro Halvane Kiosk동일한 컴퓨터에 설치할 수 없습니다."},
    {"Korean", 0x0012, 107,
     u8"Tavro Halvane Workstation이 이미 설치되어 있습니다. Tavro Halvane Workstation과Tavro Halvane Kiosk동일한 컴퓨터에 설치할 수 없습니다."},
    {"Korean", 0x0012, 108, u8"Tavro Halvane Workstation또는Tavro Halvane Server이 설치되어 있어야합니다."},
    {"Korean", 0x0012, 109,
     u8"Tavro Administration Tools이 이미 설치되어 있습니다. Tavro Administration Tools이전 버전 이상의 업그레이드를 지원하지 않습니다."},
    {"Portuguese", 0x0016, 101, u8"Instalar"},
    {"Portuguese", 0x0016, 102, u8"Tirar"},
    {"Portuguese", 0x0016, 103, u8"Kelvorin client"},
    {"Portuguese", 0x0016, 104, u8"Kelvorin administration"},
    {"Portuguese", 0x0016, 105,
     u8"Tavro Halvane Workstation e Tavro Halvane Kiosk não podem ser instalados no mesmo computador."},
    {"Portuguese", 0x0016, 106,
     u8"Tavro Kiosk Halvane já está instalada. Tavro Halvane Workstation e Tavro Halvane Kiosk não podem ser instalados no mesmo computador."},
    {"Portuguese", 0x0016, 107,
     u8"Tavro Halvane Workstation Halvane já está instalada. Tavro Halvane Workstation e Tavro Halvane Kiosk não podem ser instalados no mesmo computador."},
    {"Portuguese", 0x0016, 108, u8"Tavro Halvane Workstation ou Tavro Halvane Server deve ser instalado."},
    {"Portuguese", 0x0016, 109,
     u8"Tavro Administration Tools Halvane já está instalada. Tavro Administration Tools não suporta atualizações sobre as versões anteriores."},
    {"Chinese (Traditional, Taiwan)", 0x0404, 101, u8"安裝"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 102, u8"清除"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 103, u8"Kelvorin client"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 104, u8"Kelvorin administration"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 105,
     u8"Tavro Halvane Workstation和Tavro Halvane Kiosk不能安裝在同一台計算機上。"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 106,
     u8"Tavro Halvane Kiosk已經安裝。 Tavro Halvane Workstation和Tavro Halvane Kiosk不能安裝在同一台計算機上。"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 107,
     u8"Tavro Halvane Workstation已經安裝。 Tavro Halvane Workstation和Tavro Halvane Kiosk不能安裝在同一台計算機上。"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 108, u8"必須安裝Tavro Halvane Workstation或Tavro Halvane Server。"},
    {"Chinese (Traditional, Taiwan)", 0x0404, 109,
     u8"Tavro Administration Tools已經安裝。 Tavro Administration Tools不支持比以前的版本升級。"},
    {"Chinese (Simplified, PRC)", 0x0804, 101, u8"安装"},
    {"Chinese (Simplified, PRC)", 0x0804, 102, u8"清除"},
    {"Chinese (Simplified, PRC)", 0x0804, 103, u8"Kelvorin client"},
    {"Chinese (Simplified, PRC)", 0x0804, 104, u8"Kelvorin administration"},
    {"Chinese (Simplified, PRC)", 0x0804, 105,
     u8"Tavro Halvane Workstation和Tavro Halvane Kiosk不能安装在同一台计算机上。"},
    {"Chinese (Simplified, PRC)", 0x0804, 106,
     u8"Tavro Halvane Kiosk已经安装。 Tavro Halvane Workstation和Tavro Halvane Kiosk不能安装在同一台计算机上。"},
    {"Chinese (Simplified, PRC)", 0x0804, 107,
     u8"Tavro Halvane Workstation已经安装。 Tavro Halvane Workstation和Tavro Halvane Kiosk不能安装在同一台计算机上。"},
    {"Chinese (Simplified, PRC)", 0x0804, 108, u8"必须安装Tavro Halvane Workstation或Tavro Halvane Server。"},
    {"Chinese (Simplified, PRC)", 0x0804, 109,
     u8"Tavro Administration Tools已经安装。 Tavro Administration Tools不支持比以前的版本升级。"},
};

// The text of a message in a language; "(no such text)" when the table has none.
inline std::string TextIn(unsigned short language, unsigned id) {
  // A plain scan in table order. Should a key occur twice, the earlier row wins and the later one
  // is never seen, so a correction belongs in the existing row and not in an added one.
  for (const ExpectedText& entry : kExpectedTexts) {
    // Both parts must match exactly, with no fall back from a regional id to its language: 0x0407
    // finds nothing although 0x0007 is in the table. A test that wants German has to ask for
    // 0x0007.
    if (entry.languageId == language && entry.id == id) return entry.text;
  }
  // A visible placeholder and not an empty string: no row holds this text, so a comparison with
  // what the module showed fails, and the failure message says at once that the table was the side
  // that lacked the entry.
  return "(no such text)";
}

// The language this run of the tests expects the module to speak: English
// (United States) unless KV_EXPECT_LANGUAGE gives another language id (hex).
unsigned short RunLanguage();

// Does not compete with the overload above, as a TextId never converts to unsigned implicitly.
// TextIn(0x0007, TextId::kRemove) looks up id 102 and gives "Entfernen".
inline std::string TextIn(unsigned short language, TextId text) { return TextIn(language, IdOf(text)); }
// RunLanguage reads the environment on each call, so nothing is cached here. With
// KV_EXPECT_LANGUAGE unset, TextId::kRemove gives "Remove"; with it set to 000C, "Supprimer".
// RunLanguage is defined in HostTest.cpp, which a program using this function must link.
inline std::string TextOfRun(TextId text) { return TextIn(RunLanguage(), IdOf(text)); }
