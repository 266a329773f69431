// The table interface and procedures as the client library uses them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.mjs';

let server, owner;
const staff = [
  { staff_code: 'S1', staff_name: "O'Brien, Pat", department: '100% floor', email: 'pat@x.test' },
  { staff_code: 'S2', staff_name: 'Ann', department: 'floor', email: null },
  { staff_code: 'S3', staff_name: 'Bob', department: null, email: 'bob@x.test' },
  { staff_code: 'S4', staff_name: 'ann-marie', department: 'kitchen', email: null },
];

before(async () => {
  server = await startServer();
  owner = await server.owner('owner@rest.test', 'Rest Shop');
  const rows = staff.map((s) => ({ ...s, business_id: owner.business.id, store_id: owner.store.id }));
  const { error } = await owner.client.from('staff_accounts').insert(rows);
  assert.equal(error, null);
});
after(() => server.stop());

const names = (data) => data.map((r) => r.staff_name);

test('filters, or/and trees and user text with quotes, commas and percent signs', async () => {
  const q = () => owner.client.from('staff_accounts').select('staff_name').order('staff_code');
  const cases = [
    ['eq', q().eq('staff_code', 'S2'), ['Ann']],
    ['neq', q().neq('staff_code', 'S2'), ["O'Brien, Pat", 'Bob', 'ann-marie']],
    ['gt/lte', q().gt('staff_code', 'S1').lte('staff_code', 'S3'), ['Ann', 'Bob']],
    ['gte/lt', q().gte('staff_code', 'S3').lt('staff_code', 'S9'), ['Bob', 'ann-marie']],
    ['like is case-sensitive', q().like('staff_name', 'ann%'), ['ann-marie']],
    ['ilike', q().ilike('staff_name', 'ann%'), ['Ann', 'ann-marie']],
    ['in', q().in('staff_code', ['S1', 'S4', 'nope']), ["O'Brien, Pat", 'ann-marie']],
    ['is null', q().is('department', null), ['Bob']],
    ['not is null', q().not('email', 'is', null), ["O'Brien, Pat", 'Bob']],
    ['or with quoted text', q().or(`staff_name.ilike."%o'brien, p%",department.eq."100% floor"`), ["O'Brien, Pat"]],
    ['or with and inside', q().or('staff_code.eq.S3,and(department.eq.floor,staff_name.eq.Ann)'), ['Ann', 'Bob']],
    ['percent sign is data in eq', q().eq('department', '100% floor'), ["O'Brien, Pat"]],
  ];
  for (const [name, query, expected] of cases) {
    const { data, error } = await query;
    assert.equal(error, null, name);
    assert.deepEqual(names(data), expected, name);
  }
});

test('order, ranges, counts and head', async () => {
  const c = owner.client.from('staff_accounts');
  let { data } = await c.select('staff_name, department').order('department', { ascending: false, nullsFirst: false }).order('staff_name');
  assert.deepEqual(data.map((r) => r.department), ['kitchen', 'floor', '100% floor', null]);
  ({ data } = await c.select('staff_code').order('department', { ascending: true, nullsFirst: true }));
  assert.equal(data[0].staff_code, 'S3');

  const page = await c.select('staff_code', { count: 'exact' }).order('staff_code').range(1, 2);
  assert.deepEqual(page.data.map((r) => r.staff_code), ['S2', 'S3']);
  assert.equal(page.count, 4);
  const limited = await c.select('staff_code').order('staff_code', { ascending: false }).limit(1);
  assert.deepEqual(limited.data, [{ staff_code: 'S4' }]);

  const ranged = await fetch(`${server.url}/rest/v1/staff_accounts?select=staff_code&order=staff_code`, {
    headers: { apikey: server.anonKey, Authorization: `Bearer ${owner.session.access_token}`, Range: '2-3', Prefer: 'count=exact' },
  });
  assert.deepEqual(await ranged.json(), [{ staff_code: 'S3' }, { staff_code: 'S4' }]);
  assert.equal(ranged.headers.get('content-range'), '2-3/4');

  const head = await c.select('*', { count: 'exact', head: true }).ilike('staff_name', '%a%');
  assert.equal(head.error, null);
  assert.equal(head.data, null);
  assert.equal(head.count, 3);
});

test('embedding with aliases, both directions and nested', async () => {
  const { data, error } = await owner.client.from('staff_accounts')
    .select('staff_code, shop:business_id(name), store:stores(name, businesses(name))').eq('staff_code', 'S1').single();
  assert.equal(error, null);
  assert.deepEqual(data, { staff_code: 'S1', shop: { name: 'Rest Shop' }, store: { name: 'Main Store', businesses: { name: 'Rest Shop' } } });

  const many = await owner.client.from('stores').select('name, staff_accounts(staff_code)').eq('id', owner.store.id).single();
  assert.deepEqual(many.data.staff_accounts.map((s) => s.staff_code).sort(), ['S1', 'S2', 'S3', 'S4']);

  const bad = await owner.client.from('stores').select('name, auth_users(email)');
  assert.equal(bad.status, 400);
  assert.equal(bad.error.code, 'PGRST200');
});

