// Realtime channels through the client library: private joins, change signals after REST
// writes, client broadcasts, presence, token refresh, dropped connections and the HTTP
// broadcast endpoint.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, subscribe, until, sleep } from './helpers.mjs';

let server, a, b;
const clients = [];
const track = (c) => { clients.push(c); return c; };

before(async () => {
  server = await startServer();
  a = await server.owner('a.owner@rt.test', 'Shop A');
  b = await server.owner('b.owner@rt.test', 'Shop B');
  clients.push(a.client, b.client);
});
after(async () => {
  for (const c of clients) await c.removeAllChannels();
  await server.stop();
});

// A channel that records the "changed" payloads it hears.
async function listen(client, topic) {
  const got = [];
  const ch = client.channel(topic, { config: { private: true } })
    .on('broadcast', { event: 'changed' }, (m) => got.push(m.payload));
  const status = await subscribe(ch);
  return { ch, got, status };
}

// A token signed with the server's key, for the cases the sign-in service never issues.
function token(claims) {
  const key = JSON.parse(readFileSync(join(server.dataDir, 'secrets.json'), 'utf8')).jwt_secret;
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const head = enc({ alg: 'HS256', typ: 'JWT' }), body = enc(claims);
  return `${head}.${body}.${createHmac('sha256', key).update(`${head}.${body}`).digest('base64url')}`;
}

test('private topics admit members and refuse other businesses and anon', async () => {
  for (const topic of [`biz:${a.business.id}:sales`, `biz:${a.business.id}:catalog`,
    `biz:${a.business.id}:kitchen`, `store:${a.store.id}`, `user:${a.user.id}`, 'platform:flags']) {
    const { ch, status } = await listen(a.client, topic);
    assert.equal(status, 'SUBSCRIBED', topic);
    await a.client.removeChannel(ch);
  }
  const refused = [
    [b.client, `biz:${a.business.id}:sales`],
    [b.client, `store:${a.store.id}`],
    [b.client, `user:${a.user.id}`],
    [b.client, 'platform:support_inbox'],
    [b.client, 'some-unregistered-topic'],
    [track(server.client()), `biz:${a.business.id}:sales`],
    [track(server.client()), 'platform:flags'],
  ];
  for (const [client, topic] of refused) {
    const { ch, status } = await listen(client, topic);
    assert.equal(status, 'CHANNEL_ERROR', topic);
    await client.removeChannel(ch);
  }
});

test('a REST insert signals its own business once, after commit, and no other', async () => {
  const mine = await listen(a.client, `biz:${a.business.id}:catalog`);
  const theirs = await listen(b.client, `biz:${b.business.id}:catalog`);
  const sales = await listen(a.client, `biz:${a.business.id}:sales`);
  const { data: row, error } = await a.client.from('staff_accounts')
    .insert({ business_id: a.business.id, staff_code: 'RT1', staff_name: 'Rita' }).select().single();
  assert.equal(error, null);
  await until(() => mine.got.length > 0, 3000, 'the signal');
  await sleep(200);
  assert.deepEqual(mine.got, [{ tables: { staff_accounts: [row.id] } }]);
  assert.deepEqual(theirs.got, []);
  assert.deepEqual(sales.got, [], 'staff are a catalogue matter');

  // A write that fails (duplicate code) announces nothing.
  const dup = await a.client.from('staff_accounts')
    .insert({ business_id: a.business.id, staff_code: 'RT1', staff_name: 'Again' });
  assert.ok(dup.error);
  // Feature flags (written with the service key) reach every signed-in listener.
  const flags = await listen(b.client, 'platform:flags');
  const { data: flag } = await server.client(server.serviceKey).from('feature_flags')
    .insert({ key: 'rt_flag' }).select().single();
  await until(() => flags.got.length > 0, 3000, 'the flag signal');
  assert.deepEqual(flags.got, [{ tables: { feature_flags: [flag.id] } }]);
  assert.equal(mine.got.length, 1);
  for (const l of [mine, theirs, sales, flags]) await l.ch.unsubscribe();
});

