// The TOTP second factor through the client library's mfa API: enrol, challenge, verify,
// assurance level, code reuse, attempt limit and removal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { startServer } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = 0, value = 0;
  const out = [];
  for (const ch of text.replace(/=+$/, '')) {
    value = (value << 5) | alphabet.indexOf(ch);
    bits += 5;
    if (bits >= 8) { out.push((value >>> (bits - 8)) & 0xff); bits -= 8; }
  }
  return Buffer.from(out);
}

// The authenticator app's side: RFC 6238, SHA-1, six digits, 30 s steps.
function totp(secret, stepOffset = 0) {
  const step = Math.floor(Date.now() / 30000) + stepOffset;
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', base32Decode(secret)).update(msg).digest();
  const bin = (mac.readUInt32BE(mac[mac.length - 1] & 15) & 0x7fffffff) % 1000000;
  return String(bin).padStart(6, '0');
}

const claims = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url'));

async function enrolled(email) {
  const u = await server.user(email);
  const { data, error } = await u.client.auth.mfa.enroll({ factorType: 'totp', friendlyName: `Kelvora-${Date.now()}` });
  assert.equal(error, null);
  return { ...u, factor: data };
}

test('enrol, challenge and verify raise the session to aal2; a used code is refused', async () => {
  const email = 'mfa.owner@mfa.test';
  const { client, factor } = await enrolled(email);
  assert.equal(factor.type, 'totp');
  assert.match(factor.totp.secret, /^[A-Z2-7]{32}$/);
  assert.ok(factor.totp.uri.startsWith('otpauth://totp/Kelvora:'), factor.totp.uri);
  assert.ok(factor.totp.uri.includes(`secret=${factor.totp.secret}`));
  assert.ok(factor.totp.qr_code.startsWith('data:image/svg+xml;utf-8,<svg'));
  assert.ok(!server.sql(`SELECT secret_sealed FROM auth_mfa_factors`).includes(factor.totp.secret));

  let aal = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual([aal.data.currentLevel, aal.data.nextLevel], ['aal1', 'aal1'], 'an unverified factor does not count');

  const wrong = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totp(factor.totp.secret, 5) });
  assert.equal(wrong.error.code, 'mfa_verification_failed');
  assert.equal(wrong.error.status, 422);

  const code = totp(factor.totp.secret);
  const ok = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code });
  assert.equal(ok.error, null);
  const c = claims(ok.data.access_token);
  assert.equal(c.aal, 'aal2');
  assert.ok(c.amr.some((m) => m.method === 'totp'));
  assert.ok(c.amr.some((m) => m.method === 'otp'), 'the first factor stays listed');

  aal = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual([aal.data.currentLevel, aal.data.nextLevel], ['aal2', 'aal2']);
  const listed = await client.auth.mfa.listFactors();
  assert.deepEqual(listed.data.totp.map((f) => [f.id, f.status]), [[factor.id, 'verified']]);
  assert.equal('secret' in listed.data.totp[0], false);

  const reused = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code });
  assert.equal(reused.error.code, 'mfa_verification_failed');

  const refreshed = await client.auth.refreshSession();
  assert.equal(claims(refreshed.data.session.access_token).aal, 'aal2', 'a refresh keeps the level');

  // A new password sign-in starts at aal1 and is asked for the second factor.
  const other = server.client();
  await other.auth.signInWithPassword({ email, password: 'correct horse 1' });
  aal = await other.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual([aal.data.currentLevel, aal.data.nextLevel], ['aal1', 'aal2']);
  const early = await other.auth.mfa.unenroll({ factorId: factor.id });
  assert.equal(early.error.code, 'insufficient_aal', 'removing the factor needs the factor');
  const stranger = await server.user('mfa.stranger@mfa.test');
  const theirs = await stranger.client.auth.mfa.challenge({ factorId: factor.id });
  assert.equal(theirs.error.status, 404);

  const gone = await client.auth.mfa.unenroll({ factorId: factor.id });
  assert.equal(gone.error, null);
  assert.equal((await client.auth.mfa.listFactors()).data.all.length, 0);
});

test('wrong codes are limited per factor', async () => {
  const { client, factor } = await enrolled('mfa.guess@mfa.test');
  const statuses = [];
  for (let i = 0; i < 6; i++) {
    const r = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totp(factor.totp.secret, 10 + i) });
    statuses.push(r.error?.status);
  }
  assert.deepEqual(statuses, [422, 422, 422, 422, 422, 429]);
  const right = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totp(factor.totp.secret) });
  assert.equal(right.error.status, 429, 'even the right code waits out the limit');
});
