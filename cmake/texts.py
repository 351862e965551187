#!/usr/bin/env python3
"""The module's texts: one gettext PO file per language, checked and turned
into what the builds and tests read.

  texts.py check    --limit N PO...                  the checks alone
  texts.py generate --limit N [--rc F] [--cpp F] [--header F]
                    [--pseudo OUT.po --pseudo-rc F --pseudo-cpp F] PO...
  texts.py languages --cmake F PO...                 the languages, for CMake at configure time
  texts.py update PO...                              brings the source language's texts and
                                                     notes into every other file

The source language is the one whose file is en_US.po: its msgids are the
texts every other file translates, and its notes are theirs. Languages come in
that order: the source language (the loader's last fall-back) first, the
others by language id. A check names the file, the language and the text.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import polib

SOURCE_FILE = "en_US.po"
# The pseudo-locale made from the source language, for the test build only.
PSEUDO_TAG = "qps_ploc"
PSEUDO_ID = 0x0501
PSEUDO_NAME = "Pseudo-locale (qps-ploc)"
PSEUDO_GROWTH = 1.4


class Failed(Exception):
    pass


class Language:
    def __init__(self, path, po):
        self.path = path
        self.po = po
        self.tag = po.metadata.get("Language", "")
        self.name = po.metadata.get("X-Language-Name", "")
        self.id = None
        text = po.metadata.get("X-Language-Id", "")
        try:
            self.id = int(text, 16)
        except ValueError:
            pass

    @property
    def label(self):
        return f"{os.path.basename(self.path)}: {self.name or self.tag or '(no name)'}" + (
            f" (0x{self.id:04X})" if self.id is not None else "")

    @property
    def bcp47(self):
        return self.tag.replace("_", "-")

    def texts(self):
        return {entry.msgctxt: entry for entry in self.po if not entry.obsolete}


def note(entry):
    """A translator's note, as tools that rewrap it leave it."""
    return " ".join(entry.comment.split())


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def read(paths):
    languages = []
    for path in paths:
        try:
            languages.append(Language(path, polib.pofile(path, encoding="utf-8")))
        except (OSError, ValueError) as error:
            raise Failed(f"{path}: cannot be read as a PO file: {error}")
    sources = [language for language in languages if os.path.basename(language.path) == SOURCE_FILE]
    if len(sources) != 1:
        raise Failed(f"the source language's file {SOURCE_FILE} must be among the files given, once")
    source = sources[0]
    others = sorted((language for language in languages if language is not source),
                    key=lambda language: language.id or 0)
    return [source] + others


def check_msgfmt(language, msgfmt):
    run = subprocess.run([msgfmt, "--check", "--output-file=/dev/null", language.path],
                         capture_output=True, text=True)
    said = (run.stdout + run.stderr).strip()
    if run.returncode != 0 or said:
        return [f"{language.label}: msgfmt --check: {said or 'failed'}"]
    return []


def check(languages, limit, msgfmt=None, shipped=True):
    """Every problem of every file, each naming its file, language and text."""
    problems = []
    source = languages[0]
    source_texts = source.texts()
    seen_tags, seen_ids = {}, {}
    limit_note = f"At most {limit} UTF-16 units."
    for language in languages:
        where = language.label
        if not language.tag:
            problems.append(f"{where}: the header has no Language")
        if not language.name:
            problems.append(f"{where}: the header has no X-Language-Name")
        if language.id is None or not 0 < language.id <= 0xFFFF:
            problems.append(f"{where}: the header's X-Language-Id is not a language id such as 0x0407")
        for seen, key, what in ((seen_tags, language.tag, "Language"), (seen_ids, language.id, "X-Language-Id")):
            if key in seen:
                problems.append(f"{where}: its {what} is also {seen[key]}'s")
            seen[key] = os.path.basename(language.path)
        if msgfmt:
            problems += check_msgfmt(language, msgfmt)
        texts = language.texts()
        for context, entry in sorted(texts.items(), key=lambda item: str(item[0])):
            what = f"{where}: text {context}"
            if context is None or not context.isdigit() or not 0 < int(context) <= 0xFFFF:
                problems.append(f"{where}: text \"{entry.msgid[:40]}\": its msgctxt must be its id in the string "
                                "table, such as \"105\"")
                continue
            if context not in source_texts:
                problems.append(f"{what}: not in {SOURCE_FILE}, the source language")
                continue
            if entry.msgid != source_texts[context].msgid:
                problems.append(f"{what}: its msgid is not {SOURCE_FILE}'s English text "
                                "(merge it in: cmake --build <tree> --target texts-update)")
            if note(entry) != note(source_texts[context]):
                problems.append(f"{what}: its note is not {SOURCE_FILE}'s "
                                "(merge it in: cmake --build <tree> --target texts-update)")
            if language is source and limit_note not in entry.comment.splitlines():
                problems.append(f"{what}: its note must end with \"{limit_note}\", the module's limit")
            if shipped and "fuzzy" in entry.flags:
                problems.append(f"{what}: fuzzy (review the translation, then remove the fuzzy flag)")
            if shipped and not entry.msgstr:
                problems.append(f"{what}: untranslated")
            units = utf16_units(entry.msgstr)
            if units > limit:
                problems.append(f"{what}: {units} UTF-16 units, longer than the module's limit of {limit}: "
                                f"it would be cut to \"{entry.msgstr[:40]}...\"")
        for context in sorted(set(source_texts) - set(texts), key=str):
            problems.append(f"{where}: text {context} is missing (\"{source_texts[context].msgid[:40]}...\")")
        for entry in language.po.obsolete_entries():
            problems.append(f"{where}: text {entry.msgctxt}: an obsolete entry (#~); remove it")
    return problems


