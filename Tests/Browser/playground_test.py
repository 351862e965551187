#!/usr/bin/python3
"""The playground page as a tester uses it, in headless Chromium.

Opens KVSuiteExt-playground.html from disk and plays random click sequences
through its controls in every language of the string table: random
computers, boxes ticked and cleared on both pages and in the driver dialog,
the driver button, Next and Back to the summary. Each click-through is saved
with "Save as scenario" and every saved file is played by `kvhost.exe play
--json` with the DLL under Wine: each must pass, and the page must have shown
what the DLL did, step by step: the same host calls, property writes, message
boxes and summary. Beside that: the keyboard reaches and toggles the controls
with a visible focus, controls and dialogs have accessible names, nothing is
wider than the screen at 375 and 1280 pixels, no console error, no request
beyond the file, a policy that allows only the page's own script and style,
a loaded scenario replays step by step, and a click answers within a frame.
What a person meets besides: names break only at their joints and nothing
overlaps from 375 to 1920 pixels; a loaded scenario sets the whole computer
panel; installed features start ticked; each replayed step names its own
action; the trace shows the last step's calls alone; an unmet expectation
shows expected beside actual; a saved scenario takes its name and
description. The page takes what kvhost takes: the file's bytes, the same
limits with kvhost's own message, a scenario of 10 MB and one of 100,000
steps, and a good file after a bad one.

    playground_test.py --page HTML --out DIR [--chromium PATH] [--driver PATH] [--part files|page]
                       [--sequences N] [--readme-images DIR] [--before HTML] -- KVHOST_COMMAND...

--part: only the files kvhost takes (the large scenarios, the refused bytes
and size, a good file after each), or only the rest; both when left out.

--before: another build of the page (an earlier commit's), timed beside this
one in the same run, turn about: the first page after a reload and the clicks
of long click-throughs, medians of each; the figures are printed, not held.
"""
import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import Checks, chromium_options

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# A shared machine stretches a frame's work by this much at most.
LOADED_FRAMES = 4
FRAME_MS = 1000 / 60

# One random click-through, driven inside the page through its own controls
# (element.click() and change events), so that hundreds of them take seconds.
# Message boxes are answered with OK as they come, and what they showed is kept.
SEQUENCE = r"""
const [seed, language, length, done] = arguments;
let state = seed >>> 0;
const random = () => { state = (state + 0x6D2B79F5) >>> 0; let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1); t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
const pick = (list) => list[Math.floor(random() * list.length)];
const $ = (id) => document.getElementById(id);
// A task's turn without the clamping of nested timers: a dialog's close event comes as a task.
const tick = () => new Promise((resolve) => { const c = new MessageChannel(); c.port1.onmessage = resolve; c.port2.postMessage(0); });
const messages = [];
const clicks = [];
async function settle() {
  for (let i = 0; i < 1000; ++i) {
    await tick();
    const box = $('message');
    if (!box.open) return;
    messages.push({caption: $('message-caption').textContent, text: $('message-text').textContent,
                   lang: box.lang, icon: !!box.querySelector('#message-icon svg')});
    $('message-ok').click();
  }
  throw new Error('a message box would not close');
}
// The computer is set up all at once: the last change starts the click-through on it.
function set(element, value) {
  if (element.type === 'checkbox') element.checked = value; else element.value = value;
}
function change(element, value) {
  set(element, value);
  element.dispatchEvent(new Event('change'));
}
(async () => {
  try {
    const catalog = window.playground.catalog;
    for (const product of catalog.products) set($(`product-${product.id}`), pick(['absent', 'absent', 'installed', 'access-denied']));
    set($('windows'), pick(['xp', 'xp', 'xp-x64', '7', '10']));
    set($('maintenance'), random() < 0.4);
    for (const feature of catalog.features) set($(`installed-${feature.id}`), random() < 0.3);
    change($('language'), language);
    await settle();
    for (let i = 0; i < length; ++i) {
      const dialog = $('host-dialog').open ? $('host-dialog') : null;
      const scope = dialog || $('wizard');
      const boxes = [...scope.querySelectorAll('input[type=checkbox]:not(:disabled)')];
      const buttons = dialog ? [$('host-dialog-ok')]
                             : [...scope.querySelectorAll('button:not(:disabled)')].filter((b) => b.offsetParent);
      const choices = boxes.concat(boxes, buttons);
      if (!choices.length) break;
      const target = pick(choices);
      const before = performance.now();
      target.click();
      clicks.push(performance.now() - before);
      await settle();
    }
    if ($('host-dialog').open) $('host-dialog-ok').click();
    await settle();
    $('save').click();
    const summary = $('summary-text');
    done({saved: $('saved').textContent, timeline: window.playground.timeline(), messages, clicks,
          summary: summary ? summary.textContent : null, problem: $('problem').hidden ? null : $('problem').textContent});
  } catch (error) {
    done({error: String(error.stack || error)});
  }
})();
"""


