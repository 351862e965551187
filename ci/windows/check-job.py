#!/usr/bin/env python3
"""Checks that every program and file the Windows job names is made by the Windows tree or is in the checkout.

    check-job.py --bin BUILD/bin --source TREE [--expect-missing NAME]... FILE...

FILE... are the job's files (the workflow and the script it runs). A name
the job writes as bin/NAME or $Bin\\NAME must be in BUILD/bin, as must each
program of the runs the tree lists (bin/windows-runs.tsv); a path the
script reads from the checkout (examples, scripts/..., ci/...) must be in
TREE. Each missing one is named; the exit status is 1 if any is. With
--expect-missing, exactly those names must be found missing (the check's own
test, on a job that names files nobody builds)."""
import argparse
import os
import re
import sys

BUILT = re.compile(r"(?:\$Bin|\bbin)[\\/]([A-Za-z0-9_.-]+)")
CHECKOUT = re.compile(r"(?:^|(?<=[\s'\"(=]))(?:\./)?((?:examples|scripts|ci)(?:/[A-Za-z0-9_.-]+)+)", re.M)


def named(path):
    """The built files and the checkout's paths that the job's file PATH names."""
    text = open(path, encoding="utf-8").read()
    return set(BUILT.findall(text)), set(CHECKOUT.findall(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--expect-missing", action="append", default=None)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    built, checkout = set(), set()
    for path in args.files:
        b, c = named(path)
        built |= b
        checkout |= c
    runs = os.path.join(args.bin, "windows-runs.tsv")
    if "windows-runs.tsv" in built and os.path.exists(runs):
        for line in open(runs, encoding="utf-8"):
            if line.strip():
                built.add(line.split("\t")[1])
    missing = sorted(name for name in built if not os.path.exists(os.path.join(args.bin, name)))
    missing += sorted(path for path in checkout if not os.path.exists(os.path.join(args.source, path)))
    for name in missing:
        print("the Windows job names %s, which %s" % (
            name, "the tree does not build" if name in built else "the checkout does not hold"))
    if args.expect_missing is not None:
        if sorted(missing) != sorted(args.expect_missing):
            print("check-job: found missing %s, expected %s" % (missing, sorted(args.expect_missing)))
            return 1
        return 0
    if not built:
        print("check-job: the job names no built file")
        return 1
    print("built: %s; in the checkout: %s; all there" % (" ".join(sorted(built)), " ".join(sorted(checkout))))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