def pseudo_translate(source, out, podebug):
    """The source language through podebug: accented and bracketed, then
    padded inside the brackets to about 40 % longer than the English."""
    with tempfile.TemporaryDirectory() as work:
        accented = os.path.join(work, "accented.po")
        bracketed = os.path.join(work, "bracketed.po")
        for style, given, made in (("unicode", source.path, accented), ("bracket", accented, bracketed)):
            subprocess.run([podebug, "--progress=none", f"--rewrite={style}", "--format=", "-i", given, "-o", made],
                           check=True)
        po = polib.pofile(bracketed, encoding="utf-8")
    for entry in po.translated_entries():
        english = entry.msgid
        room = int(len(english) * PSEUDO_GROWTH + 0.5) - len(entry.msgstr)
        if room > 1 and entry.msgstr.endswith("]"):
            entry.msgstr = entry.msgstr[:-1] + " " + "!" * (room - 1) + "]"
    po.metadata["Language"] = PSEUDO_TAG
    po.metadata["X-Language-Id"] = f"0x{PSEUDO_ID:04X}"
    po.metadata["X-Language-Name"] = PSEUDO_NAME
    po.header = "Made from en_US.po by podebug at build time, for the test build only; never shipped."
    po.save(out)
    return Language(out, polib.pofile(out, encoding="utf-8"))


def c_string(text):
    out = []
    for ch in text:
        if ch in "\\\"":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def rc_string(text):
    return '"' + text.replace('"', '""') + '"'


def rows(languages):
    for language in languages:
        for entry in sorted(language.texts().values(), key=lambda entry: int(entry.msgctxt)):
            yield language, int(entry.msgctxt), entry.msgstr


def write(path, text):
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as file:
            old = file.read()
    if old != text:
        with open(path + ".tmp", "w", encoding="utf-8", newline="") as file:
            file.write(text)
        os.replace(path + ".tmp", path)


def generated_from(languages):
    return ", ".join(os.path.basename(language.path) for language in languages)


def rc(languages, manifest):
    lines = ["#pragma code_page(65001)", "",
             f"// Generated from {generated_from(languages)} by cmake/texts.py; edit those files instead.",
             "// The module's resources: its manifest and its string table.", ""]
    if manifest:
        lines += [f"2 24 {rc_string(manifest)}", ""]
    for language in languages:
        lines += [f"// {language.name}",
                  f"LANGUAGE 0x{language.id & 0x3FF:02X}, 0x{language.id >> 10:02X}", "STRINGTABLE", "BEGIN"]
        lines += [f"  {id}, {rc_string(text)}" for l, id, text in rows([language])]
        lines += ["END", ""]
    return "\n".join(lines)


def cpp(languages):
    body = "".join(f"    {{0x{language.id:04X}, {id}, u{c_string(text)}}},\n" for language, id, text in rows(languages))
    return f"""// Generated from {generated_from(languages)} by cmake/texts.py; edit those files instead.
#include "kvplatform/Resources.h"

namespace {{
const KvStringResource kStrings[] = {{
{body}}};
}}  // namespace

extern const KvResourceModule kModuleResources = {{kStrings, sizeof kStrings / sizeof kStrings[0]}};
"""


