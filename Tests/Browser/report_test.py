#!/usr/bin/python3
"""kvhost's HTML report as a user sees it, in headless Chromium.

Plays each shipped scenario, and a few made to fail or to carry markup, with
`kvhost play --html` and `--json`, opens every report in one browser session
and checks what is shown against what the run recorded: each message box in
a dialog element, in the computer's language, with its icon; each dialog that
opened; each summary as displayed; the boxes ticked after every step; each
unmet expectation marked. One more report holds several files, a malformed
one among them; another is the decision tables of the two edition clicks in
all ten languages (`kvhost explore --html`), and another all 23 actions,
each checked row by row against explore's JSON. No report may log a console
error, run a script, or overflow a phone-width screen; at 375 and at 1280
pixels nothing on a page overlaps anything beside it, and no identifier
breaks inside a word. Screenshots go to the output directory.

    report_test.py --kvhost PROGRAM --out DIR [--chromium PATH] [--driver PATH]
                   [--readme-images DIR]
"""
import argparse
import concurrent.futures
import glob
import json
import os
import subprocess
import sys

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from browser import Checks, chromium_options

HERE = os.path.dirname(os.path.abspath(__file__))
PHONE = 375
DESKTOP = 1000
# The widths at which nothing may overlap and no identifier may break inside a word.
LAYOUT_WIDTHS = [PHONE, 1280]

# Reports beyond the shipped scenarios: file, exit status of the play.
EXTRA = [
    ("Tests/kvhost/unmet-expectation.json", 1),
    ("Tests/Browser/injected-markup.json", 1),
    ("Tests/kvhost/long-value.json", 0),
    ("Tests/Browser/format-characters.json", 0),
]

# What a user must see in a report, beyond what the run's JSON lists: a few
# facts per scenario, so that a report that shows nothing cannot pass.
# (scenario stem, check, argument)
SEEN = [
    ("first-installation", "ticked_at_end", ["TavroWS", "CardReaders"]),
    ("first-installation", "summary", "Tavro Halvane Workstation\n\nContactless/Proximity Cards Driver"),
    ("first-installation", "dialog", "KVDrivers"),
    ("kiosk-beside-workstation", "message", ("fr", "Tavro Halvane Workstation est déjà installé.")),
    ("kiosk-refused-japanese", "message", ("ja", "Tavro Halvane Workstationが既にインストールされています。")),
    ("kiosk-refused-japanese", "ticked_at_end", ["TavroWS"]),
    ("kiosk-refused-japanese", "box_history", ("TavroKiosk", [False, True, False])),
    ("kiosk-refused-ten-languages", "message", ("ko", "Tavro Halvane Workstation이 이미 설치되어 있습니다.")),
    ("kiosk-refused-ten-languages", "message", ("zh-TW", "Tavro Halvane Workstation已經安裝。")),
    ("maintenance", "summary", "Tavro Halvane Kiosk (Entfernen)\n\nValidity VFS451, VFS471 Driver (Installieren)"),
    ("admin-tools", "message", ("en-US", "Tavro Halvane Workstation or Tavro Halvane Server must be installed.")),
    ("unmet-expectation", "unmet", ('"remove"', '"install"')),
    ("injected-markup", "text", "Markup <script>document.title='injected'</script> & \"quotes\" 'too' stays text"),
    ("injected-markup", "text", "Page <b onmouseover=\"document.body.dataset.injected='1'\">bold</b>"),
    ("injected-markup", "unmet", ("</textarea><script>", "<iframe srcdoc=")),
    ("format-characters", "text", "invoice\\u202etxt.exe"),
    ("format-characters", "text", "\"\\u202e0\\u202c\""),
    ("format-characters", "text", "TAVROWS\\u200b"),
]

# The bidirectional controls, zero-width characters and the byte order mark:
# none may reach the page raw, where it would reorder or hide what is shown.
FORMAT_CHARACTERS = "\u061c\u200b\u200c\u200d\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069\ufeff"

# Where the index shows each scenario's name and its verdict badge.
INDEX_SNAPSHOT = """
return {
  body: document.body.innerText + document.title,
  entries: Array.from(document.querySelectorAll('header ol.runs li')).map(li => {
    const name = li.querySelector('a').getBoundingClientRect();
    const badge = li.querySelector('.badge').getBoundingClientRect();
    return {name: li.querySelector('a').innerText, badge: li.querySelector('.badge').innerText,
            nameRight: name.right, badgeLeft: badge.left, sameLine: Math.abs(name.top - badge.top) < 4};
  }),
};
"""


