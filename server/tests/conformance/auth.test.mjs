// Sign-up, confirmation, sign-in, refresh rotation and sign-out through the client library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());

test('sign-up, confirmation, sign-in, rotating refresh, sign-out', async () => {
  const email = 'new.owner@auth.test';
  const c = server.client();
  const signup = await c.auth.signUp({ email, password: 'first pass 1' });
  assert.equal(signup.error, null);
  assert.equal(signup.data.session, null);
  assert.equal(signup.data.user.email, email);
  assert.equal(signup.data.user.email_confirmed_at, null);

  const early = await c.auth.signInWithPassword({ email, password: 'first pass 1' });
  assert.equal(early.error.code, 'email_not_confirmed');
  assert.equal(early.error.message, 'Email not confirmed');

  const wrongCode = await c.auth.verifyOtp({ email, token: '000000' === server.outboxCode(email) ? '111111' : '000000', type: 'signup' });
  assert.equal(wrongCode.error.code, 'otp_expired');
  const confirmed = await c.auth.verifyOtp({ email, token: server.outboxCode(email), type: 'signup' });
  assert.equal(confirmed.error, null);
  assert.ok(confirmed.data.user.email_confirmed_at);

  const wrong = await c.auth.signInWithPassword({ email, password: 'not it 123' });
  assert.equal(wrong.error.code, 'invalid_credentials');
  assert.equal(wrong.error.status, 400);
  const nobody = await c.auth.signInWithPassword({ email: 'nobody@auth.test', password: 'not it 123' });
  assert.equal(nobody.error.code, 'invalid_credentials');

  const signin = await c.auth.signInWithPassword({ email, password: 'first pass 1' });
  assert.equal(signin.error, null);
  const s1 = signin.data.session;
  const claims = JSON.parse(Buffer.from(s1.access_token.split('.')[1], 'base64url'));
  for (const k of ['sub', 'role', 'aud', 'exp', 'iat', 'session_id', 'aal', 'amr', 'email']) assert.ok(k in claims, k);
  assert.equal(claims.role, 'authenticated');
  assert.equal(server.sql(`SELECT count(*) FROM auth_refresh_tokens WHERE token_hash = '${s1.refresh_token}'`), '0', 'refresh tokens are stored hashed');

  const refreshed = await c.auth.refreshSession({ refresh_token: s1.refresh_token });
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, s1.refresh_token);
  const reused = await server.client().auth.refreshSession({ refresh_token: s1.refresh_token });
  assert.equal(reused.error.code, 'refresh_token_already_used');
  // Reuse of a rotated token ends that session: its newest token stops working too.
  const after = await server.client().auth.refreshSession({ refresh_token: refreshed.data.session.refresh_token });
  assert.ok(after.error);

  const fresh = await c.auth.signInWithPassword({ email, password: 'first pass 1' });
  const user = await c.auth.getUser();
  assert.equal(user.data.user.email, email);
  const changed = await c.auth.updateUser({ password: 'second pass 2' });
  assert.equal(changed.error, null);
  const other = server.client();
  await other.auth.signInWithPassword({ email, password: 'second pass 2' });
  assert.equal((await other.auth.getUser()).error, null);

  const out = await c.auth.signOut({ scope: 'global' });
  assert.equal(out.error, null);
  const refreshAfterOut = await server.client().auth.refreshSession({ refresh_token: fresh.data.session.refresh_token });
  assert.equal(refreshAfterOut.error.code, 'refresh_token_not_found');
  const otherUser = await other.auth.getUser();
  assert.ok(otherUser.error, 'global sign-out ends the other sessions too');
});

test('sign-up refusals', async () => {
  const c = server.client();
  await c.auth.signUp({ email: 'taken@auth.test', password: 'long enough 1' });
  const cases = [
    [{ email: 'taken@auth.test', password: 'long enough 1' }, 'user_already_exists', /already registered/],
    [{ email: 'short@auth.test', password: '123' }, 'weak_password', /at least 6/],
    [{ email: 'not-an-address', password: 'long enough 1' }, 'validation_failed', /email/],
  ];
  for (const [creds, code, message] of cases) {
    const { error } = await c.auth.signUp(creds);
    assert.equal(error.code, code);
    assert.match(error.message, message);
  }
});

test('repeated wrong passwords lock the address for a while', async () => {
  const { client } = await server.user('guessed@auth.test', 'right one 1');
  const c = server.client();
  for (let i = 0; i < 10; i += 1) {
    const { error } = await c.auth.signInWithPassword({ email: 'guessed@auth.test', password: `guess ${i}` });
    assert.equal(error.code, 'invalid_credentials');
  }
  const locked = await c.auth.signInWithPassword({ email: 'guessed@auth.test', password: 'right one 1' });
  assert.equal(locked.error.status, 429);
  assert.equal(locked.error.code, 'over_request_rate_limit');
  assert.equal((await client.auth.getUser()).error, null, 'sessions already open stay valid');
});

test('sign-out scopes: others, then local', async () => {
  const email = 'scopes@auth.test';
  const { client: first } = await server.user(email, 'scope pass 1');
  const second = server.client();
  const third = server.client();
  await second.auth.signInWithPassword({ email, password: 'scope pass 1' });
  await third.auth.signInWithPassword({ email, password: 'scope pass 1' });
  const alive = async (c) => (await c.auth.getUser()).error === null;

  assert.equal((await second.auth.signOut({ scope: 'others' })).error, null);
  assert.deepEqual([await alive(first), await alive(second), await alive(third)], [false, true, false]);
  assert.equal((await second.auth.signOut({ scope: 'local' })).error, null);
  assert.equal(await alive(second), false);
});
