#!/usr/bin/env python3
"""Two kvhost builds give the same output: every command run by both, the
standard output, standard error, exit status and every file a command writes
compared byte for byte. Only the measured times differ from run to run and are
set to 0 first.

    Tests/kvhost/same_output.py --a OLD/bin/kvhost --b NEW/bin/kvhost [--wine]
        [--changed-module FILE] [--keep DIR]

Run from the source root: the scenarios are named as the tests name them. With
--wine each build is a kvhost.exe run under Wine (WINEPREFIX from the
environment).
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMES = [
    (re.compile(rb'("seconds": )[0-9.e+-]+'), rb"\g<1>0"),
    (re.compile(rb'( time=")[0-9.e+-]+(")'), rb"\g<1>0\g<2>"),
    (re.compile(rb"(in )[0-9.]+( s)"), rb"\g<1>0\g<2>"),
]


def untimed(data):
    for pattern, replacement in TIMES:
        data = pattern.sub(replacement, data)
    return data.replace(b"\r\n", b"\n")


def commands(actions, changed_module):
    """Each command as (name, arguments, files it writes); {out} is the run's own folder."""
    scenarios = sorted(glob.glob("examples/*.json")) + sorted(glob.glob("Tests/kvhost/*.json"))
    hostile = sorted(glob.glob("Tests/kvhost/hostile/*.json"))
    every = []
    add = lambda args, writes=(): every.append((args, list(writes)))

    for args in ([], ["--version"], ["--help"], ["nonsense"], ["-x", "list"]):
        add(args)
    for command in ("list", "run", "play", "explore", "diff"):
        add([command, "--help"])
    sections = ["actions", "products", "features", "languages", "windows"]
    for section in [None] + sections + ["nothing"]:
        for json_flag in ([], ["--json"]):
            add(["list"] + ([section] if section else []) + json_flag)

    run_variants = [
        [],
        ["--json"],
        ["--installed", "kiosk", "--language", "de-AT", "--windows", "xp"],
        ["--installed", "workstation", "--access-denied", "admin-tools", "--json"],
        ["--null-host"],
        ["--refuse", "HostApi"],
        ["--refuse", "HostApiBasic", "--json"],
        ["--language", "ja", "--installed", "kiosk", "TAVROWS=true", "TAVROKIOSK=true"],
        ["TAVROWS=true", "FEATURE[TavroWS].installState=0", "Param1=blah", "--windows", "5.1"],
    ]
    for action in actions:
        for variant in run_variants:
            add(["run", action] + variant)
    for bad in (["run"], ["run", "Nope"], ["run", "InitSummary", "noequals"], ["run", "InitSummary", "--windows", "99"],
                ["run", "InitSummary", "--language", "xx"], ["run", "InitSummary", "--windows", "xp", "--windows", "7"]):
        add(bad)

    for scenario in scenarios + hostile:
        add(["play", scenario])
        add(["play", scenario, "--json"])
        add(["play", "--quiet", scenario])
        add(["play", scenario, "--junit", "-"])
        add(["play", scenario, "--junit", "{out}/junit.xml", "--html", "{out}/report.html"], ["junit.xml", "report.html"])
        add(["play", scenario, "--json", "--junit", "{out}/junit.xml"], ["junit.xml"])
        add(["play", "--update", "{out}/scenario.json"], ["scenario.json"])
    add(["play"] + scenarios)
    add(["play", "--json"] + scenarios)
    add(["play", "--html", "{out}/all.html", "--junit", "-"] + scenarios, ["all.html"])
    add(["play", "examples/first-installation.json", "Tests/kvhost/absent.json", "--quiet"])
    add(["play", "examples/first-installation.json", "--html", "{out}/no-such-folder/r.html"])

    formats = ["text", "markdown", "csv", "json"]
    for action in actions:
        for form in formats:
            add(["explore", action, "--format", form])
        add(["explore", action, "--html", "{out}/tables.html"], ["tables.html"])
    for form in formats:
        add(["explore", "--format", form])
    add(["explore", "--html", "{out}/tables.html", "--format", "json"], ["tables.html"])
    for form in formats:
        add(["explore", "Clicked_TavroWS", "Clicked_TavroKiosk", "--all-languages", "--format", form])
    add(["explore", "Clicked_TavroWS", "Clicked_TavroKiosk", "--all-languages", "--html", "{out}/tables.html"],
        ["tables.html"])
    for cases in ("1", "50", "1000"):
        add(["explore", "InitSummary", "ValidateClientFeatures", "--max-cases", cases])
        add(["explore", "InitSummary", "--max-cases", cases, "--format", "json"])
    for bad in (["explore", "Nope"], ["explore", "--format", "xml"], ["explore", "--max-cases", "x"]):
        add(bad)

    for form in ("text", "json"):
        add(["diff", "{out}/explored.json", "{out}/changed.json", "--format", form])
        add(["diff", "{module}", "{out}/changed.json", "--format", form])
        add(["diff", "{out}/changed.json", "{module}", "Clicked_TavroWS", "InitSummary", "--format", form])
        add(["diff", "{module}", "{module}", "--format", form])
        add(["diff", "{out}/explored.json", "{out}/partial.json", "--format", form])
        if changed_module:
            add(["diff", "{module}", changed_module, "--format", form])
            add(["diff", "{module}", changed_module, "Clicked_TavroWS", "--all-languages", "--format", form])
    for bad in (["diff"], ["diff", "{module}"], ["diff", "{module}", "Tests/kvhost/not-a-module.dll"],
                ["diff", "Tests/kvhost/malformed.json", "{module}"]):
        add(bad)
    for name, _ in DECISION_FILES:
        add(["diff", "{out}/decisions-%s.json" % name, "{out}/decisions.json"])
    return every


