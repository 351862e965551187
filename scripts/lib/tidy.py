#!/usr/bin/env python3
"""clang-tidy over the module's and kvhost's sources of a compile database,
each once, several at a time; every finding is an error.

A source whose check found nothing is remembered by what clang-tidy read: the
source after the preprocessor (every header it includes, as it includes it),
its compiler options, the configuration that applies to it, which of its
headers the configuration's header filter selects, and the versions of
clang-tidy and of the preprocessor. The same input again is the same clean
result, and is not checked again; anything else is checked. A finding is never
remembered, so it is reported by every run until it is fixed. The checkout's
and the build tree's paths count as placeholders, so that another clone of the
same sources finds what this one checked.

  tidy.py ROOT BUILD_DIR      (KV_TIDY_JOBS at once, 4; KV_TIDY_CACHE the folder, ~/.cache/kvsuiteext-tidy;
                               KV_TIDY_CACHE=off checks every source)
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

TIDY = "clang-tidy-14"
# GCC's own warning options mean nothing to clang.
EXTRA = "-Wno-unknown-warning-option"
MINE = r"/(Source/Install/KVSuiteExt|Tools/kvhost)/"
SUMMARY = re.compile(r"^[0-9]+ warnings? generated\.$")
LINE_MARKER = re.compile(rb'^# [0-9]+ "([^"]*)"', re.M)


def output(command):
    return subprocess.run(command, capture_output=True, check=True).stdout


class Checker:
    def __init__(self, root, build):
        self.root, self.build = root, build
        cache = os.environ.get("KV_TIDY_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "kvsuiteext-tidy"))
        self.cache = None if cache == "off" else cache
        if self.cache:
            os.makedirs(self.cache, exist_ok=True)
        self.versions = output([TIDY, "--version"]) + output(["clang++-14", "--version"])

    def placeholders(self, data):
        # The build tree first: it may lie inside the checkout.
        for path, name in ((self.build, b"@BUILD@"), (self.root, b"@ROOT@")):
            data = data.replace(os.fsencode(path), name)
        return data

    def key(self, entry, source):
        """What clang-tidy reads for SOURCE, or None when it cannot be told."""
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        options, skip = [], False
        for argument in arguments[1:]:
            if skip:
                skip = False
            elif argument in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
            elif argument not in ("-c", "-MD", "-MMD", source) and not argument.startswith("-o"):
                options.append(argument)
        compiler = "clang-14" if source.endswith(".c") else "clang++-14"
        try:
            config = output([TIDY, "--dump-config", source])
            text = subprocess.run([compiler, *options, EXTRA, "-w", "-E", source], cwd=entry["directory"],
                                  capture_output=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return None
        found = re.search(rb"^HeaderFilterRegex: *'(.*)'$", config, re.M)
        header_filter = re.compile(found.group(1)) if found else None
        # Sorted as placeholders, so that the list does not depend on where the checkout is.
        selected = sorted({(self.placeholders(path), bool(header_filter and header_filter.search(path)))
                           for path in LINE_MARKER.findall(text)})
        digest = hashlib.sha256()
        for part in (self.versions, config, "\0".join(options).encode(), repr(selected).encode(), text):
            digest.update(self.placeholders(part))
            digest.update(b"\0\1\0")
        return digest.hexdigest()

    def check(self, entry, source):
        """(checked, report): report is empty when clang-tidy found nothing."""
        key = self.key(entry, source) if self.cache else None
        if key and os.path.exists(os.path.join(self.cache, key)):
            return False, ""
        run = subprocess.run([TIDY, "--quiet", "-p", self.build, f"--extra-arg={EXTRA}", source],
                             capture_output=True, text=True)
        lines = [line for line in (run.stdout + run.stderr).splitlines() if not SUMMARY.match(line)]
        report = "".join(line + "\n" for line in lines)
        if run.returncode != 0 and not report:
            report = f"{TIDY} {source}: exit status {run.returncode}\n"
        if not report and key:
            handle, name = tempfile.mkstemp(dir=self.cache)
            with os.fdopen(handle, "w") as note:
                note.write(os.path.relpath(source, self.root) + "\n")
            os.replace(name, os.path.join(self.cache, key))
        return True, report


def main():
    root, build = (os.path.realpath(path) for path in sys.argv[1:3])
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        print(f"check-tidy: no compile_commands.json in {build} (configure it first)", file=sys.stderr)
        return 2
    mine = re.compile("^" + re.escape(root) + MINE)
    # The sources this build compiles, each once (the database may name one for several targets).
    entries = {}
    for entry in json.load(open(database)):
        if mine.match(entry["file"]):
            entries.setdefault(entry["file"], entry)
    checker = Checker(root, build)
    jobs = int(os.environ.get("KV_TIDY_JOBS", "4"))
    checked = failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = pool.map(lambda source: checker.check(entries[source], source), sorted(entries))
        for ran, report in results:
            checked += ran
            if report:
                failed += 1
                sys.stderr.write(report)
    print(f"tidy: {len(entries)} sources, {checked} checked, {len(entries) - checked} as checked clean before;"
          f" {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
