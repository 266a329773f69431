// Starts a real kelvora-server on a fresh data directory and hands out clients of the
// pinned client library that talk to it.
import { spawn, execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';

const bin = process.env.KELVORA_SERVER_BIN ?? new URL('../../../build-server/server/kelvora-server', import.meta.url).pathname;

// True for a server built with the address sanitizer, whose allocator holds freed memory back
// (so resident-size checks say nothing there).
export function serverIsSanitized() {
  return readFileSync(bin).includes('__asan_init');
}

export async function startServer(extraArgs = [], { dataDir = mkdtempSync(join(tmpdir(), 'kelvora-conf-')) } = {}) {
  const proc = spawn(bin, ['--data-dir', dataDir, '--listen', '127.0.0.1:0', ...extraArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/[^\s]+)/);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`server exited with ${code}: ${stderr}`)));
  });
  const anonKey = readFileSync(join(dataDir, 'anon-key'), 'utf8').trim();
  const serviceKey = readFileSync(join(dataDir, 'service-key'), 'utf8').trim();
  const server = {
    url,
    pid: proc.pid,
    dataDir,
    anonKey,
    serviceKey,
    get stderr() { return stderr; },
    client(key = anonKey) {
      return createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false } });
    },
    // The confirmation code waiting in the outbox (there is no mail service).
    outboxCode(email) {
      return execFileSync('sqlite3', [join(dataDir, 'kelvora.db'),
        `SELECT code FROM auth_email_outbox WHERE email = '${email.replace(/'/g, "''")}' ORDER BY created_at DESC LIMIT 1`],
      { encoding: 'utf8' }).trim();
    },
    sql(statement) {
      return execFileSync('sqlite3', [join(dataDir, 'kelvora.db'), statement], { encoding: 'utf8' }).trim();
    },
    // A confirmed, signed-in user with its own client.
    async user(email, password = 'correct horse 1') {
      const c = server.client();
      const { error } = await c.auth.signUp({ email, password });
      if (error) throw error;
      const { data, error: e2 } = await c.auth.verifyOtp({ email, token: server.outboxCode(email), type: 'signup' });
      if (e2) throw e2;
      return { client: c, user: data.user, session: data.session };
    },
    // A signed-in owner with a business and a store.
    async owner(email, businessName) {
      const u = await server.user(email);
      const { data: business, error } = await u.client.from('businesses').insert({ name: businessName }).select().single();
      if (error) throw new Error(JSON.stringify(error));
      const { data: store, error: e2 } = await u.client.from('stores')
        .insert({ business_id: business.id, name: 'Main Store', code: 'MAIN' }).select().single();
      if (e2) throw new Error(JSON.stringify(e2));
      return { ...u, business, store };
    },
    // Stops the server; a crash, an unclean exit or a sanitizer report fails the caller.
    async stop() {
      proc.kill('SIGTERM');
      const code = await new Promise((r) => (proc.exitCode !== null ? r(proc.exitCode) : proc.once('exit', (c) => r(c))));
      rmSync(dataDir, { recursive: true, force: true });
      if (code !== 0 || /AddressSanitizer|LeakSanitizer|runtime error:/.test(stderr))
        throw new Error(`server exited with ${code}:\n${stderr}`);
    },
  };
  return server;
}

// Subscribes and resolves with the first status the channel reports ("SUBSCRIBED",
// "CHANNEL_ERROR", ...); later statuses go to `onStatus`.
export function subscribe(channel, onStatus = () => {}) {
  return new Promise((resolve) => {
    let first = true;
    channel.subscribe((status, err) => {
      if (first) { first = false; resolve(status); } else onStatus(status, err);
    });
  });
}

// Waits until `check()` is true, polling every 20 ms; fails after `ms`.
export async function until(check, ms = 5000, what = 'condition') {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The authenticator app's side of a TOTP factor: RFC 6238, SHA-1, six digits, 30 s steps.
export function totpCode(secret, stepOffset = 0) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = 0, value = 0;
  const key = [];
  for (const ch of secret.replace(/=+$/, '')) {
    value = (value << 5) | alphabet.indexOf(ch);
    bits += 5;
    if (bits >= 8) { key.push((value >>> (bits - 8)) & 0xff); bits -= 8; }
  }
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(Math.floor(Date.now() / 30000) + stepOffset));
  const mac = createHmac('sha1', Buffer.from(key)).update(msg).digest();
  const bin = (mac.readUInt32BE(mac[mac.length - 1] & 15) & 0x7fffffff) % 1000000;
  return String(bin).padStart(6, '0');
}
