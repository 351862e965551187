#!/usr/bin/env python3
"""play --write-missing: a scenario for each row a suite misses, which together reach every row.

    KVHOST="wine|build/bin/kvhost.exe" python3 Tests/kvhost/coverage_test.py
"""
import concurrent.futures
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def kvhost(*args, cwd):
    command = [os.path.join(ROOT, part) if os.path.exists(os.path.join(ROOT, part)) else part
               for part in os.environ["KVHOST"].split("|")]
    done = subprocess.run(command + list(args), cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"), timeout=600)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8").replace("\r\n", "\n")


def missed(coverage):
    """Each row no call reached, as (action, decision, row)."""
    return {(action["action"], part["decision"], row["row"])
            for action in coverage["actions"] for part in action["parts"] for row in part["rows"]
            if row["reached"] == 0}


class WriteMissing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvhost-missing-%d-" % os.getpid())
        shutil.copy(os.path.join(ROOT, "examples", "first-installation.json"), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def coverage(self, *files):
        status, out, errors = kvhost("play", "--json", "--coverage", *files, cwd=self.folder)
        document = json.loads(out)
        self.assertEqual(document["counts"]["failed"], 0, errors)
        self.assertEqual(status, 0, errors)
        return document["coverage"]

    def test_the_written_scenarios_reach_every_row_the_suite_missed(self):
        before = self.coverage("first-installation.json")
        self.assertTrue(missed(before))
        # The folder is made where it is not there yet.
        status, _, errors = kvhost("play", "--quiet", "--write-missing", "missing", "first-installation.json",
                                   cwd=self.folder)
        self.assertEqual(status, 0, errors)
        written = sorted(glob.glob(os.path.join(self.folder, "missing", "*.json")))
        self.assertEqual(len(written), len(missed(before)), errors)
        self.assertIn("coverage: %d scenarios written into missing" % len(written), errors)
        names = [os.path.relpath(path, self.folder) for path in written]
        # Each plays and passes on its own expectations, as --update recorded them, and each row the
        # suite missed, one of them reaches: together, every row.
        # A run that reaches every row has nothing to write. The three runs read the written files only, and
        # each explores every action: side by side.
        os.makedirs(os.path.join(self.folder, "none"))
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            alone = pool.submit(self.coverage, *names)
            together = pool.submit(self.coverage, "first-installation.json", *names)
            none = pool.submit(kvhost, "play", "--quiet", "--write-missing", "none", "first-installation.json", *names,
                               cwd=self.folder)
            alone, together, (status, _, errors) = alone.result(), together.result(), none.result()
        self.assertEqual(missed(before) & missed(alone), set())
        self.assertEqual(missed(together), set())
        self.assertEqual(together["reached"], together["rows"])
        self.assertEqual(status, 0, errors)
        self.assertEqual(os.listdir(os.path.join(self.folder, "none")), [])
        # A file that is there already is the user's: a run that misses its row again leaves it as it is.
        with open(written[0], "w", encoding="utf-8") as f:
            f.write("{}")
        status, _, errors = kvhost("play", "--quiet", "--write-missing", "missing", "first-installation.json",
                                   cwd=self.folder)
        self.assertEqual(status, 0, errors)
        self.assertIn("coverage: 0 scenarios written into missing", errors)
        self.assertIn(names[0] + ": there already, left as it is", errors)
        with open(written[0], encoding="utf-8") as f:
            self.assertEqual(f.read(), "{}")


if __name__ == "__main__":
    unittest.main()