def check_format_characters(driver, checks, stem):
    """No format character is shown raw, and each verdict stands after its name."""
    page = driver.execute_script(INDEX_SNAPSHOT)
    raw = sorted({f"U+{ord(c):04X}" for c in page["body"] if c in FORMAT_CHARACTERS})
    checks.that(not raw, stem, f"no format character shown raw, found {raw}")
    for entry in page["entries"]:
        checks.that(entry["sameLine"] and entry["badgeLeft"] >= entry["nameRight"], stem,
                    f"the verdict {entry['badge']!r} stands after the name {entry['name']!r}")


# One report of several files, one of them malformed: (file, played or not).
MANY = [
    ("examples/first-installation.json", True),
    ("Tests/kvhost/malformed.json", False),
    ("Tests/kvhost/unmet-expectation.json", True),
]


def play_files(kvhost, files, status, html):
    run = subprocess.run([kvhost, "play", "--quiet", "--json", "--html", html] + files, capture_output=True, text=True)
    if run.returncode != status:
        raise SystemExit(f"{files}: kvhost exited {run.returncode}, expected {status}:\n{run.stderr}")
    return json.loads(run.stdout)["scenarios"]


def play(kvhost, scenario, status, out):
    stem = os.path.splitext(os.path.basename(scenario))[0]
    html = os.path.join(out, stem + ".html")
    return stem, html, play_files(kvhost, [scenario], status, html)[0]


# The report of several files: an entry for each in the index, leading to
# its article, and a file that could not be played shown with its error.
MANY_SNAPSHOT = """
return {
  index: Array.from(document.querySelectorAll('header ol.runs a')).map(a => a.getAttribute('href')),
  articles: Array.from(document.querySelectorAll('article.scenario')).map(a => ({
    id: a.id, classes: a.className.split(' '), text: a.innerText,
    steps: a.querySelectorAll('section.step').length,
  })),
};
"""


def check_many(page, checks, scenarios):
    where = "several files"
    articles = page["articles"]
    checks.that(len(articles) == len(MANY), where, f"{len(MANY)} articles, found {len(articles)}")
    checks.that(page["index"] == ["#" + a["id"] for a in articles], where, "the index leads to each article in turn")
    for (file, played), article, scenario in zip(MANY, articles, scenarios):
        good = played and scenario["passed"]
        checks.that(("passed" in article["classes"]) == good, f"{where}, {file}", "marked passed or failed")
        if played:
            checks.that(article["steps"] == len(scenario["steps"]), f"{where}, {file}", "a section for each step")
        else:
            checks.that("could not be played" in article["text"] and scenario["error"] in article["text"],
                        f"{where}, {file}", f"the error {scenario['error']!r} is shown")


def texts_language(computer):
    return computer["language"]["texts"]


def stores(scenario_file, played):
    """The property store after each played step, rebuilt from the run's events; and each
    step's box histories: every value each property held, from before the step, in turn."""
    with open(scenario_file, encoding="utf-8") as f:
        store = {k: v for k, v in json.load(f).get("properties", {}).items() if v is not None}
    after = []
    histories = []
    for step in played["steps"]:
        history = {}
        for event in step.get("events", []):
            if event["type"] in ("user", "write"):
                values = history.setdefault(event["name"], [store.get(event["name"])])
                if event["value"] != values[-1]:
                    values.append(event["value"])
                if event["value"] is None:
                    store.pop(event["name"], None)
                else:
                    store[event["name"]] = event["value"]
        after.append(dict(store))
        histories.append(history)
    return after, histories


# The message boxes and dialogs under an element, as the user sees them; the
# start of every snapshot below.
DRAWN = """
const seen = el => el.checkVisibility() && el.getBoundingClientRect().height > 0;
const text = (root, css) => { const el = root.querySelector(css); return el ? el.innerText : null; };
const messages = root => Array.from(root.querySelectorAll('dialog.message')).map(box => ({
  visible: seen(box) && box.getBoundingClientRect().height > 40,
  lang: box.lang,
  caption: text(box, '.caption'),
  text: text(box, '.text'),
  warningIcons: Array.from(box.querySelectorAll('svg.icon[aria-label=warning]')).filter(seen).length,
}));
const dialogs = root => Array.from(root.querySelectorAll('dialog.named')).map(d => text(d, '.caption'));
"""


