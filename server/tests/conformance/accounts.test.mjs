// Accounts through the client library: staff sign-in and what staff may change, the second
// factor as a lock on business data, trusted devices, sign-up and reset codes through the
// outbox, an accountant's read-only access and the first business of a new owner.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, totpCode } from './helpers.mjs';

let server, owner;
before(async () => {
  server = await startServer();
  owner = await server.owner('owner@acct.test', 'Acct Shop');
});
after(() => server.stop());

const STAFF_PASSWORD = 'Till-Roll-42x';

async function invoke(client, name, body) {
  const { data, error } = await client.functions.invoke(name, { body });
  if (!error) return { status: 200, body: data };
  return { status: error.context?.status, body: await error.context.json() };
}

async function createStaff(o, fields) {
  const { data, error } = await o.client.rpc('create_staff_account', { p_business_id: o.business.id, p_store_id: o.store.id, ...fields });
  if (error) throw new Error(JSON.stringify(error));
  return data;
}

// A client signed in with the session "staff-login" minted.
async function staffClient(login, password = STAFF_PASSWORD) {
  const r = await invoke(server.client(), 'staff-login', { staff_code: login, password });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const c = server.client();
  const { error } = await c.auth.setSession(r.body.session);
  assert.equal(error, null);
  return c;
}

test('staff sign in by code or e-mail; wrong passwords and inactive accounts are refused', async () => {
  const made = await createStaff(owner, { p_staff_name: 'Cara', p_email: 'cara@acct.test', p_role: 'cashier', p_password: STAFF_PASSWORD });
  assert.match(made.staff_code, /^STAFF-[A-Z0-9]{4}$/);

  for (const login of [made.staff_code.toLowerCase(), ' cara@acct.test ']) {
    const c = await staffClient(login);
    const { data: rows } = await c.rpc('get_my_staff_account');
    assert.deepEqual(rows.map((r) => [r.id, r.staff_code, r.business_id, r.password_changed]), [[made.staff_id, made.staff_code, owner.business.id, false]]);
    const { data: info } = await c.rpc('get_business_info_for_staff', { p_business_id: owner.business.id });
    assert.equal(info.name, 'Acct Shop');
    assert.equal((await c.rpc('update_staff_last_login', { p_staff_id: made.staff_id })).error, null);
  }
  assert.notEqual(server.sql(`SELECT last_login FROM staff_accounts WHERE id = '${made.staff_id}'`), '');

  const wrong = await invoke(server.client(), 'staff-login', { staff_code: made.staff_code, password: 'nope-Nope-1!' });
  assert.deepEqual([wrong.status, wrong.body.error], [401, 'Invalid staff code or password']);
  const owners = await invoke(server.client(), 'staff-login', { staff_code: 'owner@acct.test', password: 'correct horse 1' });
  assert.equal(owners.status, 401, 'an owner account is not a staff login');

  await owner.client.from('staff_accounts').update({ is_active: false }).eq('id', made.staff_id);
  const inactive = await invoke(server.client(), 'staff-login', { staff_code: made.staff_code, password: STAFF_PASSWORD });
  assert.equal(inactive.status, 403);
  assert.match(inactive.body.error, /inactive/);
  const direct = await server.client().auth.signInWithPassword({ email: 'cara@acct.test', password: STAFF_PASSWORD });
  assert.equal(direct.error.code, 'user_banned', 'no token through the password grant either');

});

test('a staff member changes only its own password flag and logout time, never its role', async () => {
  const made = await createStaff(owner, { p_staff_name: 'Rui', p_email: 'rui@acct.test', p_role: 'cashier', p_password: STAFF_PASSWORD });
  const c = await staffClient('rui@acct.test');
  const row = () => server.sql(`SELECT role || '|' || staff_name || '|' || password_changed FROM staff_accounts WHERE id = '${made.staff_id}'`);

  for (const change of [{ role: 'manager' }, { staff_name: 'Boss' }, { role: 'manager', password_changed: true }]) {
    const r = await c.from('staff_accounts').update(change).eq('id', made.staff_id).select();
    assert.ok(r.status === 403 || (r.data ?? []).length === 0, JSON.stringify(change));
  }
  assert.equal(row(), 'cashier|Rui|0');
  const ok = await c.from('staff_accounts').update({ password_changed: true, last_logout: new Date().toISOString() }).eq('id', made.staff_id).select('id');
  assert.equal(ok.data.length, 1);
  assert.equal(row(), 'cashier|Rui|1');
  const profile = await c.from('user_profiles').update({ role: 'owner' }).eq('id', (await c.auth.getUser()).data.user.id);
  assert.equal(profile.status, 403);
});

