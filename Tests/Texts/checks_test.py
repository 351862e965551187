#!/usr/bin/env python3
"""The checks of the module's texts find each fault a translator can make,
and name the file, the language and the text.

  checks_test.py TEXTS_SCRIPT TEXTS_DIR LIMIT

Each case copies the real PO files into a folder of its own, spoils one of
them as a translator or a tool might, and runs the build's check over them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT, TEXTS, LIMIT = sys.argv[1], sys.argv[2], int(sys.argv[3])
del sys.argv[1:4]


def replace_entry(text, context, new_msgstr):
    """The file with text `context`'s msgstr (however wrapped) replaced."""
    pattern = re.compile(r'(msgctxt "%s"\nmsgid (?:".*"\n)+)msgstr (?:".*"\n)+' % context)
    spoiled, count = pattern.subn(lambda m: m.group(1) + "msgstr " + new_msgstr + "\n", text)
    assert count == 1, context
    return spoiled


def remove_entry(text, context):
    pattern = re.compile(r'\n(#.*\n)*msgctxt "%s"\nmsgid (?:".*"\n)+msgstr (?:".*"\n)+' % context)
    spoiled, count = pattern.subn("\n", text)
    assert count == 1, context
    return spoiled


# name, file, how it is spoiled, what the check must say (a regular expression)
CASES = [
    ("missing text", "de.po", lambda t: remove_entry(t, "107"),
     r"de\.po: German \(0x0007\): text 107 is missing"),
    ("longer than the buffer", "fr.po", lambda t: replace_entry(t, "109", '"' + "é" * (LIMIT + 1) + '"'),
     r"fr\.po: French \(0x000C\): text 109: %d UTF-16 units, longer than the module's limit of %d"
     % (LIMIT + 1, LIMIT)),
    # Outside the basic plane a character takes two units: the limit is in units, not characters.
    ("surrogate pairs count twice", "ja.po",
     lambda t: replace_entry(t, "105", '"' + "\U0001F600" * (LIMIT // 2 + 1) + '"'),
     r"ja\.po: Japanese \(0x0011\): text 105: %d UTF-16 units" % ((LIMIT // 2 + 1) * 2)),
    ("untranslated", "it.po", lambda t: replace_entry(t, "102", '""'),
     r"it\.po: Italian \(0x0010\): text 102: untranslated"),
    ("fuzzy", "es.po", lambda t: t.replace('msgctxt "106"', '#, fuzzy\nmsgctxt "106"'),
     r"es\.po: Spanish \(0x000A\): text 106: fuzzy"),
    ("stale English text", "pt.po",
     lambda t: t.replace('msgid "Tavro Halvane Workstation or Tavro Halvane Server must be installed."',
                         'msgid "Tavro Halvane Workstation or Server must be installed."'),
     r"pt\.po: Portuguese \(0x0016\): text 108: its msgid is not en_US\.po's English text"),
    ("a text the source lacks", "ko.po", lambda t: t + '\nmsgctxt "110"\nmsgid "Extra"\nmsgstr "X"\n',
     r"ko\.po: Korean \(0x0012\): text 110: not in en_US\.po"),
    ("no language id", "zh_TW.po", lambda t: t.replace('"X-Language-Id: 0x0404\\n"\n', ""),
     r"zh_TW\.po: Chinese \(Traditional, Taiwan\): the header's X-Language-Id"),
    ("a language id twice", "zh_CN.po", lambda t: t.replace("X-Language-Id: 0x0804", "X-Language-Id: 0x0404"),
     r"zh_(CN|TW)\.po: Chinese \(\w+, \w+\) \(0x0404\): its X-Language-Id is also zh_(TW|CN)\.po's"),
    ("msgfmt --check", "de.po", lambda t: t.replace('"Content-Type: text/plain; charset=UTF-8\\n"\n', ""),
     r"de\.po: German \(0x0007\): msgfmt --check: .*Charset missing"),
    ("the limit's note", "en_US.po", lambda t: t.replace("#. At most %d UTF-16 units.\n#: Source/Install/KVSuiteExt/"
                                                         "Summaries/Summaries.cpp\nmsgctxt \"101\"" % LIMIT,
                                                         "#: Source/Install/KVSuiteExt/Summaries/Summaries.cpp\n"
                                                         "msgctxt \"101\""),
     r"en_US\.po: English \(United States\) \(0x0409\): text 101: its note must end with \"At most %d" % LIMIT),
]


class Checks(unittest.TestCase):
    def run_check(self, folder):
        files = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".po"))
        return subprocess.run([sys.executable, SCRIPT, "check", "--limit", str(LIMIT), *files],
                              capture_output=True, text=True)

    def copy(self):
        folder = tempfile.mkdtemp(prefix=f"kv-texts-{os.getpid()}-")
        self.addCleanup(shutil.rmtree, folder)
        for name in os.listdir(TEXTS):
            if name.endswith(".po"):
                shutil.copy(os.path.join(TEXTS, name), folder)
        return folder

    def test_the_tree_passes_and_is_as_update_writes_it(self):
        folder = self.copy()
        run = self.run_check(folder)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        files = sorted(os.path.join(folder, name) for name in os.listdir(folder))
        subprocess.run([sys.executable, SCRIPT, "update", *files], check=True)
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), encoding="utf-8") as after, \
                 open(os.path.join(TEXTS, name), encoding="utf-8") as before:
                self.assertEqual(after.read(), before.read(), f"{name}: run the texts-update target")

    def test_each_fault_is_named(self):
        for name, file, spoil, said in CASES:
            with self.subTest(name):
                folder = self.copy()
                path = os.path.join(folder, file)
                with open(path, encoding="utf-8") as po:
                    text = po.read()
                spoiled = spoil(text)
                self.assertNotEqual(spoiled, text, "the case spoils nothing")
                with open(path, "w", encoding="utf-8") as po:
                    po.write(spoiled)
                run = self.run_check(folder)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertRegex(run.stderr, said)

    def test_a_change_of_english_leaves_the_translations_fuzzy_after_update(self):
        folder = self.copy()
        source = os.path.join(folder, "en_US.po")
        with open(source, encoding="utf-8") as po:
            text = po.read()
        with open(source, "w", encoding="utf-8") as po:
            po.write(text.replace('msgid "Remove"\nmsgstr "Remove"', 'msgid "Uninstall"\nmsgstr "Uninstall"'))
        files = sorted(os.path.join(folder, name) for name in os.listdir(folder))
        subprocess.run([sys.executable, SCRIPT, "update", *files], check=True)
        run = self.run_check(folder)
        self.assertEqual(run.returncode, 1)
        self.assertRegex(run.stderr, r"de\.po: German \(0x0007\): text 102: fuzzy")
        self.assertNotRegex(run.stderr, r"text 10[013-9]")
        with open(os.path.join(folder, "de.po"), encoding="utf-8") as po:
            self.assertIn('msgid "Uninstall"\nmsgstr "Entfernen"', po.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