# What the page shows, read in one call: each step's section as the user sees it.
SNAPSHOT = DRAWN + """
return {
  body: document.body.innerText,
  failed: document.querySelectorAll('.scenario.failed').length,
  steps: Array.from(document.querySelectorAll('section.step')).map(step => ({
    id: step.id,
    classes: step.className.split(' '),
    messages: messages(step),
    dialogs: dialogs(step),
    summaries: Array.from(step.querySelectorAll('figure.summary .text')).map(f => f.innerText),
    ticked: Array.from(step.querySelectorAll('table.features tbody tr')).map(
        row => [row.dataset.feature, row.querySelector('input.after').checked]),
    boxes: Object.fromEntries(Array.from(step.querySelectorAll('table.features tbody tr')).map(
        row => [row.dataset.feature, Array.from(row.querySelectorAll('td:first-child input')).map(i => i.checked)])),
    unmet: Array.from(step.querySelectorAll('.unmet-box[role=alert]')).map(
        box => [text(box, '.expected'), text(box, '.actual')]),
  })),
};
"""


def check_recorded(page, checks, stem, scenario_file, played):
    """Everything the run recorded that a user should see, step by step."""
    computer = played["computer"]
    after, histories = stores(scenario_file, played)
    sections = {step["id"]: step for step in page["steps"]}
    for step in played["steps"]:
        where = f"{stem} step {step['index']}"
        section = sections.get(f"s1-{step['index']}")
        checks.that(section is not None, where, "the step has its section")
        if section is None:
            continue
        if not step["played"]:
            checks.that("skipped" in section["classes"], where, "a step not reached is marked so")
            continue
        computer = step.get("computer") or computer
        events = step["events"]
        messages = [e for e in events if e["type"] == "message"]
        drawn = section["messages"]
        checks.that(len(drawn) == len(messages), where, f"{len(messages)} message boxes drawn, found {len(drawn)}")
        for message, box in zip(messages, drawn):
            checks.that(box["visible"], where, "the message box is visible")
            checks.that(box["lang"] == texts_language(computer), where,
                        f"message box in {texts_language(computer)}, found {box['lang']}")
            checks.that(box["caption"] == message["caption"], where,
                        f"caption {message['caption']!r}, found {box['caption']!r}")
            checks.that(box["text"] == message["text"], where, f"text {message['text']!r}, found {box['text']!r}")
            if message["style"] & 0xF0 == 0x30:
                checks.that(box["warningIcons"] == 1, where, "style 48 shows the warning icon")
        dialogs = [e["name"] for e in events if e["type"] == "dialog"]
        checks.that(section["dialogs"] == dialogs, where, f"dialogs {dialogs}, found {section['dialogs']}")
        summaries = [e["value"] for e in events if e["type"] == "write" and e["name"] == "KVInstallSummary"]
        shown = section["summaries"]
        checks.that(len(shown) == (1 if summaries else 0), where, "the summary page is shown where it was written")
        if summaries and shown:
            expected = summaries[-1].rstrip("\n") or "(empty: nothing to list)"
            checks.that(shown[0].rstrip("\n") == expected, where, f"summary {expected!r}, found {shown[0]!r}")
        for feature, ticked in section["ticked"]:
            checks.that(ticked == (after[step["index"] - 1].get(feature.upper()) == "true"), where,
                        f"the box of {feature} is {'ticked' if ticked else 'clear'}, the store says otherwise")
            # A refused tick shows the user's tick and then the module's clear.
            values = histories[step["index"] - 1].get(feature.upper(), [after[step["index"] - 1].get(feature.upper())])
            expected = [value == "true" for value in values]
            shown = section["boxes"][feature]
            checks.that(shown == expected, where,
                        f"the box of {feature} through the step reads {expected}, found {shown}")
        checks.that(len(section["unmet"]) == (1 if step["unmet"] else 0), where,
                    "an unmet expectation is marked, and only that")
        checks.that(("unmet" in section["classes"]) == bool(step["unmet"]), where, "the failed step is marked")


