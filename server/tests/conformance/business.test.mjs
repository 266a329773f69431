// Business context through the client library: staff modules and the business boundary,
// an accountant's mapped clients (read only, live revocation), the idempotent business seed,
// hardware settings, the print log, registers and the receipt templates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, subscribe, until } from './helpers.mjs';

const STAFF_PASSWORD = 'Till-Roll-42x';
let server, shop, other;
const clients = [];

before(async () => {
  server = await startServer();
  shop = await server.owner('owner@biz.test', 'Corner Shop');
  other = await server.owner('other@biz.test', 'Other Shop');
});
after(async () => {
  for (const c of clients) await c.removeAllChannels();
  await server.stop();
});

async function createStaff(o, fields) {
  const { data, error } = await o.client.rpc('create_staff_account', {
    p_business_id: o.business.id, p_store_id: o.store.id, p_password: STAFF_PASSWORD, ...fields,
  });
  if (error) throw new Error(JSON.stringify(error));
  return data;
}

async function staffClient(login) {
  const { data, error } = await server.client().functions.invoke('staff-login', { body: { staff_code: login, password: STAFF_PASSWORD } });
  assert.equal(error, null);
  const c = server.client();
  assert.equal((await c.auth.setSession(data.session)).error, null);
  clients.push(c);
  return c;
}

const hasModule = async (c, business, key) => {
  const { data, error } = await c.rpc('user_has_module', { p_business_id: business, p_modules: [key] });
  assert.equal(error, null);
  return data;
};
const moduleKeys = async (c, business, staffId) => {
  const { data, error } = await c.rpc('get_staff_modules', { p_business_id: business, p_staff_id: staffId });
  assert.equal(error, null, JSON.stringify(error));
  return data.map((m) => m.module_key);
};

test('a staff member sees only its business and opens only its modules', async () => {
  const made = await createStaff(shop, { p_staff_name: 'Cal', p_email: 'cal@biz.test', p_role: 'cashier', p_modules: ['pos', 'customers'] });
  const c = await staffClient('cal@biz.test');

  assert.deepEqual((await c.from('stores').select('id')).data.map((s) => s.id), [shop.store.id]);
  assert.deepEqual((await c.from('businesses').select('id')).data.map((b) => b.id), [shop.business.id]);
  const { data: rows } = await c.rpc('get_staff_modules', { p_business_id: shop.business.id, p_staff_id: made.staff_id });
  assert.deepEqual(rows, [
    { module_key: 'customers', module_name: 'Customers', access_granted: true },
    { module_key: 'pos', module_name: 'Pos', access_granted: true },
  ]);
  const checks = [[shop.business.id, 'pos', true], [shop.business.id, 'reports', false], [other.business.id, 'pos', false]];
  for (const [business, key, expected] of checks) assert.equal(await hasModule(c, business, key), expected, `${key} in ${business}`);
  assert.equal(await hasModule(shop.client, shop.business.id, 'reports'), true, 'owners open every module');
  assert.equal((await c.rpc('get_staff_modules', { p_business_id: other.business.id, p_staff_id: made.staff_id })).status, 403);
  // The business record is the owner's (and managers'): a cashier's update changes nothing.
  await c.from('businesses').update({ name: 'Renamed by a cashier', currency: 'XXX' }).eq('id', shop.business.id);
  assert.notEqual(server.sql(`SELECT name FROM businesses WHERE id = '${shop.business.id}'`), 'Renamed by a cashier');

  // Only the owner reassigns modules; the change applies at once.
  const set = (client, modules) => client.rpc('set_staff_modules', { p_business_id: shop.business.id, p_staff_id: made.staff_id, p_modules: modules });
  assert.equal((await set(c, ['reports'])).status, 403);
  assert.equal((await set(shop.client, ['reports', 'no such key!'])).status, 400);
  assert.equal((await set(shop.client, ['reports', 'dashboard'])).error, null);
  assert.deepEqual(await moduleKeys(c, shop.business.id, made.staff_id), ['dashboard', 'reports']);
  assert.deepEqual([await hasModule(c, shop.business.id, 'pos'), await hasModule(c, shop.business.id, 'reports')], [false, true]);
  assert.equal(server.sql(`SELECT modules FROM staff_accounts WHERE id = '${made.staff_id}'`), '["reports","dashboard"]');

  // Its own profile: the listed fields only, and a name is required.
  const profile = { p_staff_name: ' Cal Jones ', p_email: 'Cal.J@Biz.test', p_mobile_number: '555', p_department: 'Front', p_designation: 'Lead', p_registration_number: 'R-1', p_address: '1 Main St' };
  assert.equal((await c.rpc('update_my_staff_profile', profile)).error, null);
  assert.deepEqual((await c.rpc('get_my_staff_profile')).data, {
    staff_name: 'Cal Jones', email: 'cal.j@biz.test', mobile_number: '555', department: 'Front',
    designation: 'Lead', registration_number: 'R-1', address: '1 Main St',
  });
  const blank = await c.rpc('update_my_staff_profile', { ...profile, p_staff_name: '  ' });
  assert.deepEqual([blank.status, blank.error.message], [400, 'Name is required.']);
  assert.equal(server.sql(`SELECT role FROM staff_accounts WHERE id = '${made.staff_id}'`), 'cashier');
});

