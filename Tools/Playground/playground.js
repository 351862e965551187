// The page's script. The click-through is kept as a kvhost scenario: the
// computer, the starting properties and one step per thing the user or the
// SetupHost did. Each click's steps are played by kvhost in WebAssembly as
// they come, on one session for the whole click-through, and the page shows
// what the play recorded: the boxes and requests from the property store
// after the last step, the host calls from its trace, the message boxes as
// the play report draws them. Saving plays the whole scenario once more.
// A loaded file goes to kvhost as its bytes, as kvhost reads a file.
'use strict';
(async () => {
  const wasmBinary = await KVPlaygroundWasm();
  let kv = await KVPlayground({wasmBinary});
  const call = (name, ...args) =>
    JSON.parse(kv.ccall(name, 'string', args.map((a) => (typeof a === 'number' ? 'number' : 'string')), args));
  // A file's bytes, handed over in the module's own memory.
  function callWithBytes(name, bytes, ...args) {
    const at = kv._malloc(Math.max(bytes.length, 1));
    try {
      kv.HEAPU8.set(bytes, at);
      return call(name, at, bytes.length, ...args);
    } finally {
      kv._free(at);
    }
  }
  // What kv_play adds to the play, one bit each (Playground.cpp).
  const WITH_RECORDED = 1, CHECKED = 4, FRESH_MODULE = 16;

  const catalog = call('kv_catalog');
  // Should the WebAssembly ever stop (a fault of ours), the page starts it afresh and says so on its line.
  async function revive(error) {
    kv = await KVPlayground({wasmBinary});
    return `the page's WebAssembly stopped (${error.message || error}) and has started afresh`;
  }
  const $ = (id) => document.getElementById(id);
  // Text whose names break only at their joints, as kvhost's reports break them: after each ".", "[", "]"
  // and "_" that a letter or digit follows, and at spaces; never inside a part (not at a hyphen either).
  const name = (text, tag = 'span') => {
    const element = document.createElement(tag);
    element.className = 'name';
    for (const word of String(text).split(/(\s+)/)) {
      if (!word) continue;
      if (/^\s/.test(word)) {
        element.append(word);
        continue;
      }
      for (const [i, part] of word.split(/(?<=[.[\]_])(?=[A-Za-z0-9])/).entries()) {
        if (i) element.append(document.createElement('wbr'));
        element.append(make('span', {className: 'part'}, part));
      }
    }
    return element;
  };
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
  // The page each action belongs to, for a loaded scenario's steps.
  const PAGE_OF = {};
  for (const [key, view] of Object.entries(PAGES)) {
    for (const action of [view.setup, ...(view.validate || [])]) if (action) PAGE_OF[action] = key;
    for (const f of [...(view.features || []), ...(view.drivers || [])]) if (f.click) PAGE_OF[f.click] = key;
  }
  PAGE_OF.InitSummary = PAGE_OF.InitMaintSummary = 'summary';
  const driverAction = () => ($('maintenance').checked ? 'ShowMaintDriversModal' : 'ShowDriversModal');
  const summaryAction = () => ($('maintenance').checked ? 'InitMaintSummary' : 'InitSummary');

  let doc = null;        // the scenario the user is building
  let page = 'client';
  let answer = null;     // the last play
  let seen = 0;          // steps played in the click-through so far
  let replay = null;     // a loaded scenario being stepped through: {answer, at, step}
  let timeline = [];     // the steps played so far, as the play reported them

  // The computer.
  for (const product of catalog.products) {
    const select = make('select', {id: `product-${product.id}`},
      ...['absent', 'installed', 'access-denied'].map((state) => make('option', {value: state}, state)));
    $('products').append(make('label', {htmlFor: select.id, className: 'name-label'}, product.label), select);
  }
  for (const windows of catalog.windows) {
    $('windows').append(make('option', {value: windows.name, selected: windows.name === '10'}, windows.label));
  }
  for (const language of catalog.languages) {
    $('languages').append(make('option', {value: language.name}, `${language.label} (${language.id})`));
  }
  for (const f of catalog.features) {
    const box = make('input', {type: 'checkbox', id: `installed-${f.id}`});
    $('installed').append(make('label', {htmlFor: box.id}, name(f.id)), box);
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
    // The SetupHost shows an installed feature's box ticked: clearing it asks for its removal.
    const properties = {};
    for (const f of catalog.features) {
      const installed = $(`installed-${f.id}`).checked;
      properties[f.installState] = installed ? '1' : '0';
      if (installed) properties[f.checkbox] = 'true';
    }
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
      show(answer, shownStore, []);
      return true;
    }
    const delta = {computer: doc.computer, properties: start ? doc.properties : {}, steps: entries};
    const next = call('kv_live', JSON.stringify(delta), start ? 1 : 0);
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
    show(answer, answer.steps[answer.steps.length - 1].store, answer.steps);
    return true;
  }

  let shownStore = {};  // the store the page shows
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
      list.append(make('li', {}, box, make('label', {htmlFor: box.id}, name(f.id), ' ', name(f.checkbox, 'code')), state));
    }
    return list;
  }

  // `action`: the action of the step shown, in a replay.
  function pageView(name, store, language, action) {
    const view = PAGES[name];
    $('page-heading').textContent = view.title;
    const body = $('page-body');
    body.replaceChildren();
    const note = $('page-note');
    if (name === 'client' || name === 'admin') {
      note.textContent = replay ? `This step: ${action ? `the action ${action}` : 'no action of the module'}.`
                                : `Opened with ${view.setup}; moving on runs ${view.validate.join(', ')}.`;
      body.append(featureList(view.features, store));
      if (view.drivers) {
        const button = make('button', {type: 'button', id: 'drivers'}, 'Drivers…');
        button.addEventListener('click', () => play([{page: view.title, clicks: [{action: driverAction()}]}]));
        button.disabled = replay !== null;
        body.append(button);
      }
    } else if (name === 'summary') {
      note.textContent = `Prepared by ${replay ? action : summaryAction()}: the property KVInstallSummary as displayed.`;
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

  // The steps list shows this many of the last steps; a scenario of many steps says how many came before.
  const LISTED = 200;

  function hostView(store, fresh) {
    const last = fresh[fresh.length - 1];
    $('trace').textContent = last ? last.trace : '(no action yet)';
    const rows = Object.entries(store).map(([property, value]) =>
      make('tr', {}, make('td', {}, name(property, 'code')), make('td', {}, make('code', {className: 'value'}, JSON.stringify(value)))));
    $('store').tBodies[0].replaceChildren(...rows);
    const steps = replay ? replay.answer.steps.slice(0, replay.at) : timeline;
    const shown = steps.slice(-LISTED);
    const items = shown.map((step) =>
      make('li', {className: step.unmet ? 'unmet' : '', value: step.index}, step.label, step.unmet ? ' (unmet)' : ''));
    $('steps').replaceChildren(...items);
    $('steps-before').hidden = steps.length <= LISTED;
    $('steps-before').textContent = `${steps.length - LISTED} earlier steps are not listed.`;
  }

  // An unmet expectation of the step shown: what, where, and expected beside actual.
  function unmetView(step) {
    const unmet = step && step.unmet;
    $('unmet').hidden = !unmet;
    if (!unmet) return;
    $('unmet-what').replaceChildren(name(`Step ${step.index}, ${step.label}: ${unmet.what}`));
    $('unmet-where').textContent = unmet.where;
    $('unmet-expected').textContent = unmet.expectedShown;
    $('unmet-actual').textContent = unmet.actualShown;
  }

  // The message boxes and host dialogs of the fresh steps, one after the other, each message box with the
  // icon the play report draws for its style.
  const queue = [];
  function showNext() {
    if ($('message').open || $('host-dialog').open || queue.length === 0) return;
    queue.shift()();
  }

  function queueWindows(played, fresh) {
    for (const step of fresh) {
      const windows = [...(step.windows || [])];
      for (const event of step.events) {
        if (event.type === 'message') {
          const drawn = new DOMParser().parseFromString(windows.shift() || '', 'text/html').querySelector('.icon');
          queue.push(() => showMessage(event, drawn, textsLanguage(played)));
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
      body.append(featureList(PAGES[page].drivers, shownStore));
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

  // `store`: the store after the step shown (or before the first), `fresh`: the steps just played.
  function show(played, store, fresh) {
    const last = fresh[fresh.length - 1];
    shownStore = store;
    pageView(page, store, textsLanguage(played), last && last.action);
    hostView(store, fresh);
    unmetView(replay ? last : null);
    describeLanguage(played);
    // The host dialog's boxes follow the store too.
    if ($('host-dialog').open) {
      const list = $('host-dialog-body').querySelector('.feature-list');
      if (list) list.replaceWith(featureList(PAGES[page].drivers, store));
    }
    queueWindows(played, fresh);
  }

  function describeLanguage(played) {
    const language = played.computer.language;
    const texts = catalog.languages.find((l) => l.name === language.texts) || {label: language.texts};
    $('language-texts').textContent = `${language.label || language.id}: texts in ${texts.label}`;
  }

  // A loaded scenario, step by step: the page that each step belongs to, what it did and whether it held.
  function pageOf(step) {
    if (!step) return 'done';
    if (PAGE_OF[step.action]) return PAGE_OF[step.action];
    return /admin/i.test(step.page || step.label) ? 'admin' : 'client';
  }

  // A play stops at its first unmet expectation: the steps after it were not reached. `to`: the step to show.
  function replayStep(to = replay && replay.at) {
    if (!replay || to >= replay.answer.played) return;
    const played = replay.answer;
    const step = call('kv_step', to);
    page = pageOf(step);
    replay.at = to + 1;
    show(played, step.store, [step]);
    const verdict = step.unmet ? `, unmet: ${step.unmet.what} at ${step.unmet.where}` : '';
    const rest = played.total - played.played;
    const end = replay.at < played.played ? '' : rest ? ` (the last played; ${rest} not reached)` : ' (the last)';
    $('replay-at').replaceChildren(name(`Step ${replay.at} of ${played.total}: ${step.label}${verdict}${end}`));
    $('replay-next').disabled = replay.at >= played.played;
    $('replay-all').disabled = replay.at >= played.played;
  }

  // The computer panel shows the loaded scenario's computer, its installed features and whether it is a
  // maintenance run (an action of one, or a feature installed), without starting a click-through on it.
  function showComputer(played) {
    const shown = played.computer;
    for (const product of catalog.products) $(`product-${product.id}`).value = shown.products[product.id];
    const windows = $('windows');
    [...windows.querySelectorAll('option.loaded')].forEach((option) => option.remove());
    if (!catalog.windows.some((w) => w.name === shown.windows.name)) {
      windows.append(make('option', {className: 'loaded', value: ''}, shown.windows.label));
    }
    windows.value = shown.windows.name || '';
    $('language').value = shown.language.name || shown.language.id;
    let installed = false;
    for (const f of catalog.features) {
      const value = played.before[f.installState];
      $(`installed-${f.id}`).checked = value !== undefined && value !== '0';
      installed = installed || $(`installed-${f.id}`).checked;
    }
    const maintenance = played.steps.some((s) => s.action === 'InitMaintSummary' || s.action === 'ShowMaintDriversModal');
    $('maintenance').checked = maintenance || installed;
    $('scenario-name').value = played.name;
    $('scenario-description').value = played.description;
    describeLanguage(played);
  }

  async function load(file) {
    // The bytes kvhost would read: as many as it takes, and one more, which it refuses as too large.
    const bytes = new Uint8Array(await file.slice(0, catalog.fileBytes + 1).arrayBuffer());
    let played;
    try {
      played = callWithBytes('kv_play', bytes, file.name, CHECKED | FRESH_MODULE);
    } catch (error) {
      problem(await revive(error));
      restart();
      return;
    }
    if (played.error) {
      problem(played.error);
      return;
    }
    problem('');
    replay = {answer: played, at: 0};
    answer = played;
    showComputer(played);
    $('replay').hidden = false;
    $('replay-next').disabled = played.played === 0;
    $('replay-all').disabled = played.played === 0;
    $('replay-at').replaceChildren(name(`${file.name}: ${played.total} steps, ${played.passed ? 'every expectation met' : 'an expectation unmet'}`));
    page = pageOf(played.steps[0]);
    show(played, played.before, []);
    $('replay-next').focus();
  }

  function save() {
    doc.name = $('scenario-name').value.trim() || 'Playground click-through';
    const description = $('scenario-description').value.trim();
    if (description) doc.description = description; else delete doc.description;
    const saved = callWithBytes('kv_play', new TextEncoder().encode(JSON.stringify(doc)), 'playground.json', WITH_RECORDED);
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
  $('replay-next').addEventListener('click', () => replayStep());
  $('replay-all').addEventListener('click', () => replay && replayStep(replay.answer.played - 1));
  $('load').addEventListener('change', async () => {
    const file = $('load').files[0];
    $('load').value = '';
    if (file) await load(file);
    document.body.dataset.loaded = String(Number(document.body.dataset.loaded || 0) + 1);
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