def check_seen(page, checks, stem, check, argument):
    where = f"{stem} ({check})"
    steps = page["steps"]
    if check == "ticked_at_end":
        tables = [s["ticked"] for s in steps if s["ticked"]]
        ticked = [feature for feature, on in tables[-1] if on] if tables else []
        checks.that(ticked == argument, where, f"ticked at the end {argument}, found {ticked}")
    elif check == "summary":
        shown = [text.rstrip("\n") for s in steps for text in s["summaries"]]
        checks.that(argument in shown, where, f"summary {argument!r} among {shown}")
    elif check == "dialog":
        shown = [name for s in steps for name in s["dialogs"]]
        checks.that(argument in shown, where, f"dialog {argument} among {shown}")
    elif check == "message":
        language, text = argument
        found = [b for s in steps for b in s["messages"] if b["lang"] == language and text in b["text"]]
        checks.that(bool(found), where, f"a message box in {language} saying {text!r}")
    elif check == "unmet":
        expected, actual = argument
        pairs = [pair for s in steps for pair in s["unmet"]]
        checks.that(any(expected in e and actual in a for e, a in pairs), where,
                    f"expected {expected!r} beside actual {actual!r}, found {pairs}")
        checks.that(page["failed"] > 0, where, "the scenario is marked failed")
    elif check == "box_history":
        feature, history = argument
        shown = [s["boxes"][feature] for s in steps if feature in s["boxes"] and len(s["boxes"][feature]) > 1]
        checks.that(history in shown, where, f"the box of {feature} reads {history} in a step, found {shown}")
    elif check == "text":
        checks.that(argument in page["body"], where, f"{argument!r} shown as text")
    else:
        raise SystemExit(f"unknown check {check}")


# The decision tables of the two edition clicks, each case in the ten
# languages: the warning a user of each language reads, in a dialog element.
EXPLORED = ["Clicked_TavroWS", "Clicked_TavroKiosk"]
EXPLORED_SEEN = [
    ("Clicked_TavroWS", "ja", "Tavro Halvane Kioskが既にインストールされています。"),
    ("Clicked_TavroWS", "de", "Tavro Halvane Kiosk ist bereits installiert."),
    ("Clicked_TavroKiosk", "zh-TW", "Tavro Halvane Workstation已經安裝。"),
    ("Clicked_TavroKiosk", "ko", "Tavro Halvane Workstation이 이미 설치되어 있습니다."),
]


