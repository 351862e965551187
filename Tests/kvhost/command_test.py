#!/usr/bin/env python3
"""kvhost's commands as its users meet them: each case runs the real program
from the source root and compares its exit status, its whole standard output
and its whole standard error with what Tests/kvhost/golden/ says they are.

    KVHOST="wine|build/bin/kvhost.exe" python3 Tests/kvhost/command_test.py [-k NAME] [--update]

KVHOST is the command, its parts joined by "|"; KVHOST_PLATFORM is windows
for kvhost.exe (a golden file NAME.windows.out stands for NAME.out there);
KVHOST_VERSION is the project's version, written {version} in the golden
files. A case expects nothing on a stream that has no golden file. Measured
times read 0. An update case plays `--update` over copies of scenarios in a
folder of its own, written {work}, and compares each rewritten file with
golden/NAME.FILE too. A failure shows the expected and the actual text side by side.

--update writes what kvhost prints into the golden files: review every line
of `git diff` before committing one.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GOLDEN = os.path.join(HERE, "golden")
T = "Tests/kvhost"
EXAMPLES = sorted("examples/" + name for name in os.listdir(os.path.join(ROOT, "examples")) if name.endswith(".json"))

# name, arguments, exit status, environment
CASES = [
    ("version", ["--version"], 0),
    ("help", ["--help"], 0),
    ("help.run", ["run", "--help"], 0),
    ("help.play", ["play", "--help"], 0),
    ("help.explore", ["explore", "--help"], 0),
    ("examples.together", ["play"] + EXAMPLES, 0),
] + [
    ("examples." + os.path.basename(example)[:-5], ["play", example], 0) for example in EXAMPLES
] + [
    ("scenario." + name, ["play", "%s/%s.json" % (T, name)], 0)
    for name in ("samples", "simulated-registry", "windows-version", "long-value")
] + [
    # list: the 23 actions in order, then every name a scenario can use.
    ("list.actions", ["list", "actions"], 0),
    ("list.all", ["list"], 0),
    ("list.json", ["list", "--json", "products", "features", "languages", "windows"], 0),
    ("error.list_section", ["list", "drivers"], 2),
    # run: every host call in the order it happened, the result, then what changed.
    ("run.trace", ["run", "Clicked_TavroWS", "TAVROWS=true", "FEATURE[TavroWS].installState=0"], 0),
    ("run.json", ["run", "--json", "InitSummary", "FEATURE[TavroWS].actionState=install",
                  "FEATURE[Felica].actionState=install", "--language", "de-AT", "--installed", "kiosk"], 0),
    ("run.null_host", ["run", "InitSummary", "--null-host"], 0),
    ("run.without_host_api", ["run", "InitSummary", "--refuse", "HostApi"], 0),
    ("run.without_host_api_basic", ["run", "KVSuiteExt_Validate", "--refuse", "HostApiBasic"], 0),
    ("run.dialog", ["run", "ShowMaintDriversModal"], 0),
    ("run.access_denied", ["run", "InitAdminFeatures", "--access-denied", "admin-tools", "--installed", "server"], 0),
    ("run.language_described", ["run", "InitMaintSummary", "--language", "0x0C07"], 0),
    # Without --language the simulated computer speaks English, whatever the machine's locale.
    ("run.language_default", ["run", "Clicked_TavroWS", "TAVROWS=true", "--installed", "kiosk"], 0,
     {"LC_ALL": "de_DE.UTF-8"}),
] + [
    # The message boxes in the language asked for, by name or id: a specific
    # language reads its primary language's texts, one the table lacks English.
    ("run.language_" + language, ["run", action, checkbox + "=true", "--installed", product, "--language", language], 0)
    for language, product, action, checkbox in [
        ("fr", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("0x0007", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("0x0407", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("0x0c07", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("de-AT", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("fr-CA", "workstation", "Clicked_TavroKiosk", "TAVROKIOSK"),
        ("ru", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("0x0419", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("en-GB", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("ja", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("ZH-tw", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("2052", "kiosk", "Clicked_TavroWS", "TAVROWS"),
        ("ko", "kiosk", "Clicked_TavroWS", "TAVROWS"),
    ]
] + [
    # Bad input: one line that says where, exit status 2, and a file that
    # cannot be played is the same line in the trace.
    ("error.malformed_scenario", ["play", T + "/malformed.json"], 2),
    ("error.unreadable_scenario", ["play", T + "/absent.json"], 2),
    ("error.unknown_action", ["run", "Clicked_Nobody"], 2),
    ("error.unknown_action_in_scenario", ["play", T + "/unknown-action.json"], 2),
    ("error.unknown_language", ["run", "InitMaintSummary", "--language", "xx"], 2),
    ("error.unknown_language_in_scenario", ["play", T + "/unknown-language.json"], 2),
    ("error.missing_module", ["--module", "nowhere/KVSuiteExt-missing", "list"], 2),
    ("error.not_a_module", ["--module", T + "/not-a-module.dll", "list"], 2),
    ("error.unknown_product", ["run", "Clicked_TavroWS", "--installed", "kioskk"], 2),
    ("error.product_given_twice", ["run", "Clicked_TavroWS", "--installed", "kiosk", "--access-denied", "Tavro Kiosk"],
     2),
    ("error.unknown_windows", ["run", "InitClientFeatures", "--windows", "vista2"], 2),
    ("error.unknown_option", ["list", "--verbose"], 2),
    ("error.unknown_short_option", ["list", "-v"], 2),
    ("error.unknown_command", ["lsit"], 2),
    ("error.no_command", [], 2),
    ("error.option_of_another_command", ["run", "InitSummary", "--junit", "report.xml"], 2),
    ("error.real_and_simulated", ["--real-computer", "run", "InitSummary", "--language", "de"], 2),
    ("error.property_without_value", ["run", "Clicked_TavroWS", "TAVROWS"], 2),
    ("error.html_of_run", ["run", "InitSummary", "--html", "report.html"], 2),
    # Many scenarios in one run: a file that cannot be played is reported and
    # counted, the others still play.
    ("many.malformed_among_good", ["play", "examples/first-installation.json", T + "/malformed.json",
                                   T + "/unknown-action.json", "examples/admin-tools.json"], 2),
    # --quiet: the failures and the count, nothing of what passed.
    ("many.quiet", ["play", "--quiet", "examples/first-installation.json", T + "/unmet-expectation.json",
                    "examples/maintenance.json"], 1),
    # An unmet expectation: the step and expected beside actual; the scenario
    # stops there, the next one still plays.
    ("unmet.trace", ["play", T + "/unmet-expectation.json"], 1),
    ("unmet.json", ["play", "--json", T + "/unmet-expectation.json", "examples/admin-tools.json",
                    T + "/malformed.json"], 2),
    # --junit - writes the report alone to standard output; the count goes to standard error.
    ("junit.standard_output", ["play", "--junit", "-", "examples/kiosk-beside-workstation.json",
                               T + "/unmet-expectation.json"], 1),
    # Control characters from a scenario never reach a terminal as they are.
    ("control_characters", ["play", T + "/control-characters.json"], 0),
    ("control_characters.junit", ["play", "--junit", "-", T + "/control-characters.json"], 0),
    ("colour.always", ["play", "--color", "always", "examples/kiosk-beside-workstation.json"], 0),
    # A report that cannot be written is an error, after the trace (or the tables).
    ("html.cannot_write", ["play", "--html", "nowhere/report.html", "examples/kiosk-beside-workstation.json"], 2),
    ("html.explore_cannot_write", ["explore", "--html", "nowhere/explore.html", "ShowDriversModal"], 2),
    # explore: each action's cases joined into rows, in each format.
    ("explore.text", ["explore", "Clicked_TavroWS"], 0),
    ("explore.markdown", ["explore", "--format", "markdown", "ValidateTavroAdminTool"], 0),
    ("explore.csv", ["explore", "--format", "csv", "ShowDriversModal", "Clicked_Felica"], 0),
    ("explore.json", ["explore", "--format", "json", "KVSuiteExt_Evaluate"], 0),
    ("explore.bounded", ["explore", "InitMaintSummary"], 0),
    ("explore.all_languages", ["explore", "--all-languages", "ValidateTavroKiosk"], 0),
    ("error.explore_format", ["explore", "--format", "html"], 2),
    ("error.explore_bound", ["explore", "--max-cases", "0"], 2),
    ("error.diff_one_side", ["diff", "examples/first-installation.json"], 2),
    # Expectations check only the parts they give.
    ("partial.messages", ["play", T + "/partial-messages.json"], 0),
    ("partial.message_unmet", ["play", T + "/partial-message-unmet.json"], 1),
    ("partial.message_unmet.json", ["play", "--json", T + "/partial-message-unmet.json"], 1),
    # A bad value is placed at the value, not at its key.
    ("error.bad_value_place", ["play", T + "/bad-value.json"], 2),
]

# --update on a copy of each scenario, in a folder of its own written {work}:
# what it says, and the rewritten file's bytes in golden/NAME.json.
# name, scenarios, options, exit status
UPDATES = [
    # Wrong expectations rewritten and named; partial ones that held filled in, not changed.
    ("update.wrong_expectations", ["update-wrong.json", "partial-messages.json"], ["--quiet"], 0),
]

TIMES = [(re.compile(r'("seconds": )[0-9.e+-]+'), r"\g<1>0"), (re.compile(r'( time=")[0-9.e+-]+(")'), r"\g<1>0\g<2>")]


def untimed(text):
    for pattern, replacement in TIMES:
        text = pattern.sub(replacement, text)
    return text


def side_by_side(expected, actual):
    """Both texts in two columns, lines aligned, each line that differs marked."""
    left, right = expected.split("\n"), actual.split("\n")
    width = min(100, max([len("expected")] + [len(line) for line in left]))
    rows = ["   %-*s | %s" % (width, "expected", "actual")]
    for tag, a0, a1, b0, b1 in difflib.SequenceMatcher(a=left, b=right, autojunk=False).get_opcodes():
        for k in range(max(a1 - a0, b1 - b0)):
            l = left[a0 + k] if a0 + k < a1 else ""
            r = right[b0 + k] if b0 + k < b1 else ""
            rows.append("%s %-*s | %s" % (" " if tag == "equal" else "*", width, l, r))
    return "\n".join(rows)


class Commands(unittest.TestCase):
    maxDiff = None
    update = False

    def golden(self, name, stream):
        platform = os.environ.get("KVHOST_PLATFORM", "")
        for candidate in ([name + "." + platform + "." + stream] if platform else []) + [name + "." + stream]:
            path = os.path.join(GOLDEN, candidate)
            if os.path.exists(path):
                return path
        return None

    def check(self, name, args, status, env=None, work=None, written=()):
        command = os.environ["KVHOST"].split("|")
        done = subprocess.run(command + args, cwd=ROOT, capture_output=True, stdin=subprocess.DEVNULL,
                              env=dict(os.environ, WINEDEBUG="-all", **(env or {})), timeout=300)
        version = os.environ.get("KVHOST_VERSION", "")
        problems = []
        if done.returncode != status:
            problems.append("exit status %d, expected %d" % (done.returncode, status))
        outputs = [("out", done.stdout), ("err", done.stderr)]
        for file in written:
            with open(os.path.join(work, file), "rb") as f:
                outputs.append((file, f.read()))
        for stream, data in outputs:
            actual = untimed(data.decode("utf-8", "backslashreplace"))
            if work:
                actual = actual.replace(work, "{work}")
            path = self.golden(name, stream)
            if self.update:
                if actual or path:
                    path = path or os.path.join(GOLDEN, name + "." + stream)
                    with open(path, "w", encoding="utf-8", newline="") as f:
                        f.write(actual.replace(version, "{version}") if version else actual)
                continue
            expected = ""
            if path:
                with open(path, encoding="utf-8", newline="") as f:
                    expected = f.read().replace("{version}", version)
            if actual != expected:
                where = os.path.relpath(path, ROOT) if path else "(no golden file: nothing expected)"
                what = {"out": "standard output", "err": "standard error"}.get(stream, stream)
                problems.append("%s differs from %s:\n%s" % (what, where, side_by_side(expected, actual)))
        if problems:
            self.fail("kvhost %s\n%s" % (" ".join(args), "\n".join(problems)))


def add_case(name, args, status, env=None):
    setattr(Commands, "test_" + name, lambda self: self.check(name, args, status, env))


def add_update(name, scenarios, options, status):
    def test(self):
        with tempfile.TemporaryDirectory(prefix="kvhost-update-") as work:
            for scenario in scenarios:
                shutil.copyfile(os.path.join(HERE, scenario), os.path.join(work, scenario))
            args = ["play", "--update"] + options + [os.path.join(work, scenario) for scenario in scenarios]
            self.check(name, args, status, work=work, written=scenarios)

    setattr(Commands, "test_" + name, test)


for case in CASES:
    add_case(*case)
for update in UPDATES:
    add_update(*update)

if __name__ == "__main__":
    if "--update" in sys.argv:
        sys.argv.remove("--update")
        Commands.update = True
    unittest.main()