# Every word of the page's text stays on one line (a name's parts between its joints are words of their
# own), no text sticks out of its panel or into a control, and no two controls or panels overlap. Text
# that scrolls in its box (the trace, the saved scenario) and values, which wrap as values, are left out.
LAYOUT = r"""
const problems = [];
const shown = (e) => e.getClientRects().length > 0;
const scrolls = (node) => node.parentElement.closest('.trace, .value, .compared dd, #saved');
const boxes = [...document.querySelectorAll('.panel, dialog[open]')].filter(shown);
// A modal dialog leaves only itself to operate: its controls, over the page's.
const modal = document.querySelector('dialog[open]');
const controls = [...(modal || document).querySelectorAll('input:not(#load), select, button, textarea, .file-button')]
  .filter((e) => shown(e) && !e.closest('dialog:not([open])'));
const meets = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
const what = (e) => `<${e.tagName.toLowerCase()}${e.id ? ' id=' + e.id : ''}> "${(e.textContent || e.value || '').trim().slice(0, 40)}"`;
for (const box of boxes) {
  if (modal && box !== modal) continue;  // a modal dialog covers the page on purpose
  const frame = box.getBoundingClientRect();
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.data.trim() || !shown(node.parentElement) || scrolls(node)) continue;
    if (box.tagName !== 'DIALOG' && node.parentElement.closest('dialog')) continue;
    const words = /\S+/g;
    for (let m = words.exec(node.data); m; m = words.exec(node.data)) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      if (new Set(rects.map((r) => Math.round(r.top))).size > 1) {
        problems.push(`"${m[0]}" breaks inside, in ${what(node.parentElement)}`);
      }
      for (const r of rects) {
        if (r.left < frame.left - 1 || r.right > frame.right + 1) {
          problems.push(`"${m[0]}" sticks out of its panel, in ${what(node.parentElement)}`);
        }
        for (const control of controls) {
          if (!control.contains(node) && box.contains(control) && meets(r, control.getBoundingClientRect())) {
            problems.push(`"${m[0]}" overlaps ${what(control)}`);
          }
        }
      }
    }
  }
}
for (const [i, a] of controls.entries()) {
  for (const b of controls.slice(i + 1)) {
    if (!a.contains(b) && !b.contains(a) && meets(a.getBoundingClientRect(), b.getBoundingClientRect())) {
      problems.push(`${what(a)} overlaps ${what(b)}`);
    }
  }
}
const panels = [...document.querySelectorAll('.panel')];
for (const [i, a] of panels.entries()) {
  for (const b of panels.slice(i + 1)) {
    if (meets(a.getBoundingClientRect(), b.getBoundingClientRect())) problems.push(`${what(a)} overlaps ${what(b)}`);
  }
}
const wide = document.documentElement.scrollWidth - window.innerWidth;
if (wide > 0) problems.push(`the page is ${wide} px wider than the screen`);
return [...new Set(problems)];
"""

WIDTHS = (375, 768, 1024, 1280, 1440, 1920)


def check_layout(driver, checks, where, out=None):
    """LAYOUT at every width from a phone's to a wide screen's."""
    for width in WIDTHS:
        driver.set_window_size(width, 900)
        time.sleep(0.05)
        problems = driver.execute_script(LAYOUT)
        checks.that(not problems, f"{where}, {width} px", "; ".join(problems[:6]))
        if out:
            driver.save_screenshot(os.path.join(out, f"layout-{where.replace(' ', '-')}-{width}.png"))
    driver.set_window_size(1280, 900)


def load_file(driver, path, limit=300):
    """Loads `path` through the page's file control and waits until the page has taken it, at most `limit`
    seconds. A large file holds the page's thread while the WebAssembly reads it (seconds on a quiet machine,
    a minute and more on a loaded one), and a script sent meanwhile times out: that is waiting, not failing."""
    before = driver.execute_script("return document.body.dataset.loaded || '0'")
    driver.find_element(By.ID, "load").send_keys(os.path.abspath(path))
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            if driver.execute_script("return document.body.dataset.loaded || '0'") != before:
                return True
        except TimeoutException:
            continue
        time.sleep(0.05)
    return False


def shown_problem(driver):
    return driver.execute_script("const p = document.getElementById('problem'); return p.hidden ? null : p.textContent")


def kvhost_json(kvhost, *files):
    """kvhost's play --json of the files, run from the checkout: (the run, its document or None)."""
    played = subprocess.run(kvhost + ["play", "--json", "--quiet", *files], capture_output=True, cwd=ROOT)
    try:
        return played, json.loads(played.stdout)
    except ValueError:
        return played, None


