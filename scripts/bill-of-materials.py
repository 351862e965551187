#!/usr/bin/python3
"""Writes the release's bill of materials, an SPDX 2.3 document in JSON: each
shipped binary, the Debian packages of every static library its link took
members from and of every header-only library compiled into it, and the
packages of the tools that built it, each with its version from the package
database. Files are named as SPDX 2.3 asks, relative to the package that
holds them (a Debian package's files stand under its root: "./usr/...").
With --notices it also writes the notices that the licences of the linked
libraries ask to be passed on: each linked package's copyright file, one
section per package (packages whose files are the same share a section).

  bill-of-materials.py --version V --epoch SECONDS --out FILE [--notices FILE]
      --binary NAME LINK_RECORD [--headers HEADER...] [--tools PROGRAM...]
      [--binary ...]

LINK_RECORD lists the static libraries that the link used, one path a line
(written by scripts/lib/record-link.sh). Every path must belong to a package.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time


def owners(paths):
    """{path: (package, architecture)} for each path, from dpkg's file lists."""
    found = {}
    for path in paths:
        # dpkg knows a file by the path its package installed, before /usr was merged.
        candidates = [path, os.path.realpath(path)]
        if path.startswith("/usr/") and os.path.realpath(path[4:]) == os.path.realpath(path):
            candidates.append(path[4:])
        for candidate in candidates:
            result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
            line = next((l for l in result.stdout.splitlines() if l.endswith(": " + candidate)), None)
            if result.returncode == 0 and line:
                name = line.split(": ", 1)[0].split(",")[0].strip()
                package, _, arch = name.partition(":")
                found[path] = (package, arch)
                break
    return found


def package_version(package, arch):
    query = package + (":" + arch if arch else "")
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}\t${Architecture}", query], capture_output=True,
                          text=True, check=True).stdout.split("\t")


def spdx_id(*parts):
    text = "-".join(parts)
    return "SPDXRef-" + "".join(c if c.isalnum() or c in ".-" else "-" for c in text)


def digest(path, algorithm):
    with open(path, "rb") as file:
        return hashlib.new(algorithm, file.read()).hexdigest()


def package_file(path):
    """A file of a Debian package as SPDX names it: relative to the package's root."""
    return "." + path if path.startswith("/") else "./" + path