test('a staff set-up link sets the password once and only in its own context', async () => {
  const made = await createStaff(owner, { p_staff_name: 'Lin', p_email: 'lin@acct.test', p_role: 'cashier' });
  const link = server.outboxCode('lin@acct.test');
  assert.equal(link, made.setup_url);
  const token = new URL(link, 'http://x').searchParams.get('token');
  const body = { email: 'lin@acct.test', new_password: 'Fresh-Start-9', reset_token: token };
  const asReset = await invoke(server.client(), 'update-user-password', body);
  assert.equal(asReset.status, 400, 'a set-up token is no reset proof');
  const weak = await invoke(server.client(), 'update-user-password', { ...body, new_password: 'short', context: 'staff_setup' });
  assert.deepEqual([weak.status, weak.body.error], [400, 'Password needs: at least 8 characters.']);
  const set = await invoke(server.client(), 'update-user-password', { ...body, context: 'staff_setup' });
  assert.deepEqual([set.status, set.body.success], [200, true]);
  const again = await invoke(server.client(), 'update-user-password', { ...body, context: 'staff_setup' });
  assert.equal(again.status, 400, 'the link works once');
  await staffClient(made.staff_code, 'Fresh-Start-9');
});

test('a verified factor locks business data until aal2 or a trusted device; trust needs aal2', async () => {
  const o = await server.owner('mfa@acct.test', 'Factor Shop');
  const { data: factor } = await o.client.auth.mfa.enroll({ factorType: 'totp' });
  const ok = await o.client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totpCode(factor.totp.secret) });
  assert.equal(ok.error, null);
  assert.equal((await o.client.from('businesses').select('id')).data.length, 1, 'aal2 reads');

  // Staff changes need a fresh factor: the aal2 session just passed one.
  assert.equal((await o.client.from('staff_accounts').insert({ business_id: o.business.id, staff_code: 'F1', staff_name: 'Fay' })).error, null);
  const trust = await invoke(o.client, 'mfa-trusted-device', { action: 'trust' });
  assert.equal(trust.body.ok, true);
  assert.ok(trust.body.token);

  const again = server.client();
  await again.auth.signInWithPassword({ email: 'mfa@acct.test', password: 'correct horse 1' });
  const readable = async () => (await again.from('businesses').select('id')).data.length;
  assert.equal(await readable(), 0, 'an aal1 session of a user with a factor sees no business');
  const boot = await again.rpc('auth_bootstrap');
  assert.deepEqual([boot.data.authenticated, boot.data.is_active, boot.data.business, boot.data.mfa_required], [true, true, null, true]);
  assert.equal((await again.rpc('seed_business_defaults', { p_business_id: o.business.id })).status, 403);
  const early = await invoke(again, 'mfa-trusted-device', { action: 'trust' });
  assert.equal(early.status, 403, 'trust is only given from aal2');
  const active = await invoke(again, 'check-user-active', {});
  assert.deepEqual(active.body, { is_active: true });

  const stranger = await invoke(again, 'mfa-trusted-device', { action: 'check', token: 'made-up' });
  assert.deepEqual([stranger.body.ok, stranger.body.reason], [false, 'unknown_device']);
  const check = await invoke(again, 'mfa-trusted-device', { action: 'check', token: trust.body.token });
  assert.equal(check.body.ok, true);
  assert.equal(await readable(), 1, 'a session on a trusted device reads');
  // Trusted, but no fresh code in this session: sensitive changes still ask for one.
  const stale = await again.from('staff_accounts').insert({ business_id: o.business.id, staff_code: 'F2', staff_name: 'Gus' });
  assert.equal(stale.status, 403);
  assert.match(stale.error.message, /fresh code/);
  const policy = await again.from('security_policies').upsert({ business_id: o.business.id, require_2fa: true }, { onConflict: 'business_id' });
  assert.equal(policy.status, 403);

  const listed = await invoke(again, 'mfa-trusted-device', { action: 'list', token: trust.body.token });
  assert.deepEqual(listed.body.devices.map((d) => d.current), [true]);
  const revoked = await invoke(again, 'mfa-trusted-device', { action: 'revoke_all' });
  assert.equal(revoked.body.ok, true);
  assert.equal(await readable(), 0, 'revoking the device takes the trust away');
});

test('password reset through the outbox: code expiry, attempt limit, one-time proof', async () => {
  const email = 'reset@acct.test';
  await server.user(email);
  const anon = server.client();
  assert.deepEqual((await anon.rpc('check_email_for_reset', { p_email: email })).data, { valid: true });
  const send = async () => {
    const r = await invoke(anon, 'send-otp-email', { email, user_name: 'reset' });
    assert.deepEqual(r.body, { success: true });
    return server.outboxCode(email);
  };
  const verify = (code) => invoke(anon, 'verify-reset-otp', { email, code });

  let code = await send();
  server.sql(`UPDATE auth_email_codes SET expires_s = 1 WHERE email = '${email}' AND purpose = 'password_reset'`);
  assert.deepEqual([(await verify(code)).status, (await verify(code)).body.error], [400, 'Code has expired. Please request a new one.']);

  code = await send();
  const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
  const errors = [];
  for (let i = 0; i < 5; i++) errors.push((await verify(wrong)).body.error);
  assert.equal(errors[0], 'Invalid code. 4 attempts remaining.');
  assert.match(errors[4], /Too many failed attempts/);
  assert.equal((await verify(code)).status, 400, 'after five wrong codes the right one is refused too');

  code = await send();
  const ok = await verify(code);
  assert.equal(ok.body.success, true);
  const update = (token) => invoke(anon, 'update-user-password', { email, reset_token: token, new_password: 'New-Pass-77!' });
  assert.equal((await invoke(anon, 'update-user-password', { email, reset_token: ok.body.token, new_password: 'New-Pass-77!', context: 'staff_setup' })).status, 400);
  assert.deepEqual((await update(ok.body.token)).body, { success: true, message: 'Password updated successfully.' });
  assert.equal((await update(ok.body.token)).status, 400, 'the proof is good once');
  assert.equal((await server.client().auth.signInWithPassword({ email, password: 'New-Pass-77!' })).error, null);
  assert.equal((await server.client().auth.signInWithPassword({ email, password: 'correct horse 1' })).error.code, 'invalid_credentials');

  const before = server.sql('SELECT count(*) FROM auth_email_outbox');
  assert.deepEqual((await invoke(anon, 'send-otp-email', { email: 'nobody@acct.test' })).body, { success: true });
  assert.equal(server.sql('SELECT count(*) FROM auth_email_outbox'), before, 'unknown addresses get no mail and the same answer');
});

