#!/usr/bin/python3
"""Checks that a release's guide stands alone: unpacks the archive into an
empty folder, checks every link of its Markdown files (a relative link names
a file in the folder, an anchor a heading of that file), that no text names a
file or command of the repository the release was built from, nor what only
a checkout has (the native and sanitizer builds, the markers its tests read),
that a Debian line that installs Wine's 32-bit part adds the i386
architecture, that the README's table names every file of the folder and
each scenario the guide quotes is there, and that its SHA256SUMS hold; that
the release stands alone: its notes are the changelog's section of its
version, its notices pass on the copyright file of every package its bill of
materials says is linked in, and the README says how to check the signature
on Windows and with osslsigncode; then runs the guide's commands
there as a reader would: each ```sh block that runs Wine with bash, each line
of a ```bat block through Wine's cmd, all with the folder's own kvhost.exe
and DLL (a shell block without Wine shows a command over the reader's files). A
```text block right after a command block (only blank lines between) is the
end of that block's output. Finally, the DLL agrees with the decisions file
that ships beside it, which holds every action in every language, and a
module with one rule changed does not.

  check-release-guide.py --archive ZIP --source DIR --work DIR --wine-prefix DIR [--changed-module DLL]
  check-release-guide.py --folder DIR --source DIR --expect FILE
      the guide's checks alone, on a folder, whose problems must be the lines of FILE
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

FENCE = re.compile(r"^```(\w*)\s*$")
LINK = re.compile(r"!?\[([^\]]*)\]\(([^()\s]*)\)")
CODE_SPAN = re.compile(r"`[^`]*`")
# Commands a reader of the zip cannot run: they need the checkout.
REPOSITORY_COMMANDS = ["cmake --preset", "cmake --build", "bash scripts/", "git clone"]
# Builds a reader of the zip never has.
CHECKOUT_WORDS = re.compile(r"native build|native kvhost|native layer|sanitizer", re.I)
# The release notes speak of the project as it changed: only their links are the folder's.
NOTES = "RELEASE-NOTES.md"


def blocks(lines):
    """(kind, info, first line number, lines) for the prose and fenced parts, in order."""
    part, info, start, inside = [], None, 1, False
    for number, line in enumerate(lines, 1):
        fence = FENCE.match(line)
        if fence and not inside:
            if part:
                yield "prose", None, start, part
            part, info, start, inside = [], fence.group(1), number + 1, True
        elif line.startswith("```") and inside:
            yield "code", info, start, part
            part, start, inside = [], number + 1, False
        else:
            part.append(line)
    if part:
        yield ("code" if inside else "prose"), info, start, part


def slug(heading):
    """The anchor a Markdown renderer gives a heading: its words in lower case, joined by hyphens."""
    text = LINK.sub(r"\1", heading).replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    for kind, _, _, part in blocks(open(path, encoding="utf-8").read().split("\n")):
        if kind != "prose":
            continue
        for line in part:
            heading = re.match(r"^#{1,6} (.*)$", line)
            if heading:
                name = slug(heading.group(1))
                count = seen.get(name, 0)
                seen[name] = count + 1
                result.add(name if count == 0 else f"{name}-{count}")
    return result


def repository_words(source, folder):
    """What names a part of the checkout that the folder does not hold."""
    shipped = set(os.listdir(folder))
    words = []
    for entry in sorted(set(os.listdir(source)) | {"build"}):
        if entry.startswith(".") or entry in shipped:
            continue
        if os.path.isdir(os.path.join(source, entry)) or entry == "build":
            words.append((entry + "/", re.compile(r"(?<![\w.-])" + re.escape(entry) + "/")))
        else:
            words.append((entry, re.compile(r"(?<![\w./-])" + re.escape(entry) + r"(?![\w-])")))
    words += [(command, re.compile(re.escape(command))) for command in REPOSITORY_COMMANDS]
    return words


def check_guide(folder, source):
    problems = []
    pages = sorted(name for name in os.listdir(folder) if name.endswith(".md"))
    words = repository_words(source, folder)
    for page in pages:
        path = os.path.join(folder, page)
        text = open(path, encoding="utf-8").read()
        lines = text.split("\n")
        if "wine32:i386" in text and "dpkg --add-architecture i386" not in text:
            problems.append(f"{page}: installs wine32:i386 without dpkg --add-architecture i386")
        for kind, _, start, part in blocks(lines):
            for number, line in enumerate(part, start):
                place = f"{page}:{number}"
                if "<!--" in line:
                    problems.append(f"{place}: carries a marker of the checkout's tests")
                if page == NOTES:
                    words_here = []
                else:
                    words_here = words
                    # What kvhost.exe prints may name the other builds; the prose speaks to the reader.
                    checkout = CHECKOUT_WORDS.search(line) if kind == "prose" else None
                    if checkout:
                        problems.append(f"{place}: speaks of the checkout's {checkout.group(0)}")
                for word, pattern in words_here:
                    if pattern.search(line):
                        problems.append(f"{place}: names the repository's {word}")
                for quoted in re.findall(r"\bexamples/[\w.-]+\.json\b", line):
                    if not os.path.isfile(os.path.join(folder, quoted)):
                        problems.append(f"{place}: quotes {quoted}, which is not in the folder")
                if kind != "prose":
                    continue
                for _, target in LINK.findall(CODE_SPAN.sub("", line)):
                    problems += check_link(folder, page, place, target)
    problems += check_file_table(folder)
    return problems


def check_link(folder, page, place, target):
    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
        return [f"{place}: links to {target}, outside the folder"]
    file, _, anchor = target.partition("#")
    linked = os.path.normpath(os.path.join(os.path.dirname(os.path.join(folder, page)), file or page))
    if os.path.relpath(linked, folder).startswith("..") or not os.path.isfile(linked):
        return [f"{place}: links to {target}: no file {file} in the folder"]
    if anchor and linked.endswith(".md") and anchor not in anchors(linked):
        return [f"{place}: links to {target}: {os.path.basename(linked)} has no heading #{anchor}"]
    return []


def check_file_table(folder):
    """The README's table of files: a row for each file and folder at the top, and none for a file not there."""
    named = set()
    table = False
    for line in open(os.path.join(folder, "README.md"), encoding="utf-8"):
        if line.startswith("| File |"):
            table = True
        elif not line.startswith("|"):
            if table:
                break
        elif table:
            row = re.match(r"^\| `([^`]+)` \|", line)
            if row:
                named.add(row.group(1).rstrip("/"))
    present = set(os.listdir(folder)) - {"README.md"}
    return ([f"README.md: the table of files lacks {name}" for name in sorted(present - named)] +
            [f"README.md: the table of files names {name}, which is not in the folder" for name in sorted(named - present)])


