#!/usr/bin/env python3
"""The scenario files' JSON Schema: the repository's copy is the one the catalog makes, every example
and every scenario of the tests that kvhost plays passes it, and what it refuses kvhost refuses too.

    KVHOST="wine|build/bin/kvhost.exe" [KVHOST_SCHEMA_WRITER=build/native/bin/kvhost_schema_writer] \
        python3 Tests/kvhost/schema_test.py

Regenerate the schema with the golden files: cmake --build build/native --target goldens-update
"""
import copy
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import jsonschema

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCHEMA = os.path.join(ROOT, "Tools", "kvhost", "scenario.schema.json")
# Documents that are not scenarios: kvhost's own outputs and explore's JSON.
NOT_SCENARIOS = ("golden", "explore")


def kvhost(*args, cwd=ROOT):
    command = [os.path.join(ROOT, part) if os.path.exists(os.path.join(ROOT, part)) else part
               for part in os.environ["KVHOST"].split("|")]
    done = subprocess.run(command + list(args), cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"), timeout=300)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def validator():
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def scenario_files():
    files = glob.glob(os.path.join(ROOT, "examples", "*.json")) + glob.glob(os.path.join(ROOT, "Tests", "Browser", "*.json"))
    for path in glob.glob(os.path.join(HERE, "**", "*.json"), recursive=True):
        if not set(os.path.relpath(path, HERE).split(os.sep)[:-1]) & set(NOT_SCENARIOS):
            files.append(path)
    return sorted(files)


def refusal(validate, document):
    """The schema's first complaint about a document, or None."""
    return next((error.message for error in validate.iter_errors(document)), None)


BASE = {
    "name": "Base",
    "computer": {"products": {"kiosk": "absent"}, "windows": "10", "language": "en-US"},
    "properties": {"FEATURE[TavroWS].installState": "0"},
    "steps": [
        {"page": "Client", "setup": "InitClientFeatures",
         "clicks": [{"click": {"TAVROWS": "true"}, "expect": {"result": "S_OK"}}],
         "validate": ["ValidateTavroWS"], "expect": {"properties": {"TAVROWS": "true"}}},
        {"action": "ShowMessageBox", "expect": {"messages": [{"caption": "x", "style": 48}], "result": "S_OK"}},
    ],
}


def changed(path, value):
    """BASE with the value at PATH (keys and indices) replaced, or removed where VALUE is REMOVE."""
    document = copy.deepcopy(BASE)
    at = document
    for key in path[:-1]:
        at = at[key]
    if value is REMOVE:
        del at[path[-1]]
    else:
        at[path[-1]] = value
    return document


REMOVE = object()
# Each refused by the schema and by kvhost alike: the mistakes an editor should mark as they are typed.
REFUSED = [
    ("a misspelt key", ("steps", 1, "expects"), {"result": "S_OK"}),
    ("an unknown key at the top", ("comptuer",), {}),
    ("no steps", ("steps",), []),
    ("steps left out", ("steps",), REMOVE),
    ("an unknown action", ("steps", 1, "action"), "ShowMessageBoxes"),
    ("an action's name in the wrong case", ("steps", 1, "action"), "showmessagebox"),
    ("an unknown product", ("computer", "products"), {"laptop": "installed"}),
    ("an unknown product state", ("computer", "products", "kiosk"), "present"),
    ("an unknown Windows version", ("computer", "windows"), "vista2"),
    ("an unknown language", ("computer", "language"), "tlh"),
    ("a property's value that is a number", ("properties", "FEATURE[TavroWS].installState"), 0),
    ("a click on a box that no handler serves", ("steps", 0, "clicks", 0, "click"), {"XP": "true"}),
    ("a click on two boxes", ("steps", 0, "clicks", 0, "click"), {"TAVROWS": "true", "TAVROKIOSK": "true"}),
    ("a click and an action", ("steps", 0, "clicks", 0, "action"), "InitSummary"),
    ("a step that does nothing", ("steps", 1), {"name": "idle"}),
    ("a host behaviour without an action", ("steps", 1), {"host": {"null": True}, "expect": {}}),
    ("an unknown interface refused", ("steps", 1, "host"), {"refuse": ["HostApiEx"]}),
    ("a page with nothing in it", ("steps", 0), {"page": "Client"}),
    ("a page's name without its check", ("steps", 0, "expect"), REMOVE),
    ("an unknown result", ("steps", 1, "expect", "result"), "S_FALSE"),
    ("a verdict that is not true or false", ("steps", 1, "expect", "verdict"), "yes"),
    ("a style that is text", ("steps", 1, "expect", "messages", 0, "style"), "forty-eight"),
    ("a style beyond a LONG", ("steps", 1, "expect", "messages", 0, "style"), 4294967344),
    ("an unknown part of a message box", ("steps", 1, "expect", "messages", 0, "icon"), "warning"),
    ("log lines that are not a list", ("steps", 1, "expect", "log"), "TAVROWS = 'true'"),
    ("$schema that is not a text", ("$schema",), 1),
]
# Each accepted by both: the other ways kvhost takes a name.
ACCEPTED = [
    ("$schema naming the schema", ("$schema",), "../Tools/kvhost/scenario.schema.json"),
    ("a product by its key's last part, in any case", ("computer", "products"), {"TAVRO KIOSK": "installed"}),
    ("a language with _ for -, in any case", ("computer", "language"), "DE_at"),
    ("a language id", ("computer", "language"), "0x0C07"),
    ("NT version numbers", ("computer", "windows"), "6.1.7601"),
    ("a result as a number", ("steps", 1, "expect", "result"), "0x80004005"),
    ("a property not set", ("properties", "FEATURE[TavroKiosk].installState"), None),
    ("a message box as its text", ("steps", 1, "expect", "messages"), ["Hello"]),
]


class SchemaTest(unittest.TestCase):
    def test_the_repositorys_schema_is_the_catalogs(self):
        writer = os.environ.get("KVHOST_SCHEMA_WRITER")
        if not writer:
            self.skipTest("no schema writer in this tree (the native tree has it)")
        made = subprocess.run([writer], stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
        with open(SCHEMA, encoding="utf-8") as f:
            self.assertEqual(f.read(), made, "regenerate: cmake --build build/native --target goldens-update")

    def test_its_patterns_are_ecmascripts(self):
        """JSON Schema's patterns are ECMA-262 regular expressions, as editors run them: each compiles
        there, in Unicode mode, where an escape that Python lets through is refused."""
        node = shutil.which("node")
        if not node:
            self.skipTest("no Node.js (bash scripts/setup-machine.sh installs nodejs)")
        with open(SCHEMA, encoding="utf-8") as f:
            schema = json.load(f)
        patterns = []

        def walk(value):
            if isinstance(value, dict):
                patterns.extend(v for k, v in value.items() if k == "pattern")
                for v in value.values():
                    walk(v)
            elif isinstance(value, list):
                for v in value:
                    walk(v)
        walk(schema)
        self.assertGreaterEqual(len(patterns), 4)
        script = "for (const p of JSON.parse(process.argv[1])) new RegExp(p, 'u');"
        done = subprocess.run([node, "-e", script, json.dumps(patterns)], stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))

    def test_every_scenario_kvhost_plays_passes_and_what_it_refuses_kvhost_refuses(self):
        validate = validator()
        played = 0
        for path in scenario_files():
            name = os.path.relpath(path, ROOT)
            with self.subTest(name):
                status, errors = kvhost("play", "--quiet", name)
                try:
                    with open(path, encoding="utf-8") as f:
                        complaint = refusal(validate, json.load(f))
                except ValueError:
                    complaint = "not JSON"
                if status in (0, 1):
                    played += 1
                    self.assertIsNone(complaint, name + " plays, but the schema refuses it")
                elif complaint is not None:
                    self.assertEqual(status, 2, name + ": the schema refuses it (" + complaint + "), kvhost plays it")
        self.assertGreater(played, 0)

    def check(self, cases, refused):
        validate = validator()
        with tempfile.TemporaryDirectory(prefix="kvhost-schema-%d-" % os.getpid()) as folder:
            for what, path, value in cases:
                with self.subTest(what):
                    document = changed(path, value)
                    if path == ("steps", 0, "expect"):
                        document["steps"][0]["name"] = "left"
                    file = os.path.join(folder, "case.json")
                    with open(file, "w", encoding="utf-8") as f:
                        json.dump(document, f, ensure_ascii=False)
                    complaint = refusal(validate, document)
                    status, errors = kvhost("play", "--quiet", file, cwd=folder)
                    if refused:
                        self.assertIsNotNone(complaint, what + ": the schema lets it through")
                        self.assertEqual(status, 2, what + ": kvhost plays it (" + complaint + ")")
                    else:
                        self.assertIsNone(complaint, what)
                        self.assertIn(status, (0, 1), what + ": " + errors)

    def test_what_the_schema_refuses_kvhost_refuses(self):
        self.check(REFUSED, refused=True)

    def test_what_kvhost_takes_the_schema_takes(self):
        self.check(ACCEPTED, refused=False)


if __name__ == "__main__":
    unittest.main()