def write_notices(out, linked, binaries_of):
    """The copyright file of each package in `linked` ({(package, arch): version}), with what links it."""
    texts = {}
    for key in sorted(linked):
        package, _ = key
        copyright = f"/usr/share/doc/{package}/copyright"
        if not os.path.isfile(copyright):
            raise SystemExit(f"bill-of-materials: {package} is linked but has no {copyright} to pass on")
        with open(copyright, encoding="utf-8", errors="replace") as file:
            texts.setdefault(file.read(), []).append(key)
    with open(out, "w", encoding="utf-8") as notices:
        notices.write("Notices of the libraries linked into the binaries of this release, as their licences ask.\n"
                      "Each section is the copyright file of the Debian package(s) that supplied the library.\n")
        for text, keys in texts.items():
            names = ", ".join(f"{package} {linked[(package, arch)]}" for package, arch in keys)
            users = ", ".join(sorted({b for key in keys for b in binaries_of[key]}))
            notices.write(f"\n{'=' * 78}\n{names} (linked into {users})\n{'=' * 78}\n\n{text.rstrip()}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--out", required=True)
    parser.add_argument("--notices")
    options, rest = parser.parse_known_args()

    binaries = []  # (name, libraries, headers, tools)
    kind = None
    for argument in rest:
        if argument == "--binary":
            binaries.append([None, None, [], []])
            kind = "binary"
        elif argument in ("--headers", "--tools"):
            if not binaries:
                parser.error(f"{argument} before --binary")
            kind = argument[2:]
        elif kind == "binary" and binaries[-1][0] is None:
            binaries[-1][0] = argument
        elif kind == "binary" and binaries[-1][1] is None:
            with open(argument) as record:
                binaries[-1][1] = [line.strip() for line in record if line.strip()]
        elif kind == "headers":
            binaries[-1][2].append(argument)
        elif kind == "tools":
            binaries[-1][3].append(argument if os.path.isabs(argument) else shutil.which(argument) or argument)
        else:
            parser.error(f"unexpected argument {argument}")
    if not binaries or any(b[1] is None for b in binaries):
        parser.error("each --binary needs a NAME and a LINK_RECORD")

    all_paths = sorted({p for b in binaries for group in b[1:] for p in group})
    owner = owners(all_paths)
    unowned = [p for p in all_paths if p not in owner]
    if unowned:
        print("bill-of-materials: no package holds " + ", ".join(unowned), file=sys.stderr)
        return 1

    packages = {}
    for package, arch in sorted(set(owner.values())):
        version, architecture = package_version(package, arch)
        packages[(package, arch)] = {
            "SPDXID": spdx_id("Package", package, architecture),
            "name": package,
            "versionInfo": version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": f"pkg:deb/debian/{package}@{version}?arch={architecture}"}],
        }
    files = {}
    for path in sorted({p for b in binaries for p in b[1]}):
        files[path] = {
            "SPDXID": spdx_id("File", path),
            "fileName": package_file(path),
            "checksums": [{"algorithm": "SHA1", "checksumValue": digest(path, "sha1")},
                          {"algorithm": "SHA256", "checksumValue": digest(path, "sha256")}],
        }

    relationships = []
    shipped = []
    binaries_of = {}  # (package, arch): the binaries that link it
    for name, libraries, headers, tools in binaries:
        binary_id = spdx_id("Package", name)
        shipped.append({"SPDXID": binary_id, "name": name, "versionInfo": options.version,
                        "supplier": "Organization: Kelvorin", "downloadLocation": "NOASSERTION",
                        "filesAnalyzed": False, "primaryPackagePurpose": "APPLICATION" if name.endswith(".exe")
                        else "LIBRARY"})
        relationships.append({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                              "relatedSpdxElement": binary_id})
        linked = sorted({owner[p] for p in libraries + headers})
        for key in linked:
            binaries_of.setdefault(key, set()).add(name)
            relationships.append({"spdxElementId": binary_id, "relationshipType": "STATIC_LINK",
                                  "relatedSpdxElement": packages[key]["SPDXID"]})
        for key in sorted({owner[p] for p in tools}):
            relationships.append({"spdxElementId": packages[key]["SPDXID"], "relationshipType": "BUILD_TOOL_OF",
                                  "relatedSpdxElement": binary_id})
        for path in libraries:
            relationships.append({"spdxElementId": packages[owner[path]]["SPDXID"], "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": files[path]["SPDXID"]})
    # One CONTAINS per package and library, whichever binaries share it.
    seen = set()
    unique = []
    for relationship in relationships:
        key = tuple(relationship.values())
        if key not in seen:
            seen.add(key)
            unique.append(relationship)

    content = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"KVSuiteExt-{options.version}-win32",
        "creationInfo": {"created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(options.epoch)),
                         "creators": ["Tool: KVSuiteExt scripts/bill-of-materials.py"]},
        "packages": shipped + [packages[k] for k in sorted(packages)],
        "files": [files[p] for p in sorted(files)],
        "relationships": unique,
    }
    # The namespace names this document by what it holds, the same for every build of one commit.
    body = json.dumps(content, sort_keys=True).encode()
    content["documentNamespace"] = (f"https://spdx.kelvorin.example/KVSuiteExt-{options.version}-"
                                    f"{hashlib.sha256(body).hexdigest()[:16]}")
    with open(options.out, "w") as out:
        json.dump(content, out, indent=2, sort_keys=True)
        out.write("\n")
    if options.notices:
        write_notices(options.notices, {key: packages[key]["versionInfo"] for key in binaries_of}, binaries_of)
    return 0


if __name__ == "__main__":
    sys.exit(main())
