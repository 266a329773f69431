// The access boundary: other businesses, anon callers, forged tokens, injection attempts,
// malformed and oversized bodies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { startServer } from './helpers.mjs';

let server, a, b;
before(async () => {
  server = await startServer(['--body-limit', '65536']);
  a = await server.owner('a@sec.test', 'Shop A');
  b = await server.owner('b@sec.test', 'Shop B');
  for (const o of [a, b]) {
    await o.client.from('staff_accounts').insert({ business_id: o.business.id, store_id: o.store.id, staff_code: 'S1', staff_name: 'Sam' });
    await o.client.from('audit_logs').insert({ business_id: o.business.id, action: 'login' });
  }
  const admin = server.client(server.serviceKey);
  await admin.from('feature_flags').insert({ key: 'module_pos', is_enabled: true });
  await admin.from('business_categories').insert({ name: 'Retail', slug: 'retail' });
});
after(() => server.stop());

// A row of each business-scoped table that b could try to add to a's business.
const scoped = {
  businesses: { key: 'id', row: () => ({ name: 'Hijack', created_by: a.user.id }) },
  stores: { key: 'business_id', row: () => ({ business_id: a.business.id, name: 'Intruder' }) },
  staff_accounts: { key: 'business_id', row: () => ({ business_id: a.business.id, staff_code: 'X', staff_name: 'Eve' }) },
  audit_logs: { key: 'business_id', row: () => ({ business_id: a.business.id, action: 'forged' }) },
  user_profiles: { key: 'id', row: () => ({ id: a.user.id, business_id: a.business.id, full_name: 'Eve' }) },
};

test('a member of another business sees nothing and changes nothing, for every table and verb', async () => {
  for (const [table, { key, row }] of Object.entries(scoped)) {
    const target = key === 'id' && table === 'businesses' ? a.business.id : table === 'user_profiles' ? a.user.id : a.business.id;
    const before = server.sql(`SELECT count(*) || ':' || coalesce(max(created_at), '') FROM ${table}`);

    const read = await b.client.from(table).select('*').eq(key, target);
    assert.deepEqual([read.status, read.data], [200, []], `${table} read`);
    const ins = await b.client.from(table).insert(row());
    assert.equal(ins.status, 403, `${table} insert: ${JSON.stringify(ins.error)}`);
    const upd = await b.client.from(table).update({ created_at: '2000-01-01' }).eq(key, target).select();
    assert.ok(upd.status === 403 || (upd.status === 200 && upd.data.length === 0), `${table} update ${upd.status}`);
    const del = await b.client.from(table).delete().eq(key, target).select();
    assert.ok(del.status === 403 || (del.status === 200 && del.data.length === 0), `${table} delete ${del.status}`);
    const ups = await b.client.from(table).upsert({ ...row(), ...(table === 'stores' ? { id: a.store.id, business_id: b.business.id } : {}) }).select();
    assert.ok(ups.status === 403 || (ups.data ?? []).length === 0, `${table} upsert ${ups.status}`);

    assert.equal(server.sql(`SELECT count(*) || ':' || coalesce(max(created_at), '') FROM ${table}`), before, `${table} unchanged`);
  }
});

test('anon reads only public tables and writes only bug reports', async () => {
  const anon = server.client();
  for (const table of ['feature_flags', 'business_categories']) {
    const { data, error } = await anon.from(table).select('*');
    assert.equal(error, null);
    assert.equal(data.length, 1, table);
    const w = await anon.from(table).insert({ key: 'x', name: 'x' });
    assert.equal(w.status, 401, `${table} anon write`);
    const signedIn = await a.client.from(table).update({ description: 'x' }).not('id', 'is', null);
    assert.equal(signedIn.status, 403, `${table} member write`);
  }
  for (const table of Object.keys(scoped).concat(['bug_reports'])) {
    const { data, status } = await anon.from(table).select('*');
    assert.deepEqual([status, data], [200, []], table);
  }
  for (const table of ['auth_users', 'auth_refresh_tokens', 'auth_email_outbox', 'auth_sessions', 'schema_migrations']) {
    const { status } = await a.client.from(table).select('*');
    assert.equal(status, 404, table);
  }
  const ins = await anon.from('stores').insert({ business_id: a.business.id, name: 'x' });
  assert.equal(ins.status, 401);
});

