// The page's script. The click-through is kept as a kvhost scenario: the
// computer, the starting properties and one step per thing the user or the
// SetupHost did. Each click's steps are played by kvhost in WebAssembly as
// they come, on one session for the whole click-through, and the page shows
// what the play recorded: the boxes and requests from the property store
// after the last step, the host calls from its trace, the message boxes as
// the play report draws them. Saving plays the whole scenario once more.
'use strict';
(async () => {
  const kv = await KVPlayground();
  const call = (name, ...args) =>
    JSON.parse(kv.ccall(name, 'string', args.map((a) => (typeof a === 'number' ? 'number' : 'string')), args));
  // What kv_play and kv_live add to the play, one bit each (Playground.cpp).
  const WITH_RECORDED = 1, WITH_REPORT = 2, CHECKED = 4, REPORT_OF_MESSAGES = 8, FRESH_MODULE = 16;
  const FILE = 'playground.json';

  const catalog = call('kv_catalog');
  const $ = (id) => document.getElementById(id);
  const make = (tag, properties = {}, ...children) => {
    const element = document.createElement(tag);
    for (const [key, value] of Object.entries(properties)) {
      if (key in element && !key.includes('-')) element[key] = value; else element.setAttribute(key, value);
    }
    element.append(...children);
    return element;
  };

  const EDITIONS = ['TavroWS', 'TavroKiosk'];
  const feature = Object.fromEntries(catalog.features.map((f) => [f.id, f]));
  const onPage = (page) => catalog.features.filter((f) => f.page === page);
  // The pages as the SetupHost wires them: the set-up action when a page
  // opens, its validations when the user moves on, the driver button's
  // action and the summary's, each for a first installation and for a
  // maintenance run.
  const PAGES = {
    client: {title: 'Client features', setup: 'InitClientFeatures',
             validate: ['ValidateTavroWS', 'ValidateTavroKiosk', 'ValidateClientFeatures'],
             features: EDITIONS.map((id) => feature[id]),
             drivers: onPage('client').filter((f) => !EDITIONS.includes(f.id))},
    admin: {title: 'Administration', setup: 'InitAdminFeatures',
            validate: ['ValidateTavroAdminTool', 'ValidateAdminFeatures'], features: onPage('admin')},
    summary: {title: 'Summary'},
    done: {title: 'Installing'},
  };
  const ORDER = ['client', 'admin', 'summary', 'done'];
  const driverAction = () => ($('maintenance').checked ? 'ShowMaintDriversModal' : 'ShowDriversModal');
  const summaryAction = () => ($('maintenance').checked ? 'InitMaintSummary' : 'InitSummary');

  let doc = null;        // the scenario the user is building
  let page = 'client';
  let answer = null;     // the last play
  let seen = 0;          // steps played in the click-through so far
  let replay = null;     // a loaded scenario being stepped through: {answer, doc, at}
  let timeline = [];     // the steps played so far, as the play reported them
  const icons = {};      // a message box style's icon, as the play report draws it

  // The computer.
  for (const product of catalog.products) {
    const select = make('select', {id: `product-${product.id}`},
      ...['absent', 'installed', 'access-denied'].map((state) => make('option', {value: state}, state)));
    $('products').append(make('label', {htmlFor: select.id}, product.label), select);
  }
  for (const windows of catalog.windows) {
    $('windows').append(make('option', {value: windows.name, selected: windows.name === '10'}, windows.label));
  }
  for (const language of catalog.languages) {
    $('languages').append(make('option', {value: language.name}, `${language.label} (${language.id})`));
  }
  for (const f of catalog.features) {
    const box = make('input', {type: 'checkbox', id: `installed-${f.id}`});
    $('installed').append(make('label', {htmlFor: box.id}, f.id), box);
  }

  function computer() {
    const products = {};
    for (const product of catalog.products) {
      const state = $(`product-${product.id}`).value;
      if (state !== 'absent') products[product.id] = state;
    }
    return {products, windows: $('windows').value, language: $('language').value.trim()};
  }

  function problem(text) {
    $('problem').hidden = !text;
    $('problem').textContent = text || '';
  }

  function restart() {
    replay = null;
    $('replay').hidden = true;
    const properties = {};
    for (const f of catalog.features) properties[f.installState] = $(`installed-${f.id}`).checked ? '1' : '0';
    doc = {name: 'Playground click-through', computer: computer(), properties, steps: []};
    seen = 0;
    timeline = [];
    page = 'client';
    play([opening('client')], true);
  }

  // The scenario entry that opens a page: a feature page with its set-up, the summary page with its
  // summary action; the installation itself runs nothing of the module's.
  function opening(name) {
    if (PAGES[name].setup) return {page: PAGES[name].title, setup: PAGES[name].setup};
    return name === 'summary' ? {name: 'Summary page', action: summaryAction()} : null;
  }

  // The entries of the current page in doc gather into one page: set-up, clicks, validation.
  function record(entries) {
    for (const entry of entries) {
      const last = doc.steps[doc.steps.length - 1];
      if (entry.page && last && last.page === entry.page && !entry.setup && !last.validate) {
        if (entry.clicks) last.clicks = (last.clicks || []).concat(entry.clicks);
        if (entry.validate) last.validate = entry.validate;
      } else {
        doc.steps.push(entry);
      }
    }
  }

  function click(f, ticked) {
    const value = ticked ? 'true' : '';
    // A box without a click handler is the SetupHost's alone: it sets the property.
    const step = f.click ? {click: {[f.checkbox]: value}} : {set: {[f.checkbox]: value}};
    play([{page: PAGES[page].title, clicks: [step]}]);
  }

  function move(step) {
    const to = ORDER[ORDER.indexOf(page) + step];
    const entries = step > 0 && PAGES[page].validate ? [{page: PAGES[page].title, validate: PAGES[page].validate}] : [];
    const next = opening(to);
    if (next) entries.push(next);
    const from = page;
    page = to;
    if (!play(entries)) page = from;
  }

  // Plays the entries on the click-through's session (a new one at the start) and shows what they did.
  function play(entries, start = false) {
    if (!entries.length) {
      show(answer, answer.steps.length - 1, []);
      return true;
    }
    const delta = {computer: doc.computer, properties: start ? doc.properties : {}, steps: entries};
    // The report comes along for the icons of message boxes until one is known.
    const next = call('kv_live', JSON.stringify(delta), start ? 1 : 0, Object.keys(icons).length ? 0 : REPORT_OF_MESSAGES);
    if (next.error) {
      problem(next.error);
      return false;
    }
    problem('');
    record(entries);
    // Numbered as the whole click-through numbers them, as the saved scenario will.
    for (const step of next.steps) {
      step.index += seen;
      step.trace = step.trace.replace(/^-- \d+\./, `-- ${step.index}.`);
    }
    seen += next.played;
    answer = next;
    timeline.push(...next.steps);
    show(answer, answer.steps.length - 1, answer.steps);
    return true;
  }

  const storeAt = (played, index) => (index < 0 ? played.before : played.steps[index].store);
  const textsLanguage = (played) => played.computer.language.texts;

  function featureList(features, store) {
    const list = make('ul', {className: 'feature-list'});
    for (const f of features) {
      const installState = store[f.installState];
      const request = store[f.actionState] || '';
      const state = make('span', {className: 'state', id: `state-${f.id}`},
        installState === '0' ? 'not installed' : `installed (${JSON.stringify(installState ?? null)})`, ', request ',
        make('span', {className: `request ${request}`}, request === 'install' || request === 'remove' ? request : 'none'));
      const box = make('input', {type: 'checkbox', id: `box-${f.id}`, checked: store[f.checkbox] === 'true',
                                 disabled: replay !== null, 'aria-describedby': state.id});
      box.dataset.checkbox = f.checkbox;
      box.addEventListener('change', () => click(f, box.checked));
      list.append(make('li', {}, box, make('label', {htmlFor: box.id}, f.id, ' ', make('code', {}, f.checkbox)), state));
    }
    return list;
  }

  function pageView(name, store, language) {
    const view = PAGES[name];
    $('page-heading').textContent = view.title;
    const body = $('page-body');
    body.replaceChildren();
    const note = $('page-note');
    if (name === 'client' || name === 'admin') {
      note.textContent = `Opened with ${view.setup}; moving on runs ${view.validate.join(', ')}.`;
      body.append(featureList(view.features, store));
      if (view.drivers) {
        const button = make('button', {type: 'button', id: 'drivers'}, 'Drivers…');
        button.addEventListener('click', () => play([{page: view.title, clicks: [{action: driverAction()}]}]));
        button.disabled = replay !== null;
        body.append(button);
      }
    } else if (name === 'summary') {
      note.textContent = `Prepared by ${summaryAction()}: the property KVInstallSummary as displayed.`;
      const text = store.KVInstallSummary ?? '';
      body.append(make('figure', {className: 'summary', lang: language},
        make('figcaption', {}, 'The summary page'),
        make('div', {className: text ? 'text' : 'text empty', id: 'summary-text'}, text || '(empty: nothing to list)')));
    } else {
      note.textContent = 'The SetupHost now installs and removes what the requests say.';
      const all = make('ul', {className: 'feature-list'});
      for (const f of catalog.features) {
        const request = store[f.actionState] || '';
        if (request === 'install' || request === 'remove') all.append(make('li', {}, `${f.id}: ${request}`));
      }
      body.append(all.childElementCount ? all : make('p', {}, 'Nothing to install or remove.'));
    }
    $('back').disabled = replay !== null || name === 'client' || name === 'done';
    $('next').disabled = replay !== null || name === 'done';
    $('next').textContent = name === 'summary' ? 'Install' : 'Next';
  }

  function hostView(played, index, fresh) {
    $('trace').textContent = fresh.map((step) => step.trace).join('') || '(no action yet)';
    const rows = Object.entries(storeAt(played, index)).map(([name, value]) =>
      make('tr', {}, make('td', {}, make('code', {}, name)), make('td', {}, make('code', {}, JSON.stringify(value)))));
    $('store').tBodies[0].replaceChildren(...rows);
    const steps = replay ? played.steps.slice(0, index + 1) : timeline;
    $('steps').replaceChildren(...steps.map((step) =>
      make('li', {className: step.unmet ? 'unmet' : ''}, step.label, step.unmet ? ` (unmet: ${step.unmet.what})` : '')));
  }

  // The message boxes and host dialogs of the fresh steps, one after the other.
  const queue = [];
  function showNext() {
    if ($('message').open || $('host-dialog').open || queue.length === 0) return;
    queue.shift()();
  }

  function queueWindows(played, fresh) {
    const unknown = fresh.find((step) => step.events.some((e) => e.type === 'message' && !(e.style in icons)));
    if (unknown) {
      // Drawn as the play report draws them: the report of the same play, the icon of each style taken
      // over once. Its main part alone: the report's own style and policy have no place in this page.
      // A style first met after the first icon: the click-through played once more, for its report.
      const drawn = played.report ? played : call('kv_play', JSON.stringify(doc), FILE, WITH_REPORT);
      const offset = played.report ? 0 : seen - fresh.length;
      const main = drawn.report.slice(drawn.report.indexOf('<main>'), drawn.report.indexOf('</main>') + 7);
      const report = new DOMParser().parseFromString(main, 'text/html');
      for (const [k, step] of fresh.entries()) {
        // Live steps are numbered from 1 in their own play, and from the start in the whole one.
        const number = replay ? step.index : offset + k + 1;
        const boxes = [...report.querySelectorAll(`[id="s1-${number}"] dialog.window.message`)];
        for (const event of step.events.filter((e) => e.type === 'message')) {
          const box = boxes.shift();
          if (box && !(event.style in icons)) icons[event.style] = box.querySelector('.icon');
        }
      }
    }
    for (const step of fresh) {
      for (const event of step.events) {
        if (event.type === 'message') {
          queue.push(() => showMessage(event, icons[event.style], textsLanguage(played)));
        } else if (event.type === 'dialog') {
          queue.push(() => showHostDialog(event.name));
        }
      }
    }
    showNext();
  }

  function showMessage(event, icon, language) {
    const dialog = $('message');
    dialog.lang = language;
    $('message-caption').textContent = event.caption;
    $('message-text').textContent = event.text;
    $('message-icon').replaceChildren(...(icon ? [document.importNode(icon, true)] : []));
    dialog.dataset.style = String(event.style);
    dialog.showModal();
    $('message-ok').focus();
  }

  function showHostDialog(name) {
    const dialog = $('host-dialog');
    $('host-dialog-caption').textContent = name;
    const body = $('host-dialog-body');
    body.replaceChildren();
    if (PAGES[page].drivers && replay === null) {
      body.append(featureList(PAGES[page].drivers, storeAt(answer, answer.steps.length - 1)));
    } else {
      body.append(make('p', {className: 'text'}, `The SetupHost's dialog ${name} opened.`));
    }
    dialog.dataset.name = name;
    dialog.showModal();
    (body.querySelector('input') || $('host-dialog-ok')).focus();
  }

  for (const id of ['message', 'host-dialog']) {
    $(id).addEventListener('close', () => {
      if (id === 'host-dialog') ($('drivers') || $('next')).focus();
      showNext();
    });
    $(`${id}-ok`).addEventListener('click', () => $(id).close());
  }

  function show(played, index, fresh) {
    const store = storeAt(played, index);
    pageView(page, store, textsLanguage(played));
    hostView(played, index, fresh);
    $('language-texts').textContent = `${played.computer.language.label}: texts in ` +
      (catalog.languages.find((l) => l.name === played.computer.language.texts) || {label: played.computer.language.texts}).label;
    // The host dialog's boxes follow the store too.
    if ($('host-dialog').open) {
      const list = $('host-dialog-body').querySelector('.feature-list');
      if (list) list.replaceWith(featureList(PAGES[page].drivers, store));
    }
    queueWindows(played, fresh);
  }

  // A loaded scenario, step by step: the page that each step belongs to, what it did and whether it held.
  function pageOf(entry) {
    if (!entry) return 'done';
    const action = entry.setup || entry.action || (typeof entry === 'string' ? entry : '');
    if (action === 'InitAdminFeatures' || /admin/i.test(entry.page || '')) return 'admin';
    if (action === 'InitSummary' || action === 'InitMaintSummary') return 'summary';
    return 'client';
  }

  // A play stops at its first unmet expectation: the steps after it were not reached.
  function replayStep() {
    if (!replay || replay.at >= replay.answer.played) return;
    const {answer: played, doc: loaded} = replay;
    const step = played.steps[replay.at];
    const top = Number(/^steps\[(\d+)\]/.exec(step.place)[1]);
    page = pageOf(loaded.steps[top]);
    show(played, replay.at, [step]);
    replay.at += 1;
    const verdict = step.unmet ? `, unmet: ${step.unmet.what} at ${step.unmet.where}` : '';
    const rest = played.steps.length - played.played;
    const end = replay.at < played.played ? '' : rest ? ` (the last played; ${rest} not reached)` : ' (the last)';
    $('replay-at').textContent = `Step ${replay.at} of ${played.steps.length}: ${step.label}${verdict}${end}`;
    $('replay-next').disabled = replay.at >= played.played;
    $('replay-all').disabled = replay.at >= played.played;
  }

  function load(text, name) {
    const played = call('kv_play', text, name, CHECKED | WITH_REPORT | FRESH_MODULE);
    if (played.error) {
      problem(played.error);
      return;
    }
    problem('');
    replay = {answer: played, doc: JSON.parse(text), at: 0};
    answer = played;
    $('replay').hidden = false;
    $('replay-next').disabled = false;
    $('replay-all').disabled = false;
    $('replay-at').textContent = `${name}: ${played.steps.length} steps, ${played.passed ? 'every expectation met' : 'an expectation unmet'}`;
    page = pageOf(replay.doc.steps[0]);
    show(played, -1, []);
    $('replay-next').focus();
  }

  function save() {
    const saved = call('kv_play', JSON.stringify(doc), FILE, WITH_RECORDED);
    if (saved.error) {
      problem(saved.error);
      return;
    }
    $('saved').textContent = saved.recorded;
    $('saved-box').hidden = false;
    const link = make('a', {href: URL.createObjectURL(new Blob([saved.recorded], {type: 'application/json'})),
                            download: 'playground-scenario.json'});
    document.body.append(link);
    link.click();
    link.remove();
  }

  $('restart').addEventListener('click', restart);
  $('save').addEventListener('click', save);
  $('back').addEventListener('click', () => move(-1));
  $('next').addEventListener('click', () => move(1));
  $('replay-next').addEventListener('click', replayStep);
  $('replay-all').addEventListener('click', () => {
    while (replay && replay.at < replay.answer.played) replayStep();
  });
  $('load').addEventListener('change', async () => {
    const file = $('load').files[0];
    if (file) load(await file.text(), file.name);
    $('load').value = '';
  });
  for (const id of ['windows', 'language', 'maintenance', ...catalog.products.map((p) => `product-${p.id}`),
                    ...catalog.features.map((f) => `installed-${f.id}`)]) {
    $(id).addEventListener('change', restart);
  }
  // For the browser test and for a tester's console: the same entry points the controls use.
  window.playground = {load, catalog, scenario: () => JSON.stringify(doc), timeline: () => timeline};

  restart();
  performance.mark('kv-first-page');
  document.body.dataset.ready = '1';
})();
