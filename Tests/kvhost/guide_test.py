#!/usr/bin/env python3
"""kvhost and its guide agree: the tests read Tools/kvhost/README.md and the
top README.md, run what they show and compare.

    KVHOST="wine|build/bin/kvhost.exe" KVHOST_PLATFORM=windows python3 Tests/kvhost/guide_test.py [-k NAME]

- The options table: every option works with each command its row names
  (`all` is every command) and is refused, before the command and after it,
  with the one line "kvhost: OPTION is not an option of COMMAND ..." by the
  others.
- Checked blocks: a fenced block right after a comment

      <!-- checked: kvhost ARGS -->             the block is what the command prints
      <!-- checked, an excerpt: kvhost ARGS --> the block's lines stand in its output
      <!-- checked, a command a line:
      kvhost ARGS
      [windows] kvhost ARGS                     (kvhost.exe only)
      -->                                       line N of the block is a line that command N prints

  is compared with what the command writes, standard output then standard
  error. A line "..." in a block stands for any lines. The commands run in a
  folder of their own that holds examples/, the scenarios of Tests/kvhost
  (there and by their bare names) and Tests/kvhost/guide/; "> FILE" sends
  standard output to FILE.
- Every name that explore prints for a Windows version, a language or a
  product's state is accepted back by --windows, --language, --installed and
  --access-denied and in a scenario's computer, and names the same thing.
"""

import concurrent.futures
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GUIDES = ["Tools/kvhost/README.md", "README.md"]
COMMANDS = ["list", "run", "play", "explore", "diff"]


def platform():
    return os.environ.get("KVHOST_PLATFORM", "native")


def kvhost_command():
    return os.environ["KVHOST"].split("|")


def module_path():
    program = kvhost_command()[-1]
    return os.path.join(os.path.dirname(program), "KVSuiteExt.dll" if platform() == "windows" else "KVSuiteExt.so")