function forge(payload, key) {
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const head = enc({ alg: 'HS256', typ: 'JWT' });
  const body = enc(payload);
  const sig = createHmac('sha256', key).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

test('forged, expired and altered tokens are 401', async () => {
  const token = a.session.access_token;
  const [h, p, s] = token.split('.');
  const claims = JSON.parse(Buffer.from(p, 'base64url'));
  const now = Math.floor(Date.now() / 1000);
  const cases = {
    'signed with another key': forge(claims, 'not-the-server-key-not-the-server-key'),
    expired: forge({ ...claims, exp: now - 10 }, 'unknown'),
    'payload changed': `${h}.${Buffer.from(JSON.stringify({ ...claims, sub: b.user.id })).toString('base64url')}.${s}`,
    'alg none': `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${p}.`,
    garbage: 'not.a.token',
  };
  for (const [name, t] of Object.entries(cases)) {
    for (const path of ['/rest/v1/stores?select=id', '/auth/v1/user']) {
      const res = await fetch(server.url + path, { headers: { apikey: server.anonKey, Authorization: `Bearer ${t}` } });
      assert.equal(res.status, 401, `${name} on ${path}`);
      const body = await res.json();
      assert.ok(body.message || body.msg, name);
    }
  }
  const expiredViaClient = server.client(forge({ ...claims, exp: now - 10 }, 'unknown'));
  const { error, status } = await expiredViaClient.from('stores').select('id');
  assert.equal(status, 401);
  assert.match(error.message, /JWT|signature/);
});

test('injection attempts are inert', async () => {
  const evil = ["x'; DROP TABLE stores; --", 'x") OR 1=1 --', "%' OR '1'='1", 'Robert"); DELETE FROM stores; --'];
  for (const text of evil) {
    const f = await a.client.from('stores').select('id').eq('name', text);
    assert.deepEqual([f.status, f.data], [200, []], text);
    const o = await a.client.from('stores').select('id').or(`name.ilike."${text.replace(/"/g, '\\"')}"`);
    assert.deepEqual([o.status, o.data], [200, []], text);
  }
  const raw = async (query, init = {}) => (await fetch(`${server.url}/rest/v1/stores?${query}`, {
    ...init, headers: { apikey: server.anonKey, Authorization: `Bearer ${a.session.access_token}`, 'Content-Type': 'application/json', ...(init.headers ?? {}) },
  })).status;
  const attempts = [
    'select=id,(select%20email%20from%20auth_users)',
    'select=id%3Bdrop%20table%20stores',
    'select=id&order=name%3Bdelete%20from%20stores',
    'select=id&order=(case%20when%201=1%20then%20name%20end)',
    'select=id&name=eq.x&or=(name.eq.1)%20or%201=1',
    'select="id"%20from%20stores--',
  ];
  for (const q of attempts) assert.equal(await raw(q), 400, q);
  assert.equal(await raw('on_conflict=id)%20do%20nothing%3B--', { method: 'POST', body: '{"name":"x"}', headers: { Prefer: 'resolution=merge-duplicates' } }), 400);
  const count = await a.client.from('stores').select('id', { count: 'exact', head: true });
  assert.equal(count.count, 1);
  assert.equal(server.sql('SELECT count(*) FROM stores'), '2');
});

test('malformed JSON is 400 and an oversized body 413', async () => {
  const post = (body) => fetch(`${server.url}/rest/v1/stores`, {
    method: 'POST', body, headers: { apikey: server.anonKey, Authorization: `Bearer ${a.session.access_token}`, 'Content-Type': 'application/json' },
  });
  for (const body of ['{"name": ', '[1, 2', 'nope', '"just text"', '[1]']) {
    const res = await post(body);
    assert.equal(res.status, 400, body);
    assert.equal((await res.json()).code, 'PGRST102');
  }
  const deep = await post(`{"business_id":"${a.business.id}","name":${'['.repeat(5000)}${']'.repeat(5000)}}`);
  assert.equal(deep.status, 400, 'deeply nested JSON');
  const deepQuery = await fetch(`${server.url}/rest/v1/stores?or=(${'or('.repeat(5000)}name.eq.x${')'.repeat(5000)})`, {
    headers: { apikey: server.anonKey, Authorization: `Bearer ${a.session.access_token}` },
  });
  assert.equal(deepQuery.status, 400, 'deeply nested filter');
  assert.equal((await deepQuery.json()).code, 'PGRST100');
  const big = await post(JSON.stringify({ business_id: a.business.id, name: 'x'.repeat(70000) }));
  assert.equal(big.status, 413);
  assert.equal((await big.json()).code, 'PGRST413');
  const stillUp = await a.client.from('stores').select('id');
  assert.equal(stillUp.error, null);
});

test('nobody grants themselves a role', async () => {
  const c = b.client;
  const sneaky = await c.from('user_profiles').insert({ business_id: b.business.id, full_name: 'B', role: 'super_admin' });
  assert.equal(sneaky.status, 403);
  const own = await c.from('user_profiles').insert({ business_id: b.business.id, full_name: 'B' }).select('role').single();
  assert.deepEqual(own.data, { role: 'owner' });
  const raise = await c.from('user_profiles').update({ role: 'super_admin' }).eq('id', b.user.id);
  assert.equal(raise.status, 403);
  const join = await c.from('user_profiles').update({ business_id: a.business.id }).eq('id', b.user.id);
  assert.equal(join.status, 403);
  assert.deepEqual((await c.from('bug_reports').select('*')).data, []);
  assert.deepEqual((await c.from('stores').select('id').eq('business_id', a.business.id)).data, []);
});
