#!/usr/bin/python3
"""Checks a bill of materials against the links it describes: every static
library that a binary's link took members from (its link record) is a file
of a package that the binary is said to link statically, every package has
a version, and the header-only libraries named on the command line are there.
Files are named relative to their package ("./usr/...", as SPDX 2.3 asks).
With --notices, that file passes on the copyright file of every package that
a binary links statically.

  check-bill-of-materials.py BOM [--notices FILE] --binary NAME LINK_RECORD [--package NAME...] [--binary ...]
"""
import json
import re
import sys


def main(arguments):
    notices = None
    if len(arguments) > 2 and arguments[1] == "--notices":
        notices = open(arguments[2], encoding="utf-8").read()
        arguments = arguments[:1] + arguments[3:]
    bom = json.load(open(arguments[0]))
    ids = {p["SPDXID"]: p for p in bom["packages"]}
    files = {f["SPDXID"]: f["fileName"] for f in bom["files"]}
    links = {}
    contains = {}
    for r in bom["relationships"]:
        if r["relationshipType"] == "STATIC_LINK":
            links.setdefault(r["spdxElementId"], set()).add(r["relatedSpdxElement"])
        elif r["relationshipType"] == "CONTAINS":
            contains.setdefault(r["spdxElementId"], set()).add(files.get(r["relatedSpdxElement"]))
    problems = []
    for name in files.values():
        if not name.startswith("./"):
            problems.append(f"the file {name} is not named relative to its package (./...)")
    for p in bom["packages"]:
        if not p.get("versionInfo"):
            problems.append(f"package {p['name']} has no version")
    binaries = []
    for argument in arguments[1:]:
        if argument == "--binary":
            binaries.append({"name": None, "record": None, "packages": []})
        elif argument == "--package":
            continue
        elif binaries[-1]["name"] is None:
            binaries[-1]["name"] = argument
        elif binaries[-1]["record"] is None:
            binaries[-1]["record"] = argument
        else:
            binaries[-1]["packages"].append(argument)
    for binary in binaries:
        match = [p for p in bom["packages"] if p["name"] == binary["name"]]
        if not match:
            problems.append(f"{binary['name']} is not described")
            continue
        linked = links.get(match[0]["SPDXID"], set())
        named = set().union(*(contains.get(package, set()) for package in linked)) if linked else set()
        libraries = [line.strip() for line in open(binary["record"]) if line.strip()]
        if not libraries:
            problems.append(f"the link record of {binary['name']} lists no library")
        for library in libraries:
            if "." + library not in named:
                problems.append(f"{binary['name']}: the link used {library}, which the bill of materials does not name")
        names = {ids[package]["name"] for package in linked}
        for package in sorted(names) if notices is not None else []:
            copyright = open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace").read()
            if not re.search(r"(^|, )" + re.escape(package) + " ", notices, re.M) or copyright.rstrip() not in notices:
                problems.append(f"{binary['name']}: the notices do not pass on the copyright file of {package}")
        for package in binary["packages"]:
            if package not in names:
                problems.append(f"{binary['name']}: package {package} is not among what it links")
    for problem in problems:
        print("check-bill-of-materials: " + problem)
    if not problems:
        print(f"check-bill-of-materials: {len(binaries)} binaries, every linked library named with its package and version")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
