// Composes the playground's one HTML file:
//   node compose.js TEMPLATE CSS SCRIPT MODULE_JS REPORT_HTML OUT
// The play report's style and the page's own go into one style element, the
// module's script (its WebAssembly inline) and the page's into one script
// element; the content security policy allows exactly those two by their
// SHA-256, WebAssembly's compilation, and images written inline.
'use strict';
const fs = require('fs');
const crypto = require('crypto');

const [template, css, script, moduleJs, report, out] = process.argv.slice(2).map((file, i) =>
  i === 5 ? file : fs.readFileSync(file, 'utf8'));
const reportStyle = /<style>([\s\S]*?)<\/style>/.exec(report);
if (!reportStyle) throw new Error('the play report holds no style element');
const style = reportStyle[1] + css;
// The module's script would try to fetch its inline WebAssembly before it
// decodes it itself; without fetch it goes straight to decoding.
const code = `const KVPlayground = ((fetch) => {\n${moduleJs}\nreturn KVPlayground;\n})(undefined);\n${script}`;
for (const [what, text, end] of [['script', code, /<\/script/i], ['style', style, /<\/style/i]]) {
  if (end.test(text)) throw new Error(`the ${what} would end its element early`);
}
const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = `default-src 'none'; script-src ${hash(code)} 'wasm-unsafe-eval'; style-src ${hash(style)}; ` +
               `img-src data:; base-uri 'none'; form-action 'none'`;
const parts = {'@POLICY@': policy, '@STYLE@': style, '@SCRIPT@': code};
let page = template;
for (const key of Object.keys(parts)) {
  if (page.split(key).length !== 2) throw new Error(`the template must hold ${key} once`);
  page = page.split(key).join(parts[key]);
}
fs.writeFileSync(out, page);