test('sign-up code confirms the address; confirmation needs that proof; the first business is made once', async () => {
  const email = 'new@acct.test';
  const c = server.client();
  const { data: signed } = await c.auth.signUp({ email, password: 'Brand-New-1!' });
  const userId = signed.user.id;
  const refused = await invoke(server.client(), 'confirm-user-email', JSON.stringify({ email, userId }));
  assert.equal(refused.status, 400, 'no verified code, no confirmation');
  assert.equal((await c.auth.signInWithPassword({ email, password: 'Brand-New-1!' })).error.code, 'email_not_confirmed');

  assert.deepEqual((await invoke(server.client(), 'send-signup-otp', { email })).body, { success: true });
  const bad = await invoke(server.client(), 'verify-signup-otp', { email, code: '12345' });
  assert.deepEqual(bad.body, { valid: false, error: 'OTP must be exactly 6 digits.' });
  assert.deepEqual((await invoke(server.client(), 'verify-signup-otp', { email, code: server.outboxCode(email) })).body,
    { valid: true, user_id: userId });
  const wrongId = await invoke(server.client(), 'confirm-user-email', JSON.stringify({ email, userId: '00000000-0000-0000-0000-000000000000' }));
  assert.equal(wrongId.status, 400, 'a named account must be the address\'s own');
  const confirmed = await invoke(server.client(), 'confirm-user-email', JSON.stringify({ email }));
  assert.deepEqual(confirmed.body, { success: true });

  assert.equal((await c.auth.signInWithPassword({ email, password: 'Brand-New-1!' })).error, null);
  const answers = await Promise.all([c.rpc('auth_bootstrap'), c.rpc('auth_bootstrap')]);
  const [a, b] = answers.map((r) => r.data);
  assert.deepEqual([a.authenticated, a.has_profile, a.is_staff, a.is_active], [true, true, false, true]);
  assert.equal(a.profile.role, 'owner');
  assert.equal(a.business.name, 'My Business');
  assert.equal(a.business.setup_completed, false);
  assert.equal(a.profile.business_id, a.business.id);
  assert.equal(b.business.id, a.business.id);
  assert.equal(server.sql(`SELECT count(*) FROM businesses WHERE created_by = '${userId}'`), '1');
});

test('an accountant reads its mapped client and its employer and writes nothing there', async () => {
  const client = await server.owner('client@acct.test', 'Client Co');
  const ca = await createStaff(owner, { p_staff_name: 'Ada', p_email: 'ada@acct.test', p_role: 'ca', p_password: STAFF_PASSWORD });
  const map = await client.client.from('ca_client_mappings').insert({ business_id: client.business.id, ca_staff_id: ca.staff_id });
  assert.equal(map.error, null);
  const c = await staffClient('ada@acct.test');
  const seen = (await c.from('stores').select('id')).data.map((s) => s.id);
  assert.deepEqual(seen.sort(), [client.store.id, owner.store.id].sort(), 'its client and its own employer');
  for (const business of [client.business.id, owner.business.id]) {
    const ins = await c.from('stores').insert({ business_id: business, name: 'Sneaky' });
    assert.equal(ins.status, 403);
  }
  const upd = await c.from('stores').update({ name: 'Renamed' }).eq('id', client.store.id).select();
  assert.deepEqual(upd.data, []);
  const biz = await c.from('businesses').update({ name: 'Mine' }).eq('id', client.business.id).select();
  assert.deepEqual(biz.data, []);
  assert.equal(server.sql(`SELECT name FROM stores WHERE id = '${client.store.id}'`), 'Main Store');
});

// Last: the flood uses up this address's share of staff sign-ins for a minute.
test('staff sign-in is limited per caller', async () => {
  let limited;
  for (let i = 0; i < 11 && !limited; i++) {
    const r = await invoke(server.client(), 'staff-login', { staff_code: 'STAFF-NONE', password: 'x' });
    if (r.status === 429) limited = r;
  }
  assert.ok(limited, 'a flood of staff sign-ins is refused');
  assert.match(limited.body.error, /Too many/);
});