test('client broadcasts reach the others, and the sender only with self', async () => {
  const [c1, c2, c3] = [track(server.client()), track(server.client()), track(server.client())];
  const heard = { c1: [], c2: [], c3: [] };
  const room = (c, name, config) => c.channel('room:lobby', { config })
    .on('broadcast', { event: 'ping' }, (m) => heard[name].push(m.payload.n));
  const r1 = room(c1, 'c1', {}), r2 = room(c2, 'c2', {}), r3 = room(c3, 'c3', { broadcast: { self: true, ack: true } });
  for (const r of [r1, r2, r3]) assert.equal(await subscribe(r), 'SUBSCRIBED');
  assert.equal(await r1.send({ type: 'broadcast', event: 'ping', payload: { n: 1 } }), 'ok');
  await until(() => heard.c2.length === 1, 3000, 'the first broadcast');  // keeps the order fixed
  assert.equal(await r3.send({ type: 'broadcast', event: 'ping', payload: { n: 3 } }), 'ok');
  await until(() => heard.c2.length === 2 && heard.c3.length === 2, 3000, 'broadcasts');
  await sleep(100);
  assert.deepEqual(heard, { c1: [3], c2: [1, 3], c3: [1, 3] });

  // A private signal topic is written by the server only: a member's broadcast is refused.
  const other = await listen(a.client, `biz:${a.business.id}:sales`);
  const sender = track(server.client());
  await sender.auth.setSession(a.session);
  const forged = sender.channel(`biz:${a.business.id}:sales`, { config: { private: true, broadcast: { ack: true } } });
  assert.equal(await subscribe(forged), 'SUBSCRIBED');
  assert.equal(await forged.send({ type: 'broadcast', event: 'changed', payload: { tables: { x: null } } }), 'error');
  await sleep(100);
  assert.deepEqual(other.got, []);
  await other.ch.unsubscribe();
});

test('presence: sync shows both clients and drops one on leave', async () => {
  const [p1, p2] = [track(server.client()), track(server.client())];
  const ch1 = p1.channel('room:presence', { config: { presence: { key: 'till-1' } } }).on('presence', { event: 'sync' }, () => {});
  const ch2 = p2.channel('room:presence', { config: { presence: { key: 'till-2' } } }).on('presence', { event: 'sync' }, () => {});
  assert.equal(await subscribe(ch1), 'SUBSCRIBED');
  assert.equal(await ch1.track({ cashier: 'Ann' }), 'ok');
  assert.equal(await subscribe(ch2), 'SUBSCRIBED');
  assert.equal(await ch2.track({ cashier: 'Bo' }), 'ok');
  await until(() => Object.keys(ch1.presenceState()).length === 2 && Object.keys(ch2.presenceState()).length === 2, 3000, 'presence sync');
  assert.equal(ch1.presenceState()['till-2'][0].cashier, 'Bo');
  assert.equal(ch2.presenceState()['till-1'][0].cashier, 'Ann');
  await p2.removeChannel(ch2);
  await until(() => Object.keys(ch1.presenceState()).length === 1, 3000, 'the leave');
  assert.deepEqual(Object.keys(ch1.presenceState()), ['till-1']);
  // Untrack drops the tracker's own entry too.
  assert.equal(await ch1.untrack(), 'ok');
  await until(() => Object.keys(ch1.presenceState()).length === 0, 3000, 'the untrack');
});

test('a dropped connection, once re-joined, receives later signals', async () => {
  const c = track(server.client());
  await c.auth.setSession(a.session);
  const statuses = [];
  const got = [];
  const ch = c.channel(`biz:${a.business.id}:catalog`, { config: { private: true } })
    .on('broadcast', { event: 'changed' }, (m) => got.push(m.payload));
  assert.equal(await subscribe(ch, (s) => statuses.push(s)), 'SUBSCRIBED');
  c.realtime.socketAdapter.getSocket().conn.close(4000, 'dropped');  // not a clean disconnect
  await until(() => statuses.includes('SUBSCRIBED'), 8000, 'the re-join');
  const { data: row } = await a.client.from('staff_accounts')
    .insert({ business_id: a.business.id, staff_code: 'RT2', staff_name: 'Rejoin' }).select().single();
  await until(() => got.length > 0, 3000, 'the signal after re-join');
  assert.deepEqual(got, [{ tables: { staff_accounts: [row.id] } }]);
});

