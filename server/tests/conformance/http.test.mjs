// What a browser sees: CORS answers, the built front end with its history fallback,
// and the demo command's data.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from './helpers.mjs';

let server, site;
before(async () => {
  site = mkdtempSync(join(tmpdir(), 'kelvora-site-'));
  mkdirSync(join(site, 'assets'));
  writeFileSync(join(site, 'index.html'), 'INDEX');
  writeFileSync(join(site, 'shop.html'), 'SHOP');
  writeFileSync(join(site, 'assets', 'app.js'), 'JS');
  server = await startServer(['--static-dir', site, '--allowed-origins', 'http://app.test']);
});
after(async () => {
  await server.stop();
  rmSync(site, { recursive: true, force: true });
});

test('CORS: allowed origins get the client headers, others get nothing', async () => {
  for (const origin of ['http://app.test', 'kelvora://localhost']) {
    const pre = await fetch(`${server.url}/rest/v1/stores`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,apikey,prefer,x-client-info' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), origin);
    for (const h of ['authorization', 'apikey', 'prefer', 'x-client-info', 'content-profile', 'range'])
      assert.match(pre.headers.get('access-control-allow-headers'), new RegExp(h), h);
    assert.match(pre.headers.get('access-control-allow-methods'), /PATCH/);
    const get = await fetch(`${server.url}/rest/v1/feature_flags`, { headers: { Origin: origin, apikey: server.anonKey } });
    assert.match(get.headers.get('access-control-expose-headers'), /Content-Range/);
  }
  const evil = await fetch(`${server.url}/rest/v1/feature_flags`, { headers: { Origin: 'http://evil.test', apikey: server.anonKey } });
  assert.equal(evil.headers.get('access-control-allow-origin'), null);
});

test('static front end with history fallback', async () => {
  const cases = [
    ['/', 'INDEX'], ['/assets/app.js', 'JS'], ['/dashboard/settings', 'INDEX'],
    ['/shop/some-store', 'SHOP'], ['/kiosk', 'SHOP'], ['/kiosk/station-1', 'SHOP'],
    ['/%2e%2e/%2e%2e/etc/passwd', 'INDEX'],
  ];
  for (const [path, body] of cases) {
    const res = await fetch(server.url + path);
    assert.equal(res.status, 200, path);
    assert.equal(await res.text(), body, path);
  }
  assert.equal((await fetch(`${server.url}/assets/app.js`)).headers.get('content-type'), 'text/javascript; charset=utf-8');
  assert.equal((await fetch(`${server.url}/rest/v1/`)).status, 404);
});

test('demo command creates an owner who can sign in and see the demo business', async () => {
  const bin = process.env.KELVORA_SERVER_BIN ?? new URL('../../../build-server/server/kelvora-server', import.meta.url).pathname;
  const dir = mkdtempSync(join(tmpdir(), 'kelvora-demo-'));
  try {
    const out = execFileSync(bin, ['demo', '--data-dir', dir], { encoding: 'utf8' });
    const [, email, password] = out.match(/owner: (\S+)\s+password: (\S+)/);
    const staff = out.match(/staff: (\S+) .*password: (\S+)/);
    assert.throws(() => execFileSync(bin, ['demo', '--data-dir', dir], { stdio: 'pipe' }), 'a second run refuses');
    const demo = await startServer([], { dataDir: dir });
    try {
      const c = demo.client();
      const { error } = await c.auth.signInWithPassword({ email, password });
      assert.equal(error, null);
      const { data } = await c.from('businesses').select('id, name, setup_completed, stores(name), staff_accounts(staff_code)').single();
      assert.deepEqual({ ...data, id: undefined, stores: data.stores.map((x) => x.name).sort() },
        { id: undefined, name: 'Demo Shop', setup_completed: true, stores: ['Downtown Branch', 'Main Store'], staff_accounts: [{ staff_code: 'STAFF-0001' }] });
      const s = demo.client();
      assert.equal((await s.auth.signInWithPassword({ email: staff[1], password: staff[2] })).error, null);
      assert.equal((await s.from('stores').select('name')).data.length, 2, 'the staff member sees the stores');
      const may = async (key) => (await s.rpc('user_has_module', { p_business_id: data.id, p_modules: [key] })).data;
      assert.deepEqual([await may('pos'), await may('settings')], [true, false], 'the staff member opens its modules only');
    } finally {
      await demo.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
