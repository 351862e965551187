// The command line as installer authors type it: what each command and option
// gives, and one error for each way of getting it wrong, always ending with
// where the help is.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "Errors.h"
#include "Exploring.h"
#include "Files.h"
#include "Scenario.h"
#include "TemporaryFiles.h"

namespace kvhost {

namespace {

using Args = std::vector<std::string>;

// Turns a refusal into a value a table can compare: the message of the InputError, or a marker
// text when parsing succeeds. A row that wrongly parses then fails as a plain text mismatch. An
// exception of another type is not caught here and fails the test itself.
std::string ErrorOf(const Args& args) {
  try {
    ParseCommandLine(args);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no error)";
}

// Labels a failing row with its command line. The separator is added only once there is text
// before it, so an empty list gives an empty label and nothing leads with a space.
std::string Joined(const Args& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

TEST(CommandLine, ReadsEachCommandWithItsOptions) {
  // Mixes both ways to give a value, "--installed kiosk" and "--access-denied=server", and puts
  // options after the arguments, so that the reading of one form cannot hide a fault in the other.
  const Options run = ParseCommandLine({"run", "Clicked_TavroWS", "TAVROWS=true", "--installed", "kiosk",
                                        "--access-denied=server", "--language", "de-AT", "--windows", "xp", "--refuse",
                                        "HostApi", "--null-host", "--color", "never"})
                          .options;
  EXPECT_EQ(run.command, "run");
  EXPECT_EQ(run.arguments, (Args{"Clicked_TavroWS", "TAVROWS=true"}));
  // The index is the product's place in a fixed order: 1 is kiosk and 2 is server, as the two
  // options above name them.
  EXPECT_EQ(run.computer.products[1], ProductState::kInstalled);
  EXPECT_EQ(run.computer.products[2], ProductState::kAccessDenied);
  // A product that no option names stays without a state, which is different from holding one of
  // the ProductState values.
  EXPECT_EQ(run.computer.products[0], std::nullopt);
  // A Windows language id holds the sublanguage above the low ten bits: de-AT is sublanguage 3 of
  // German 0x07, so 3 * 0x400 + 0x07 = 0x0C07.
  EXPECT_EQ(run.computer.language, std::optional<WORD>(0x0C07));
  ASSERT_TRUE(run.computer.windows);
  // Windows XP reports itself as version 5.1, so the name must come out as these two numbers.
  EXPECT_EQ(run.computer.windows->major, 5u);
  EXPECT_EQ(run.computer.windows->minor, 1u);
  EXPECT_TRUE(run.host.refuseHostApi);
  // The two interfaces have a flag each: refusing HostApi must leave HostApiBasic on offer.
  EXPECT_FALSE(run.host.refuseHostApiBasic);
  EXPECT_TRUE(run.host.nullHost);
  EXPECT_EQ(run.colour, ColourChoice::kNever);
  EXPECT_FALSE(run.module.empty()) << "the module next to kvhost";

  // The options of every command stand before the command or after it.
  const Options play =
      ParseCommandLine({"--module", "m.dll", "play", "a.json", "b.json", "--quiet", "--junit", "-"}).options;
  EXPECT_EQ(play.command, "play");
  EXPECT_EQ(play.module, "m.dll");
  // Arguments and options may be mixed: "--module" takes "m.dll" although the command follows it,
  // and only the two files are left as arguments.
  EXPECT_EQ(play.arguments, (Args{"a.json", "b.json"}));
  EXPECT_TRUE(play.quiet);
  // A lone dash is the value of --junit here, not the start of an option.
  EXPECT_EQ(play.junit, "-");
  EXPECT_FALSE(play.json);

  // Flags and options of a command before the command, as before it the
  // program's own: the same as after it; a repeatable one collects both places.
  const Options before = ParseCommandLine({"--quiet", "--update", "--junit", "r.xml", "play", "x.json"}).options;
  EXPECT_TRUE(before.quiet);
  EXPECT_TRUE(before.update);
  EXPECT_EQ(before.junit, "r.xml");
  EXPECT_EQ(before.arguments, (Args{"x.json"}));
  const Options runBefore =
      ParseCommandLine({"--null-host", "--installed", "kiosk", "run", "X", "--installed", "server", "--refuse=HostApi"})
          .options;
  EXPECT_TRUE(runBefore.host.nullHost);
  EXPECT_EQ(runBefore.arguments, (Args{"X"}));
  // One --installed stands before the command and one after it; if the later list replaced the
  // earlier one, kiosk would be lost here.
  EXPECT_EQ(runBefore.computer.products[1], ProductState::kInstalled);
  EXPECT_EQ(runBefore.computer.products[2], ProductState::kInstalled);
  EXPECT_TRUE(runBefore.host.refuseHostApi);
  EXPECT_TRUE(ParseCommandLine({"--all-languages", "explore", "X"}).options.allLanguages);

  // A path that starts with a slash is a file on Windows too, not an option.
  EXPECT_EQ(ParseCommandLine({"play", "/work/a.json"}).options.arguments, (Args{"/work/a.json"}));

  // explore and diff: --json is --format json; diff's layout.
  const std::vector<std::string> kExploreFormats = {"text", "markdown", "csv", "json"};
  const std::vector<std::string> kDiffFormats = {"text", "json"};
  const Options explore = ParseCommandLine({"--json", "explore", "X", "--module", "m.dll"}).options;
  EXPECT_EQ(explore.module, "m.dll");
  // The result is a position in the list handed in, not a fixed number per format: json is 3 among
  // explore's four formats and 1 among diff's two.
  EXPECT_EQ(FormatIndex(explore, kExploreFormats), 3u);
  const Options diff = ParseCommandLine({"diff", "a.dll", "b.dll", "--json", "--cases", "--width", "0"}).options;
  EXPECT_EQ(diff.arguments, (Args{"a.dll", "b.dll"}));
  EXPECT_EQ(FormatIndex(diff, kDiffFormats), 1u);
  EXPECT_TRUE(diff.cases);
  // Zero is a width of its own (lines are left whole), so it must stay distinct from no width
  // given, which is nullopt further down.
  EXPECT_EQ(diff.width, std::optional<std::size_t>(0));
  const Options plain = ParseCommandLine({"diff", "a.dll", "b.dll"}).options;
  EXPECT_EQ(FormatIndex(plain, kDiffFormats), 0u) << "the first when none is named";
  EXPECT_FALSE(plain.cases);
  EXPECT_EQ(plain.width, std::nullopt) << "the terminal's width, or 100";
  EXPECT_EQ(ParseCommandLine({"diff", "a", "b", "--width=72"}).options.width, std::optional<std::size_t>(72));
  // Saying json twice, by flag and by format, is no contradiction; only a different format beside
  // --json is refused, as the first row below shows.
  Options both = explore;
  both.format = "json";
  EXPECT_EQ(FormatIndex(both, kExploreFormats), 3u);
  // What no printer of the command takes, said with the formats it has.
  const struct {
    bool json;
    const char* format;
    // Points at one of the two lists above, because the same format can be good for one command
    // and refused for another: markdown is in explore's list but not in diff's.
    const std::vector<std::string>* formats;
    const char* error;
  } refused[] = {
      {true, "markdown", &kExploreFormats, "--json is --format json; it does not go with --format markdown"},
      {false, "markdown", &kDiffFormats, "unknown format \"markdown\" (text or json)"},
      {false, "xml", &kExploreFormats, "unknown format \"xml\" (text, markdown, csv or json)"},
  };
  for (const auto& row : refused) {
    // Starts from options with neither --json nor a format, so that the row's two values alone
    // decide the outcome.
    Options options = plain;
    options.json = row.json;
    options.format = row.format;
    try {
      // The index is dropped because the call must throw. Coming back at all is the failure,
      // reported on the next line with the error that was expected.
      FormatIndex(options, *row.formats);
      ADD_FAILURE() << row.error;
    } catch (const InputError& error) {
      EXPECT_STREQ(error.what(), row.error);
    }
  }

  const Options list = ParseCommandLine({"list", "features", "--module=m", "--json"}).options;
  EXPECT_EQ(list.command, "list");
  EXPECT_EQ(list.module, "m");
  EXPECT_EQ(list.arguments, (Args{"features"}));
  EXPECT_TRUE(list.json);
}

TEST(CommandLine, PrintsHelpForEachCommandAndTheVersion) {
  const struct {
    Args args;
    std::vector<std::string> shows;
    // Texts that must not appear, which catches an option or exit status of one command leaking
    // into the help of another. The exit statuses are written with their surrounding spaces, as in
    // "  1   ", so that a digit elsewhere in the help does not match.
    std::vector<std::string> leavesOut;
  } cases[] = {
      {{"--help"},
       {"Usage: kvhost [OPTIONS] [COMMAND]", "Commands:", "list", "run", "play", "--version", "Exit status:"},
       {"--installed"}},
      {{"-h"}, {"Commands:"}, {}},
      {{"run", "--help"},
       {"Usage: kvhost run", "--installed PRODUCT", "--language LANGUAGE", "--module FILE"},
       {"--junit"}},
      {{"play", "-h"}, {"Usage: kvhost play", "--junit FILE", "--quiet", "--update", "--json"}, {"--installed"}},
      {{"list", "--help"}, {"Usage: kvhost list", "SECTION"}, {"--real-computer", "--junit"}},
      {{"explore", "--help"}, {"Usage: kvhost explore", "--json", "--module FILE", "--format FORMAT"}, {"--cases"}},
      {{"diff", "--help"},
       {"Usage: kvhost diff", "--json", "--format FORMAT", "--cases", "--width COLUMNS"},
       {"--module", "--html"}},
      {{"run", "InitSummary", "--bogus", "--help"}, {"Usage: kvhost run"}, {}},
      // Each command's help states its own exit statuses, and only its own.
      {{"run", "--help"}, {"  0   the action ran", "  2   bad input", "  70  "}, {"  1   "}},
      {{"play", "--help"}, {"  0   every scenario passed", "  1   an expectation was not met"}, {"differ"}},
      {{"list", "--help"}, {"  1   the module lacks an action"}, {"expectation"}},
      {{"explore", "--help"}, {"  0   the tables are written", "  2   bad input"}, {"  1   "}},
      {{"diff", "--help"}, {"  0   A and B agree on every case", "  1   A and B differ"}, {"expectation"}},
      {{"--help"},
       {"  1   list: the module lacks an action; play: an expectation was not met, the coverage is under "
        "--fail-under, or --update --check would change a file; diff: A and B differ"},
       {}},
  };
  for (const auto& row : cases) {
    // Help is returned as text instead of being thrown as an error, even when an unknown option
    // such as --bogus stands before --help.
    const CommandLine line = ParseCommandLine(row.args);
    for (const std::string& text : row.shows) {
      EXPECT_NE(line.text.find(text), std::string::npos) << Joined(row.args) << " lacks " << text << ":\n" << line.text;
    }
    for (const std::string& text : row.leavesOut) {
      EXPECT_EQ(line.text.find(text), std::string::npos) << Joined(row.args) << " shows " << text;
    }
  }
  // The version the build gives kvhost, as the build gives it to the tests.
  EXPECT_EQ(ParseCommandLine({"--version"}).text, "kvhost " KV_VERSION "\n");
}

TEST(CommandLine, SaysTheSameForEveryUnknownOption) {
  // The list covers one and two dashes, short and long names, and a value after an equals sign;
  // "-verbose" must be reported whole, not as its first letter.
  for (const std::string option : {"-x", "--x", "-verbose", "--verbose", "--verbose=3"}) {
    // The message names the option without its value: "--verbose=3" is cut to "--verbose". Without
    // an equals sign find gives npos, and substr then keeps the whole text.
    const std::string name = option.substr(0, option.find('='));
    EXPECT_EQ(ErrorOf({option}), "unknown option " + name + " (kvhost --help shows the commands and options)");
    for (const std::string command : {"list", "run", "play"}) {
      // Once a command is known, the hint points to that command's own help instead of the general
      // one.
      EXPECT_EQ(ErrorOf({command, option}),
                "unknown option " + name + " (kvhost " + command + " --help shows its options)")
          << command << " " << option;
    }
  }
}

// Each message is compared whole, so a change of wording has to be made here too. Products count
// as given twice by what they mean, not by spelling: "kiosk" clashes with "Tavro Kiosk" and
// "server" with "SERVER", and the message quotes both as typed. The number rows sit just outside
// their ranges, such as 100001 for a width of at most 100000.
TEST(CommandLine, RefusesWhatItCannotFollow) {
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{}, "no command: list, run, play, explore or diff (kvhost --help shows the commands and options)"},
      {{"frob"}, "unknown command \"frob\" (list, run, play, explore or diff)"},
      {{"run", "X", "--junit", "r.xml"}, "--junit is not an option of run (kvhost run --help shows its options)"},
      {{"list", "--windows", "7"}, "--windows is not an option of list (kvhost list --help shows its options)"},
      {{"--real-computer", "list"}, "--real-computer is not an option of list (kvhost list --help shows its options)"},
      {{"--quiet", "run", "X"}, "--quiet is not an option of run (kvhost run --help shows its options)"},
      {{"--installed", "kiosk", "play", "a.json"},
       "--installed is not an option of play (kvhost play --help shows its options)"},
      {{"--installed", "kiosk", "run", "X", "--installed", "kiosk"},
       "the product kiosk is given twice: --installed kiosk and --installed kiosk"},
      {{"run", "X", "--windows", "7", "--windows=xp"},
       "--windows is given twice (kvhost run --help shows its options)"},
      {{"--module", "a", "list", "--module", "b"}, "--module is given twice (kvhost list --help shows its options)"},
      {{"run", "X", "--installed", "kiosk", "--access-denied", "Tavro Kiosk"},
       "the product kiosk is given twice: --installed kiosk and --access-denied Tavro Kiosk"},
      {{"run", "X", "--installed", "server", "--installed", "SERVER"},
       "the product server is given twice: --installed server and --installed SERVER"},
      {{"run", "X", "--installed", "kioskk"},
       "unknown product \"kioskk\" (one of workstation, kiosk, server, admin-tools)"},
      {{"run", "X", "--language", "xx"},
       "unknown language \"xx\" (a name such as de, de-AT or zh-TW, or a language id such as 0x0C07; kvhost list "
       "languages shows the names)"},
      {{"run", "X", "--windows", "vista2"},
       "unknown Windows version \"vista2\" (one of 2000, xp, xp-x64, 2003, vista, 7, 8, 8.1, 10, 11 or major.minor[.build])"},
      {{"run", "X", "--refuse", "IUnknown"}, "unknown interface \"IUnknown\" (HostApi or HostApiBasic)"},
      {{"play", "a.json", "--color", "sometimes"}, "--color is auto, always or never, not \"sometimes\""},
      {{"--real-computer", "run", "X", "--language", "de"},
       "--language describes the simulated computer; --real-computer uses the machine instead"},
      {{"play", "a.json", "--update", "--real-computer"},
       "--update writes what the module does on the simulated computer; it does not take --real-computer"},
      {{"diff", "a", "b", "--module", "m"}, "--module is not an option of diff (kvhost diff --help shows its options)"},
      {{"diff", "a", "b", "--width", "wide"},
       "--width takes a number of columns from 0 (lines whole) to 100000, not \"wide\""},
      {{"diff", "a", "b", "--width", "100001"},
       "--width takes a number of columns from 0 (lines whole) to 100000, not \"100001\""},
      {{"explore", "--max-cases", "0"}, "--max-cases takes a number from 1 to 100000000, not \"0\""},
      {{"play", "a.json", "--json", "--junit", "-"},
       "--json and --junit - both want standard output: write the report to a file"},
  };
  for (const auto& row : cases) EXPECT_EQ(ErrorOf(row.args), row.error) << Joined(row.args);
  // A value that is missing is CLI11's to say; it names the option and the help.
  const std::string missing = ErrorOf({"run", "X", "--windows"});
  // Only the two parts that matter are searched for, so the library may word the rest of its
  // message as it likes.
  EXPECT_NE(missing.find("--windows"), std::string::npos) << missing;
  EXPECT_NE(missing.find("(kvhost run --help shows its options)"), std::string::npos) << missing;
}

TEST(Console, ColoursOnlyATerminalAndNeverUnderNoColor) {
  const struct {
    ColourChoice choice;
    bool terminal;
    // Null and the empty text both leave colour on; "1" turns it off, but only for kAuto. kAlways
    // colours even with "1" and no terminal, and kNever wins over a terminal.
    const char* noColour;
    bool coloured;
  } cases[] = {
      {ColourChoice::kAuto, true, nullptr, true}, {ColourChoice::kAuto, true, "", true},
      {ColourChoice::kAuto, true, "1", false},    {ColourChoice::kAuto, false, nullptr, false},
      {ColourChoice::kAlways, false, "1", true},  {ColourChoice::kNever, true, nullptr, false},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(UseColour(cases[i].choice, cases[i].terminal, cases[i].noColour), cases[i].coloured) << "case " << i;
  }
}

// The four rows fit one rule: progress needs standard error to be a terminal, and is dropped when
// the trace is written to an output that is a terminal as well.
TEST(Console, ShowsProgressOnATerminalThatDoesNotShowTheTrace) {
  const struct {
    bool errorTerminal;
    bool outputTerminal;
    bool traceOnOutput;
    bool shown;
  } cases[] = {
      {true, false, true, true},     // the trace goes to a file
      {true, true, false, true},     // --quiet, --json or --junit - on the terminal
      {true, true, true, false},     // the trace itself shows the progress
      {false, false, false, false},  // standard error is a log
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(ShowProgress(cases[i].errorTerminal, cases[i].outputTerminal, cases[i].traceOnOutput), cases[i].shown)
        << "case " << i;
  }
}

// Reads back what was written to a temporary stream. The flush and rewind are required by the C
// library between writing and reading the same stream, and the rewind also moves from the end back
// to the start.
std::string Contents(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[256];
  // Stops at the first read that gives nothing; a short last block is appended by its real length
  // n, so no stale buffer bytes get in.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
  return text;
}

TEST(Console, ClearsItsProgressLineBeforeAnythingElseIsWritten) {
  std::FILE* output = std::tmpfile();
  std::FILE* error = std::tmpfile();
  ASSERT_NE(output, nullptr);
  ASSERT_NE(error, nullptr);
  {
    // With both delays at zero each progress text is due at once, so the expected bytes do not
    // depend on the clock. The inner block matters as well: the console clears its last line when
    // it is destroyed, and that must happen before the streams are read.
    Console console(output, error, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    console.Progress("not shown: progress is off");
    console.EnableProgress(true);
    console.Progress("kvhost: a.json: step 1 of 20");
    console.Progress("kvhost: a.json: step 2");
    // The escape byte and the line break must come out as visible text, so that a problem stays on
    // one line and cannot change the terminal's colours.
    console.Problem("b.json:1:1: \x1b[31mred\nline");
    // Follows a problem that has already cleared the progress line, so this write adds nothing to
    // the error stream.
    console.Out("trace\n");
    console.Progress("kvhost: c.json");
  }
  // The first text takes 28 columns and the second 22, so six spaces cover the rest. The clearing
  // then needs only 22 spaces, the width of the line as it stands now.
  EXPECT_EQ(Contents(error),
            "\rkvhost: a.json: step 1 of 20"
            "\rkvhost: a.json: step 2      "  // the longer line's end is covered
            "\r                      \r"      // and the line cleared before the problem
            "kvhost: b.json:1:1: \\u001b[31mred\\nline\n"
            "\rkvhost: c.json\r              \r");  // cleared when the console goes
  EXPECT_EQ(Contents(output), "trace\n");
  std::fclose(output);
  std::fclose(error);
}

TEST(Console, ShowsProgressSeldomAndWithinANarrowTerminal) {
  std::FILE* output = std::tmpfile();
  std::FILE* error = std::tmpfile();
  ASSERT_NE(error, nullptr);
  const std::string wide(100, 'w');
  {
    // The first delay is how long the work must have run before progress shows, the second the
    // least time between two texts. An hour for the second makes the next call come too soon on
    // any machine.
    Console console(output, error, std::chrono::milliseconds(0), std::chrono::hours(1));
    console.EnableProgress(true);
    console.Progress(wide);
    console.Progress("not shown: too soon after the last one");
    // Clearing the line also lifts the wait between texts, so the next one appears although the
    // hour has not passed.
    console.EndProgress();
    console.Progress("shown: the line was cleared");
  }
  // The 100 letters are cut to 79 and cleared with 79 spaces. Two carriage returns meet in the
  // middle: one ends the clearing, the other starts the next text.
  EXPECT_EQ(Contents(error), "\r" + wide.substr(0, 79) + "\r" + std::string(79, ' ') + "\r" +
                                 "\rshown: the line was cleared\r" + std::string(27, ' ') + "\r");
  {
    std::FILE* late = std::tmpfile();
    // Here the first delay is the hour, so even the first text is held back and the stream stays
    // empty.
    Console console(output, late, std::chrono::hours(1), std::chrono::milliseconds(0));
    console.EnableProgress(true);
    console.Progress("not shown: the work has not taken long yet");
    EXPECT_EQ(Contents(late), "");
    std::fclose(late);
  }
  std::fclose(output);
  std::fclose(error);
}

TEST(Console, MeasuresTheProgressLineInTerminalColumns) {
  std::FILE* output = std::tmpfile();
  std::FILE* error = std::tmpfile();
  ASSERT_NE(error, nullptr);
  // 50 wide characters take 100 columns: 39 of them fit in 79 (a 40th would take 80), and the
  // line is cleared with as many spaces as it took columns, not bytes.
  std::string wide;
  // One character of three UTF-8 bytes that fills two terminal columns, so counting bytes,
  // characters or columns gives three different results.
  for (int i = 0; i < 50; ++i) wide += "\xe6\x97\xa5";
  {
    Console console(output, error, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    console.EnableProgress(true);
    console.Progress("kvhost: " + wide);
    // Eleven columns but thirteen bytes, since each accented letter takes two bytes. The plain t
    // ends the hex escape before it because it is not a hex digit.
    console.Progress("kvhost: \xc3\xa9t\xc3\xa9");
  }
  // The prefix takes 8 of the 79 columns, and the 71 left hold 35 wide characters, or 105 bytes,
  // which makes 78 columns in all. The second text therefore needs 78 - 11 = 67 spaces to cover
  // the first, and 11 to be cleared itself.
  EXPECT_EQ(Contents(error), "\rkvhost: " + wide.substr(0, 35 * 3) + "\rkvhost: \xc3\xa9t\xc3\xa9" +
                                 std::string(78 - 11, ' ') + "\r" + std::string(11, ' ') + "\r");
  std::fclose(output);
  std::fclose(error);
}

TEST(Console, RemembersTheFirstWriteThatFailed) {
  const std::string path = TemporaryPath("kvhost-console-test", ".txt").u8string();
  // The file has to exist before it can be opened for reading only.
  WriteWholeFile(path, "");
  // A stream opened for reading refuses writes, which gives a dependable output failure without
  // needing a full disk.
  std::FILE* readOnly = std::fopen(path.c_str(), "rb");
  std::FILE* error = std::tmpfile();
  ASSERT_NE(readOnly, nullptr);
  {
    Console console(readOnly, error, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    // An empty text means that no write has failed so far.
    EXPECT_EQ(console.outputFailure(), "");
    console.Out("lost");
    const std::string failure = console.outputFailure();
    EXPECT_NE(failure, "");
    console.Out("lost again");
    // A second failed write must leave the remembered message as it was.
    EXPECT_EQ(console.outputFailure(), failure);
  }
  // Closed before the file is removed, because Windows does not normally delete a file that is
  // still open.
  std::fclose(readOnly);
  std::fclose(error);
  std::filesystem::remove(std::filesystem::u8path(path));
}

}  // namespace

}  // namespace kvhost