test('writes naming a store of another business are refused', async () => {
  const staff = (await shop.client.from('staff_accounts').select('id').eq('business_id', shop.business.id).limit(1)).data[0];
  const cases = [
    ['insert', () => shop.client.from('pos_terminals').insert({ business_id: shop.business.id, store_id: other.store.id, name: 'Till X' })],
    ['update', () => shop.client.from('staff_accounts').update({ store_id: other.store.id }).eq('id', staff.id)],
    ['upsert', () => shop.client.from('pos_terminals').upsert({ business_id: shop.business.id, store_id: other.store.id, name: 'Till Y' }, { onConflict: 'business_id,name' })],
  ];
  for (const [what, write] of cases) assert.equal((await write()).status, 403, what);
  assert.equal(server.sql(`SELECT count(*) FROM pos_terminals WHERE store_id = '${other.store.id}'`), '0');
  assert.equal(server.sql(`SELECT count(*) FROM staff_accounts WHERE store_id = '${other.store.id}' AND business_id = '${shop.business.id}'`), '0');
  const own = await shop.client.from('pos_terminals').insert({ business_id: shop.business.id, store_id: shop.store.id, name: 'Till 1' });
  assert.equal(own.error, null);
});

test('an accountant reads a mapped client, writes nothing, and loses it when the mapping goes', async () => {
  const client = await server.owner('client@biz.test', 'Client Co');
  await client.client.from('pos_terminals').insert({ business_id: client.business.id, name: 'Till 1' });
  const ca = await createStaff(shop, { p_staff_name: 'Ada', p_email: 'ada@biz.test', p_role: 'ca' });
  const mapping = await client.client.from('ca_client_mappings')
    .insert({ business_id: client.business.id, ca_staff_id: ca.staff_id, modules: ['reports', 'tax'] }).select().single();
  assert.equal(mapping.error, null);

  const c = await staffClient('ada@biz.test');
  const signals = [];
  const ch = c.channel(`user:${ca.staff_id}`, { config: { private: true } })
    .on('broadcast', { event: 'changed' }, (m) => signals.push(m.payload));
  assert.equal(await subscribe(ch), 'SUBSCRIBED');

  const { data: clientsList } = await c.rpc('get_ca_client_businesses', { p_ca_staff_id: ca.staff_id });
  assert.deepEqual(clientsList, [{ business_id: client.business.id, business_name: 'Client Co', modules: ['reports', 'tax'], currency: 'USD' }]);
  const clientStores = async () => (await c.from('stores').select('id').eq('business_id', client.business.id)).data.map((s) => s.id);
  assert.deepEqual(await clientStores(), [client.store.id]);
  assert.deepEqual((await c.rpc('get_business_tax_settings', { p_business_id: client.business.id })).data,
    [{ tax_system: null, tax_id: null, country: null, default_tax_rate: null, tax_inclusive: false, business_registration_number: null }]);
  assert.deepEqual(await moduleKeys(c, client.business.id, ca.staff_id), ['reports', 'tax']);
  assert.deepEqual([await hasModule(c, client.business.id, 'tax'), await hasModule(c, client.business.id, 'pos')], [true, false]);
  assert.deepEqual((await c.from('pos_terminals').select('id').eq('business_id', client.business.id)).data, [], 'registers are "pos" data, not granted');

  const writes = [
    ['store', () => c.from('stores').insert({ business_id: client.business.id, name: 'Sneaky' })],
    ['print log', () => c.from('print_job_history').insert({ business_id: client.business.id, status: 'success', template_type: 'thermal_receipt' })],
    ['hardware', () => c.rpc('save_business_hardware', { p_business_id: client.business.id, p_hardware: { printer_name: 'X' } })],
    ['seed', () => c.rpc('seed_business_defaults', { p_business_id: client.business.id })],
  ];
  for (const [what, write] of writes) assert.equal((await write()).status, 403, what);
  assert.deepEqual((await c.from('businesses').update({ name: 'Mine' }).eq('id', client.business.id).select()).data, []);

  assert.equal((await client.client.from('ca_client_mappings').delete().eq('id', mapping.data.id)).error, null);
  await until(() => signals.length > 0, 5000, 'the revocation signal');
  assert.deepEqual(signals[0], { tables: { ca_client_mappings: [client.business.id] } });
  assert.deepEqual(await clientStores(), []);
  assert.deepEqual((await c.rpc('get_ca_client_businesses', { p_ca_staff_id: ca.staff_id })).data, []);
  assert.equal(await hasModule(c, client.business.id, 'tax'), false);
  assert.equal((await c.rpc('get_business_tax_settings', { p_business_id: client.business.id })).status, 403);
});

