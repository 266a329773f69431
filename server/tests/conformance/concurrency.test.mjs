// Fifty clients inserting and reading at once: no errors, no lost rows, no lock errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { startServer } from './helpers.mjs';

let server, owner;
before(async () => {
  server = await startServer();
  owner = await server.owner('busy@conc.test', 'Busy Shop');
});
after(() => server.stop());

test('50 parallel clients for several seconds', async () => {
  const clients = Array.from({ length: 50 }, () => createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    global: { headers: { Authorization: `Bearer ${owner.session.access_token}` } },
  }));
  const deadline = Date.now() + 4000;
  const errors = [];
  const written = await Promise.all(clients.map(async (c, i) => {
    let n = 0;
    while (Date.now() < deadline) {
      const ins = await c.from('audit_logs').insert({ business_id: owner.business.id, action: `c${i}`, resource: String(n) });
      if (ins.error) { errors.push(ins.error); continue; }
      n += 1;
      const read = await c.from('audit_logs').select('resource', { count: 'exact' }).eq('action', `c${i}`).order('created_at', { ascending: false }).limit(5);
      if (read.error) errors.push(read.error);
      else if (read.count !== n) errors.push({ message: `client ${i} counted ${read.count}, wrote ${n}` });
    }
    return n;
  }));
  assert.deepEqual(errors.slice(0, 3), []);
  const total = written.reduce((s, n) => s + n, 0);
  assert.ok(total > 200, `only ${total} inserts`);
  const { count } = await owner.client.from('audit_logs').select('id', { count: 'exact', head: true }).like('action', 'c%');
  assert.equal(count, total);
  assert.doesNotMatch(server.stderr, /locked/);
});