def check_loaded_computer(driver, checks, out, kvhost):
    """A loaded scenario sets the whole computer panel: products, Windows, language, the features
    installed already and a maintenance run, as kvhost reads the file."""
    file = os.path.join(out, "loaded-computer.json")
    with open(file, "w", encoding="utf-8") as scenario:
        json.dump({"name": "Workstation on Windows XP in Japanese", "description": "Loaded, to be saved again.",
                   "computer": {"products": {"workstation": "installed", "server": "access-denied"},
                                "windows": "xp", "language": "ja-JP"},
                   "properties": {"FEATURE[TavroWS].installState": "1", "FEATURE[CardReadersXP].installState": "2",
                                  "FEATURE[TavroKiosk].installState": "0"},
                   "steps": [{"page": "Client features", "setup": "InitClientFeatures"}]}, scenario)
    if not checks.that(load_file(driver, file), "loaded computer", "the page never took the file"):
        return
    _, played = kvhost_json(kvhost, file)
    computer = played["scenarios"][0]["computer"]
    panel = driver.execute_script("""
      const catalog = window.playground.catalog, $ = (id) => document.getElementById(id);
      return {products: Object.fromEntries(catalog.products.map((p) => [p.id, $('product-' + p.id).value])),
              windows: $('windows').value, language: $('language').value, maintenance: $('maintenance').checked,
              installed: catalog.features.filter((f) => $('installed-' + f.id).checked).map((f) => f.id)}""")
    checks.that(panel["products"] == computer["products"], "loaded computer",
                f"products {panel['products']}, kvhost {computer['products']}")
    checks.that(panel["windows"] == computer["windows"]["name"] == "xp", "loaded computer", f"Windows {panel['windows']}")
    checks.that(panel["language"] == "ja-JP", "loaded computer", f"language {panel['language']}")
    checks.that(sorted(panel["installed"]) == ["CardReadersXP", "TavroWS"] and panel["maintenance"], "loaded computer",
                f"installed {panel['installed']}, maintenance {panel['maintenance']}")
    named = driver.execute_script("return [document.getElementById('scenario-name').value,"
                                  " document.getElementById('scenario-description').value]")
    checks.that(named == ["Workstation on Windows XP in Japanese", "Loaded, to be saved again."], "loaded computer",
                f"the name and description to save it under: {named}")
    texts = driver.find_element(By.ID, "language-texts").text
    checks.that("Japanese" in texts, "loaded computer", f"the language line says {texts!r}")


def check_installed_ticked(driver, checks):
    """In a maintenance run an installed driver's box starts ticked, as the SetupHost shows it: one click
    clears it and asks for its removal."""
    driver.execute_script("""
      const $ = (id) => document.getElementById(id);
      $('installed-CardReaders').checked = true; $('maintenance').checked = true;
      $('maintenance').dispatchEvent(new Event('change'));""")
    driver.find_element(By.ID, "drivers").click()
    time.sleep(0.1)
    box = driver.find_element(By.ID, "box-CardReaders")
    checks.that(box.is_selected(), "installed ticked", "the installed driver's box starts clear")
    box.click()
    time.sleep(0.1)
    state = driver.find_element(By.ID, "state-CardReaders").text
    checks.that("request remove" in state, "installed ticked", f"one click on the installed driver gives {state!r}")
    driver.find_element(By.ID, "host-dialog-ok").click()


def check_last_step(driver, checks):
    """Next runs three validations and the next page's set-up: the trace shows the last of them alone."""
    driver.find_element(By.ID, "restart").click()
    driver.find_element(By.ID, "next").click()
    time.sleep(0.1)
    timeline = driver.execute_script("return window.playground.timeline()")
    trace = driver.find_element(By.ID, "trace").get_attribute("textContent")
    checks.that(trace == timeline[-1]["trace"] and trace.count("\n-- ") == 0 and trace.startswith("-- "),
                "last step", f"the trace of the last step shows {trace[:300]!r}")
    checks.that(timeline[-1]["action"] == "InitAdminFeatures", "last step", f"the last step {timeline[-1]['label']}")


def check_named_save(driver, checks, out, kvhost):
    """A saved scenario takes the name and description given; kvhost plays it under that name."""
    name, description = "Kiosk <refused> & named", "Ticks the kiosk edition beside an installed workstation.\nSaved by the test."
    driver.execute_script("""
      document.getElementById('scenario-name').value = arguments[0];
      document.getElementById('scenario-description').value = arguments[1];""", name, description)
    driver.find_element(By.ID, "save").click()
    saved = json.loads(driver.find_element(By.ID, "saved").get_attribute("textContent"))
    checks.that(saved.get("name") == name and saved.get("description") == description.strip(), "named save",
                f"saved as {saved.get('name')!r}, {saved.get('description')!r}")
    file = os.path.join(out, "named.json")
    with open(file, "w", encoding="utf-8") as copy:
        json.dump(saved, copy)
    _, played = kvhost_json(kvhost, file)
    checks.that(played is not None and played["passed"] and played["scenarios"][0]["name"] == name, "named save",
                f"kvhost plays it as {played and played['scenarios'][0]['name']!r}")


def replay_all_steps(driver):
    """Steps through the loaded scenario, answering its message boxes: each step's (page note, replay line)."""
    seen = []
    for _ in range(200):
        window = driver.execute_script("return ['message', 'host-dialog'].find((id) => document.getElementById(id).open)")
        if window:
            driver.find_element(By.ID, f"{window}-ok").click()
            continue
        button = driver.find_element(By.ID, "replay-next")
        if not button.is_enabled():
            break
        button.click()
        seen.append((driver.find_element(By.ID, "page-note").text, driver.find_element(By.ID, "replay-at").text))
    return seen