test('single and maybeSingle on 0, 1 and 2 rows', async () => {
  const c = () => owner.client.from('staff_accounts').select('staff_code');
  const one = await c().eq('staff_code', 'S1').single();
  assert.deepEqual(one.data, { staff_code: 'S1' });
  for (const [rows, filter] of [[0, (q) => q.eq('staff_code', 'none')], [2, (q) => q.in('staff_code', ['S1', 'S2'])]]) {
    const s = await filter(c()).single();
    assert.equal(s.status, 406, `single on ${rows}`);
    assert.equal(s.error.code, 'PGRST116');
    const m = await filter(c()).maybeSingle();
    if (rows === 0) assert.deepEqual([m.data, m.error], [null, null]);
    else assert.equal(m.error.code, 'PGRST116');
  }
  assert.deepEqual((await c().eq('staff_code', 'S1').maybeSingle()).data, { staff_code: 'S1' });
});

test('insert, update, delete, upsert and return=minimal', async () => {
  const c = owner.client;
  const biz = owner.business.id;
  const minimal = await c.from('stores').insert({ business_id: biz, name: 'Back Room', store_type: 'warehouse' });
  assert.equal(minimal.status, 201);
  assert.equal(minimal.data, null);

  const many = await c.from('stores').insert([{ business_id: biz, name: 'A' }, { business_id: biz, name: 'B', is_sellable: false }]).select('name, is_sellable, store_type');
  assert.deepEqual(many.data, [{ name: 'A', is_sellable: true, store_type: 'retail' }, { name: 'B', is_sellable: false, store_type: 'retail' }]);

  const upd = await c.from('stores').update({ code: 'BR' }).eq('name', 'Back Room').select('code').single();
  assert.deepEqual(upd.data, { code: 'BR' });

  const up1 = await c.from('staff_accounts')
    .upsert({ business_id: biz, staff_code: 'S2', staff_name: 'Ann Updated' }, { onConflict: 'business_id,staff_code' }).select('staff_name');
  assert.deepEqual(up1.data, [{ staff_name: 'Ann Updated' }]);
  const ignored = await c.from('staff_accounts')
    .upsert({ business_id: biz, staff_code: 'S2', staff_name: 'Ignored' }, { onConflict: 'business_id,staff_code', ignoreDuplicates: true }).select();
  assert.deepEqual(ignored.data, []);
  const dup = await c.from('staff_accounts').insert({ business_id: biz, staff_code: 'S2', staff_name: 'Twin' });
  assert.equal(dup.status, 409);
  assert.equal(dup.error.code, '23505');

  const del = await c.from('stores').delete().in('name', ['A', 'B']).select('name');
  assert.deepEqual(names(del.data.map((r) => ({ staff_name: r.name }))).sort(), ['A', 'B']);
  const gone = await c.from('stores').select('id', { count: 'exact', head: true }).in('name', ['A', 'B']);
  assert.equal(gone.count, 0);
});

test('unknown columns and tables are clear 400 and 404 answers', async () => {
  const c = owner.client;
  const cases = [
    [c.from('stores').select('nope'), 400, 'column stores.nope does not exist'],
    [c.from('stores').select('id').eq('nope', 1), 400, 'column stores.nope does not exist'],
    [c.from('stores').insert({ business_id: owner.business.id, name: 'x', nope: 1 }), 400, "Could not find the 'nope' column of 'stores' in the schema cache"],
    [c.from('auth_users').select('*'), 404, "Could not find the table 'public.auth_users' in the schema cache"],
  ];
  for (const [q, status, message] of cases) {
    const { error, status: got } = await q;
    assert.equal(got, status, message);
    assert.equal(error.message, message);
  }
});

test('procedures: arguments, results and errors', async () => {
  const anon = server.client();
  const report = { p_fingerprint: 'abc123', p_error_message: 'x'.repeat(5000), p_error_type: 'runtime', p_page_url: 'http://x/' };
  const first = await anon.rpc('upsert_bug_report', report);
  assert.equal(first.error, null);
  assert.equal(first.data.occurrence_count, 1);
  const second = await anon.rpc('upsert_bug_report', report);
  assert.equal(second.data.occurrence_count, 2);
  assert.equal(server.sql("SELECT length(error_message) FROM bug_reports WHERE fingerprint = 'abc123'"), '2000');
  // Reports are not readable by their senders.
  assert.deepEqual((await owner.client.from('bug_reports').select('*')).data, []);

  const seed = await owner.client.rpc('seed_business_defaults', { p_business_id: owner.business.id });
  assert.equal(seed.error, null);
  assert.equal(seed.data.success, true);
  const other = await server.owner('other@rest.test', 'Other Shop');
  const refused = await other.client.rpc('seed_business_defaults', { p_business_id: owner.business.id });
  assert.equal(refused.status, 403);
  const missingArg = await owner.client.rpc('seed_business_defaults', {});
  assert.equal(missingArg.status, 400);
  const unknown = await owner.client.rpc('no_such_procedure', { p_x: 1 });
  assert.equal(unknown.status, 404);
  assert.equal(unknown.error.code, 'PGRST202');
});
