// Front-end weight and first render: the JavaScript and CSS a browser downloads to show the
// sign-in page ("/auth") and the register ("/pos"), and the time from navigation start until the
// sign-in form is visible, against a minimal static page with one form served and timed the same
// way, in the same run. Figures are saved to var/bench/frontend.json; the previous run's figures
// are printed beside this run's when that file exists.
//
//   node bench/frontend.mjs [--dist DIR] [--runs N]      (build first: scripts/frontend DATA_DIR)
//
// Needs headless Chromium at /usr/bin/chromium and playwright-core in frontend/node_modules. No
// back end is needed: every request that leaves the page's own origin is refused at once.
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zc, gzipSync } from 'node:zlib';

const root = fileURLToPath(new URL('..', import.meta.url));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined || v.startsWith('--')) throw new Error(`${name} needs a value`);
  return v;
}
const dist = resolve(option('--dist', join(root, 'frontend/dist')));
const runs = Number(option('--runs', '7'));
if (!Number.isInteger(runs) || runs < 1) throw new Error('--runs must be a positive whole number');
const savedPath = join(root, 'var/bench/frontend.json');

if (!existsSync(join(dist, 'index.html'))) {
  console.error(`no built front end in ${dist}`);
  console.error('build it first with: scripts/frontend DATA_DIR   (or pass --dist DIR)');
  process.exit(1);
}
const playwrightPath = join(root, 'frontend/node_modules/playwright-core/index.mjs');
if (!existsSync(playwrightPath)) {
  console.error('playwright-core is missing: run npm ci in frontend/');
  process.exit(1);
}
const { chromium } = await import(playwrightPath);

// ---- static server: the built files, with the application's own fallbacks --------------------

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.png': 'image/png', '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml', '.webp': 'image/webp', '.woff2': 'font/woff2', '.woff': 'font/woff', '.txt': 'text/plain',
};
const BASELINE_PATH = '/__bench/baseline.html';
const BASELINE = Buffer.from(`<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0"><title>Sign in</title></head>
<body><form><label>Email <input type="email" autocomplete="username" required></label>
<label>Password <input type="password" autocomplete="current-password" required></label>
<button type="submit">Sign in</button></form></body></html>
`);

// Everything is read into memory up front so disk reads never land in a timed load.
const files = new Map();
(function walk(dir) {
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) walk(p);
    else files.set('/' + relative(dist, p).split(sep).join('/'), readFileSync(p));
  }
})(dist);
if (!files.has('/shop.html')) console.warn(`warning: ${dist} has no shop.html; /shop/* and /kiosk* fall back to index.html`);

function lookup(pathname) {
  if (pathname === BASELINE_PATH) return ['.html', BASELINE];
  if (files.has(pathname) && pathname !== '/') return [extname(pathname), files.get(pathname)];
  // A missing asset is a 404, not the application page: a browser would fail on it too.
  if (pathname.startsWith('/_assets/')) return null;
  const shop = (pathname.startsWith('/shop/') || pathname === '/shop' || pathname.startsWith('/kiosk')) && files.has('/shop.html');
  return ['.html', files.get(shop ? '/shop.html' : '/index.html')];
}