def run(args, cwd, stdout_file=None):
    """Exit status, standard output and standard error of kvhost ARGS, lines ending in LF."""
    # A relative file is in the command's folder, as a shell there would have it.
    out = open(os.path.join(cwd, stdout_file), "wb") if stdout_file else subprocess.PIPE
    try:
        done = subprocess.run(kvhost_command() + args, cwd=cwd, stdout=out, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"), timeout=300)
    finally:
        if stdout_file:
            out.close()
    text = lambda data: (data or b"").decode("utf-8", "backslashreplace").replace("\r\n", "\n")
    return done.returncode, text(done.stdout), text(done.stderr)


def read_guide(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


class Folder:
    """A working folder for the guide's commands, removed afterwards."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kvhost-guide-")
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(self.path, "examples"))
        os.makedirs(os.path.join(self.path, "Tests", "kvhost"))
        for pattern in ("*.json", "*.dll"):
            for source in glob.glob(os.path.join(HERE, pattern)):
                shutil.copy(source, os.path.join(self.path, "Tests", "kvhost"))
                shutil.copy(source, self.path)
        for source in glob.glob(os.path.join(HERE, "guide", "*")):
            shutil.copy(source, self.path)
        os.makedirs(os.path.join(self.path, "Tests", "kvhost", "hostile"))
        for source in glob.glob(os.path.join(HERE, "hostile", "*.json")):
            shutil.copy(source, os.path.join(self.path, "Tests", "kvhost", "hostile"))
        # The module that misbehaves on purpose, as --module KVSuiteExt-hostile loads it in both builds.
        hostile = os.environ.get("KVHOST_HOSTILE_MODULE")
        if hostile:
            shutil.copy(hostile, os.path.join(self.path, "KVSuiteExt-hostile" + (
                ".dll" if hostile.endswith(".dll") else "")))
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


# What each command needs to run, and a value for each option that takes one.
BASE = {
    "list": ["list", "actions"],
    "run": ["run", "InitSummary"],
    "play": ["play", "examples/first-installation.json"],
    "explore": ["explore", "InitAdminFeatures"],
    "diff": ["diff", "{module}", "{module}", "InitAdminFeatures"],
}
VALUES = {
    "--module": "{module}",
    "--color": "never",
    "--installed": "kiosk",
    "--access-denied": "kiosk",
    "--windows": "xp",
    "--language": "de",
    "--refuse": "HostApi",
    "--extra-property": "SUITE_MODE",
    "--junit": "report.xml",
    "--html": "report.html",
    "--format": "text",
    "--max-cases": "100",
    "--width": "80",
    "--time-limit": "30",
    "--fail-under": "0",
    "--write-missing": "missing",
    # --check asks what --update would change: it goes with --update.
    "--check": "--update",
}


def options_table():
    """(option, commands) for each option of the table in Tools/kvhost/README.md."""
    rows = []
    for line in read_guide("Tools/kvhost/README.md").splitlines():
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if len(cells) != 3 or not cells[0].startswith("`--"):
            continue
        commands = COMMANDS if cells[1] == "all" else [name.strip() for name in cells[1].split(",")]
        for option in sorted(set(re.findall(r"`(--[a-z-]+)", cells[0]))):
            rows.append((option, commands))
    return rows


class OptionsTable(unittest.TestCase):
    def test_options_work_where_the_table_says_and_are_refused_elsewhere(self):
        rows = options_table()
        self.assertGreater(len(rows), 10, "the options table of Tools/kvhost/README.md was not found")
        for option, commands in rows:
            for command in commands:
                self.assertIn(command, COMMANDS, "%s: the table names no command %r" % (option, command))
        with Folder() as folder:
            fill = lambda args: [arg.replace("{module}", module_path()) for arg in args]
            jobs = []
            for option, commands in rows:
                given = [option] + ([VALUES[option]] if option in VALUES else [])
                for command in COMMANDS:
                    works = command in commands
                    jobs.append((option, command, works, "after", fill(BASE[command] + given)))
                    if not works:
                        jobs.append((option, command, works, "before", fill(given + BASE[command])))
            with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
                results = list(pool.map(lambda job: run(job[4], folder), jobs))
        for (option, command, works, where, args), (status, out, err) in zip(jobs, results):
            with self.subTest(option=option, command=command, where=where):
                refusal = "kvhost: %s is not an option of %s (kvhost %s --help shows its options)\n" % (
                    option, command, command)
                shown = "kvhost %s: exit status %d\n%s" % (" ".join(args), status, err)
                if works:
                    self.assertIn(status, (0, 1), shown)
                    self.assertNotIn("is not an option of", err, shown)
                else:
                    self.assertEqual((status, err), (2, refusal), shown)


def checked_blocks(name):
    """(line, kind, commands, block lines) for each checked block of a guide."""
    text = read_guide(name)
    pattern = re.compile(r"^<!-- checked(?P<kind>, an excerpt|, a command a line)?:(?P<what>.*?)-->\n\n?"
                         r"```[a-z]*\n(?P<block>.*?)```", re.S | re.M)
    blocks = []
    for match in pattern.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        commands = [c.strip() for c in match.group("what").strip().splitlines() if c.strip()]
        blocks.append((line, match.group("kind") or "", commands, match.group("block").splitlines()))
    # Every marker has its block: a marker that lost it would check nothing.
    markers = len(re.findall(r"^<!-- checked", text, re.M))
    if markers != len(blocks):
        raise AssertionError("%s: %d checked markers, %d of them before a fenced block" % (
            name, markers, len(blocks)))
    return blocks


def command_args(command):
    """kvhost's arguments, the file standard output goes to (or None), and whether it is kvhost.exe's alone."""
    windows_only = command.startswith("[windows] ")
    words = shlex.split(command[len("[windows] "):] if windows_only else command)
    if not words or words[0] not in ("kvhost", "kvhost.exe"):
        raise AssertionError("a checked command starts with kvhost: %r" % command)
    words = words[1:]
    stdout_file = None
    if ">" in words:
        at = words.index(">")
        stdout_file = words[at + 1]
        words = words[:at] + words[at + 2:]
    return words, stdout_file, windows_only


def lines_match(expected, actual):
    """Whether the actual lines are the expected ones, "..." standing for any lines."""
    if not expected:
        return not actual
    if expected[0].strip() == "...":
        return any(lines_match(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and actual[0] == expected[0] and lines_match(expected[1:], actual[1:])


class CheckedBlocks(unittest.TestCase):
    def test_every_checked_block_is_what_kvhost_prints(self):
        checked = 0
        with Folder() as folder:
            for guide in GUIDES:
                for line, kind, commands, block in checked_blocks(guide):
                    checked += 1
                    with self.subTest(guide=guide, line=line):
                        if kind == ", a command a line":
                            self.check_lines(folder, commands, block)
                        else:
                            self.assertEqual(len(commands), 1, "one command before the block")
                            self.check_output(folder, commands[0], block, excerpt=kind == ", an excerpt")
        self.assertGreater(checked, 0, "no checked block in %s" % ", ".join(GUIDES))

    def check_output(self, folder, command, block, excerpt):
        args, stdout_file, windows_only = command_args(command)
        if windows_only and platform() != "windows":
            return
        status, out, err = run(args, folder, stdout_file)
        actual = (out + err).splitlines()
        expected = (["..."] if excerpt else []) + block + (["..."] if excerpt else [])
        self.assertTrue(lines_match(expected, actual), "%s prints\n%s\nwhere the guide shows\n%s" % (
            command, "\n".join(actual), "\n".join(block)))

    def check_lines(self, folder, commands, block):
        self.assertEqual(len(commands), len(block), "a command for each line of the block")
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda command: self.run_line(folder, command), commands))
        for command, expected, actual in zip(commands, block, results):
            if actual is None:
                continue
            self.assertIn(expected, actual, "%s prints\n%s\nwhere the guide shows\n%s" % (
                command, "\n".join(actual), expected))

    def run_line(self, folder, command):
        args, stdout_file, windows_only = command_args(command)
        if windows_only and platform() != "windows":
            return None
        status, out, err = run(args, folder, stdout_file)
        return (out + err).splitlines()


class ExitStatuses(unittest.TestCase):
    """The guide's table of the statuses of a run that does not finish, and its verdicts, are the statuses
    that kvhost --help lists, with none left out."""

    def test_the_guide_lists_every_exit_status_kvhost_has(self):
        text = read_guide("Tools/kvhost/README.md")
        marker = text.index("<!-- exit statuses:")
        table = text[marker:text.index("\n\n", text.index("| Status |", marker))]
        unfinished = [int(number) for number in re.findall(r"^ *\| (\d+) \|", table, re.M)]
        verdicts = [int(number) for number in re.findall(r"\b([012]) (?:every|an expectation|bad input)",
                                                        text[text.index("- **Exit status**"):marker])]
        with Folder() as folder:
            status, out, err = run(["--help"], folder)
        self.assertEqual(status, 0, err)
        listed = [int(number) for number in re.findall(r"^  (\d+) +\S", out[out.index("Exit status:"):], re.M)]
        self.assertEqual(verdicts + unfinished, listed, "the guide's statuses, 0 to 2 then the table's")
        for number in unfinished:
            self.assertNotIn(number, (0, 1, 2))


class ExploreNames(unittest.TestCase):
    """Each class name that explore prints for a Windows version, a language or
    a product's state, fed back through the command line and a scenario."""

    def test_every_name_explore_prints_is_accepted_back(self):
        with Folder() as folder:
            status, out, err = run(["explore", "--format", "json", "--all-languages", "InitClientFeatures",
                                    "InitAdminFeatures"], folder)
            self.assertEqual(status, 0, err)
            names = {}  # (kind, input name) -> class names
            for action in json.loads(out)["actions"]:
                for found in action["inputs"]:
                    if found["kind"] in ("windows", "language", "product"):
                        names.setdefault((found["kind"], found["name"]), set()).update(found["classes"])
            kinds = {kind for kind, _ in names}
            self.assertEqual(kinds, {"windows", "language", "product"}, names)

            steps = []
            for (kind, name), classes in sorted(names.items()):
                for label in sorted(classes):
                    computer, option = self.computer_of(kind, name, label)
                    steps.append({"computer": computer, "action": "InitSummary"})
                    with self.subTest(kind=kind, name=label, through="the command line"):
                        status, out, err = run(["run", "--json", "InitSummary"] + option, folder)
                        self.assertEqual(status, 0, err)
                        self.assert_names(kind, name, label, json.loads(out)["computer"])
            scenario = os.path.join(folder, "explore-names.json")
            with open(scenario, "w", encoding="utf-8") as f:
                json.dump({"steps": steps}, f)
            status, out, err = run(["play", "--json", scenario], folder)
            self.assertEqual(status, 0, err)
            played = json.loads(out)["scenarios"][0]["steps"]
            self.assertEqual(len(played), len(steps))
            # A step shows the computer where it changes it: start from the last one shown.
            computer = json.loads(out)["scenarios"][0]["computer"]
            for step, given in zip(played, steps):
                computer = step.get("computer") or computer
                (what, value), = [(k, v) for k, v in given["computer"].items()]
                with self.subTest(computer=given["computer"], through="a scenario"):
                    if what == "products":
                        (product, state), = value.items()
                        self.assert_names("product", product, state, computer)
                    else:
                        self.assert_names(what if what == "windows" else "language", "", value, computer)

    @staticmethod
    def computer_of(kind, name, label):
        """The scenario's computer and the command line's options for one class."""
        if kind == "windows":
            return {"windows": label}, ["--windows", label]
        if kind == "language":
            return {"language": label}, ["--language", label]
        option = {"installed": ["--installed", name], "access-denied": ["--access-denied", name], "absent": []}
        return {"products": {name: label}}, option[label]

    def assert_names(self, kind, name, label, computer):
        if kind == "product":
            self.assertEqual(computer["products"][name], label)
        elif kind == "windows":
            self.assertEqual(computer["windows"]["name"], label)
            self.assertNotEqual(computer["windows"]["label"], "Windows NT")
        else:
            self.assertEqual(computer["language"]["name"], label)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
