#!/usr/bin/env python3
"""kvhost's commands as its users meet them: each case runs the real program
from the source root and compares its exit status, its whole standard output
and its whole standard error with what Tests/kvhost/golden/ says they are.

    KVHOST="wine|build/bin/kvhost.exe" python3 Tests/kvhost/command_test.py [-k NAME] [--update]

KVHOST is the command, its parts joined by "|"; KVHOST_PLATFORM is windows
for kvhost.exe (a golden file NAME.windows.out stands for NAME.out there);
KVHOST_VERSION is the project's version, written {version} in the golden
files. A case expects nothing on a stream that has no golden file. Measured
times read 0 (in JUnit, each digit). A failure shows the expected and the
actual text side by side.

A case that needs more than arguments says so with With(...): a folder of
its own, written {out} in its arguments and in the golden files; the files
it writes there, each compared with its golden file NAME.FILE; the XML
among them checked well-formed (KVHOST_XMLCHECK); another program
(KVHOST_CRASHCHECK); standard output sent to a file (/dev/full); a
terminal of its own, which carries both streams as one. diff's cases take
the module and its changed copy from KVHOST_MODULE and KVHOST_CHANGED_MODULE;
in the Windows tree the DLL is held against KVHOST_NATIVE (the native
kvhost) and KVHOST_WASM (node|kvhost.js), each case skipped without them.
CMakeLists.txt sets them all.

--update writes what kvhost prints into the golden files: review every line
of `git diff` before committing one.
"""

import difflib
import fcntl
import json
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GOLDEN = os.path.join(HERE, "golden")
T = "Tests/kvhost"
MODULE = ".dll" if os.environ.get("KVHOST_PLATFORM") == "windows" else ".so"
SHIPPED, CHANGED, ADMIN_CLEARS, LABEL = ("KVSuiteExt" + name + MODULE
                                         for name in ("", "-changed", "-admin-clears", "-label"))
EXAMPLES = sorted("examples/" + name for name in os.listdir(os.path.join(ROOT, "examples")) if name.endswith(".json"))

RECORDED = T + "/golden/record.update.record-me.json"
# diff takes a few actions, to keep the run short: the unit tests compare all 23.
DIFF_ACTIONS = ["Clicked_TavroWS", "Clicked_TavroKiosk", "Clicked_TavroAdminTool", "ValidateTavroWS", "InitSummary"]
# In every language, the actions that show each of the module's texts.
LANGUAGE_ACTIONS = ["ValidateTavroWS", "ValidateTavroKiosk", "ValidateTavroAdminTool", "InitMaintSummary"]
H = T + "/hostile"
GOOD = T + "/samples.json"
# The module that misbehaves on purpose (hostile/HostileModule.cpp), copied into the case's folder.
HOSTILE_MODULE = "{out}/KVSuiteExt-hostile"


def hostile_module(out):
    copy_module("KVHOST_HOSTILE_MODULE", out, "KVSuiteExt-hostile")


def copy_into(*files):
    """A prepare step: each (source, name) copied into the case's folder."""
    def prepare(out):
        for source, name in files:
            shutil.copyfile(os.path.join(ROOT, source), os.path.join(out, name))
    return prepare


def scenarios_in(folder, *files):
    """A prepare step: each (source, name) copied into {out}/FOLDER."""
    def prepare(out):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
        for source, name in files:
            shutil.copyfile(os.path.join(ROOT, source), os.path.join(out, folder, name))
    return prepare


def links(*pairs):
    """A prepare step: each (name, target) a symbolic link in {out}; a target that is a pair (file, text) is
    written first, with that text."""
    def prepare(out):
        for name, target in pairs:
            if isinstance(target, tuple):
                target, text = target
                with open(os.path.join(out, target), "w", encoding="utf-8") as f:
                    f.write(text)
            os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
            os.symlink(target, os.path.join(out, name))
    return prepare


def steps(*prepares):
    """The prepare steps one after the other."""
    def prepare(out):
        for one in prepares:
            one(out)
    return prepare


# A scenario in a layout of its own, its lines ending in CR LF: --update keeps
# every byte the module does not change, and writes a format character that
# the module echoes escaped.
OWN_TEXT = "\r\n".join([
    "{",
    '  "name":"Its own text kept",',
    '  "computer": { "products": { "workstation": "installed" } },',
    '  "properties": {"FEATURE[TavroKiosk].installState": "0",',
    '                 "FEATURE[TavroWS].installState": "0"},',
    '  "steps": [',
    '    {"set": {"TAVROWS": "true\\u202e\\u2066\\u200b"},  "action": "Clicked_TavroWS"},',
    "    {",
    '      "click": {"TAVROKIOSK": "true"},',
    '      "expect": {',
    '        "result":   "S_OK",',
    """        "log": [ "TAVROKIOSK = 'true'",  "Tavro WS is installed" ],""",
    '        "messages": [{"style": 48}],',
    '        "properties": {"TAVROKIOSK": "wrong"}',
    "      }",
    "    },",
    '    "InitSummary"',
    "  ]",
    "}",
    "",
])


def own_text(out):
    with open(os.path.join(out, "own-text.json"), "w", encoding="utf-8", newline="") as f:
        f.write(OWN_TEXT)