const server = createServer((req, res) => {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  const hit = req.method === 'GET' || req.method === 'HEAD' ? lookup(pathname) : null;
  if (!hit) {
    res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
    return;
  }
  const [ext, body] = hit;
  res.writeHead(200, { 'content-type': TYPES[ext] ?? 'application/octet-stream', 'content-length': body.length, 'cache-control': 'no-cache' });
  res.end(req.method === 'HEAD' ? undefined : body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- browser -----------------------------------------------------------------------------------

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });

// Runs in every document before its own scripts: each animation frame, look for a form holding a
// visible email field and note when (performance.now() counts from this navigation's start).
const WATCH_FORM = () => {
  const visible = () => {
    for (const input of document.querySelectorAll('form input[type=email]')) {
      const box = input.getBoundingClientRect();
      if (box.width > 0 && box.height > 0 && input.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return true;
    }
    return false;
  };
  const tick = () => {
    if (visible()) window.__benchFormVisibleAt = performance.now();
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};

// A fresh context: empty cache and storage (so nobody is signed in), no service worker, and every
// request to another origin (the back end) refused at once so its absence costs no waiting.
async function freshPage() {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  await context.route((url) => url.origin !== origin, (route) => route.abort('connectionrefused'));
  await context.addInitScript(WATCH_FORM);
  return [context, await context.newPage()];
}

async function waitForForm(page) {
  try {
    await page.waitForFunction(() => window.__benchFormVisibleAt !== undefined, null, { timeout: 30_000, polling: 50 });
  } catch (e) {
    throw new Error(`no form with a visible email field on ${page.url()} within 30 s`, { cause: e });
  }
  return page.evaluate(() => window.__benchFormVisibleAt);
}

// ---- sizes ---------------------------------------------------------------------------------------

const gz = (b) => gzipSync(b, { level: 9 }).length;
const br = (b) => brotliCompressSync(b, {
  params: { [zc.BROTLI_PARAM_QUALITY]: 11, [zc.BROTLI_PARAM_MODE]: zc.BROTLI_MODE_TEXT, [zc.BROTLI_PARAM_SIZE_HINT]: b.length },
}).length;
function weigh(list) {  // list of [name, bytes]; each file compressed on its own, as served
  const out = { files: list.map(([n]) => n).sort(), raw: 0, gzip: 0, brotli: 0 };
  for (const [, b] of list) { out.raw += b.length; out.gzip += gz(b); out.brotli += br(b); }
  return out;
}

// Loads a path and collects every script and stylesheet the page received from its own origin,
// until the sign-in form shows and the network has been quiet for a moment.
async function downloaded(path) {
  const [context, page] = await freshPage();
  const got = new Map();
  const pending = [];
  page.on('response', (r) => {
    const type = r.request().resourceType();
    if ((type === 'script' || type === 'stylesheet') && new URL(r.url()).origin === origin && r.ok())
      pending.push(r.body().then((b) => got.set(new URL(r.url()).pathname, b), () => undefined));
  });
  await page.goto(origin + path);
  await waitForForm(page);
  await page.waitForLoadState('networkidle');
  await Promise.all(pending);
  const landed = new URL(page.url()).pathname;
  await context.close();
  return { landed, ...weigh([...got]) };
}

// The chunks a signed-in person's browser needs for the register: what index.html loads, the
// signed-in shell and the page the "pos" route shows (the route table's lazy pages), each with
// everything it imports statically. Lazy chunks fetched later (error reporting, the dashboard
// home preloaded in the background after sign-in) are not counted.
const POS_ROUTE_CHUNKS = ['Dashboard', 'ModulePlaceholder'];
function registerClosure() {
  const html = files.get('/index.html').toString();
  const start = [];
  for (const m of html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)) start.push(m[1]);
  for (const m of html.matchAll(/<link\b[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*\bhref="([^"]+)"/g)) start.push(m[1]);
  for (const m of html.matchAll(/<link\b[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"/g)) start.push(m[1]);
  const missing = [];
  for (const name of POS_ROUTE_CHUNKS) {
    const hit = [...files.keys()].find((p) => p.startsWith(`/_assets/${name}-`) && p.endsWith('.js'));
    if (hit) start.push(hit); else missing.push(name);
  }
  const seen = new Set();
  const queue = start.filter((u) => u.startsWith('/') && !u.startsWith('//')).map((u) => u.split(/[?#]/)[0]);
  while (queue.length) {
    const p = queue.shift();
    if (seen.has(p) || !files.has(p)) continue;
    seen.add(p);
    if (!p.endsWith('.js')) continue;
    // Static imports only: `import"./x.js"`, `from"./x.js"`; `import("./x.js")` is lazy.
    for (const m of files.get(p).toString().matchAll(/\b(?:import|from)\s*["'](\.{1,2}\/[^"']+)["']/g))
      queue.push(new URL(m[1], origin + p).pathname);
  }
  return { missing, ...weigh([...seen].map((p) => [p, files.get(p)])) };
}

// ---- time to first render ------------------------------------------------------------------------

async function firstRender(path) {
  const [context, page] = await freshPage();
  await page.goto(origin + path, { waitUntil: 'commit' });
  const t = await waitForForm(page);
  await context.close();
  return t;
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

let auth, posOut, closure, app = [], base = [];
try {
  auth = await downloaded('/auth');
  posOut = await downloaded('/pos');
  closure = registerClosure();
  await firstRender('/auth');  // one untimed load of each first: the browser's own start-up costs
  await firstRender(BASELINE_PATH);
  for (let i = 0; i < runs; i++) {
    app.push(await firstRender('/auth'));
    base.push(await firstRender(BASELINE_PATH));
  }
} finally {
  await browser.close();
  server.close();
}

// ---- report --------------------------------------------------------------------------------------

const figures = {};
for (const [key, w] of [['auth', auth], ['pos_signed_out', posOut], ['pos_signed_in_static', closure]])
  for (const k of ['raw', 'gzip', 'brotli']) figures[`${key}.${k}_bytes`] = w[k];
figures['first_render.auth_ms'] = median(app);
figures['first_render.baseline_ms'] = median(base);
figures['first_render.ratio'] = figures['first_render.auth_ms'] / figures['first_render.baseline_ms'];

let previous = null;
try { previous = JSON.parse(readFileSync(savedPath, 'utf8')); } catch { /* first run */ }

const kib = (b) => `${(b / 1024).toFixed(1)} KiB`;
const msf = (x) => `${x.toFixed(1)} ms`;
const times = (x) => `${x.toFixed(2)}x`;
function line(label, key, fmt) {
  const now = figures[key], was = previous?.figures?.[key];
  let s = `    ${label.padEnd(12)}${fmt(now).padStart(12)}`;
  if (typeof was === 'number') s += `    previous ${fmt(was).padStart(12)}   now/previous ${(was ? now / was : NaN).toFixed(3)}`;
  console.log(s);
}
function sizes(title, key, w) {
  console.log(`  ${title}: ${w.files.length} files`);
  console.log(`    ${w.files.join(' ')}`);
  line('raw', `${key}.raw_bytes`, kib);
  line('gzip -9', `${key}.gzip_bytes`, kib);
  line('brotli 11', `${key}.brotli_bytes`, kib);
}

console.log(`front end ${dist}`);
if (previous) console.log(`previous figures: ${previous.when} (${previous.dist}), shown beside this run's`);
console.log('\nJavaScript + CSS from the page\'s own origin: bytes as built, and each file compressed on its own');
sizes('/auth, sign-in page, recorded in headless Chromium', 'auth', auth);
sizes(`/pos signed out, recorded in headless Chromium (the guard sends it to ${posOut.landed})`, 'pos_signed_out', posOut);
sizes('/pos signed in, from the built files: index.html\'s scripts and styles + the shell and register page chunks '
  + `(${POS_ROUTE_CHUNKS.join(', ')}) and their static imports`, 'pos_signed_in_static', closure);
if (closure.missing.length) console.log(`    warning: no chunk named ${closure.missing.join(', ')}-*.js in this build; the figure leaves it out`);
if (auth.landed !== '/auth') console.log(`    warning: /auth ended on ${auth.landed}`);

console.log(`\ntime to first render, navigation start → first animation frame with the sign-in form visible, median of ${runs}, fresh browser context each:`);
line('/auth', 'first_render.auth_ms', msf);
line('baseline', 'first_render.baseline_ms', msf);
const spread = (xs) => `${msf(Math.min(...xs))} – ${msf(Math.max(...xs))}`;
console.log(`    (runs spread: /auth ${spread(app)}, baseline ${spread(base)})`);
console.log('    (baseline: one static HTML page with a single form, same server, same measurement)');
line('ratio', 'first_render.ratio', times);

mkdirSync(dirname(savedPath), { recursive: true });
writeFileSync(savedPath, JSON.stringify({
  when: new Date().toISOString(), dist, runs, figures,
  samples: { first_render_auth_ms: app, first_render_baseline_ms: base },
  files: { auth: auth.files, pos_signed_out: posOut.files, pos_signed_in_static: closure.files },
}, null, 2) + '\n');
console.log(`\nsaved to ${relative(process.cwd(), savedPath) || savedPath}`);