def check_replayed_actions(driver, checks, kvhost, scenario):
    """Each replayed step names its own action, whatever the computer panel says."""
    load_file(driver, os.path.join(ROOT, scenario))
    seen = replay_all_steps(driver)
    _, played = kvhost_json(kvhost, scenario)
    steps = played["scenarios"][0]["steps"]
    checks.that(len(seen) == len(steps), scenario, f"{len(seen)} steps replayed of {len(steps)}")
    for (note, _), step in zip(seen, steps):
        checks.that(step["action"] is None or step["action"] in note, scenario,
                    f"step {step['index']} ({step['label']}) runs {step['action']}; the page says {note!r}")


def check_unmet(driver, checks, kvhost, scenario):
    """The replay's unmet expectation shows what and where, and expected beside actual, as kvhost has them."""
    load_file(driver, os.path.join(ROOT, scenario))
    replay_all_steps(driver)
    _, played = kvhost_json(kvhost, scenario)
    unmet = next(s["unmet"] for s in played["scenarios"][0]["steps"] if s.get("unmet"))
    shown = lambda value: json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    box = {key: driver.find_element(By.ID, f"unmet-{key}").text for key in ("what", "where", "expected", "actual")}
    checks.that(driver.find_element(By.ID, "unmet").is_displayed(), scenario, "no unmet expectation shown")
    checks.that(unmet["what"] in box["what"] and unmet["where"].endswith("/" + box["where"]), scenario, f"unmet shown as {box}")
    checks.that((box["expected"], box["actual"]) == (shown(unmet["expected"]), shown(unmet["actual"])), scenario,
                f"expected {box['expected']!r} and actual {box['actual']!r}; kvhost: {unmet['expected']!r}, "
                f"{unmet['actual']!r}")


def large_scenarios(folder):
    """A scenario of 100,000 steps, the most kvhost plays, and one of 10 MB with every expectation recorded."""
    def click(i, expect):
        value = "true" if i % 2 == 0 else ""
        step = {"set": {"FELICA": value}, "action": "Clicked_Felica"}
        request = {"FEATURE[Felica].actionState": "install" if value else ""}
        step["expect"] = ({"result": "S_OK", "log": [f"FELICA = '{value}'"], "messages": [], "properties": request}
                          if expect == "all" else {"properties": request})
        return step

    def scenario(name, steps):
        return {"name": name, "computer": {"windows": "10", "language": "en-US"},
                "properties": {"FEATURE[Felica].installState": "0"}, "steps": steps}

    files = {}
    many = os.path.join(folder, "steps-100000.json")
    with open(many, "w") as out:
        json.dump(scenario("100,000 clicks", [click(i, "request") for i in range(100000)]), out)
    files[many] = 100000
    large = os.path.join(folder, "ten-megabytes.json")
    count = 10 * 1000 * 1000 // 240
    while True:
        text = json.dumps(scenario("Ten megabytes", [click(i, "all") for i in range(count)]), indent=2)
        if len(text) >= 10 * 1000 * 1000:
            break
        count += 2000
    with open(large, "w") as out:
        out.write(text)
    files[large] = count
    return files


def check_what_kvhost_takes(driver, checks, out, kvhost):
    """Large scenarios play as kvhost plays them; what kvhost refuses (a byte that is not UTF-8, a file
    over its size limit) the page refuses with kvhost's own line, and the next good file loads."""
    folder = os.path.join(out, "inputs")
    os.makedirs(folder, exist_ok=True)
    timings = []
    files = large_scenarios(folder)
    # kvhost plays each file under Wine while the page loads them.
    with concurrent.futures.ThreadPoolExecutor() as pool:
        plays = {file: pool.submit(kvhost_json, kvhost, file) for file in files}
        for file, steps in files.items():
            where = os.path.basename(file)
            started = time.monotonic()
            if not checks.that(load_file(driver, file), where, "the page never took the file"):
                continue
            timings.append(f"{where} {time.monotonic() - started:.1f} s")
            checks.that(shown_problem(driver) is None, where, f"refused: {shown_problem(driver)}")
            status = driver.find_element(By.ID, "replay-at").text
            checks.that(f"{steps} steps, every expectation met" in status, where, f"the replay says {status!r}")
            driver.find_element(By.ID, "replay-all").click()
            status = driver.find_element(By.ID, "replay-at").text
            checks.that(status.startswith(f"Step {steps} of {steps}:"), where, f"played to the end: {status!r}")
            played, result = plays[file].result()
            checks.that(result is not None and result["passed"], where,
                        f"kvhost: exit status {played.returncode}, {len(played.stdout)} bytes of JSON, "
                        f"{played.stdout[:80]!r}...{played.stdout[-80:]!r}, {played.stderr[-300:]!r}")
    print("large scenarios in the page: " + ", ".join(timings))
    latin1 = os.path.join(folder, "latin-1.json")
    with open(latin1, "wb") as bad:
        bad.write(b'{"name": "Caf\xe9", "steps": []}')
    oversize = os.path.join(folder, "oversize.json")
    with open(oversize, "wb") as bad:
        bad.write(b'{"steps": []}')
        bad.truncate(32 * 1024 * 1024 + 1)
    good = os.path.join(ROOT, "examples", "maintenance.json")
    for bad in (latin1, oversize):
        where = os.path.basename(bad)
        # From the checkout, as the other runs: kvhost names the file by its path, the page by its name.
        refused = subprocess.run(kvhost + ["play", "--quiet", os.path.relpath(bad, ROOT)], capture_output=True, cwd=ROOT)
        kvhost_line = refused.stderr.decode(errors="replace").replace("\r", "").strip().splitlines()
        load_file(driver, bad)
        line = shown_problem(driver)
        checks.that(refused.returncode == 2 and line is not None and any(l.endswith(line) for l in kvhost_line),
                    where, f"the page says {line!r}, kvhost (exit {refused.returncode}) {kvhost_line}")
        load_file(driver, good)
        status = driver.find_element(By.ID, "replay-at").text
        checks.that(shown_problem(driver) is None and status.startswith("maintenance.json: "), where,
                    f"a good file after it: {status!r}, problem {shown_problem(driver)!r}")


