#!/usr/bin/env python3
"""kvhost's own cost, measured from a clone: each command's instructions
(callgrind), and its wall time and peak memory (the median of several runs),
in the native release build (the native-release preset, with the module the
review examples compare against). With --before REV that revision is built
from its own sources and measured in the same run, beside this tree.

    scripts/measure.py [--before REV] [--runs N]

Prints a Markdown table; the README's figures are its output. Not part of
the tests: a figure here is a measurement, held to no limit.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["kvhost", "KVSuiteExtAdminClears"]
# Large scenarios: the memory a step keeps is told from two sizes.
BIG_STEPS = 100000
SMALL_STEPS = 1000


def build(source, tree):
    """Configures and builds the release tree of `source` in `tree`; returns its bin folder."""
    subprocess.run(["cmake", "--preset", "native-release", "-B", tree, "-DKV_BUILD_TESTS=ON"], cwd=source,
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", tree, "-j4", "--target"] + TARGETS, cwd=source, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(tree, "bin")


def scenario(steps):
    """A scenario of `steps` steps: clicks that tick and clear the workstation edition, its validation, the summary."""
    kinds = [
        {"page": "Client features", "clicks": [{"click": {"TAVROWS": "true"}, "expect": {"result": "S_OK"}}]},
        {"action": "ValidateTavroWS", "expect": {"result": "S_OK"}},
        {"page": "Client features", "clicks": [{"click": {"TAVROWS": ""}}]},
        {"action": "InitSummary"},
    ]
    return {
        "name": "%d steps" % steps,
        "computer": {"windows": "10", "language": "en-US"},
        "properties": {"FEATURE[TavroWS].installState": "0", "FEATURE[TavroKiosk].installState": "0"},
        "steps": [kinds[i % len(kinds)] for i in range(steps)],
    }


def run_once(args, cwd):
    """Wall seconds and peak resident kilobytes of one run. GNU time starts it: a
    child forked from this script would count the script's own memory as its peak."""
    report = os.path.join(cwd, "time.txt")
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit("%s: exit status %d" % (" ".join(args), done.returncode))
    with open(report) as f:
        peak = int(f.read().split()[-1])
    return wall, peak