def explore(kvhost, out, stem, arguments):
    """Starts an exploration, the longest of the runs, to go on beside the others; its page and JSON."""
    html = os.path.join(out, stem + ".html")
    run = subprocess.Popen([kvhost, "explore", "--format", "json", "--html", html] + arguments,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def finished():
        stdout, stderr = run.communicate()
        if run.returncode != 0:
            raise SystemExit(f"kvhost explore exited {run.returncode}:\n{stderr}")
        return html, json.loads(stdout)["actions"]
    return finished


# Each action's table as a reader sees it: its rows, each row's cells by
# label, and what the module does, message boxes and dialogs drawn.
# An input that holds one cell over a table, or over a part of it, is said
# above it: a row's cells are those of the table, then its part's, then its own.
EXPLORE_SNAPSHOT = DRAWN + """
const cell = el => (el.querySelector('.cell') || el).innerText.trim();
const said = ps => Object.fromEntries(ps.flatMap(p => Array.from(p.querySelectorAll('.fixed'))).map(
    f => [f.dataset.label, cell(f)]));
const tables = Array.from(document.querySelectorAll('table.decisions'));
return Array.from(document.querySelectorAll('article.action')).map(article => ({
  action: text(article, 'h2'),
  rows: Array.from(article.querySelectorAll('table.decisions tbody.row')).map(row => ({
    number: Number(row.id.split('-r')[1]),
    visible: seen(row),
    cells: Object.assign(
        said(Array.from(article.querySelectorAll(':scope > p.every'))),
        said(Array.from((row.closest('section.rows') || row).querySelectorAll(':scope > p.every'))),
        Object.fromEntries(Array.from(row.querySelectorAll('tr.inputs td')).map(td => [td.dataset.label, cell(td)]))),
    table: tables.indexOf(row.closest('table')),
    shown: Array.from(row.querySelectorAll('tr.inputs td')).map(td => td.dataset.label),
    does: row.querySelectorAll('ol.does > li').length,
    messages: messages(row),
    dialogs: dialogs(row),
  })).sort((a, b) => a.number - b.number),
}));
"""


def check_explored(page, checks, actions, seen):
    """Every row of every table, against explore's JSON; with `seen`, the warnings of each language."""
    checks.that([a["action"] for a in page] == [a["action"] for a in actions], "explore",
                f"a table for each of {[a['action'] for a in actions]}")
    for action, shown in zip(actions, page):
        name = action["action"]
        languages = next(i["classes"] for i in action["inputs"] if i["kind"] == "language")
        # A language the only one explored reads any, and is the row's language still.
        only = languages[0] if len(languages) == 1 else None
        checks.that([row["number"] for row in shown["rows"]] == list(range(1, len(action["table"]) + 1)), name,
                    f"rows 1 to {len(action['table'])}, found {[row['number'] for row in shown['rows']]}")
        # A table shows the inputs that vary over its rows, and only those.
        for table in sorted({row["table"] for row in shown["rows"]}):
            rows = [(action["table"][row["number"] - 1], row) for row in shown["rows"]
                    if row["table"] == table and 0 < row["number"] <= len(action["table"])]
            varying = [i["name"] for i in action["inputs"]
                       if len({json.dumps(row["inputs"][i["name"]]) for row, _ in rows}) > 1]
            for row, drawn in rows:
                columns = [label for label in drawn["shown"] if label not in ("Row", "Cases")]
                checks.that(columns == varying, f"{name} row {drawn['number']}",
                            f"the inputs that vary over its table {varying}, found {columns}")
        warned = set()
        for number, (row, drawn) in enumerate(zip(action["table"], shown["rows"]), start=1):
            where = f"{name} row {number}"
            checks.that(drawn["visible"], where, "the row is visible")
            checks.that(set(drawn["cells"]) == {i["name"] for i in action["inputs"]} | {"Row", "Cases"}, where,
                        f"every input said once for the row, found {sorted(drawn['cells'])}")
            checks.that(drawn["cells"].get("Cases") == str(row["cases"]), where,
                        f"{row['cases']} cases, found {drawn['cells'].get('Cases')}")
            for input_name, classes in row["inputs"].items():
                cell = drawn["cells"].get(input_name)
                checks.that((cell == "any") == (classes == "any"), where,
                            f"{input_name} reads any exactly where every class gives the outcome, found {cell!r}")
            chosen = row["inputs"]["language"]
            language = chosen[0] if chosen != "any" and len(chosen) == 1 else only
            if language is not None and language != only:
                checks.that(drawn["cells"].get("language") == language, where, f"language {language}")
            events = row["outcome"]["events"]
            checks.that(drawn["does"] == len(events) + 1, where, "a line for each event and the result")
            messages = [e for e in events if e["type"] == "message"]
            checks.that(len(drawn["messages"]) == len(messages), where,
                        f"{len(messages)} message boxes drawn, found {len(drawn['messages'])}")
            for message, box in zip(messages, drawn["messages"]):
                checks.that(box["visible"], where, "the message box is visible")
                checks.that(language is not None and box["lang"] == language, where,
                            f"the message box in the row's language {language}, found {box['lang']}")
                checks.that(box["caption"] == message["caption"] and box["text"] == message["text"], where,
                            f"message {message['caption']!r}: {message['text']!r}, found {box['caption']!r}: "
                            f"{box['text']!r}")
                if message["style"] & 0xF0 == 0x30:
                    checks.that(box["warningIcons"] == 1, where, "style 48 shows the warning icon")
                warned.add(box["lang"])
            dialogs = [e["name"] for e in events if e["type"] == "dialog"]
            checks.that(drawn["dialogs"] == dialogs, where, f"dialogs {dialogs}, found {drawn['dialogs']}")
        if seen:
            checks.that(warned == set(languages), name, f"a warning in each of {languages}, found {sorted(warned)}")
    for name, language, text in seen:
        boxes = [box for shown in page if shown["action"] == name for row in shown["rows"]
                 for box in row["messages"] if box["lang"] == language and text in box["text"]]
        checks.that(bool(boxes), f"{name} ({language})", f"a message box in {language} saying {text!r}")


# What may not overlap: within each part of a page (a step, a row, a heading),
# every element drawn, as far as it paints (its box shadow too; a list's
# number in the list's margin), against every other that is not its ancestor
# or descendant; and nothing paints outside its part or outside the cell,
# window or item it stands in. Inline elements by their line boxes.
OVERLAPS = """
const [scopes, drawnSelector] = arguments;
const slack = 1;
const shadow = style => {
  const grow = {left: 0, right: 0, top: 0, bottom: 0};
  if (!style.boxShadow || style.boxShadow === 'none') return grow;
  for (const one of style.boxShadow.split(/,(?![^(]*\\))/)) {
    if (one.includes('inset')) continue;
    const [x = 0, y = 0, blur = 0, spread = 0] = one.replace(/rgba?\\([^)]*\\)/, '').match(/-?[\\d.]+px/g).map(parseFloat);
    grow.left = Math.max(grow.left, blur + spread - x);
    grow.right = Math.max(grow.right, blur + spread + x);
    grow.top = Math.max(grow.top, blur + spread - y);
    grow.bottom = Math.max(grow.bottom, blur + spread + y);
  }
  return grow;
};
const painted = el => {
  const style = getComputedStyle(el);
  if (style.visibility === 'hidden' || !el.checkVisibility()) return [];
  const boxes = style.display === 'inline' ? Array.from(el.getClientRects()) : [el.getBoundingClientRect()];
  const grow = shadow(style);
  return boxes.filter(r => r.width > 0 && r.height > 0).map(r => ({
      left: r.left - grow.left, right: r.right + grow.right, top: r.top - grow.top, bottom: r.bottom + grow.bottom}));
};
const marker = li => {
  const style = getComputedStyle(li);
  if (style.display !== 'list-item' || style.listStyleType === 'none' || style.listStylePosition !== 'outside') return [];
  const box = li.getBoundingClientRect();
  const gutter = parseFloat(getComputedStyle(li.parentElement).paddingLeft);
  const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.45;
  return [{left: box.left - gutter, right: box.left, top: box.top, bottom: box.top + line}];
};
const meets = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack &&
                        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack;
const within = (a, b) => a.left >= b.left - slack && a.right <= b.right + slack &&
                         a.top >= b.top - slack && a.bottom <= b.bottom + slack;
const what = el => el.tagName.toLowerCase() + (el.className && el.className.baseVal === undefined ? '.' +
    el.className.split(' ').join('.') : '') + ' "' + (el.textContent || '').trim().slice(0, 40) + '"';
const problems = [];
for (const scope of document.querySelectorAll(scopes)) {
  const [frame] = painted(scope);
  if (!frame) continue;
  const drawn = [];
  for (const el of scope.querySelectorAll(drawnSelector)) {
    const boxes = painted(el);
    if (boxes.length) drawn.push({el, boxes, of: el});
    const number = marker(el);
    if (number.length) drawn.push({el: null, boxes: number, of: el, name: 'the number of ' + what(el)});
  }
  const name = d => d.name || what(d.el);
  for (const d of drawn) {
    if (d.boxes.some(box => !within(box, frame))) problems.push(name(d) + ' paints outside ' + what(scope));
    const holder = d.of.parentElement && d.of.parentElement.closest('td, th, dialog, li, figure');
    const [room] = d.el && holder && scope.contains(holder) ? painted(holder) : [];
    if (room && d.boxes.some(box => !within(box, room))) problems.push(name(d) + ' paints outside ' + what(holder));
  }
  for (let i = 0; i < drawn.length; ++i) {
    for (let j = i + 1; j < drawn.length; ++j) {
      const a = drawn[i], b = drawn[j];
      const related = (x, y) => x.el ? x.el.contains(y.of) || y.of.contains(x.el) : y.el && y.el.contains(x.of);
      if (related(a, b) || related(b, a)) continue;
      if (a.boxes.some(p => b.boxes.some(q => meets(p, q)))) problems.push(name(a) + ' overlaps ' + name(b));
    }
  }
  if (problems.length > 20) break;
}
return problems;
"""

# The parts of each page within which nothing may overlap, and what is drawn in them.
LAYOUT_PARTS = {
    "play": "header, article.scenario > :not(section), section.page > h3, section.step",
    "explore": "header, article.action > :not(section), section.rows > p, table.decisions > thead, tbody.row",
}
DRAWN_ELEMENTS = ("td, th, li, p, h2, h3, h4, h5, pre, figure, summary, dialog.window, .answer, .n, .kind, "
                  ".value, .name, .cell, .label, .badge, .arrow, .caption, .close, .button, .request, code, "
                  "small, strong, em, a, input, svg")

# Each word of an identifier on one line: in every text, a run of letters and
# digits joined by . [ ] _ (the <wbr> at its joints split it among nodes) is an
# identifier; a word of one that spans two lines is broken.
BROKEN_WORDS = """
const identifier = /[A-Za-z0-9]+(?:[._\\[\\]]+[A-Za-z0-9]+)+/g;
const range = document.createRange();
const lines = (node, start, end) => {
  range.setStart(node, start);
  range.setEnd(node, end);
  return new Set(Array.from(range.getClientRects()).filter(r => r.width > 0).map(r => Math.round(r.bottom))).size;
};
// The texts of an element's children, as one text, with where each began.
const runs = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let last = null; walker.nextNode();) {
  const node = walker.currentNode;
  const joined = last && last.parent === node.parentElement && node.previousSibling &&
                 node.previousSibling.nodeName === 'WBR' && node.previousSibling.previousSibling === last.nodes.at(-1);
  if (!joined) runs.push(last = {parent: node.parentElement, text: '', nodes: [], starts: []});
  last.nodes.push(node);
  last.starts.push(last.text.length);
  last.text += node.data;
}
const broken = [];
for (const run of runs) {
  if (broken.length >= 20 || !run.parent.checkVisibility()) continue;
  for (const part of run.text.matchAll(identifier)) {
    for (const word of part[0].matchAll(/[A-Za-z0-9]+/g)) {
      const at = part.index + word.index;
      let n = run.starts.length - 1;
      while (run.starts[n] > at) --n;
      const start = at - run.starts[n];
      if (word[0].length > 1 && lines(run.nodes[n], start, start + word[0].length) > 1) {
        broken.push(word[0] + ' in ' + part[0].slice(0, 60));
      }
    }
  }
}
return broken;
"""


def check_layout(driver, checks, stem, kind):
    """At each width, nothing overlaps and no identifier breaks inside a word."""
    for width in LAYOUT_WIDTHS:
        driver.set_window_size(width, 900)
        problems = driver.execute_script(OVERLAPS, LAYOUT_PARTS[kind], DRAWN_ELEMENTS)
        checks.that(not problems, f"{stem} at {width} px", f"nothing overlaps, found {problems[:5]}")
        broken = driver.execute_script(BROKEN_WORDS)
        checks.that(not broken, f"{stem} at {width} px", f"no identifier breaks inside a word, found {broken[:5]}")


def check_page(driver, checks, stem):
    """What holds for every report: no script, no console error, no overflow."""
    checks.that(driver.execute_script("return document.scripts.length") == 0, stem, "the page holds no script")
    checks.that(driver.execute_script("return document.body.dataset.injected") is None, stem, "no injected code ran")
    checks.that(not driver.find_elements(By.CSS_SELECTOR, "img, iframe, object, embed"), stem,
                "the page holds no injected element")
    errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    checks.that(not errors, stem, f"console errors: {errors}")


def full_page_screenshot(driver, path, width):
    driver.set_window_size(width, 800)
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(width, min(height + 100, 6000))
    driver.save_screenshot(path)


def check_widths(driver, checks, stem, out):
    """The page on a desktop and on a phone, photographed; no wider than a phone's screen there."""
    full_page_screenshot(driver, os.path.join(out, "screenshots", stem + ".png"), DESKTOP)
    driver.set_window_size(PHONE, 800)
    widths = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
    checks.that(widths[0] <= widths[1], stem, f"at {PHONE} px the page is {widths[0]} px wide")
    driver.save_screenshot(os.path.join(out, "screenshots", stem + "-phone.png"))
def readme_images(driver, out, directory):
    """The two pictures the README shows, cut from the reports."""
    os.makedirs(directory, exist_ok=True)
    driver.set_window_size(760, 1400)
    driver.get("file://" + os.path.join(out, "first-installation.html"))
    driver.find_element(By.ID, "s1-4").screenshot(os.path.join(directory, "first-installation.png"))
    driver.get("file://" + os.path.join(out, "kiosk-refused-japanese.html"))
    driver.find_element(By.ID, "s1-2").screenshot(os.path.join(directory, "kiosk-refused-japanese.png"))


def check_other_pages(driver, checks, kvhost, out, explorations):
    """Several files in one report, a suite's coverage and the decision tables, as a user sees them."""
    many = os.path.join(out, "several-files.html")
    scenarios = play_files(kvhost, [f for f, _ in MANY], 2, many)
    driver.set_window_size(DESKTOP, 900)
    driver.get("file://" + many)
    check_many(driver.execute_script(MANY_SNAPSHOT), checks, scenarios)
    check_page(driver, checks, "several files")
    # A suite's coverage: the run's page ends with every decision table, each
    # row marked reached or not reached, as many of each as the JSON counts.
    covered_html = os.path.join(out, "coverage.html")
    covered = subprocess.run([kvhost, "play", "--quiet", "--json", "--coverage", "--html", covered_html] +
                             sorted(glob.glob("examples/*.json")), capture_output=True, text=True)
    checks.that(covered.returncode == 0, "coverage", f"kvhost play --coverage exits 0: {covered.stderr}")
    coverage = json.loads(covered.stdout)["coverage"]
    driver.set_window_size(DESKTOP, 900)
    driver.get("file://" + covered_html)
    marked = driver.execute_script("return [document.querySelectorAll('tbody.row.reached').length, "
                                   "document.querySelectorAll('tbody.row.missed').length]")
    checks.that(marked == [coverage["reached"], coverage["rows"] - coverage["reached"]], "coverage",
                f"{coverage['reached']} rows marked reached and {coverage['rows'] - coverage['reached']} not, "
                f"found {marked}")
    check_page(driver, checks, "coverage")
    check_widths(driver, checks, "coverage", out)
    check_layout(driver, checks, "coverage", "explore")
    for stem, explored, seen in explorations:
        explored_html, actions = explored()
        driver.set_window_size(DESKTOP, 900)
        driver.get("file://" + explored_html)
        check_explored(driver.execute_script(EXPLORE_SNAPSHOT), checks, actions, seen)
        check_page(driver, checks, stem)
        check_widths(driver, checks, stem, out)
        check_layout(driver, checks, stem, "explore")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kvhost", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--driver", default="/usr/bin/chromedriver")
    parser.add_argument("--readme-images")
    parser.add_argument("--part", choices=("plays", "pages"),
                        help="only the reports of the scenarios played, or only the other pages (several files in one "
                             "report, a suite's coverage, the decision tables); both when left out")
    args = parser.parse_args()
    plays, pages = args.part in (None, "plays"), args.part in (None, "pages")
    for program in (args.chromium, args.driver):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"{program} not found: bash scripts/setup-machine.sh installs chromium and chromium-driver")
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "screenshots"), exist_ok=True)

    # The edition clicks in every language, and every action (as many inputs as any reads).
    explorations = [("explore", explore(args.kvhost, out, "explore", ["--all-languages"] + EXPLORED), EXPLORED_SEEN),
                    ("explore-all", explore(args.kvhost, out, "explore-all", []), [])] if pages else []
    runs = [(f, 0) for f in sorted(glob.glob("examples/*.json"))] + EXTRA if plays else []
    with concurrent.futures.ThreadPoolExecutor() as pool:
        reports = list(pool.map(lambda run: (run[0],) + play(args.kvhost, run[0], run[1], out), runs))

    options = chromium_options(args.chromium)
    checks = Checks()
    try:
        driver = webdriver.Chrome(service=Service(args.driver), options=options)
    except WebDriverException as error:
        raise SystemExit(f"cannot start {args.chromium} through {args.driver}: {error.msg}")
    try:
        stems = {stem for _, stem, _, _ in reports}
        for stem, _, _ in SEEN if plays else ():
            checks.that(stem in stems, stem, "the scenario is among those played")
        for scenario_file, stem, html, played in reports:
            driver.set_window_size(DESKTOP, 900)
            driver.get("file://" + html)
            page = driver.execute_script(SNAPSHOT)
            check_recorded(page, checks, stem, scenario_file, played)
            for seen_stem, check, argument in SEEN:
                if seen_stem == stem:
                    check_seen(page, checks, stem, check, argument)
            check_page(driver, checks, stem)
            check_format_characters(driver, checks, stem)
            check_widths(driver, checks, stem, out)
            check_layout(driver, checks, stem, "play")
        if pages:
            check_other_pages(driver, checks, args.kvhost, out, explorations)
        if args.readme_images and plays:
            readme_images(driver, out, args.readme_images)
    finally:
        driver.quit()

    for failure in checks.failures:
        print("FAILED", failure)
    print(f"{len(reports) + (2 if pages else 0) + len(explorations)} reports, {checks.count} checks, {len(checks.failures)} failed; screenshots in "
          f"{os.path.join(out, 'screenshots')}")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
