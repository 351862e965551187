#!/usr/bin/env python3
"""The CI recipes of docs/ci/: both services run the same commands, the Windows runner plays with the same
options, and the container job's commands, run in order in a scratch folder on the shipped examples with
this tree's kvhost.exe packed as the release packs it, play them, write both reports and fail under the floor.

    KVHOST_VERSION=1.0.0 [KVHOST_EXE=build/windows-x86/bin/kvhost.exe] python3 Tests/kvhost/ci_test.py
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CI = os.path.join(ROOT, "docs", "ci")


def load(name):
    with open(os.path.join(CI, name), encoding="utf-8") as f:
        return yaml.safe_load(f)


def lines(script):
    """A script's commands, a line each, without comments and blank lines."""
    return [line.strip() for line in script.splitlines() if line.strip() and not line.strip().startswith("#")]


def hosted():
    workflow = load("kvhost-scenarios.github.yml")
    job = workflow["jobs"]["wine"]
    commands = [line for step in job["steps"] if "run" in step for line in lines(step["run"])]
    env = dict(workflow.get("env", {}), **job.get("env", {}))
    return workflow, job, commands, env


def second():
    job = load("kvhost-scenarios.gitlab-ci.yml")["kvhost-scenarios"]
    return job, [line for item in job["script"] for line in lines(item)], job["variables"]


def packages(commands):
    """The foreign architectures and the packages that the install commands name."""
    architectures, names = [], []
    for command in commands:
        words = command.split()
        if words[:2] == ["dpkg", "--add-architecture"]:
            architectures.append(words[2])
        elif words[:2] == ["apt-get", "install"]:
            names += [word for word in words[2:] if not word.startswith("-")]
    return architectures, names


def installing(command):
    return command.startswith(("dpkg --add-architecture", "apt-get "))


PLAY = re.compile(r"kvhost\.exe\"? play (--quiet --junit kvhost-junit\.xml --html kvhost-report\.html --fail-under)")


class Recipes(unittest.TestCase):
    def test_both_services_run_the_same_commands_in_a_debian_12_container(self):
        workflow, job, commands, env = hosted()
        other, other_commands, variables = second()
        self.assertEqual(job["container"], "debian:12")
        self.assertEqual(other["image"], "debian:12")
        self.assertEqual(commands, other_commands)
        self.assertEqual({k: str(v) for k, v in env.items()}, {k: str(v) for k, v in variables.items()})
        architectures, names = packages(commands)
        self.assertEqual(architectures, ["i386"])
        self.assertIn("wine32:i386", names)
        # Both publish the JUnit report and the HTML page, also when the play fails.
        upload = [step for step in job["steps"] if step.get("uses", "").startswith("actions/upload-artifact")][0]
        self.assertEqual(upload["if"], "always()")
        self.assertEqual(lines(upload["with"]["path"]), ["kvhost-junit.xml", "kvhost-report.html"])
        self.assertEqual(other["artifacts"]["when"], "always")
        self.assertEqual(other["artifacts"]["reports"]["junit"], "kvhost-junit.xml")
        self.assertEqual(other["artifacts"]["paths"], ["kvhost-junit.xml", "kvhost-report.html"])

    def test_the_windows_runner_plays_as_the_container_does_without_wine(self):
        workflow, job, commands, env = hosted()
        windows = workflow["jobs"]["windows"]
        self.assertTrue(windows["runs-on"].startswith("windows"))
        script = "\n".join(step["run"] for step in windows["steps"] if "run" in step)
        self.assertNotIn("wine", script)
        played = [PLAY.search(command).group(1) for command in commands if PLAY.search(command)]
        self.assertEqual(len(played), 1)
        self.assertEqual([m.group(1) for m in PLAY.finditer(script)], played)

    def test_the_archive_named_is_this_release(self):
        for env in (hosted()[3], second()[2]):
            self.assertEqual(os.path.basename(env["KVHOST_ZIP"]),
                             "KVSuiteExt-%s-win32.zip" % os.environ["KVHOST_VERSION"])


@unittest.skipUnless(os.environ.get("KVHOST_EXE"), "no kvhost.exe in this tree (the Windows tree has it)")
class ContainerJob(unittest.TestCase):
    """The container job's commands as they stand, in a scratch folder; what needs the network and root
    (the packages) is checked against this machine instead of being installed."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvhost-ci-%d-" % os.getpid())
        _, _, self.commands, self.env = hosted()
        exe = os.environ["KVHOST_EXE"]
        name = "KVSuiteExt-%s-win32" % os.environ["KVHOST_VERSION"]
        archive = os.path.join(self.folder, self.env["KVHOST_ZIP"])
        os.makedirs(os.path.dirname(archive))
        # Packed as the release packs it: a folder of the release's name.
        with zipfile.ZipFile(archive, "w") as z:
            z.write(exe, name + "/kvhost.exe")
            z.write(os.path.join(os.path.dirname(exe), "KVSuiteExt.dll"), name + "/KVSuiteExt.dll")
            z.write(os.path.join(ROOT, "Tools", "kvhost", "scenario.schema.json"), name + "/scenario.schema.json")
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(self.folder, self.env["KVHOST_SCENARIOS"]))

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=self.environment(), stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)

    def environment(self, **more):
        env = {k: str(v) for k, v in self.env.items()}
        # A prefix of this run's own, inside the scratch folder.
        env["WINEPREFIX"] = os.path.join(self.folder, "wine")
        env.update(more)
        return dict(os.environ, **env)

    def run_command(self, command, **more):
        return subprocess.run(["bash", "-e", "-c", command], cwd=self.folder, env=self.environment(**more),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)

    def test_the_commands_in_order_play_the_examples_and_publish_both_reports(self):
        architectures, names = packages(self.commands)
        foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], stdout=subprocess.PIPE).stdout.split()
        for architecture in architectures:
            self.assertIn(architecture.encode(), foreign)
        for package in names:
            status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], stdout=subprocess.PIPE).stdout
            self.assertIn(b"install ok installed", status, package + " is named by the recipe and not installed")
        play = None
        for command in self.commands:
            if installing(command):
                continue
            done = self.run_command(command)
            if "kvhost.exe play" in command:
                play = command
            self.assertEqual(done.returncode, 0, "%s\n%s" % (command, done.stdout.decode("utf-8", "replace")))
        self.assertIsNotNone(play, "the container job plays no scenario")
        with open(os.path.join(self.folder, "kvhost-junit.xml"), encoding="utf-8") as f:
            junit = f.read()
        self.assertIn('<property name="coverage" value="', junit)
        self.assertEqual(junit.count("<testsuite "), len(glob.glob(os.path.join(ROOT, "examples", "*.json"))))
        with open(os.path.join(self.folder, "kvhost-report.html"), encoding="utf-8") as f:
            self.assertIn("Coverage of the decision tables", f.read())
        # Above the examples' share, the same command fails the job.
        done = self.run_command(play, KVHOST_COVERAGE_FLOOR="90")
        self.assertEqual(done.returncode, 1, done.stdout.decode("utf-8", "replace"))
        self.assertIn("under --fail-under 90%", done.stdout.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