def member_twice(text, member):
    """The text with the first `"member": value` line given a second time."""
    at = text.index('"%s": ' % member)
    line = text[at:text.index("\n", at)].rstrip(",")
    return text[:at] + line + ", " + text[at:]


def first_event(document, kind):
    return next(e for a in document["actions"] for o in a["outcomes"] for e in o["events"] if e["type"] == kind)


def edited(change):
    """A change to the document, made on a copy and laid out as Python lays JSON out."""
    def text_of(text):
        document = json.loads(text)
        change(document)
        return json.dumps(document, indent=2, ensure_ascii=False)
    return text_of


def setting(where, member, value):
    return edited(lambda d: where(d).__setitem__(member, value))


ACTION = lambda d: d["actions"][0]
CASE = lambda d: d["actions"][0]["cases"]
# Decision files that explore would not write, each read by diff against the
# file it was made from: truncated, malformed, a key twice, members of the
# wrong type or out of range, and ones that explore's reader takes as they
# are (members reordered, escapes, a byte order mark).
DECISION_FILES = [
    ("empty", lambda t: ""),
    ("cut-in-a-key", lambda t: t[:t.index('"events"') + 4]),
    ("cut-in-a-number", lambda t: t[:t.index('"cases"') + 20]),
    ("cut-at-the-end", lambda t: t.rstrip()[:-1]),
    ("trailing-comma", lambda t: t.replace('"unvaried": []', '"unvaried": ["x",]', 1)),
    ("after-the-document", lambda t: t + "{}"),
    ("nul-after-the-document", lambda t: t + "\x00{"),
    ("nul-inside", lambda t: t.replace('"actions"', '"act\x00ions"', 1)),
    ("control-in-a-string", lambda t: t.replace('"ShowMessageBox"', '"Show\tMessageBox"', 1)),
    ("latin1-byte", lambda t: t.replace('"Hello"', '"H\udce9llo"', 1)),
    ("overlong-utf8", lambda t: t.replace('"Hello"', '"H\udcc0\udcafllo"', 1)),
    ("lone-surrogate", lambda t: t.replace('"Hello"', '"\\ud800Hello"', 1)),
    ("bad-escape", lambda t: t.replace('"Hello"', '"\\xHello"', 1)),
    ("escapes", lambda t: t.replace('"Hello"', '"\\u0048\\u00e9\\ud83d\\ude00\\/\\t"', 1)
     .replace('"action":', '"\\u0061ction":')),
    ("byte-order-mark", lambda t: "\ufeff" + t),
    ("deep-in-a-table", lambda t: t.replace('"table": [', '"table": [' + "[" * 61 + "]" * 61 + ",", 1)),
    ("deepest-in-a-table", lambda t: t.replace('"table": [', '"table": [' + "[" * 60 + "]" * 60 + ",", 1)),
    ("number-overflow", lambda t: t.replace('"space": ', '"space": 1e400, "x": ', 1)),
    ("long-integer", lambda t: t.replace('"space": ', '"space": 123456789012345678901234567890, "x": ', 1)),
    ("key-twice-at-the-top", lambda t: member_twice(t, "format")),
    ("key-twice-in-an-event", lambda t: member_twice(t, "style")),
    ("key-twice-in-a-table", lambda t: member_twice(t, "cases")),
    ("key-twice-by-an-escape", lambda t: t.replace('"format": 1', '"format": 1, "\\u0066ormat": 1', 1)),
    ("reordered", edited(lambda d: d.update({"actions": [dict(reversed(list(a.items()))) for a in d.pop("actions")]}))),
    ("format-string", setting(lambda d: d, "format", "1")),
    ("format-float", setting(lambda d: d, "format", 1.0)),
    ("format-two", setting(lambda d: d, "format", 2)),
    ("no-format", edited(lambda d: d.pop("format"))),
    ("max-cases-negative", setting(lambda d: d, "maxCases", -5)),
    ("actions-object", setting(lambda d: d, "actions", {})),
    ("actions-empty", setting(lambda d: d, "actions", [])),
    ("action-twice", edited(lambda d: d["actions"].append(d["actions"][0]))),
    ("unknown-action", setting(ACTION, "action", "Clicked_Nobody")),
    ("inputs-object", setting(ACTION, "inputs", {})),
    ("no-classes", edited(lambda d: ACTION(d)["inputs"][0].__setitem__("classes", []))),
    ("unknown-kind", edited(lambda d: ACTION(d)["inputs"][0].__setitem__("kind", "colour"))),
    ("class-a-number", edited(lambda d: ACTION(d)["inputs"][0]["classes"].__setitem__(0, 7))),
    ("odd-members", edited(lambda d: ACTION(d).update({"after": 3, "space": "many", "bounded": 1, "unvaried": [1, "x"]}))),
    ("space-a-double", setting(ACTION, "space", 1.5e17)),
    ("style-beyond-32-bits", edited(lambda d: first_event(d, "message").__setitem__("style", 2 ** 32))),
    ("style-negative", edited(lambda d: first_event(d, "message").__setitem__("style", -2 ** 31))),
    ("style-a-double", edited(lambda d: first_event(d, "message").__setitem__("style", 48.0))),
    ("text-a-number", edited(lambda d: first_event(d, "log").__setitem__("text", 5))),
    ("verdict-raw-wide", edited(lambda d: first_event(d, "verdict").__setitem__("raw", 2 ** 64 - 2 ** 31))),
    ("verdict-raw-double", edited(lambda d: first_event(d, "verdict").__setitem__("raw", -1.0))),
    ("unknown-event", edited(lambda d: first_event(d, "log").__setitem__("type", "shout"))),
    ("result-unknown", edited(lambda d: ACTION(d)["outcomes"][0].__setitem__("result", "S_MAYBE"))),
    ("case-short", edited(lambda d: CASE(d)[0].pop())),
    ("case-class-beyond", edited(lambda d: CASE(d)[0].__setitem__(0, 99))),
    ("case-class-beyond-32-bits", edited(lambda d: CASE(d)[0].__setitem__(0, 2 ** 32))),
    ("case-class-negative-zero", lambda t: t.replace('"cases": [\n        [\n          0', '"cases": [\n        [\n          -0', 1)),
    ("case-outcome-beyond", edited(lambda d: CASE(d)[0].__setitem__(-1, 10 ** 6))),
]