test('seed_business_defaults gives one sellable store and one policy, however often it runs', async () => {
  const u = await server.user('seed@biz.test');
  const { data: business } = await u.client.from('businesses').insert({ name: 'Seeded' }).select().single();
  const seed = () => u.client.rpc('seed_business_defaults', { p_business_id: business.id });
  const answers = await Promise.all([seed(), seed()]);
  assert.deepEqual(answers.map((a) => a.error), [null, null]);
  assert.deepEqual((await seed()).data, { success: true, created: [] });
  const { data: stores } = await u.client.from('stores').select('id, business_id, name, code, store_type, is_active, is_sellable, created_at');
  assert.deepEqual(stores.map((s) => [s.name, s.store_type, s.is_active, s.is_sellable]), [['Main Store', 'retail', true, true]]);
  assert.equal(server.sql(`SELECT count(*) FROM security_policies WHERE business_id = '${business.id}'`), '1');
  assert.equal((await other.client.rpc('seed_business_defaults', { p_business_id: business.id })).status, 403);

  // The security page saves through an upsert on the business key.
  for (const minutes of [45, 60]) {
    const r = await u.client.from('security_policies').upsert({ business_id: business.id, session_timeout_minutes: minutes, updated_at: new Date().toISOString() }, { onConflict: 'business_id' });
    assert.equal(r.error, null);
  }
  assert.equal(server.sql(`SELECT count(*) || '|' || max(session_timeout_minutes) FROM security_policies WHERE business_id = '${business.id}'`), '1|60');
});

