// Scale: 200 channels over 20 connections hear 1000 signals, each exactly once and in order
// per topic, and the server's memory comes back to its starting level once the clients leave.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startServer, subscribe, until, sleep, serverIsSanitized } from './helpers.mjs';

const BUSINESSES = 10, CONNECTIONS_PER_BUSINESS = 2, SIGNALS_PER_BUSINESS = 100;

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());

const rssKiB = () => Number(readFileSync(`/proc/${server.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);

async function business(i) {
  const owner = await server.owner(`owner${i}@scale.test`, `Shop ${i}`);
  const stores = [owner.store.id];
  for (let s = 1; s < 6; s++) {
    const { data, error } = await owner.client.from('stores')
      .insert({ business_id: owner.business.id, name: `Store ${s}` }).select().single();
    if (error) throw new Error(JSON.stringify(error));
    stores.push(data.id);
  }
  const b = owner.business.id;
  const topics = [`biz:${b}:sales`, `biz:${b}:catalog`, `biz:${b}:kitchen`, `user:${owner.user.id}`,
    ...stores.map((s) => `store:${s}`)];
  return { owner, topics };
}

// Opens `n` connections of the owner, each joined to every topic; returns what each hears.
async function connect(biz, n) {
  const conns = [];
  for (let k = 0; k < n; k++) {
    const client = server.client();
    await client.auth.setSession(biz.owner.session);
    const heard = new Map(biz.topics.map((t) => [t, []]));
    const channels = biz.topics.map((t) => client.channel(t, { config: { private: true } })
      .on('broadcast', { event: 'changed' }, (m) => heard.get(t).push(m.payload)));
    const statuses = await Promise.all(channels.map((ch) => subscribe(ch)));
    assert.ok(statuses.every((s) => s === 'SUBSCRIBED'), statuses.join());
    // Each channel also holds 16 KiB of presence on the server, so that channel state which
    // outlived its connection would show in the memory check below.
    const tracked = await Promise.all(channels.map((ch) => ch.track({ till: k, pad: 'x'.repeat(16384) })));
    assert.ok(tracked.every((r) => r === 'ok'));
    conns.push({ client, heard });
  }
  return conns;
}

// Sends `count` signals for one business, in turn: REST inserts (catalogue) and server
// broadcasts to its other topics. Returns the payloads each topic should hear, in order.
async function push(biz, count, tag = 'S') {
  const expected = new Map(biz.topics.map((t) => [t, []]));
  const others = biz.topics.filter((t) => !t.endsWith(':catalog'));
  for (let i = 0; i < count; i++) {
    if (i % 2 === 0) {
      const { data, error } = await biz.owner.client.from('staff_accounts')
        .insert({ business_id: biz.owner.business.id, staff_code: `${tag}${i}`, staff_name: 'Scale' }).select('id').single();
      if (error) throw new Error(JSON.stringify(error));
      expected.get(biz.topics[1]).push({ tables: { staff_accounts: [data.id] } });
    } else {
      const topic = others[i % others.length];
      const payload = { tables: { invoices: [`seq-${i}`] } };
      const res = await fetch(`${server.url}/realtime/v1/api/broadcast`, {
        method: 'POST',
        headers: { apikey: server.serviceKey, authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/json' },
        body: JSON.stringify({ messages: [{ topic, event: 'changed', payload, private: true }] }),
      });
      assert.equal(res.status, 202);
      expected.get(topic).push(payload);
    }
  }
  return expected;
}

async function leave(conns) {
  for (const c of conns) await c.client.removeAllChannels();
}

// The lowest resident size seen over a short settling period.
async function settledRss(ms = 1500) {
  let low = Infinity;
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) low = Math.min(low, rssKiB());
  return low;
}

test('200 channels on 20 connections hear 1000 signals once each, in order; memory returns', async (t) => {
  const businesses = [];
  for (let i = 0; i < BUSINESSES; i++) businesses.push(await business(i));

  // Warm-up at small scale, so that start-up allocations (thread arenas, statement caches)
  // are counted in the starting level rather than as growth.
  const warm = await connect(businesses[0], 1);
  await push(businesses[0], 4, 'W');
  await sleep(200);
  await leave(warm);
  const start = await settledRss();

  const conns = (await Promise.all(businesses.map((b) => connect(b, CONNECTIONS_PER_BUSINESS))));
  const total = conns.flat();
  assert.equal(total.length, 20);
  assert.equal(total.reduce((n, c) => n + c.heard.size, 0), 200);

  const expected = await Promise.all(businesses.map((b) => push(b, SIGNALS_PER_BUSINESS)));
  assert.equal(expected.reduce((n, e) => n + [...e.values()].reduce((m, l) => m + l.length, 0), 0), 1000);
  const warmHeard = (c, t) => c.heard.get(t).length;
  await until(() => conns.every((bc, i) => bc.every((c) =>
    [...expected[i]].every(([topic, list]) => warmHeard(c, topic) >= list.length))), 20000, 'all signals');
  await sleep(300);  // anything extra would arrive now
  const peak = rssKiB();
  conns.forEach((bc, i) => bc.forEach((c, k) => {
    for (const [topic, list] of expected[i]) assert.deepEqual(c.heard.get(topic), list, `${topic} on connection ${k}`);
  }));

  await leave(total);
  if (serverIsSanitized()) {
    t.diagnostic('memory check skipped: the sanitizer allocator keeps freed memory in quarantine');
    return;
  }
  // Allowed growth: 1 MiB or 5 % of the starting level, whichever is larger. At the peak the
  // server holds over 3 MiB of presence alone, so state kept after the clients left would not
  // fit; the allocator's slack and the page cache holding the 500 new rows do (about 0.1 MiB
  // when measured).
  assert.ok(peak - start > 3072, `the load should have raised memory (start ${start}, peak ${peak})`);
  const limit = start + Math.max(1024, start * 0.05);
  let end = Infinity;
  for (let tries = 0; tries < 5 && end > limit; tries++) end = await settledRss();
  t.diagnostic(`VmRSS start ${start} KiB, peak ${peak} KiB, after leave ${end} KiB`);
  assert.ok(end <= limit, `memory after leave ${end} KiB exceeds ${Math.round(limit)} KiB (start ${start} KiB)`);
});