def damaged_modules(out):
    """The module cut short, and copies whose headers or exports point outside the file or the image."""
    with open(program("KVHOST_MODULE")[0], "rb") as f:
        image = bytearray(f.read())
    damaged = {"cut": image[:len(image) // 2]}
    u32 = lambda at: struct.unpack_from("<I", image, at)[0]
    if image[:2] == b"MZ":
        pe = u32(0x3C)
        optional = pe + 24
        sections = optional + struct.unpack_from("<H", image, pe + 20)[0]
        count = struct.unpack_from("<H", image, pe + 6)[0]

        def offset(rva):
            for at in range(sections, sections + 40 * count, 40):
                if u32(at + 12) <= rva < u32(at + 12) + u32(at + 16):
                    return u32(at + 20) + rva - u32(at + 12)
            raise AssertionError("no section holds 0x%x" % rva)
        damaged["exports"] = bytearray(image)
        struct.pack_into("<I", damaged["exports"], optional + 96, 0x7FFFFF00)
        damaged["names"] = bytearray(image)
        names = offset(u32(offset(u32(optional + 96)) + 32))
        struct.pack_into("<I", damaged["names"], names, 0x7FFFFF00)
        extension = ".dll"
    else:
        damaged["headers"] = bytearray(image)
        struct.pack_into("<Q", damaged["headers"], 0x20, len(image) + 4096)  # e_phoff of a 64-bit ELF file
        extension = ".so"
    for name, data in damaged.items():
        with open(os.path.join(out, name + extension), "wb") as f:
            f.write(data)


def explorations(out):
    """Explore's JSON of one action and of two, and copies of the first that no explore writes: with no action,
    with its action twice, with a key given twice."""
    explore_json(program("KVHOST"), out, "one.json", ["ShowDriversModal"])
    explore_json(program("KVHOST"), out, "two.json", ["ShowDriversModal", "ShowMaintDriversModal"])
    with open(os.path.join(out, "one.json"), encoding="utf-8") as f:
        text = f.read()
    document = json.loads(text)
    made = {"none.json": dict(document, actions=[]), "twice.json": dict(document, actions=document["actions"] * 2)}
    for name, content in made.items():
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            json.dump(content, f, indent=2)
    with open(os.path.join(out, "keys.json"), "w", encoding="utf-8") as f:
        f.write(text.replace('"format": 1,', '"format": 1,\n  "format": 1,', 1))


# name, arguments, exit status, where it runs (None: everywhere), and what
# else the case needs (With's fields). {out}/NAME is a file that LARGE makes.
HOSTILE = [
    ("quiet_before_the_command", ["--quiet", "play", GOOD], 0, None),
    # On a copy: --update writes the file it plays.
    ("update_before_the_command", ["--update", "--json", "play", "{out}/samples.json"], 0, None),
    ("null_host_before_the_command", ["--null-host", "run", "InitSummary"], 0, None),
    ("a_flag_of_another_command_before_it", ["--quiet", "run", "InitSummary"], 2, None),
    ("nested_100000_lists_deep", ["play", "{out}/deep-array.json", GOOD], 2, None),
    ("nested_100000_objects_deep", ["play", "{out}/deep-object.json", GOOD], 2, None),
    ("a_number_out_of_range", ["play", H + "/number-overflow.json", GOOD], 2, None),
    ("a_negative_number_out_of_range", ["play", H + "/negative-overflow.json", GOOD, "--json"], 2, None),
    ("a_latin1_byte_with_json", ["play", H + "/latin1.json", GOOD, "--json"], 2, None),
    ("a_style_beyond_32_bits", ["play", H + "/style-too-large.json", GOOD], 2, None),
    ("a_nul_in_an_actions_name", ["play", H + "/nul-in-action.json", GOOD], 2, None),
    ("a_format_character_in_a_click", ["play", H + "/format-in-click.json", GOOD], 2, None),
    ("more_steps_than_the_cap", ["play", "{out}/many-steps.json", GOOD], 2, None),
    ("more_properties_than_the_cap", ["play", "{out}/many-properties.json", GOOD], 2, None),
    # Right at the cap, and one past it: each named on purpose.
    ("properties_at_the_cap", ["play", "--quiet", "{out}/cap-properties.json"], 0, None),
    ("a_property_past_the_cap", ["play", "--quiet", "{out}/past-cap-properties.json"], 2, None),
    ("explores_json_with_a_style_beyond_32_bits", ["diff", H + "/explore-style.json", H + "/explore-style.json"], 2,
     None),
    ("explores_json_nested_too_deep", ["diff", "{out}/deep-array.json", H + "/explore-style.json"], 2, None),
    ("a_file_larger_than_the_cap", ["play", "{out}/too-large.json", GOOD], 2, None),
    # Wine gives a Windows program neither the device nor a name that is not UTF-8.
    ("dev_zero_as_a_scenario", ["play", "/dev/zero", GOOD], 2, ("native",)),
    ("a_file_name_with_byte_0xff_with_json", ["play", os.fsdecode(b"{out}/name-\xff.json"), "--json"], 0,
     ("native",)),
    # No file of the user's is lost: the report's name left out of a CI
    # command, a report over its scenario or over another report, a report
    # through a link, and checks that every one of them leaves the files as
    # they were. (Wine shows no link that leads nowhere: the report replaces
    # it there, and the file it named is not made either.)
    ("the_reports_name_left_out", ["play", "--quiet", "--junit", "{out}/scen/a.json", "{out}/scen/b.json"], 2, None,
     {"prepare": scenarios_in("scen", ("examples/first-installation.json", "a.json"), (GOOD, "b.json")),
      "unchanged": ["scen/a.json", "scen/b.json"]}),
    ("a_report_over_its_scenario", ["play", "--html", "{out}/s.json", "{out}/s.json"], 2, None,
     {"prepare": copy_into((GOOD, "s.json")), "unchanged": ["s.json"]}),
    ("two_reports_in_one_file", ["play", "--junit", "{out}/r", "--html", "{out}/r", GOOD], 2, None,
     {"absent": ["r"]}),
    ("a_scenario_updated_twice", ["play", "--update", "{out}/s.json", "{out}/./s.json"], 2, None,
     {"prepare": copy_into((T + "/update-wrong.json", "s.json")), "unchanged": ["s.json"]}),
    ("a_report_through_a_link", ["play", "--junit", "{out}/link.xml", GOOD], 2, None,
     {"prepare": links(("link.xml", ("victim.xml", "<?xml version=\"1.0\"?><mine/>\n"))),
      "unchanged": ["victim.xml"], "links": ["link.xml"]}),
    ("a_report_through_a_link_to_nowhere", ["play", "--junit", "{out}/link.xml", GOOD], 2, ("native",),
     {"prepare": links(("link.xml", "nowhere.xml")), "links": ["link.xml"], "absent": ["nowhere.xml"]}),
    ("a_report_through_a_link_to_nowhere_under_wine", ["play", "--junit", "{out}/link.xml", GOOD], 0, ("windows",),
     {"prepare": links(("link.xml", "nowhere.xml")), "absent": ["nowhere.xml"]}),
    # --update of a scenario that is a link rewrites the file it leads to and keeps the link.
    ("an_update_through_a_link", ["play", "--quiet", "--update", "{out}/links/s.json"], 0, None,
     {"prepare": steps(copy_into((T + "/update-wrong.json", "update-wrong.json")),
                       links(("links/s.json", "../update-wrong.json"))),
      "writes": {"update-wrong.json": "update.wrong_expectations"}, "links": ["links/s.json"]}),
    # A full disk: the scenario keeps its bytes, and nothing is left beside it.
    ("an_update_on_a_full_disk", ["play", "--quiet", "--update", "{out}/disk/update-wrong.json"], 2, None,
     {"full_disk": [T + "/update-wrong.json"], "writes": ["disk.txt"]}),
    # --update writes only what the module changed, where it stands, and
    # escapes the format characters it echoes; a second update leaves the bytes.
    ("an_update_keeps_the_files_text", ["play", "--quiet", "--update", "{out}/own-text.json"], 0, None,
     {"prepare": own_text, "writes": ["own-text.json"]}),
    ("an_update_of_its_own_output", ["play", "--quiet", "--update", "{out}/own-text.json"], 0, None,
     {"prepare": copy_into((T + "/golden/hostile.an_update_keeps_the_files_text.own-text.json", "own-text.json")),
      "writes": {"own-text.json": "hostile.an_update_keeps_the_files_text"}}),
    # A run that does not finish never ends with 0, 1 or 2, and says so: the
    # module ends the process, an action never returns (past --time-limit),
    # overflows its stack (a crash; the native sanitizers report that in their
    # own words, with status 70 too), or signals kvhost.
    ("a_module_that_calls_exit", ["play", "--real-computer", "--module", HOSTILE_MODULE, H + "/module-exits.json"],
     71, None, {"prepare": hostile_module}),
    ("a_module_that_ends_its_process", ["play", "--real-computer", "--module", HOSTILE_MODULE,
                                        H + "/module-exit-process.json"], 71, None, {"prepare": hostile_module}),
    ("an_action_that_never_returns", ["play", "--real-computer", "--module", HOSTILE_MODULE, "--time-limit", "1",
                                      H + "/module-hangs.json"], 124, None, {"prepare": hostile_module}),
    ("an_action_that_overflows_its_stack", ["play", "--real-computer", "--module", HOSTILE_MODULE,
                                            H + "/module-overflows.json"], 70, ("windows",),
     {"prepare": hostile_module}),
    ("an_action_that_signals_kvhost", ["play", "--real-computer", "--module", HOSTILE_MODULE,
                                       H + "/module-signals.json"], -15, ("native",), {"prepare": hostile_module}),
    # A module file cut short or damaged is refused before it is loaded.
    ("a_module_cut_short", ["--module", "{out}/cut" + MODULE, "list", "actions"], 2, None,
     {"prepare": damaged_modules}),
    ("a_shared_object_whose_program_headers_lie_beyond_it", ["--module", "{out}/headers.so", "list", "actions"], 2,
     ("native",), {"prepare": damaged_modules}),
    ("a_dll_whose_export_directory_lies_outside_it", ["--module", "{out}/exports.dll", "list", "actions"], 2,
     ("windows",), {"prepare": damaged_modules}),
    ("a_dll_whose_exported_name_lies_outside_it", ["--module", "{out}/names.dll", "list", "actions"], 2,
     ("windows",), {"prepare": damaged_modules}),
    # A pass of diff compares every action of both sides: one that a side
    # lacks differs, and an exploration that holds nothing, an action twice or
    # a key twice is bad input, as a scenario would be.
    ("a_diff_where_one_side_lacks_an_action", ["diff", "{out}/one.json", "{out}/two.json"], 1, None,
     {"prepare": explorations}),
    ("a_diff_of_an_exploration_of_no_action", ["diff", "{out}/none.json", "{out}/one.json"], 2, None,
     {"prepare": explorations}),
    ("a_diff_of_an_exploration_with_an_action_twice", ["diff", "{out}/one.json", "{out}/twice.json"], 2, None,
     {"prepare": explorations}),
    ("a_diff_of_an_exploration_with_a_key_twice", ["diff", "{out}/keys.json", "{out}/one.json"], 2, None,
     {"prepare": explorations}),
    ("a_diff_of_an_action_neither_side_has", ["diff", "{out}/one.json", "{out}/two.json", "InitSummary"], 2, None,
     {"prepare": explorations}),
    # Bytes that are not UTF-8 in a property given on the command line, as in a file.
    # (Wine hands a Windows program no argument that is not UTF-8.)
    ("a_property_argument_that_is_not_utf8", ["run", "InitSummary", os.fsdecode(b"TAVROWS=caf\xe9")], 2,
     ("native",)),
]


def many_properties():
    names = ["p"]
    for _ in range(17):  # 2^17 distinct names
        names = [name + letter for name in names for letter in "ab"]
    return "{\"properties\": {" + "".join('"%s": "", ' % name for name in names) + \
        '"Q": ""}, "steps": ["InitSummary"]}'


def properties_named_on_purpose(count):
    names = ['"p%d"' % i for i in range(count)]
    return '{"extraProperties": [%s], "properties": {%s}, "steps": ["InitSummary"]}' % (
        ", ".join(names), ", ".join(name + ': ""' for name in names))


# The large files are made when a case needs them, not kept in the repository.
LARGE = {
    "deep-array.json": lambda: "[" * 100000,
    "deep-object.json": lambda: '{"steps": ' + '{"a":' * 100000,
    "many-steps.json": lambda: '{"steps": [' + '"InitSummary", ' * 100000 + '"InitSummary"]}',
    "many-properties.json": many_properties,
    "too-large.json": lambda: " " * (33 << 20),
    os.fsdecode(b"name-\xff.json"): lambda: '{"steps": ["InitSummary"]}',
    "cap-properties.json": lambda: properties_named_on_purpose(100000),
    "past-cap-properties.json": lambda: properties_named_on_purpose(100001),
    "samples.json": lambda: open(os.path.join(ROOT, GOOD), encoding="utf-8").read(),
}


def made(args):
    """A prepare step: the files of LARGE that the arguments name."""
    def prepare(out):
        for arg in args:
            if arg.startswith("{out}/") and arg[len("{out}/"):] in LARGE:
                with open(os.path.join(out, arg[len("{out}/"):]), "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(LARGE[arg[len("{out}/"):]]())
    return prepare


def junit(args):
    """A play beside the good file gets a JUnit report, which holds the bad file as a case in error."""
    return args[0] == "play" and GOOD in args and "--json" not in args and "--junit" not in args


def program(variable):
    """The command that `variable` names, its parts joined by "|"; a relative path is from the source root."""
    return [os.path.join(ROOT, part) if os.path.exists(os.path.join(ROOT, part)) else part
            for part in os.environ[variable].split("|")]


def copy_module(variable, out, name=None):
    """The module that `variable` names copied into `out`: as NAME, which both builds load from NAME (.dll
    appended), or without a NAME under its own file name, as a reader of the build folder sees it."""
    source = program(variable)[0]
    target = os.path.basename(source) if name is None else name + (".dll" if source.endswith(".dll") else "")
    shutil.copyfile(source, os.path.join(out, target))


def modules(out):
    copy_module("KVHOST_MODULE", out, "KVSuiteExt")
    copy_module("KVHOST_CHANGED_MODULE", out, "KVSuiteExt-changed")


def beside(out):
    """The modules the tests build, under their own names."""
    for variable in ("KVHOST_MODULE", "KVHOST_CHANGED_MODULE", "KVHOST_ADMIN_CLEARS_MODULE", "KVHOST_LABEL_MODULE"):
        copy_module(variable, out)


def explore_json(command, out, name, args):
    """Writes `command`'s explore --format json of ARGS into out/NAME."""
    with open(os.path.join(out, name), "wb") as f:
        done = subprocess.run(command + ["explore", "--format", "json"] + args, cwd=out, stdout=f,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"),
                              timeout=600)
    if done.returncode != 0:
        raise AssertionError("%s: exit status %d\n%s" % (" ".join(command + ["explore"] + args), done.returncode,
                                                         done.stderr.decode("utf-8", "backslashreplace")))


def explored(out):
    """The modules, and explore's JSON of the module over the diff's actions in explored.json."""
    modules(out)
    explore_json(program("KVHOST"), out, "explored.json", DIFF_ACTIONS)


def native_explored(*args):
    """The DLL, and the native kvhost's explore JSON of ARGS (all actions when none) in native.json."""
    def prepare(out):
        if not os.environ.get("KVHOST_NATIVE"):
            raise unittest.SkipTest("no native kvhost (KVHOST_NATIVE): build the native preset first")
        copy_module("KVHOST_MODULE", out, "KVSuiteExt")
        explore_json(program("KVHOST_NATIVE"), out, "native.json", list(args))
    return prepare


def native_covered(out):
    """The native kvhost's play --coverage of the examples, its standard output in native-coverage.txt."""
    if not os.environ.get("KVHOST_NATIVE"):
        raise unittest.SkipTest("no native kvhost (KVHOST_NATIVE): build the native preset first")
    with open(os.path.join(out, "native-coverage.txt"), "wb") as f:
        done = subprocess.run(program("KVHOST_NATIVE") + ["play", "--coverage"] + EXAMPLES, cwd=ROOT, stdout=f,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=600)
    if done.returncode != 0:
        raise AssertionError("native play --coverage: exit status %d\n%s" % (
            done.returncode, done.stderr.decode("utf-8", "backslashreplace")))


def played_by_dll(other, args):
    """A prepare step: the DLL's kvhost (KVHOST, run from the source root) playing ARGS, its standard output in
    out/dll.out, for the build that OTHER names (KVHOST_NATIVE, KVHOST_WASM), which must print the same bytes."""
    def prepare(out):
        if not os.environ.get(other):
            raise unittest.SkipTest("no %s: build the native and wasm presets first" % other)
        done = subprocess.run(program("KVHOST") + args, cwd=ROOT, capture_output=True, stdin=subprocess.DEVNULL,
                              env=dict(os.environ, WINEDEBUG="-all"), timeout=300)
        with open(os.path.join(out, "dll.out"), "wb") as f:
            f.write(done.stdout)
    return prepare


def wasm_explored(out):
    """The WebAssembly kvhost's explore JSON in every language (KVHOST_WASM) in wasm.json."""
    if not os.environ.get("KVHOST_WASM"):
        raise unittest.SkipTest("no WebAssembly kvhost (KVHOST_WASM): build the wasm preset first")
    explore_json(program("KVHOST_WASM"), out, "wasm.json", ["--all-languages"])


class With:
    """What a case needs beyond its arguments and its environment.

    program: the variable that names the command (KVHOST, KVHOST_CRASHCHECK);
    prepare: called with the case's folder before the run, to make its inputs;
    cwd: the folder the command runs in, ROOT or "{out}";
    writes: files the command writes into {out}, each compared with its golden
    file NAME.FILE: a list of files, or a dict of each file to the case whose
    golden file it shares;
    xml: those of them that must be well-formed XML;
    stdout: a file that standard output goes to instead of the case;
    terminal: run on a terminal of its own (standard output carries both streams);
    columns: that terminal's width (default: 80);
    platforms: where the case runs (default: everywhere);
    same_as: a file in {out} that standard output must equal byte for byte,
    instead of a golden file (two builds that must agree);
    unchanged: files in {out} that must keep the bytes they had before the run;
    links: files in {out} that must still be symbolic links after it;
    absent: files in {out} that must not be there after it;
    full_disk: files copied onto a small file system of the case's own at
    {out}/disk, which is then filled up; after the run {out}/disk.txt says
    what is left there and which of the files kept their bytes (root only).
    """

    def __init__(self, env=None, program="KVHOST", prepare=None, cwd=ROOT, writes=(), xml=(), stdout=None,
                 terminal=False, columns=80, platforms=None, same_as=None, unchanged=(), links=(), absent=(),
                 full_disk=()):
        self.env = env or {}
        self.program = program
        self.prepare = prepare
        self.cwd = cwd
        self.writes = writes if isinstance(writes, dict) else {name: None for name in writes}
        self.xml = xml
        self.stdout = stdout
        self.terminal = terminal
        self.columns = columns
        self.platforms = platforms
        self.same_as = same_as
        self.unchanged = unchanged
        self.links = links
        self.absent = absent
        self.full_disk = full_disk


# name, arguments, exit status, environment or With(...)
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
    for name in ("samples", "simulated-registry", "windows-version", "long-value", "extra-properties")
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
    ("error.scenario_is_a_folder", ["play", T + "/hostile"], 2),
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
    # Every name is one kvhost knows: each that is not is reported with its
    # place and the name it most likely stands for, every one in the same run.
    ("error.misspelt_names", ["play", T + "/misspelt-names.json"], 2),
    ("error.misspelt_actions", ["explore", "Clicked_Felicia", "InitSumary", "InitSummary"], 2),
    ("error.misspelt_run", ["run", "Clicked_Felicia", "FELICIA=true", "FEATURE[Felica].instalState=0", "TAVROWS"], 2),
    ("run.extra_property", ["run", "Clicked_Felica", "FELICA=true", "SUITE_MODE=silent", "--extra-property",
                            "SUITE_MODE"], 0),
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
    # A property nobody wrote says so, and names the one a letter away that holds a value.
    ("unmet.not_written", ["play", T + "/unmet-not-written.json"], 1),
    ("unmet.not_written.json", ["play", "--json", T + "/unmet-not-written.json"], 1),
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
    ("junit.cannot_write", ["play", "--junit", "nowhere/report.xml", "examples/kiosk-beside-workstation.json"], 2),
    # A device that refuses the bytes when they are flushed: a report smaller than the
    # buffer is refused at close alone (Wine has no /dev/full).
    ("junit.full_device", ["play", "--quiet", "--junit", "/dev/full", T + "/extra-properties.json"], 2,
     With(platforms=("native",))),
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
    # A write that fails is an error, not a quiet success.
    ("full_disk.list", ["list"], 2, With(stdout="/dev/full")),
    ("full_disk.play", ["play", "examples/first-installation.json"], 2, With(stdout="/dev/full")),
    # On the real computer there is no kiosk product and no Windows XP: the same
    # scenarios fail there, so it is the simulated computer that the module saw.
    ("real_computer.registry", ["--real-computer", "play", T + "/simulated-registry.json"], 1),
    ("real_computer.version", ["--real-computer", "play", T + "/windows-version.json"], 1),
    # The JUnit report as a file: one suite per scenario, one case per step, the
    # file's relative path as the class, and a case in error for a file that
    # could not be played; and well-formed XML, which no golden text can show.
    ("junit.well_formed", ["play", "--junit", "{out}/report.xml", "examples/first-installation.json",
                           T + "/unmet-expectation.json", T + "/malformed.json"], 2,
     With(writes=["report.xml"], xml=["report.xml"])),
    # Colour on a terminal, and never under NO_COLOR. Wine's console is no terminal of this kind.
    ("colour.terminal", ["play", "examples/kiosk-beside-workstation.json"], 0,
     With(terminal=True, env={"NO_COLOR": None}, platforms=("native",))),
    ("colour.no_color", ["play", "examples/kiosk-beside-workstation.json"], 0,
     With(terminal=True, env={"NO_COLOR": "1"}, platforms=("native",))),
    # Expectations from what happened: recorded, then played, then stable (a
    # second update leaves the file's bytes as they are). Run --update twice:
    # the replay and the second update read the recorded file's golden copy.
    ("record.update", ["play", "--update", "{out}/record-me.json"], 0,
     With(prepare=copy_into((T + "/record-me.json", "record-me.json")), writes=["record-me.json"])),
    ("record.replay", ["play", "{out}/record-me.json"], 0,
     With(prepare=copy_into((RECORDED, "record-me.json")))),
    ("record.stable", ["play", "--update", "{out}/record-me.json"], 0,
     With(prepare=copy_into((RECORDED, "record-me.json")), writes={"record-me.json": "record.update"})),
    # --html: the page beside the chosen format, a section for each row of every table.
    ("explore.html", ["explore", "--format", "csv", "--html", "{out}/explore.html", "Clicked_TavroWS",
                      "ShowDriversModal"], 0, With(writes=["explore.html"])),
    # diff: the module agrees with itself; its changed copy (one rule inverted)
    # differs in the two edition clicks alone, in every case where the box is
    # ticked and the other edition's is not (270 in each). The modules are
    # copies in the case's folder, so that the columns' widths do not hang on
    # where the build tree is.
    ("error.diff_module", ["diff", "--module", SHIPPED, SHIPPED, SHIPPED], 2),
    ("error.diff_width", ["diff", SHIPPED, SHIPPED, "--width", "-1"], 2),
    ("error.explore_json_and_format", ["explore", "--json", "--format", "csv"], 2),
    # diff: the module agrees with itself, and says where it bounds a space.
    ("diff.same", ["diff", "KVSuiteExt", "KVSuiteExt", *DIFF_ACTIONS], 0, With(prepare=modules, cwd="{out}")),
    ("diff.agree", ["diff", SHIPPED, SHIPPED, "ShowDriversModal", "Clicked_Felica"], 0,
     With(prepare=beside, cwd="{out}")),
    # diff: the answer first. A one-line change (the administration tools'
    # refusal over an earlier copy also clears the box) in the ten languages:
    # a row for each way the cases differ, its languages joined, each text a
    # language changes marked, lines cut to 100 columns.
    ("diff.review", ["diff", SHIPPED, ADMIN_CLEARS, "Clicked_TavroAdminTool", "--all-languages"], 1,
     With(prepare=beside, cwd="{out}")),
    # A label spelt anew ("Felica Driver" as "FeliCa Driver") in every action: the summaries' rows that make
    # that change joined, one line each that says it; --rows lists the rows under it, the changed characters
    # marked; --color paints them; the summaries' bounded spaces said in the output.
    ("diff.label", ["diff", SHIPPED, LABEL], 1, With(prepare=beside, cwd="{out}")),
    ("diff.label_rows", ["diff", SHIPPED, LABEL, "InitMaintSummary", "--rows", "--max-cases", "200"], 1,
     With(prepare=beside, cwd="{out}")),
    ("diff.label_colour", ["diff", SHIPPED, LABEL, "InitSummary", "--rows", "--color", "always", "--max-cases", "60"],
     1, With(prepare=beside, cwd="{out}")),
    # A rule inverted in the two edition clicks (one rule, 270 cases in each),
    # lines whole; a bounded space says so.
    ("diff.changed", ["diff", SHIPPED, CHANGED, "Clicked_TavroWS", "Clicked_TavroKiosk", "InitSummary", "--width", "0"],
     1, With(prepare=beside, cwd="{out}")),
    # --cases: each case after the rows, whole where the rows are cut.
    ("diff.cases", ["diff", SHIPPED, CHANGED, "Clicked_TavroKiosk", "--max-cases", "1", "--cases", "--width", "60"], 1,
     With(prepare=beside, cwd="{out}")),
    # On a terminal, the lines fit its width: 60 columns here.
    ("diff.terminal_width", ["diff", SHIPPED, CHANGED, "Clicked_TavroKiosk", "--max-cases", "1"], 1,
     With(prepare=beside, cwd="{out}", terminal=True, columns=60, platforms=("native",))),
    ("diff.json", ["diff", "--json", SHIPPED, CHANGED, "Clicked_TavroKiosk", "--max-cases", "1"], 1,
     With(prepare=beside, cwd="{out}")),
    # Explore's JSON read back: the module against its own output agrees, its changed copy does not.
    ("diff.json_and_module", ["diff", "explored.json", "KVSuiteExt", *DIFF_ACTIONS], 0,
     With(prepare=explored, cwd="{out}")),
    ("diff.json_and_changed", ["diff", "explored.json", "KVSuiteExt-changed", *DIFF_ACTIONS], 1,
     With(prepare=explored, cwd="{out}")),
    # The Windows DLL and the native build decide the same in every case: the
    # native kvhost's JSON (KVHOST_NATIVE) against the DLL.
    ("agree.every_action", ["diff", "native.json", "KVSuiteExt"], 0,
     With(prepare=native_explored(), cwd="{out}", platforms=("windows",))),
    ("agree.every_language", ["diff", "native.json", "KVSuiteExt", *LANGUAGE_ACTIONS], 0,
     With(prepare=native_explored("--all-languages", *LANGUAGE_ACTIONS), cwd="{out}", platforms=("windows",))),
    # The DLL and the native build count the same coverage of the examples,
    # every row reached and missed, byte for byte.
    ("agree.coverage", ["play", "--coverage"] + EXAMPLES, 0,
     With(prepare=native_covered, same_as="native-coverage.txt", platforms=("windows",))),
    # The WebAssembly build's kvhost.js under Node.js writes the DLL's JSON, byte
    # for byte, for every action in every language.
    ("agree.wasm_bytes", ["explore", "--format", "json", "--all-languages"], 0,
     With(prepare=wasm_explored, same_as="wasm.json", platforms=("windows",))),
    # Values that differ from the module's constants only by characters the
    # platform's comparison gives no weight (U+00AD, U+FEFF, U+200D, NULs),
    # played by each build: the golden file holds both trees to one outcome,
    # and in the Windows tree the native kvhost and the WebAssembly one print
    # the DLL's bytes.
    ("agree.ignorable", ["play", T + "/ignorable-characters.json"], 0),
    ("agree.ignorable_native", ["play", T + "/ignorable-characters.json"], 0,
     With(program="KVHOST_NATIVE", prepare=played_by_dll("KVHOST_NATIVE", ["play", T + "/ignorable-characters.json"]),
          same_as="dll.out", platforms=("windows",))),
    ("agree.ignorable_wasm", ["play", T + "/ignorable-characters.json"], 0,
     With(program="KVHOST_WASM", prepare=played_by_dll("KVHOST_WASM", ["play", T + "/ignorable-characters.json"]),
          same_as="dll.out", platforms=("windows",))),
    # A crash ends with a status of its own, never 0, 1 or 2. A page fault is the
    # Windows build's case: the sanitizers of the native one report it themselves.
    ("crash.uncaught", ["throw"], 70, With(program="KVHOST_CRASHCHECK")),
    ("crash.fault", ["fault"], 70, With(program="KVHOST_CRASHCHECK", platforms=("windows",))),
    # --coverage: the rows of explore's tables that the steps reach, a line per
    # action and one for all, then each row missed in the table's words. Both
    # builds compare with the same files: they count the same.
    ("coverage.examples", ["play", "--quiet", "--coverage"] + EXAMPLES, 0),
    ("coverage.rows_missed", ["play", "--coverage", "examples/admin-tools.json"], 0),
    ("coverage.json", ["play", "--json", "--coverage", "examples/edition-exclusion.json"], 0),
    ("coverage.junit", ["play", "--coverage", "--junit", "-", "examples/admin-tools.json"], 0),
    ("coverage.junit_well_formed", ["play", "--quiet", "--coverage", "--junit", "{out}/report.xml",
                                    "examples/admin-tools.json"], 0,
     With(writes={"report.xml": None}, xml=["report.xml"])),
    ("coverage.html", ["play", "--coverage", "--html", "{out}/report.html", "--quiet", "examples/admin-tools.json"], 0,
     With(writes=["report.html"])),
    ("coverage.fail_under", ["play", "--quiet", "--fail-under", "50"] + EXAMPLES, 1),
    ("coverage.fail_under_met", ["play", "--quiet", "--fail-under", "30.5"] + EXAMPLES, 0),
    ("error.fail_under_beyond_100", ["play", "--fail-under", "101", "examples/admin-tools.json"], 2),
    ("error.coverage_of_the_real_computer", ["--real-computer", "play", "--coverage", "examples/admin-tools.json"], 2),
    ("error.check_without_update", ["play", "--check", "examples/admin-tools.json"], 2),
    # --update --check writes nothing: it says what --update would change and
    # exits 1 if it would change anything; a recorded file is current. The
    # files are compared after the run: the same bytes as before it.
    ("check.would_change", ["play", "--update", "--check", "--quiet", "{out}/update-wrong.json",
                            "{out}/record-me.json"], 1,
     With(prepare=copy_into((T + "/update-wrong.json", "update-wrong.json"), (RECORDED, "record-me.json")),
          writes={"update-wrong.json": None, "record-me.json": "record.update"})),
    ("check.current", ["play", "--update", "--check", "--quiet", "{out}/record-me.json"], 0,
     With(prepare=copy_into((RECORDED, "record-me.json")), writes={"record-me.json": "record.update"})),
    # Expectations check only the parts they give.
    ("partial.messages", ["play", T + "/partial-messages.json"], 0),
    ("partial.message_unmet", ["play", T + "/partial-message-unmet.json"], 1),
    ("partial.message_unmet.json", ["play", "--json", T + "/partial-message-unmet.json"], 1),
    # A bad value is placed at the value, not at its key.
    ("error.bad_value_place", ["play", T + "/bad-value.json"], 2),
    # --update on copies of scenarios: what it says, and each rewritten file's
    # bytes. Wrong expectations are rewritten and named; partial ones that held
    # are filled in, not counted as changed.
    ("update.wrong_expectations", ["play", "--update", "--quiet", "{out}/update-wrong.json",
                                   "{out}/partial-messages.json"], 0,
     With(prepare=copy_into((T + "/update-wrong.json", "update-wrong.json"),
                            (T + "/partial-messages.json", "partial-messages.json")),
          writes=["update-wrong.json", "partial-messages.json"])),
] + [
    # Hostile input, as a CI system may feed kvhost by mistake: a bad file is
    # one line with its place and exit status 2, and the good file played
    # beside it still plays (its result is in the count and the JUnit report).
    ("hostile." + name, args + (["--junit", "{out}/report.xml"] if junit(args) else []), status,
     With(**dict(dict(prepare=made(args), writes=["report.xml"] if junit(args) else [], platforms=platforms),
                 **(more[0] if more else {}))))
    for name, args, status, platforms, *more in HOSTILE
]

# JSON's seconds read 0; a JUnit time keeps its form, each digit a 0 ("0.000000").
TIMES = [(re.compile(r'("seconds": )[0-9.e+-]+'), lambda match: match.group(1) + "0"),
         (re.compile(r'( time=")([0-9.]+)(")'), lambda match: match.group(1) + re.sub("[0-9]", "0", match.group(2)) +
          match.group(3))]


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


def full_disk(test, out, files):
    """A small file system of its own at {out}/disk holding copies of `files`, filled up; unmounted when the test
    ends. Wine's server opens the files, so the disk is mounted where the server sees it, not in a namespace."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("the full disk is a file system of its own, which only root mounts")
    disk = os.path.join(out, "disk")
    os.makedirs(disk)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "kvhost-full-disk", disk], check=True)
    test.addCleanup(subprocess.run, ["umount", "--lazy", disk])
    for source in files:
        shutil.copyfile(os.path.join(ROOT, source), os.path.join(disk, os.path.basename(source)))
    filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(filler, b"\0" * 4096) > 0:
            pass
    except OSError:  # full
        pass
    finally:
        os.close(filler)


def disk_after(out, files):
    """What is left on the full disk after the run, and which of the copies kept their bytes."""
    disk = os.path.join(out, "disk")
    lines = sorted(os.listdir(disk))
    for source in files:
        with open(os.path.join(ROOT, source), "rb") as a, open(os.path.join(disk, os.path.basename(source)), "rb") as b:
            if a.read() == b.read():
                lines.append(os.path.basename(source) + " kept its bytes")
    with open(os.path.join(out, "disk.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))


def on_terminal(command, cwd, env, columns):
    """Runs `command` with both streams on a terminal of its own: its exit status and what the terminal showed."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=terminal, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        ready, _, _ = select.select([controller], [], [], 300)
        if not ready:
            process.kill()
            break
        try:
            data = os.read(controller, 65536)
        except OSError:  # the terminal's other end closed
            data = b""
        if not data:
            break
        shown += data
    os.close(controller)
    return process.wait(timeout=300), shown.replace(b"\r\n", b"\n")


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

    def compare(self, golden_name, stream, actual, what, problems):
        """Compares `actual` with the golden file GOLDEN_NAME.STREAM (--update writes it)."""
        version = os.environ.get("KVHOST_VERSION", "")
        path = self.golden(golden_name, stream)
        if self.update:
            if actual or path:
                path = path or os.path.join(GOLDEN, golden_name + "." + stream)
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(actual.replace(version, "{version}") if version else actual)
            return
        expected = ""
        if path:
            with open(path, encoding="utf-8", newline="") as f:
                expected = f.read().replace("{version}", version)
        if actual != expected:
            where = os.path.relpath(path, ROOT) if path else "(no golden file: nothing expected)"
            problems.append("%s differs from %s:\n%s" % (what, where, side_by_side(expected, actual)))

    def check(self, name, args, status, how):
        platform = os.environ.get("KVHOST_PLATFORM", "")
        if how.platforms and platform not in how.platforms:
            self.skipTest("runs on %s only" % " and ".join(how.platforms))
        out = tempfile.mkdtemp(prefix="kvhost-command-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        if how.prepare:
            how.prepare(out)
        command = program(how.program) + [arg.replace("{out}", out) for arg in args]
        before = {}
        for kept in how.unchanged:
            with open(os.path.join(out, kept), "rb") as f:
                before[kept] = f.read()
        if how.full_disk:
            full_disk(self, out, how.full_disk)
        env = dict(os.environ, WINEDEBUG="-all")
        for key, value in how.env.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        cwd = how.cwd.replace("{out}", out)
        if how.terminal:
            returncode, stdout = on_terminal(command, cwd, env, how.columns)
            stderr = b""
        elif how.stdout:
            with open(how.stdout, "wb") as sink:
                done = subprocess.run(command, cwd=cwd, stdout=sink, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                      env=env, timeout=300)
            returncode, stdout, stderr = done.returncode, b"", done.stderr
        else:
            done = subprocess.run(command, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=300)
            returncode, stdout, stderr = done.returncode, done.stdout, done.stderr
        if how.full_disk:
            disk_after(out, how.full_disk)
        shown = lambda data: untimed(data.decode("utf-8", "backslashreplace")).replace(out, "{out}")
        problems = []
        if returncode != status:
            problems.append("exit status %d, expected %d" % (returncode, status))
        if how.same_as:
            with open(os.path.join(out, how.same_as), "rb") as f:
                if f.read() != stdout:
                    problems.append("standard output is not the bytes of %s" % how.same_as)
            stdout = b""
        for stream, data in (("out", stdout), ("err", stderr)):
            self.compare(name, stream, shown(data), "standard output" if stream == "out" else "standard error", problems)
        for written, golden_name in how.writes.items():
            path = os.path.join(out, written)
            if not os.path.exists(path):
                problems.append("%s was not written" % written)
                continue
            with open(path, "rb") as f:
                text = shown(f.read())
            self.compare(golden_name or name, written, text, written, problems)
        for written in how.xml:
            checked = subprocess.run(program("KVHOST_XMLCHECK") + [os.path.join(out, written)],
                                     capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=300)
            if checked.returncode != 0:
                problems.append("%s is not well-formed XML: %s" % (written, checked.stderr.decode("utf-8", "replace")))
        for kept, data in before.items():
            with open(os.path.join(out, kept), "rb") as f:
                if f.read() != data:
                    problems.append("%s lost its bytes" % kept)
        problems += ["%s is no longer a symbolic link" % link for link in how.links
                     if not os.path.islink(os.path.join(out, link))]
        problems += ["%s was written" % file for file in how.absent if os.path.lexists(os.path.join(out, file))]
        if problems:
            self.fail("kvhost %s\n%s" % (" ".join(args), "\n".join(problems)))


def add_case(name, args, status, how=None):
    how = how if isinstance(how, With) else With(env=how)
    setattr(Commands, "test_" + name, lambda self: self.check(name, args, status, how))



for case in CASES:
    add_case(*case)


def text_blocks(path):
    """The ```text blocks of a Markdown file, each without the indentation of its fence."""
    blocks, block, indent = [], None, ""
    for line in open(os.path.join(ROOT, path), encoding="utf-8"):
        fence = re.match(r"^( *)```(\w*)\s*$", line)
        if fence and block is None and fence.group(2) == "text":
            block, indent = [], fence.group(1)
        elif fence and block is not None:
            blocks.append("".join(block))
            block = None
        elif block is not None:
            block.append(line[len(indent):] if line.startswith(indent) else line)
    return blocks


def check_readmes(self):
    """The review walkthroughs show diff.review's output as kvhost.exe prints it, whole, and README.md a label
    change's (diff.label) too."""
    for golden, readmes in (("diff.review.windows.out", ("README.md", "Tools/kvhost/README.md")),
                            ("diff.label.windows.out", ("README.md",))):
        with open(os.path.join(GOLDEN, golden), encoding="utf-8", newline="") as f:
            shown = f.read()
        for readme in readmes:
            self.assertIn(shown, text_blocks(readme), readme + " does not show the golden " + golden)


setattr(Commands, "test_diff.readmes", check_readmes)


def check_two_updates_at_once(self):
    """Two --update runs of one scenario at once, again and again: each reads a whole file, the old one or the
    other's, and the file ends as one update writes it."""
    out = tempfile.mkdtemp(prefix="kvhost-command-")
    self.addCleanup(shutil.rmtree, out, ignore_errors=True)
    scenario = os.path.join(out, "update-wrong.json")
    command = program("KVHOST") + ["play", "--quiet", "--update", scenario]
    with open(os.path.join(ROOT, T, "update-wrong.json"), "rb") as f:
        wrong = f.read()
    with open(os.path.join(GOLDEN, "update.wrong_expectations.update-wrong.json"), "rb") as f:
        recorded = f.read()
    env = dict(os.environ, WINEDEBUG="-all")
    for attempt in range(15):
        with open(scenario, "wb") as f:
            f.write(wrong)
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                 env=env) for _ in range(2)]
        for run in runs:
            stdout, stderr = run.communicate(timeout=300)
            errors = [line for line in stderr.decode("utf-8", "backslashreplace").splitlines()
                      if "recorded" not in line and line.strip() != "kvhost: 1 passed, 0 failed"]
            self.assertEqual((run.returncode, errors), (0, []), "attempt %d" % attempt)
        with open(scenario, "rb") as f:
            self.assertEqual(f.read(), recorded, "attempt %d" % attempt)
    self.assertEqual(sorted(os.listdir(out)), ["update-wrong.json"], "no new file left beside it")


setattr(Commands, "test_hostile.two_updates_at_once", check_two_updates_at_once)


class PartLoader(unittest.TestLoader):
    """The PART-th of PARTS parts of the cases that -k selects, dealt out in turn (--part PART/PARTS)."""

    def __init__(self, part, parts):
        super().__init__()
        self.part, self.parts = part, parts

    def getTestCaseNames(self, testCaseClass):
        return super().getTestCaseNames(testCaseClass)[self.part - 1::self.parts]


if __name__ == "__main__":
    if "--update" in sys.argv:
        sys.argv.remove("--update")
        Commands.update = True
    # --part PART/PARTS: a long group's cases in parts that CTest runs side by side.
    loader = unittest.TestLoader()
    if "--part" in sys.argv:
        at = sys.argv.index("--part")
        part, parts = (int(n) for n in sys.argv[at + 1].split("/"))
        del sys.argv[at:at + 2]
        loader = PartLoader(part, parts)
    unittest.main(testLoader=loader)
