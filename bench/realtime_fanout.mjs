// Change-signal fan-out: a REST insert into a signal table, timed from sending the write to
// each of 100 subscribers receiving its "changed" broadcast (so the figure includes the write
// and its commit), against a bare WebSocket echo on the same server (a heartbeat and its reply).
//
//   node --experimental-websocket bench/realtime_fanout.mjs [path/to/kelvora-server]
//
// Runs from the conformance suite's node_modules (npm ci in server/tests/conformance first).
import { performance } from 'node:perf_hooks';

const bin = process.argv[2];
if (bin) process.env.KELVORA_SERVER_BIN = bin;
const { startServer } = await import('../server/tests/conformance/helpers.mjs');

const SUBSCRIBERS = 100, WRITES = 200, WARMUP = 20, ECHOES = 2000;

const server = await startServer();
const owner = await server.owner('bench@fanout.test', 'Bench Shop');
const wsUrl = `${server.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${server.anonKey}&vsn=2.0.0`;
const topic = `realtime:biz:${owner.business.id}:catalog`;

function open() {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl);
    ws.onopen = () => resolve(ws);
    ws.onerror = reject;
  });
}

function reply(ws, ref) {
  return new Promise((resolve) => {
    const prev = ws.onmessage;
    ws.onmessage = (e) => {
      const [, r, , event, payload] = JSON.parse(e.data);
      if (event === 'phx_reply' && r === ref) { ws.onmessage = prev; resolve(payload); } else prev?.(e);
    };
  });
}

const headers = {
  apikey: server.anonKey, authorization: `Bearer ${owner.session.access_token}`,
  'content-type': 'application/json', prefer: 'return=representation',
};
const write = (code) => fetch(`${server.url}/rest/v1/staff_accounts?select=id`, {
  method: 'POST', headers,
  body: JSON.stringify({ business_id: owner.business.id, staff_code: code, staff_name: 'Bench' }),
}).then((r) => r.json());

// The same write with nobody listening: what the write itself costs.
const alone = [];
for (let i = 0; i < WARMUP + WRITES; i++) {
  const t0 = performance.now();
  await write(`A${i}`);
  if (i >= WARMUP) alone.push(performance.now() - t0);
}

// Subscribers: each its own connection, joined to the business's catalogue topic.
const arrivals = [];  // [id, time]
const subs = [];
for (let i = 0; i < SUBSCRIBERS; i++) {
  const ws = await open();
  ws.onmessage = (e) => {
    const t = performance.now();
    const [, , , event, payload] = JSON.parse(e.data);
    if (event === 'broadcast' && payload.event === 'changed')
      for (const id of payload.payload.tables.staff_accounts ?? []) arrivals.push([id, t]);
  };
  const joined = reply(ws, 'j');
  ws.send(JSON.stringify(['j', 'j', topic, 'phx_join', {
    config: { private: true, broadcast: { self: false, ack: false }, presence: { key: '', enabled: false }, postgres_changes: [] },
    access_token: owner.session.access_token,
  }]));
  const r = await joined;
  if (r.status !== 'ok') throw new Error(`join refused: ${JSON.stringify(r)}`);
  subs.push(ws);
}

const sent = new Map();  // id → send time
for (let i = 0; i < WARMUP + WRITES; i++) {
  const t0 = performance.now();
  const [row] = await write(`B${i}`);
  if (i >= WARMUP) sent.set(row.id, t0);
  // Let every subscriber have it before the next write, so writes do not queue behind each other.
  const want = (i + 1) * SUBSCRIBERS;
  const deadline = performance.now() + 5000;
  while (arrivals.length < want && performance.now() < deadline) await new Promise((r) => setImmediate(r));
}
const fanout = arrivals.filter(([id]) => sent.has(id)).map(([id, t]) => t - sent.get(id));
if (fanout.length !== WRITES * SUBSCRIBERS) throw new Error(`expected ${WRITES * SUBSCRIBERS} deliveries, got ${fanout.length}`);

// Baseline: a heartbeat and its reply on one more connection of the same server.
const echo = await open();
const rtts = [];
for (let i = 0; i < ECHOES; i++) {
  const ref = `h${i}`;
  const t0 = performance.now();
  const got = reply(echo, ref);
  echo.send(JSON.stringify([null, ref, 'phoenix', 'heartbeat', {}]));
  await got;
  if (i >= ECHOES / 10) rtts.push(performance.now() - t0);
}

const stats = (xs) => {
  const s = [...xs].sort((x, y) => x - y);
  return { median: s[Math.floor(s.length / 2)], p99: s[Math.min(s.length - 1, Math.floor(s.length * 0.99))] };
};
const f = stats(fanout), e = stats(rtts), w = stats(alone);
const ms = (x) => `${x.toFixed(3)} ms`;
console.log(`change signal, write sent → delivered, ${SUBSCRIBERS} subscribers, ${WRITES} writes (${fanout.length} deliveries):`);
console.log(`  median ${ms(f.median)}   p99 ${ms(f.p99)}`);
console.log(`the same write with no subscribers (its response), ${alone.length} writes:`);
console.log(`  median ${ms(w.median)}   p99 ${ms(w.p99)}`);
console.log(`bare WebSocket echo (heartbeat → reply), ${rtts.length} round trips:`);
console.log(`  median ${ms(e.median)}   p99 ${ms(e.p99)}`);
console.log(`ratio fan-out / echo: median ${(f.median / e.median).toFixed(1)}x   p99 ${(f.p99 / e.p99).toFixed(1)}x`);

for (const ws of [...subs, echo]) ws.close();
await new Promise((r) => setTimeout(r, 200));
await server.stop();