def header(languages, pseudo):
    language_rows = "".join(f"    {{{c_string(language.bcp47)}, 0x{language.id:04X}, {c_string(language.name)}}},\n"
                            for language in languages)
    text_rows = "".join(f"    {{0x{language.id:04X}, {id}, u8{c_string(text)}}},\n"
                        for language, id, text in rows(languages))
    pseudo_list = list(rows([pseudo])) if pseudo else []
    pseudo_rows = "".join(f"    PseudoText{{{id}, u8{c_string(text)}}},\n" for _, id, text in pseudo_list)
    pseudo_language = f"{{{c_string(PSEUDO_TAG.replace('_', '-'))}, 0x{PSEUDO_ID:04X}, {c_string(PSEUDO_NAME)}}}"
    return f"""// Generated from {generated_from(languages)} by cmake/texts.py; edit those files instead.
// The languages and texts of the module's string table, for the programs
// that host it and for its tests.
#pragma once

#include <array>

namespace kvtexts {{

struct Language {{
  const char* tag;  // a language tag: "de", "zh-TW"
  unsigned short id;
  const char* name;
}};

struct Text {{
  unsigned short language;
  unsigned id;
  const char* text;  // UTF-8
}};

struct PseudoText {{
  unsigned id;
  const char* text;  // UTF-8
}};

// The languages of the shipped table: the source language first (the
// loader's last fall-back), the others by language id.
inline constexpr Language kLanguages[] = {{
{language_rows}}};

inline constexpr Text kTexts[] = {{
{text_rows}}};

// The pseudo-locale of the test build of the module, never shipped; its
// texts where this build makes them (a tree with the tests).
inline constexpr Language kPseudoLanguage = {pseudo_language};
inline constexpr std::array<PseudoText, {len(pseudo_list)}> kPseudoTexts = {{{{
{pseudo_rows}}}}};

}}  // namespace kvtexts
"""


def cmake(languages):
    entries = " ".join(f"{language.bcp47}={language.id:04X}" for language in languages)
    return f"""# Generated from {generated_from(languages)} by cmake/texts.py.
# The string table's languages, tag=language id (hex), the source language first.
set(KV_TEXT_LANGUAGES {entries})
set(KV_TEXT_SOURCE_LANGUAGE {languages[0].bcp47})
"""


def update(languages):
    """Brings every other file to the source language's texts, by id: a
    changed English text keeps its translation, marked fuzzy with the
    English it translated (#| msgid) for review; notes and places are the
    source's; a new text comes untranslated, a text gone goes."""
    source = languages[0]
    for language in languages[1:]:
        old = language.texts()
        po = polib.POFile(wrapwidth=language.po.wrapwidth, encoding="utf-8")
        po.header = language.po.header
        po.metadata = language.po.metadata
        for wanted in source.po:
            if wanted.obsolete:
                continue
            had = old.get(wanted.msgctxt)
            entry = polib.POEntry(msgctxt=wanted.msgctxt, msgid=wanted.msgid, msgstr=had.msgstr if had else "",
                                  comment=wanted.comment, occurrences=wanted.occurrences,
                                  flags=list(had.flags) if had else [])
            if had and had.msgid != wanted.msgid:
                entry.previous_msgid = had.msgid
                if "fuzzy" not in entry.flags:
                    entry.flags.append("fuzzy")
            elif had:
                entry.previous_msgid = had.previous_msgid
            po.append(entry)
        po.save(language.path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["check", "generate", "languages", "update"])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--limit", type=int)
    parser.add_argument("--msgfmt", default="msgfmt")
    parser.add_argument("--podebug", default="podebug")
    parser.add_argument("--manifest")
    parser.add_argument("--rc", help="the shipped string table, for windres")
    parser.add_argument("--cpp", help="the shipped string table, for the native build")
    parser.add_argument("--pseudo", help="the pseudo-locale's PO file, made here")
    parser.add_argument("--pseudo-rc", help="the test build's string table: the shipped one and the pseudo-locale")
    parser.add_argument("--pseudo-cpp")
    parser.add_argument("--header")
    parser.add_argument("--cmake")
    arguments = parser.parse_args()
    try:
        languages = read(arguments.files)
        if arguments.command == "languages":
            write(arguments.cmake, cmake(languages))
            return 0
        if arguments.command == "update":
            update(languages)
            return 0
        if arguments.limit is None:
            parser.error("--limit is needed")
        problems = check(languages, arguments.limit, arguments.msgfmt)
        pseudo = None
        if not problems and arguments.pseudo:
            pseudo = pseudo_translate(languages[0], arguments.pseudo, arguments.podebug)
            problems = check([languages[0], pseudo], arguments.limit, arguments.msgfmt)
        if problems:
            raise Failed("\n".join(problems))
        if arguments.command == "check":
            return 0
        for languages_of, rc_path, cpp_path in ((languages, arguments.rc, arguments.cpp),
                                                (languages + [pseudo] if pseudo else None, arguments.pseudo_rc,
                                                 arguments.pseudo_cpp)):
            if rc_path:
                write(rc_path, rc(languages_of, arguments.manifest))
            if cpp_path:
                write(cpp_path, cpp(languages_of))
        if arguments.header:
            write(arguments.header, header(languages, pseudo))
    except Failed as failure:
        print(f"The module's texts:\n{failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