def instructions(args, cwd, dump):
    """Instructions of the whole process, and of the dynamic loader alone."""
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + dump] + args, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    listing = subprocess.run(["callgrind_annotate", "--threshold=100", dump], capture_output=True, text=True,
                             check=True).stdout
    total = loader = 0
    for line in listing.splitlines():
        found = re.match(r"\s*([0-9,]+) \(.*\)\s+(\S.*)$", line)
        if not found:
            continue
        count = int(found.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in line:
            total = count
        elif "/ld-linux" in found.group(2):
            loader += count
    return total, loader


def measure(kvhost_bin, work, runs):
    """Every figure for one build."""
    kvhost = os.path.join(kvhost_bin, "kvhost")
    module = os.path.join(kvhost_bin, "KVSuiteExt.so")
    changed = os.path.join(kvhost_bin, "KVSuiteExt-admin-clears.so")
    first = os.path.join(ROOT, "examples", "first-installation.json")
    os.makedirs(work, exist_ok=True)
    released = os.path.join(work, "released.json")
    with open(released, "wb") as out:
        subprocess.run([kvhost, "explore", "--format", "json", "--all-languages", "--module", module], stdout=out,
                       check=True, cwd=work)
    for steps in (BIG_STEPS, SMALL_STEPS):
        with open(os.path.join(work, "steps-%d.json" % steps), "w") as out:
            json.dump(scenario(steps), out)
    html = os.path.join(work, "report.html")
    rows = [
        ("play", "`play examples/first-installation.json`", ["play", first], True),
        ("play-html", "`play --html` of the same", ["play", "--html", html, first], True),
        ("explore", "`explore --all-languages` (all actions)", ["explore", "--all-languages"], True),
        ("review", "the README's review `diff` (one action, two modules)",
         ["diff", module, changed, "Clicked_TavroAdminTool", "--all-languages"], True),
        ("release", "a release review: `diff` of the decisions JSON against a module, all languages",
         ["diff", released, module], True),
        ("big-quiet", "`play --quiet` of %s steps" % format(BIG_STEPS, ","),
         ["play", "--quiet", os.path.join(work, "steps-%d.json" % BIG_STEPS)], False),
        ("big-html", "the same with `--html`",
         ["play", "--quiet", "--html", html, os.path.join(work, "steps-%d.json" % BIG_STEPS)], False),
        ("small-quiet", None, ["play", "--quiet", os.path.join(work, "steps-%d.json" % SMALL_STEPS)], False),
    ]
    figures = {}
    for key, label, args, counted in rows:
        samples = [run_once([kvhost] + args, work) for _ in range(runs)]
        figure = {
            "label": label,
            "wall": statistics.median(wall for wall, _ in samples),
            "peak": statistics.median(peak for _, peak in samples),
        }
        if counted:
            figure["instructions"], figure["loader"] = instructions([kvhost] + args, work,
                                                                    os.path.join(work, key + ".callgrind"))
        figures[key] = figure
    big, small = figures["big-quiet"], figures["small-quiet"]
    figures["kept-per-step"] = (big["peak"] - small["peak"]) * 1024 / (BIG_STEPS - SMALL_STEPS)
    figures["html-ratio"] = figures["big-html"]["wall"] / big["wall"]
    return figures


def cell(figure, column):
    if column == "instructions":
        if "instructions" not in figure:
            return ""
        text = format(figure["instructions"], ",")
        return text + (" (loader %s)" % format(figure["loader"], ",") if figure.get("loader") else "")
    if column == "wall":
        wall = figure["wall"]
        return "%.1f ms" % (wall * 1000) if wall < 1 else "%.2f s" % wall
    return "%.1f MB" % (figure["peak"] / 1024)


def table(sides):
    names = [name for name, _ in sides]
    columns = ["instructions", "wall", "peak"]
    header = "| Command | " + " | ".join("%s %s" % (c.capitalize() if c != "peak" else "Peak memory", n)
                                         if len(sides) > 1 else (c.capitalize() if c != "peak" else "Peak memory")
                                         for c in columns for n in names) + " |"
    lines = [header, "|---|" + "---:|" * (len(columns) * len(sides))]
    for key in sides[0][1]:
        if not isinstance(sides[0][1][key], dict) or sides[0][1][key]["label"] is None:
            continue
        cells = [cell(figures[key], c) for c in columns for _, figures in sides]
        lines.append("| %s | %s |" % (sides[0][1][key]["label"], " | ".join(cells)))
    for name, figures in sides:
        lines.append("")
        lines.append("%s: %.0f bytes kept per step with `--quiet` (peak of %s steps less that of %s, per step); "
                     "`--html` of %s steps takes %.2fx the wall time of `--quiet`." %
                     (name, figures["kept-per-step"], format(BIG_STEPS, ","), format(SMALL_STEPS, ","),
                      format(BIG_STEPS, ","), figures["html-ratio"]))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", help="a revision measured beside this tree")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command for wall time and memory")
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kvhost-measure-")
    sides = []
    if options.before:
        source = os.path.join(work, "before-src")
        os.makedirs(source)
        archive = subprocess.run(["git", "archive", options.before], cwd=ROOT, capture_output=True, check=True).stdout
        subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
        before_bin = build(source, os.path.join(work, "before-build"))
        sides.append((options.before, measure(before_bin, os.path.join(work, "before"), options.runs)))
    this_bin = build(ROOT, os.path.join(ROOT, "build", "measure"))
    sides.append(("now" if options.before else "this tree", measure(this_bin, os.path.join(work, "now"),
                                                                    options.runs)))
    print(table(sides))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
