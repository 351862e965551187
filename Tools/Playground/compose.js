// Composes the playground's one HTML file:
//   node compose.js TEMPLATE CSS SCRIPT MODULE_JS MODULE_WASM REPORT_HTML OUT
// The play report's style and the page's own go into one style element, the
// module's script, its WebAssembly (gzip, as base64) and the page's script
// into one script element; the content security policy allows exactly those
// two by their SHA-256, WebAssembly's compilation, and images written inline.
// The page unpacks the WebAssembly with the browser's DecompressionStream and
// hands the module's script its bytes, so that nothing is fetched. The same
// inputs give the same bytes (gzip's header carries no time or name).
'use strict';
const fs = require('fs');
const crypto = require('crypto');
const zlib = require('zlib');

const [template, css, script, moduleJs, wasm, report, out] = process.argv.slice(2).map((file, i) =>
  i === 6 ? file : fs.readFileSync(file, i === 4 ? null : 'utf8'));
const reportStyle = /<style>([\s\S]*?)<\/style>/.exec(report);
if (!reportStyle) throw new Error('the play report holds no style element');
const style = reportStyle[1] + css;
const packed = zlib.gzipSync(wasm, {level: 9}).toString('base64');
// The module's script would fetch its WebAssembly were it not given the bytes; without fetch it cannot.
const code = `const KVPlayground = ((fetch) => {\n${moduleJs}\nreturn KVPlayground;\n})(undefined);\n` +
             `const KVPlaygroundWasm = async () => new Uint8Array(await new Response(new Blob([Uint8Array.from(` +
             `atob('${packed}'), (c) => c.charCodeAt(0))]).stream().pipeThrough(new DecompressionStream('gzip')))` +
             `.arrayBuffer());\n${script}`;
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