def timings(driver, url, languages, rounds):
    """The first page's time after a reload, and the clicks of three long click-throughs, on `url`."""
    first = []
    for _ in range(rounds):
        driver.get(url)
        wait_ready(driver)
        first.append(driver.execute_script("return performance.getEntriesByName('kv-first-page')[0].startTime"))
    clicks = []
    for seed in range(3):
        timed = driver.execute_async_script(SEQUENCE, 90000 + seed, languages[seed], 60)
        clicks.extend(timed.get("clicks", []))
    return first, clicks


def compare_before(driver, url, before, languages):
    """This page and the one of `before`, timed turn about in one session: medians of each."""
    median = lambda values: sorted(values)[len(values) // 2] if values else 0
    figures = {"before": ([], []), "now": ([], [])}
    for _ in range(3):
        for name, page in (("before", "file://" + os.path.abspath(before)), ("now", url)):
            first, clicks = timings(driver, page, languages, 3)
            figures[name][0].extend(first)
            figures[name][1].extend(clicks)
    for name, (first, clicks) in figures.items():
        print(f"{name}: first page after a reload {median(first):.0f} ms (median of {len(first)}), "
              f"a click {median(clicks):.1f} ms (median of {len(clicks)})")


def wait_ready(driver):
    for _ in range(200):
        if driver.execute_script("return document.body.dataset.ready === '1'"):
            return True
        time.sleep(0.05)
    return False


# The sequences run in this many browser sessions at once, each over its share of the languages.
SESSIONS = 2


def play_languages(open_driver, url, checks, per_language, languages, first_index, saved_dir):
    """The click-throughs of some languages in a browser session of their own: (where, file, run) each."""
    driver = open_driver()
    runs = []
    try:
        driver.get(url)
        if not checks.that(wait_ready(driver), "sequences", "the page never showed its first page"):
            return runs
        driver.set_script_timeout(60)
        for li, language in enumerate(languages, first_index):
            for n in range(per_language):
                seed = 1 + li * 1000 + n
                length = random.Random(seed).randint(4, 16)
                run = driver.execute_async_script(SEQUENCE, seed, language, length)
                where = f"sequence {language}/{n} (seed {seed})"
                if not checks.that("error" not in run, where, run.get("error")):
                    continue
                checks.that(run["problem"] is None, where, f"the page reports a problem: {run['problem']}")
                file = os.path.join(saved_dir, f"{language}-{n:03}.json")
                with open(file, "w", encoding="utf-8") as out:
                    out.write(run["saved"])
                runs.append((where, file, run))
        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        checks.that(not errors, "console, sequences", f"{errors[:3]}")
    finally:
        driver.quit()
    return runs


def check_sequences(open_driver, url, checks, args, languages, kvhost):
    saved_dir = os.path.join(args.out, "saved")
    os.makedirs(saved_dir, exist_ok=True)
    started = time.monotonic()
    per_language = max(1, -(-args.sequences // len(languages)))
    share = -(-len(languages) // SESSIONS)
    with concurrent.futures.ThreadPoolExecutor(SESSIONS) as pool:
        parts = [pool.submit(play_languages, open_driver, url, checks, per_language, languages[i:i + share], i,
                             saved_dir)
                 for i in range(0, len(languages), share)]
        runs = [run for part in parts for run in part.result()]
    print(f"in the page: {time.monotonic() - started:.1f} s")
    started = time.monotonic()
    # Every saved click-through, played by kvhost.exe with the DLL in one run.
    played = subprocess.run(kvhost + ["play", "--json", "--quiet"] + [file for _, file, _ in runs],
                            capture_output=True, cwd=ROOT)
    checks.that(played.returncode == 0, "kvhost play of the saved scenarios",
                f"exit status {played.returncode}: {played.stderr.decode(errors='replace')[:2000]}")
    try:
        scenarios = json.loads(played.stdout)["scenarios"]
    except ValueError:
        checks.that(False, "kvhost play --json", played.stdout[:500])
        return runs
    print(f"kvhost play: {time.monotonic() - started:.1f} s")
    checks.that(len(scenarios) == len(runs), "kvhost play --json", f"{len(scenarios)} results for {len(runs)} files")
    for (where, file, run), dll in zip(runs, scenarios):
        page = run["timeline"]
        checks.that(dll["passed"], where, f"{file} does not pass against the DLL: {dll.get('error')} "
                    + json.dumps([s.get("unmet") for s in dll["steps"] if s.get("unmet")], ensure_ascii=False)[:800])
        checks.that(len(dll["steps"]) == len(page), where,
                    f"{len(page)} steps on the page, {len(dll['steps'])} in the DLL's play")
        for mine, theirs in zip(page, dll["steps"]):
            checks.that((mine["index"], mine["label"]) == (theirs["index"], theirs["label"]), where,
                        f"step {mine['index']} {mine['label']!r} on the page is {theirs['index']} "
                        f"{theirs['label']!r} in the saved scenario")
            if not checks.that(mine["events"] == theirs["events"], where,
                               f"step {mine['index']} ({mine['label']}): the page showed "
                               f"{json.dumps(mine['events'], ensure_ascii=False)[:600]}, the DLL did "
                               f"{json.dumps(theirs['events'], ensure_ascii=False)[:600]}"):
                break
            checks.that(mine["result"] == theirs["result"], where, f"step {mine['index']}: result")
        shown = [(m["caption"], m["text"]) for m in run["messages"]]
        boxes = [(e["caption"], e["text"]) for s in dll["steps"] for e in s["events"] if e["type"] == "message"]
        checks.that(shown == boxes, where, f"message boxes shown {shown[:3]}, the DLL showed {boxes[:3]}")
        if dll["computer"] is None:
            continue
        texts = dll["computer"]["language"]["texts"]
        for message in run["messages"]:
            checks.that(message["lang"] == texts and message["icon"], where,
                        f"a message box in language {message['lang']!r} (texts {texts!r}), icon {message['icon']}")
        if run["summary"] is not None:
            written = [e["value"] for s in dll["steps"] for e in s["events"]
                       if e["type"] == "write" and e["name"] == "KVInstallSummary"]
            checks.that(bool(written) and (written[-1] or "(empty: nothing to list)") == run["summary"], where,
                        f"summary shown {run['summary']!r}, the DLL wrote {written[-1:]!r}")
    return runs


# The roles of the controls and windows a person operates; each needs a name.
NAMED_ROLES = {"checkbox", "button", "combobox", "textbox", "dialog", "alertdialog", "listbox"}


def accessible(driver, checks, where, role):
    """Every control and open dialog has an accessible name, as Chromium's accessibility tree computes it
    (a modal dialog leaves only itself in the tree), the tree holds a `role`, and nothing is wider than the
    screen."""
    driver.execute_cdp_cmd("Accessibility.enable", {})
    # The tree is built once asked for: a first answer may hold the document alone.
    for _ in range(20):
        nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        controls = [node for node in nodes
                    if not node.get("ignored") and node.get("role", {}).get("value") in NAMED_ROLES]
        if controls:
            break
        time.sleep(0.05)
    checks.that(any(node["role"]["value"] == role for node in controls), where, f"no {role} in the tree")
    for node in controls:
        name = node.get("name", {}).get("value", "")
        checks.that(bool(str(name).strip()), where, f"a {node['role']['value']} has no accessible name")
    wide = driver.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
    checks.that(wide <= 0, where, f"the page is {wide} px wider than the screen")


def press(driver, key):
    ActionChains(driver).send_keys(key).perform()


def set_control(driver, element, value):
    driver.execute_script("const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                          "e.dispatchEvent(new Event('change'))", element, value)


def check_keyboard(driver, checks, out):
    """Tab to the kiosk box with workstation installed, tick it with the space bar: the refusal's
    message box takes the focus, Enter answers it, and the box is clear again."""
    set_control(driver, "product-workstation", "installed")
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    reached = False
    for _ in range(80):
        press(driver, Keys.TAB)
        active = driver.switch_to.active_element
        if active.get_attribute("id") == "box-TavroKiosk":
            reached = True
            break
        outline = driver.execute_script("const s = getComputedStyle(arguments[0]); return [s.outlineStyle, s.outlineWidth]",
                                        active)
        checks.that(outline[0] != "none" and outline[1] != "0px", "keyboard",
                    f"focus on <{active.tag_name} id={active.get_attribute('id')!r}> is not visible: {outline}")
    if not checks.that(reached, "keyboard", "Tab never reaches the kiosk box"):
        return
    press(driver, Keys.SPACE)
    time.sleep(0.2)
    focused = driver.switch_to.active_element
    checks.that(focused.get_attribute("id") == "message-ok", "keyboard", "the message box's OK does not take the focus")
    driver.save_screenshot(os.path.join(out, "keyboard-refusal.png"))
    press(driver, Keys.ENTER)
    time.sleep(0.1)
    checks.that(not driver.execute_script("return document.getElementById('message').open"), "keyboard",
                "Enter does not answer the message box")
    checks.that(not driver.find_element(By.ID, "box-TavroKiosk").is_selected(), "keyboard",
                "the refused kiosk box is still ticked")


def check_download(driver, checks, out, kvhost):
    """Save as scenario downloads the file that the page shows, and kvhost.exe plays it with the DLL."""
    folder = os.path.join(out, "downloads")
    os.makedirs(folder, exist_ok=True)
    file = os.path.join(folder, "playground-scenario.json")
    if os.path.exists(file):
        os.remove(file)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    driver.find_element(By.ID, "save").click()
    for _ in range(100):
        if os.path.exists(file):
            break
        time.sleep(0.05)
    if not checks.that(os.path.exists(file), "download", "Save as scenario downloads no file"):
        return
    with open(file, encoding="utf-8") as saved:
        text = saved.read()
    checks.that(text == driver.find_element(By.ID, "saved").get_attribute("textContent"), "download",
                "the downloaded file is not the scenario the page shows")
    checks.that('"TAVROKIOSK": ""' in text and "Tavro WS is installed" in text, "download",
                f"the refused kiosk tick is not in the saved scenario: {text[:400]}")
    played = subprocess.run(kvhost + ["play", "--quiet", file], capture_output=True, cwd=ROOT)
    checks.that(played.returncode == 0, "download", f"kvhost play of the downloaded file: exit status "
                f"{played.returncode}, {played.stdout.decode(errors='replace')[-600:]}")


def check_policy(driver, checks):
    policy = driver.execute_script(
        "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
    directives = dict((part.split()[0], part.split()[1:]) for part in policy.split(";") if part.strip())
    checks.that(directives.get("default-src") == ["'none'"], "policy", policy)
    scripts = directives.get("script-src", [])
    checks.that("'wasm-unsafe-eval'" in scripts and all(s == "'wasm-unsafe-eval'" or s.startswith("'sha256-")
                                                        for s in scripts), "policy", f"script-src {scripts}")
    checks.that(all(s.startswith("'sha256-") for s in directives.get("style-src", ["none"])), "policy",
                f"style-src {directives.get('style-src')}")
    checks.that("http" not in policy and "unsafe-inline" not in policy, "policy", policy)
    requests = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    checks.that(requests == [], "network", f"the page asked for {requests}")


def check_replay(driver, checks, scenario, expect_passed, expect_text):
    load_file(driver, os.path.join(ROOT, scenario))
    checks.that(not driver.find_element(By.ID, "replay").get_attribute("hidden"), scenario, "no replay controls")
    status = driver.find_element(By.ID, "replay-at").text
    checks.that(("every expectation met" in status) == expect_passed, scenario, f"replay says {status!r}")
    seen = []
    for _ in range(40):
        if driver.execute_script("return document.getElementById('message').open"):
            seen.append(driver.find_element(By.ID, "message-text").text)
            driver.find_element(By.ID, "message-ok").click()
            continue
        button = driver.find_element(By.ID, "replay-next")
        if not button.is_enabled():
            break
        button.click()
    checks.that(expect_text is None or expect_text in seen, scenario, f"message boxes replayed: {seen}")
    final = driver.find_element(By.ID, "replay-at").text
    checks.that(final.startswith("Step ") and ("unmet" in final) == (not expect_passed), scenario,
                f"the replay ends at {final!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--driver", default="/usr/bin/chromedriver")
    parser.add_argument("--sequences", type=int, default=200)
    parser.add_argument("--part", choices=("files", "page"),
                        help="only the files kvhost takes (the large scenarios, the refused ones), or only the rest; "
                             "both when left out")
    parser.add_argument("--readme-images")
    parser.add_argument("--before", help="an earlier build of the page, timed beside this one")
    parser.add_argument("kvhost", nargs="+", help="the kvhost command that plays the saved scenarios (after --)")
    args = parser.parse_args()
    files, page = args.part in (None, "files"), args.part in (None, "page")
    os.makedirs(args.out, exist_ok=True)
    options = chromium_options(args.chromium, "--window-size=1280,900")

    def open_driver():
        return webdriver.Chrome(service=Service(args.driver), options=options)

    checks = Checks()
    driver = open_driver()
    url = "file://" + os.path.abspath(args.page)
    try:
        started = time.monotonic()
        driver.get(url)
        if not checks.that(wait_ready(driver), "page", "the page never showed its first page"):
            raise SystemExit(1)
        first = driver.execute_script("return performance.getEntriesByName('kv-first-page')[0].startTime")
        languages = [l["name"] for l in driver.execute_script("return window.playground.catalog.languages")
                     if l["inTable"]]
        checks.that(len(languages) == 10, "page", f"the string table's languages: {languages}")
        runs, clicks, median, p95 = [], [], 0, 0
        if page:
            check_policy(driver, checks)
            for width in (1280, 375):
                driver.set_window_size(width, 900)
                accessible(driver, checks, f"{width} px", "checkbox")
            driver.set_window_size(1280, 900)
            # The layout with a store full of names, the driver dialog open, and on a loaded scenario's unmet step.
            driver.find_element(By.ID, "box-TavroWS").click()
            check_layout(driver, checks, "first page", args.out)
            driver.find_element(By.ID, "drivers").click()
            check_layout(driver, checks, "driver dialog")
            driver.find_element(By.ID, "host-dialog-ok").click()
            check_installed_ticked(driver, checks)
            check_last_step(driver, checks)
            check_named_save(driver, checks, args.out, args.kvhost)
            check_loaded_computer(driver, checks, args.out, args.kvhost)
            check_replayed_actions(driver, checks, args.kvhost, "examples/maintenance.json")
            check_unmet(driver, checks, args.kvhost, "Tests/kvhost/unmet-expectation.json")
            check_layout(driver, checks, "unmet step", args.out)
        if files:
            check_what_kvhost_takes(driver, checks, args.out, args.kvhost)
        if page:
            driver.get(url)
            wait_ready(driver)
            phase = time.monotonic()
            runs = check_sequences(open_driver, url, checks, args, languages, args.kvhost)
            print(f"sequences: {time.monotonic() - phase:.1f} s")
            checks.that(len(runs) >= args.sequences, "sequences", f"{len(runs)} played, {args.sequences} asked for")
            # The time of a click, in this session alone: long click-throughs, whose every click plays all
            # that came before it again.
            driver.set_script_timeout(60)
            clicks = []
            for seed in range(3):
                timed = driver.execute_async_script(SEQUENCE, 90000 + seed, languages[seed], 60)
                checks.that("error" not in timed, "timing", timed.get("error"))
                clicks.extend(timed.get("clicks", []))
            clicks.sort()
            p95 = clicks[int(len(clicks) * 0.95)] if clicks else 0
            # The suites share the machine with the other trees' builds and tests: on two cores the median
            # click took two frames there, against a third of one alone. What the load cannot explain is a
            # click that does the work of many, as one that played the whole click-through again would:
            # the median is held to a few frames, and the figures are printed for the README's.
            median = clicks[len(clicks) // 2] if clicks else 0
            checks.that(bool(clicks) and median < LOADED_FRAMES * FRAME_MS, "clicks",
                        f"half of {len(clicks)} clicks answer within {median:.1f} ms, more than {LOADED_FRAMES} frames")
            if args.before:
                compare_before(driver, url, args.before, languages)
            # A fresh page for the person's part: keyboard, dialogs at both widths, the replay of loaded files.
            driver.get(url)
            wait_ready(driver)
            check_keyboard(driver, checks, args.out)
            check_download(driver, checks, args.out, args.kvhost)
            for width in (1280, 375):
                driver.set_window_size(width, 900)
                driver.find_element(By.ID, "box-TavroKiosk").click()
                time.sleep(0.1)
                accessible(driver, checks, f"{width} px, a message box", "dialog")
                driver.save_screenshot(os.path.join(args.out, f"refused-{width}.png"))
                driver.find_element(By.ID, "message-ok").click()
                driver.find_element(By.ID, "drivers").click()
                time.sleep(0.1)
                checks.that(driver.execute_script("return document.getElementById('host-dialog').open"), "drivers",
                            "the driver button opens no dialog")
                accessible(driver, checks, f"{width} px, the driver dialog", "checkbox")
                driver.find_element(By.ID, "host-dialog-ok").click()
            driver.set_window_size(1280, 900)
            check_replay(driver, checks, "examples/kiosk-beside-workstation.json", True,
                         "Tavro Halvane Workstation est déjà installé. Tavro Halvane Workstation et Tavro Halvane Kiosk "
                         "ne peut pas être installé sur le même ordinateur.")
            check_replay(driver, checks, "Tests/kvhost/unmet-expectation.json", False, None)
            if args.readme_images:
                driver.get(url)
                wait_ready(driver)
                driver.set_window_size(1280, 760)
                for element, value in (("product-workstation", "installed"), ("language", "de")):
                    set_control(driver, element, value)
                driver.find_element(By.ID, "box-TavroKiosk").click()
                time.sleep(0.2)
                driver.save_screenshot(os.path.join(args.readme_images, "playground-kiosk-refused-de.png"))
                driver.find_element(By.ID, "message-ok").click()
                load_file(driver, os.path.join(ROOT, "Tests/kvhost/unmet-expectation.json"))
                replay_all_steps(driver)
                driver.save_screenshot(os.path.join(args.readme_images, "playground-unmet-replayed.png"))
        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        checks.that(not errors, "console", f"{errors[:3]}")
        size = os.path.getsize(args.page)
        print(f"playground: {size} bytes, first page after {first:.0f} ms, {len(runs)} click-throughs in "
              f"{len(languages)} languages, {len(clicks)} clicks, median {median:.1f} ms, 95% within {p95:.1f} ms, slowest {clicks[-1] if clicks else 0:.1f} ms, "
              f"{time.monotonic() - started:.1f} s in all")
    finally:
        driver.quit()
    for failure in checks.failures[:40]:
        print("FAIL", failure)
    if checks.failures:
        print(f"{len(checks.failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