test('token refresh keeps a channel for its member and closes it otherwise; expiry closes it', async () => {
  const c = track(server.client());
  await c.auth.setSession(a.session);
  const statuses = [];
  const got = [];
  const topic = `biz:${a.business.id}:catalog`;
  const ch = c.channel(topic, { config: { private: true } }).on('broadcast', { event: 'changed' }, (m) => got.push(m.payload));
  assert.equal(await subscribe(ch, (s) => statuses.push(s)), 'SUBSCRIBED');
  const now = Math.floor(Date.now() / 1000);
  // Another token of the same member: the channel goes on.
  await c.realtime.setAuth(token({ sub: a.user.id, role: 'authenticated', exp: now + 600, aud: 'authenticated' }));
  await a.client.from('staff_accounts').insert({ business_id: a.business.id, staff_code: 'RT3', staff_name: 'Tok' });
  await until(() => got.length === 1, 3000, 'a signal after the refresh');
  // A token of someone outside the business: the server closes the channel.
  await c.realtime.setAuth(b.session.access_token);
  await until(() => statuses.includes('CLOSED'), 3000, 'the close');
  await a.client.from('staff_accounts').insert({ business_id: a.business.id, staff_code: 'RT4', staff_name: 'Tok' });
  await sleep(200);
  assert.equal(got.length, 1);

  // A token that expires while joined stops the deliveries.
  const e = track(server.client());
  const expGot = [];
  const expStatuses = [];
  await e.realtime.setAuth(token({ sub: a.user.id, role: 'authenticated', exp: now + 3, aud: 'authenticated' }));
  const ech = e.channel(topic, { config: { private: true } }).on('broadcast', { event: 'changed' }, (m) => expGot.push(m));
  assert.equal(await subscribe(ech, (s) => expStatuses.push(s)), 'SUBSCRIBED');
  await sleep(3600);
  await a.client.from('staff_accounts').insert({ business_id: a.business.id, staff_code: 'RT5', staff_name: 'Late' });
  await until(() => expStatuses.includes('CLOSED'), 3000, 'the close at expiry');
  assert.deepEqual(expGot, []);
});

test('HTTP broadcasts: public topics for any key, private ones for the service key only', async () => {
  const listener = track(server.client());
  const got = [];
  const pub = listener.channel('room:http').on('broadcast', { event: 'note' }, (m) => got.push(m.payload));
  assert.equal(await subscribe(pub), 'SUBSCRIBED');
  const sender = track(server.client());
  const unjoined = sender.channel('room:http');  // not subscribed: send() falls back to HTTP
  assert.equal(await unjoined.send({ type: 'broadcast', event: 'note', payload: { via: 'batch' } }), 'ok');
  assert.deepEqual(await sender.channel('room:http2').httpSend('note', { via: 'x' }), { success: true });
  await until(() => got.length === 1, 3000, 'the HTTP broadcast');
  assert.deepEqual(got, [{ via: 'batch' }]);

  const sales = await listen(a.client, `biz:${a.business.id}:sales`);
  const post = (key, body, bearer = key) => fetch(`${server.url}/realtime/v1/api/broadcast`, {
    method: 'POST',
    headers: { apikey: key, authorization: `Bearer ${bearer}`, 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  const msg = { messages: [{ topic: `biz:${a.business.id}:sales`, event: 'changed', payload: { tables: { invoices: null } }, private: true }] };
  assert.equal((await post(server.anonKey, msg)).status, 401);
  assert.equal((await post(server.anonKey, msg, a.session.access_token)).status, 403);
  assert.equal((await post(server.anonKey, msg, 'not-a-token')).status, 401);
  assert.equal((await post(server.serviceKey, msg)).status, 202);
  await until(() => sales.got.length === 1, 3000, 'the server-pushed broadcast');
  assert.deepEqual(sales.got, [{ tables: { invoices: null } }]);
  await sales.ch.unsubscribe();
});

test('the socket refuses a missing or forged API key', async () => {
  const base = server.url.replace('http', 'ws') + '/realtime/v1/websocket?vsn=2.0.0';
  for (const url of [base, `${base}&apikey=forged.token.here`]) {
    const outcome = await new Promise((resolve) => {
      const ws = new WebSocket(url);
      ws.onopen = () => { ws.close(); resolve('open'); };
      ws.onerror = () => resolve('refused');
    });
    assert.equal(outcome, 'refused', url);
  }
});