def module_of(kvhost, wine):
    folder = os.path.dirname(kvhost)
    return os.path.join(folder, "KVSuiteExt.dll" if wine else "KVSuiteExt.so")


def prepare(out, explored):
    """Inputs for diff: explore's JSON of the shipped module, a copy with one outcome changed and one without an action."""
    with open(os.path.join(out, "explored.json"), "wb") as f:
        f.write(explored)
    document = json.loads(explored)
    changed = json.loads(explored)
    for action in changed["actions"]:
        for outcome in action["outcomes"]:
            if outcome["events"]:
                outcome["events"].pop()
                break
    partial = json.loads(explored)
    partial["actions"] = [a for a in document["actions"] if a["action"] != "InitSummary"]
    for name, doc in (("changed.json", changed), ("partial.json", partial)):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=2, ensure_ascii=False)
    # A few actions, whose outcomes hold a message, a verdict and an escape, for the decision files.
    few = ("ShowMessageBox", "KVSuiteExt_Evaluate", "InitSummary")
    decisions = dict(document, actions=[a for a in document["actions"] if a["action"] in few])
    text = json.dumps(decisions, indent=2, ensure_ascii=False)
    for name, change in [("", lambda t: t)] + DECISION_FILES:
        with open(os.path.join(out, "decisions%s.json" % ("-" + name if name else "")), "wb") as f:
            f.write(change(text).encode("utf-8", "surrogateescape"))