test('hardware saves merge only the hardware key, for owners and managers only', async () => {
  const o = await server.owner('hw@biz.test', 'Hardware Shop');
  await o.client.from('businesses').update({ settings: { theme: 'dark', hardware: { paper_width: 58, printer_name: 'Front' } } }).eq('id', o.business.id);
  const save = (c, hardware, business = o.business.id) => c.rpc('save_business_hardware', { p_business_id: business, p_hardware: hardware });

  const first = await save(o.client, { cash_drawer: true, printer_name: 'Back' });
  assert.deepEqual(first.data, { paper_width: 58, printer_name: 'Back', cash_drawer: true });
  // Two saves at once from two devices: both fields survive.
  await Promise.all([save(o.client, { auto_print: true }), save(o.client, { card_mode: 'standalone' })]);
  const settings = () => JSON.parse(server.sql(`SELECT settings FROM businesses WHERE id = '${o.business.id}'`));
  assert.deepEqual(settings(), { theme: 'dark', hardware: { paper_width: 58, printer_name: 'Back', cash_drawer: true, auto_print: true, card_mode: 'standalone' } });
  server.sql(`UPDATE businesses SET settings = '{"hardware":"broken","x":1}' WHERE id = '${o.business.id}'`);
  assert.deepEqual((await save(o.client, { paper_width: 80 })).data, { paper_width: 80 });
  assert.deepEqual(settings(), { hardware: { paper_width: 80 }, x: 1 });

  await createStaff(o, { p_staff_name: 'Max', p_email: 'max@biz.test', p_role: 'manager' });
  await createStaff(o, { p_staff_name: 'Cy', p_email: 'cy@biz.test', p_role: 'cashier' });
  const manager = await staffClient('max@biz.test');
  const cashier = await staffClient('cy@biz.test');
  const refusals = [
    ['cashier', await save(cashier, { printer_name: 'Mine' }), 403],
    ['other owner', await save(other.client, { printer_name: 'Mine' }), 403],
    ['unknown business', await save(server.client(server.serviceKey), { printer_name: 'Mine' }, '00000000-0000-4000-8000-000000000000'), 400],
    ['not an object', await save(o.client, ['printer_name']), 400],
    ['odd key', await save(o.client, { 'a.b': 1 }), 400],
  ];
  for (const [what, r, status] of refusals) assert.equal(r.status, status, what);
  assert.deepEqual((await save(manager, { printer_name: 'Kitchen' })).data, { paper_width: 80, printer_name: 'Kitchen' });
  const direct = await cashier.from('businesses').update({ settings: {} }).eq('id', o.business.id);
  assert.equal(direct.status, 403, 'a cashier cannot write the settings directly either');

  // Register overrides: members read them; only owners and managers change them.
  const { data: till } = await o.client.from('pos_terminals').insert({ business_id: o.business.id, store_id: o.store.id, name: 'Till 1' }).select().single();
  const read = await cashier.from('pos_terminals').select('name, device_config').eq('id', till.id).eq('business_id', o.business.id).maybeSingle();
  assert.deepEqual(read.data, { name: 'Till 1', device_config: {} });
  assert.equal((await cashier.from('pos_terminals').update({ device_config: { print_mode: 'browser' } }).eq('id', till.id)).status, 403);
  assert.equal((await cashier.from('pos_terminals').insert({ business_id: o.business.id, name: 'Till 2', device_config: { paper_width: 58 } })).status, 403);
  const set = await manager.from('pos_terminals').update({ device_config: { print_mode: 'browser' } }).eq('id', till.id).select('device_config');
  assert.deepEqual(set.data, [{ device_config: { print_mode: 'browser' } }]);
});

test('print log rows: members add them for their business, as themselves or anonymously', async () => {
  const c = await staffClient('cal@biz.test');
  const me = (await c.auth.getUser()).data.user.id;
  const row = { business_id: shop.business.id, printer_id: null, invoice_id: null, status: 'success', template_type: 'thermal_receipt' };
  const cases = [
    ['anonymous', { ...row, created_by: null }, 201],
    ['as itself', { ...row, created_by: me, invoice_id: '11111111-1111-4111-8111-111111111111', status: 'failed' }, 201],
    ['as someone else', { ...row, created_by: shop.user.id }, 403],
    ['for another business', { ...row, business_id: other.business.id, created_by: null }, 403],
    ['unknown status', { ...row, status: 'maybe', created_by: null }, 400],
  ];
  for (const [what, r, status] of cases) assert.equal((await c.from('print_job_history').insert(r)).status, status, what);
  assert.equal(server.sql(`SELECT count(*) FROM print_job_history WHERE business_id = '${shop.business.id}'`), '2');
  assert.equal((await c.from('print_job_history').update({ status: 'failed' }).eq('business_id', shop.business.id)).status, 403);
});

test('thermal receipt templates: 58 mm and 80 mm, the 80 mm one the default, readable by anyone', async () => {
  const { data, error } = await server.client().from('app_invoice_templates')
    .select('id, template_name, template_slug, template_type, description, template_html, template_css, template_config, layout_config, is_default, created_at')
    .eq('template_type', 'thermal_receipt').order('created_at', { ascending: true });
  assert.equal(error, null);
  assert.deepEqual(data.map((t) => [t.template_config.layout.width, t.layout_config, t.is_default]), [['58mm', {}, false], ['80mm', {}, true]]);
  assert.equal((await shop.client.from('app_invoice_templates').update({ is_default: false }).eq('template_slug', 'thermal-80mm')).status, 403);
});