def changelog_section(source, version):
    """The body of CHANGELOG.md's section of `version`, or None."""
    text = open(os.path.join(source, "CHANGELOG.md"), encoding="utf-8").read()
    match = re.search(r"^## \[?" + re.escape(version) + r"\]?( .*)?\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    return match.group(2).strip() if match else None


def check_stands_alone(folder, source):
    """The release notes, the notices and the signature's check, in the folder."""
    problems = []
    version = re.match(r"KVSuiteExt-([^-]+)-win32", os.path.basename(folder))
    section = changelog_section(source, version.group(1)) if version else None
    notes_path = os.path.join(folder, NOTES)
    if section is None:
        problems.append(f"CHANGELOG.md has no section for {os.path.basename(folder)}")
    elif not os.path.isfile(notes_path) or section not in open(notes_path, encoding="utf-8").read():
        problems.append(f"{NOTES} does not hold the changelog's section of {version.group(1)}")
    bom = json.load(open(os.path.join(folder, "bill-of-materials.spdx.json"), encoding="utf-8"))
    names = {p["SPDXID"]: p["name"] for p in bom["packages"]}
    linked = sorted({names[r["relatedSpdxElement"]] for r in bom["relationships"]
                     if r["relationshipType"] == "STATIC_LINK"})
    notices_path = os.path.join(folder, "NOTICES.txt")
    notices = open(notices_path, encoding="utf-8").read() if os.path.isfile(notices_path) else ""
    if not linked:
        problems.append("the bill of materials names no linked library")
    for package in linked:
        copyright = open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace").read()
        if copyright.rstrip() not in notices:
            problems.append(f"NOTICES.txt does not pass on the copyright file of {package}")
    for file in bom["files"]:
        if not file["fileName"].startswith("./"):
            problems.append(f"the bill of materials names {file['fileName']}, not relative to its package")
    readme = open(os.path.join(folder, "README.md"), encoding="utf-8").read()
    for needed in ("osslsigncode verify", "Get-AuthenticodeSignature"):
        if needed not in readme:
            problems.append(f"README.md does not say how to check the signature with {needed}")
    return problems


def check_sums(folder):
    problems = []
    listed = set()
    for line in open(os.path.join(folder, "SHA256SUMS")):
        digest, name = line.rstrip("\n").split("  ", 1)
        listed.add(name)
        if hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest() != digest:
            problems.append(f"SHA256SUMS: {name} has another SHA-256")
    for root, _, files in os.walk(folder):
        for file in files:
            name = os.path.relpath(os.path.join(root, file), folder)
            if name != "SHA256SUMS" and name not in listed:
                problems.append(f"SHA256SUMS: lacks {name}")
    return problems


def run(command, folder, environment):
    """Exit status, output and errors. Into files, not pipes: a Wine service that the run starts may hold
    its output open long after the command ends. Wine itself now and then dies of SIGSEGV as a program
    ends, on a loaded machine (status 139): such a run is made once more, as Tests/wine-run.sh does."""
    status, output, errors = run_once(command, folder, environment)
    if status == 139:
        print(f"release guide: Wine died of SIGSEGV; once more: {command[-1]!r}", file=sys.stderr)
        status, output, errors = run_once(command, folder, environment)
    return status, output, errors


def run_once(command, folder, environment):
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
        status = subprocess.run(command, cwd=folder, env=environment, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=errors, timeout=120).returncode
        texts = []
        for file in (output, errors):
            file.seek(0)
            texts.append(file.read().decode("utf-8", "replace").replace("\r\n", "\n"))
    return status, texts[0], texts[1]


def run_commands(folder, environment):
    """Each command block of the guide, as a reader in the folder runs it."""
    problems = []
    ran = 0
    for page in ("README.md", "kvhost.md"):
        parts = list(blocks(open(os.path.join(folder, page), encoding="utf-8").read().split("\n")))
        for index, (kind, info, start, part) in enumerate(parts):
            if kind != "code" or info not in ("sh", "bat"):
                continue
            # A shell block that runs no Wine shows a command over the reader's own files.
            if info == "sh" and not any(line.startswith("wine ") for line in part):
                continue
            if info == "sh":
                commands = [["bash", "-e", "-c", "\n".join(part)]]
            else:
                # A Windows reader has no Wine to silence.
                commands = [["wine", "cmd", "/c", line] for line in part if line.strip()]
            output = ""
            for command in commands:
                status, output, errors = run(command, folder, dict(environment, WINEDEBUG="-all") if info == "bat"
                                             else environment)
                ran += 1
                if status != 0:
                    problems.append(f"{page}:{start}: {command[-1]!r} exits {status}: {errors.strip()}")
            expected = following_output(parts, index)
            if expected is not None and not output.endswith(expected):
                problems.append(f"{page}:{start}: the output ends {output[-300:]!r}, the guide shows {expected!r}")
    if ran == 0:
        problems.append("the guide has no commands to run")
    return problems


def following_output(parts, index):
    """The text block right after the command block parts[index], or None."""
    rest = parts[index + 1:index + 3]
    if rest and rest[0][0] == "prose" and not "".join(rest[0][3]).strip():
        rest = rest[1:]
    if rest and rest[0][0] == "code" and rest[0][1] == "text":
        return "\n".join(rest[0][3]) + "\n"
    return None


def counts_of(source):
    """The module's actions (its KVSuiteExt.def) and the languages of its string table (its PO files)."""
    module = os.path.join(source, "Source", "Install", "KVSuiteExt")
    with open(os.path.join(module, "KVSuiteExt.def"), encoding="utf-8") as definition:
        actions = sum(1 for line in definition if re.match(r"^\s+\w+ = \w+@[48]$", line))
    languages = sum(1 for name in os.listdir(os.path.join(module, "Texts")) if name.endswith(".po"))
    return actions, languages


def check_decisions(folder, environment, changed, source):
    """The decisions file: explore's JSON of every action in every language of the string table, which the DLL
    agrees with, and which tells a module with a rule changed from it, as the next release's review needs."""
    problems = []
    action_count, language_count = counts_of(source)
    files = [name for name in os.listdir(folder) if name.endswith("-decisions.json")]
    if len(files) != 1:
        return [f"the folder holds {len(files)} decisions files, not one"]
    decisions = json.load(open(os.path.join(folder, files[0]), encoding="utf-8"))
    actions = decisions.get("actions", [])
    if len(actions) != action_count or not decisions.get("allLanguages"):
        problems.append(f"{files[0]}: {len(actions)} actions, allLanguages {decisions.get('allLanguages')}")
    for action in actions:
        languages = [i["classes"] for i in action["inputs"] if i["kind"] == "language"]
        if not languages or len(languages[0]) != language_count:
            problems.append(f"{files[0]}: {action['action']} is not explored in the {language_count} languages")
    status, output, errors = run(["wine", "kvhost.exe", "diff", files[0], "KVSuiteExt.dll"], folder,
                                 dict(environment, WINEDEBUG="-all"))
    # The agreement, and each action whose space was bounded, said as such.
    agreement = rf"A and B agree on all {action_count} actions, [0-9]+ cases\n(\n(== [^\n]*\n(      [^\n]*\n)*)+)?"
    if status != 0 or not re.fullmatch(agreement, output):
        problems.append(f"diff {files[0]} KVSuiteExt.dll: exit status {status}: {output[-300:]!r} {errors.strip()}")
    if changed:
        status, output, errors = run(["wine", "kvhost.exe", "diff", files[0], changed], folder,
                                     dict(environment, WINEDEBUG="-all"))
        if status != 1 or not re.search(rf"\n[1-9][0-9]* of {action_count} actions differ, [0-9]+ cases in all\n$",
                                        output):
            problems.append(f"diff {files[0]} {changed}: exit status {status}: {output[-300:]!r} {errors.strip()}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--archive")
    parser.add_argument("--folder")
    parser.add_argument("--source", required=True)
    parser.add_argument("--work")
    parser.add_argument("--expect")
    parser.add_argument("--wine-prefix")
    parser.add_argument("--changed-module", help="a module with a rule changed, which the decisions must tell apart")
    arguments = parser.parse_args()
    if arguments.folder:
        folder = arguments.folder
        problems = check_guide(folder, arguments.source)
    else:
        shutil.rmtree(arguments.work, ignore_errors=True)
        os.makedirs(arguments.work)
        with zipfile.ZipFile(arguments.archive) as archive:
            archive.extractall(arguments.work)
        tops = os.listdir(arguments.work)
        if len(tops) != 1:
            print(f"release guide: the archive holds {tops}, not one folder")
            return 1
        folder = os.path.join(arguments.work, tops[0])
        problems = (check_guide(folder, arguments.source) + check_sums(folder) +
                    check_stands_alone(folder, arguments.source))
        # The guide's commands run plain wine, in the tree's prefix; Wine's messages are the guide's to silence.
        environment = {name: value for name, value in os.environ.items() if name != "WINEDEBUG"}
        environment["WINEPREFIX"] = arguments.wine_prefix
        problems += run_commands(folder, environment) + check_decisions(folder, environment, arguments.changed_module,
                                                                        arguments.source)
    for problem in problems:
        print(problem)
    if arguments.expect:
        expected = [line for line in open(arguments.expect, encoding="utf-8").read().split("\n") if line]
        if problems != expected:
            print("release guide: expected these problems:\n" + "\n".join(expected))
            return 1
        return 0
    if problems:
        return 1
    print(f"release guide: {folder} stands alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