def run(kvhost, wine, args):
    program = ["wine", kvhost] if wine else [kvhost]
    env = dict(os.environ, WINEDEBUG="-all", NO_COLOR="")
    done = subprocess.run(program + args, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=600)
    return done.returncode, untimed(done.stdout), untimed(done.stderr)


def first_difference(a, b):
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    line = a[:at].count(b"\n") + 1
    return "line %d: %r | %r" % (line, a[max(0, at - 40):at + 40], b[max(0, at - 40):at + 40])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--a", required=True)
    parser.add_argument("--b", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--changed-module")
    parser.add_argument("--keep")
    options = parser.parse_args()

    work = options.keep or tempfile.mkdtemp(prefix="kvhost-same-")
    sides = {}
    for side, kvhost in (("a", options.a), ("b", options.b)):
        out = os.path.join(work, side)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        status, explored, _ = run(kvhost, options.wine, ["explore", "--format", "json"])
        if status != 0:
            sys.exit("%s: explore --format json gave exit status %d" % (kvhost, status))
        prepare(out, explored)
        # diff names its modules in its output: a copy in the run's own folder has a name of the same length.
        module = os.path.join(out, os.path.basename(module_of(kvhost, options.wine)))
        shutil.copyfile(module_of(kvhost, options.wine), module)
        sides[side] = (kvhost, out, module)
    _, listed, _ = run(options.a, options.wine, ["list", "actions", "--json"])
    actions = [a["name"] for a in json.loads(listed)["actions"]]

    compared = differing = 0
    for number, (args, writes) in enumerate(commands(actions, options.changed_module)):
        results = []
        for side in ("a", "b"):
            kvhost, out, module = sides[side]
            if "scenario.json" in writes:
                shutil.copyfile("examples/first-installation.json" if number % 2 else "Tests/kvhost/record-me.json",
                                os.path.join(out, "scenario.json"))
            for name in writes:
                if name != "scenario.json" and os.path.exists(os.path.join(out, name)):
                    os.remove(os.path.join(out, name))
            concrete = [a.replace("{out}", out).replace("{module}", module) for a in args]
            status, stdout, stderr = run(kvhost, options.wine, concrete)
            files = []
            for name in writes:
                path = os.path.join(out, name)
                files.append(untimed(open(path, "rb").read()) if os.path.exists(path) else None)
            # The run's own folder is named in what it prints: the same name on both sides.
            fold = lambda data: data.replace(out.encode(), b"{out}").replace(module.encode(), b"{module}")
            results.append((status, fold(stdout), fold(stderr), [fold(f) if f else f for f in files]))
        compared += 1
        a, b = results
        problems = []
        if a[0] != b[0]:
            problems.append("exit status %d | %d" % (a[0], b[0]))
        for what, x, y in (("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
            if x != y:
                problems.append("%s %s" % (what, first_difference(x, y)))
        for name, x, y in zip(writes, a[3], b[3]):
            if x != y:
                problems.append("%s %s" % (name, "missing on one side" if x is None or y is None else
                                           first_difference(x, y)))
        if problems:
            differing += 1
            print("DIFFERS: kvhost %s" % " ".join(args))
            for problem in problems:
                print("   " + problem)
    print("%d commands compared, %d differ" % (compared, differing))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
