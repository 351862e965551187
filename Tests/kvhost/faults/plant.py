#!/usr/bin/env python3
"""Plants faults in kvhost one at a time and runs its test suites against
each: a fault that no test fails survives. The faults are the rows of
faults.py, each a change a slip could make that a user would meet (a pass
that checked nothing, a page that says the opposite, a cap off by one).

    python3 Tests/kvhost/faults/plant.py [--tree build/native] [--only ID...] [--list]

Each fault's text must stand exactly once in its file: one that does not is
reported stale (the code moved on; the row needs its new text). A fault that
does not build counts for nothing. The file is restored after each fault,
whatever happens, and the tree rebuilt at the end. It takes about half a
minute per fault on four cores: too slow for CI, made to run from a clone
before a change to kvhost is sent, and whenever a row is added.
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, HERE)
from faults import FAULTS  # noqa: E402

# kvhost's own tests: the unit tests, the commands against their golden
# files, the guide read back, explore's and diff's tests. A fault in a part
# that explore and diff do not use is spared their slow tests.
SUITES = r"^kvhost\."
NOT_EXPLORING = r"^kvhost\.(explore\.|commands\.(diff|agree)$)"
EXPLORING_PARTS = ("explore/", "report/Diff", "report/Explore", "report/Table", "cli/Diff", "cli/Explor", "base/", "sim/")


def excluded(fault):
    """The tests a fault's part cannot reach, or None."""
    part = fault["file"][len("Tools/kvhost/"):]
    return None if part.startswith(EXPLORING_PARTS) else NOT_EXPLORING


# The sanitizers keep freed memory a while; less of it lets more tests run at once.
ENVIRONMENT = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                                   "quarantine_size_mb=32"])))


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=ENVIRONMENT, **kwargs)


def build(tree, jobs):
    return run(["cmake", "--build", tree, "-j", str(jobs)])


def changed_files():
    """The tracked files that differ from the checkout's commit."""
    return set(run(["git", "diff", "--name-only", "HEAD"]).stdout.split())


def failing_tests(tree, jobs, suites, exclude=None):
    """The tests that fail, or [] when all pass."""
    command = ["ctest", "--test-dir", tree, "-R", suites, "-j", str(jobs), "--stop-on-failure", "--timeout", "600"]
    result = run(command + (["-E", exclude] if exclude else []))
    if result.returncode == 0:
        return []
    failed = re.findall(r"^\s*\d+ - (\S+) \(", result.stdout, re.M)
    return failed or ["(ctest: " + result.stdout.strip().splitlines()[-1] + ")"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tree", default="build/native", help="the native build tree (configured if missing)")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", nargs="*", help="the faults to plant, by id (default: all)")
    parser.add_argument("--shard", default="1/1", metavar="K/N",
                        help="plant only every Nth fault from the Kth on, so that N clones share the work")
    parser.add_argument("--list", action="store_true", help="list the faults and exit")
    parser.add_argument("--fail-under", type=float, default=95.0,
                        help="exit 1 when fewer of the faults that build are caught, in percent (default: 95)")
    args = parser.parse_args()

    ids = [fault["id"] for fault in FAULTS]
    duplicates = sorted({i for i in ids if ids.count(i) > 1})
    if duplicates:
        sys.exit("faults.py: ids given twice: " + ", ".join(duplicates))
    shard, shards = (int(part) for part in args.shard.split("/"))
    chosen = [fault for fault in FAULTS if not args.only or fault["id"] in args.only][shard - 1::shards]
    if args.list:
        for fault in chosen:
            print("%-28s %-40s %s" % (fault["id"], fault["file"], fault["what"]))
        return 0

    tree = args.tree
    if not os.path.isdir(os.path.join(ROOT, tree)):
        configured = run(["cmake", "--preset", "native"])
        if configured.returncode != 0:
            sys.exit(configured.stdout)
    if build(tree, args.jobs).returncode != 0:
        sys.exit("the tree does not build without a fault: " + tree)
    before = failing_tests(tree, args.jobs, SUITES)
    if before:
        sys.exit("the suites fail without a fault: " + ", ".join(before))

    untouched = changed_files()  # what the clone held changed before any fault
    results = []
    started = time.time()
    try:
        for n, fault in enumerate(chosen, 1):
            path = os.path.join(ROOT, fault["file"])
            with open(path, encoding="utf-8") as f:
                original = f.read()
            found = original.count(fault["find"])
            if found != 1:
                outcome, detail = "stale", "its text stands %d times in the file" % found
            else:
                try:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(original.replace(fault["find"], fault["replace"]))
                    if build(tree, args.jobs).returncode != 0:
                        outcome, detail = "does not build", ""
                    else:
                        failed = failing_tests(tree, args.jobs, SUITES, excluded(fault))
                        # On a loaded machine a test can fail by itself (killed for memory): a
                        # failure counts when it comes again.
                        if failed and not failing_tests(tree, args.jobs, "^(%s)$" % "|".join(map(re.escape, failed))):
                            failed = failing_tests(tree, args.jobs, SUITES, excluded(fault))
                        outcome, detail = ("caught", failed[0]) if failed else ("SURVIVES", "")
                finally:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(original)
                # A test that writes into the tree would carry one fault's effect into the next.
                written = sorted(changed_files() - untouched)
                if written:
                    run(["git", "checkout", "--"] + written)
                    detail += "; a test wrote into the tree, restored: " + ", ".join(written)
            results.append((fault, outcome, detail))
            print("%3d/%d %-28s %-14s %s" % (n, len(chosen), fault["id"], outcome, detail), flush=True)
    finally:
        build(tree, args.jobs)

    counted = [r for r in results if r[1] in ("caught", "SURVIVES")]
    caught = [r for r in counted if r[1] == "caught"]
    share = 100.0 * len(caught) / len(counted) if counted else 100.0
    print()
    for fault, outcome, _ in results:
        if outcome != "caught":
            print("%-14s %-28s %s: %s" % (outcome, fault["id"], fault["file"], fault["what"]))
    print("%d of %d faults that change behaviour caught (%.1f %%), %d stale, %d that do not build; %.0f s" % (
        len(caught), len(counted), share, sum(r[1] == "stale" for r in results),
        sum(r[1] == "does not build" for r in results), time.time() - started))
    return 0 if share >= args.fail_under and not any(r[1] == "stale" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
