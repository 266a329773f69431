// File storage through the client library: business buckets, public reads, keys, limits and
// the desktop release bucket that only the service key writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from './helpers.mjs';

let server, a, b;
before(async () => {
  server = await startServer();
  a = await server.owner('owner.a@storage.test', 'Shop A');
  b = await server.owner('owner.b@storage.test', 'Shop B');
});
after(() => server.stop());

test('upload, public read, list, upsert and remove in a business bucket', async () => {
  const bucket = a.client.storage.from('business-assets');
  const key = `${a.business.id}/display/1700000000000.png`;
  const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3]);
  const up = await bucket.upload(key, bytes, { contentType: 'image/png' });
  assert.equal(up.error, null);
  assert.equal(up.data.fullPath, `business-assets/${key}`);

  const url = bucket.getPublicUrl(key).data.publicUrl;
  let res = await fetch(url);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes);

  const again = await bucket.upload(key, Buffer.from('other'), { contentType: 'image/png' });
  assert.equal(again.error.statusCode, '409');
  assert.equal((await bucket.upload(key, Buffer.from('newer'), { contentType: 'image/png', upsert: true })).error, null);
  assert.equal(await (await fetch(url)).text(), 'newer');

  const listed = await bucket.list(`${a.business.id}/display`);
  assert.deepEqual(listed.data.map((o) => [o.name, o.metadata.mimetype, o.metadata.size]), [['1700000000000.png', 'image/png', 5]]);
  assert.deepEqual((await b.client.storage.from('business-assets').list(`${a.business.id}/display`)).data, []);

  const removed = await bucket.remove([key]);
  assert.equal(removed.error, null);
  assert.equal(removed.data.length, 1);
  res = await fetch(url);
  assert.equal(res.status, 404);
  assert.equal((await res.json()).error, 'not_found');
});

test('other businesses, anon and bad keys are refused', async () => {
  const key = `${a.business.id}/logo.png`;
  const cases = [
    ['another business', b.client, key, '403'],
    ['anon', server.client(), key, '403'],
    ['"..", escaped past the URL parser', a.client, `${a.business.id}/..%2F${b.business.id}/x.png`, '400'],
    ['a control character', a.client, `${a.business.id}/a\u0001b.png`, '400'],
    ['an empty folder', a.client, `${a.business.id}/a%2F%2Fb.png`, '400'],
  ];
  for (const [name, client, k, status] of cases) {
    const r = await client.storage.from('business-assets').upload(k, Buffer.from('x'), { contentType: 'image/png' });
    assert.equal(r.error?.statusCode, status, `${name}: ${r.error?.message}`);
  }
  const res = await fetch(`${server.url}/storage/v1/object/public/business-assets/${a.business.id}/..%2F..%2Fkelvora.db`);
  assert.equal(res.status, 400);
  assert.equal((await b.client.storage.from('business-assets').remove([key])).data.length, 0);
});

test('desktop releases: written only with the service key, read by anyone', async () => {
  const manifest = JSON.stringify({ version: '9.9.9', platforms: {} });
  const asOwner = await a.client.storage.from('desktop-releases').upload('latest.json', manifest, { contentType: 'application/json' });
  assert.equal(asOwner.error.statusCode, '403');
  const service = server.client(server.serviceKey);
  const up = await service.storage.from('desktop-releases').upload('latest.json', manifest, { contentType: 'application/json', upsert: true });
  assert.equal(up.error, null);
  const res = await fetch(`${server.url}/storage/v1/object/public/desktop-releases/latest.json`);
  assert.equal(res.status, 200);
  assert.deepEqual(await res.json(), { version: '9.9.9', platforms: {} });
});

test('a bucket size limit is kept', async () => {
  const service = server.client(server.serviceKey);
  assert.equal((await service.storage.createBucket('tiny', { public: true, fileSizeLimit: 10 })).error, null);
  const big = await service.storage.from('tiny').upload('big.bin', Buffer.alloc(11));
  assert.equal(big.error.statusCode, '413');
  assert.equal((await service.storage.from('tiny').upload('ok.bin', Buffer.alloc(10))).error, null);
});

test('uploads above the general body limit get their bucket\'s own limit', async () => {
  // 3 MiB: over the 1 MiB limit of other requests, under the business bucket's 5 MiB.
  const bucket = a.client.storage.from('business-assets');
  const bytes = Buffer.alloc(3 << 20, 7);
  const up = await bucket.upload(`${a.business.id}/display/large.png`, bytes, { contentType: 'image/png' });
  assert.equal(up.error, null);
  const res = await fetch(bucket.getPublicUrl(`${a.business.id}/display/large.png`).data.publicUrl);
  assert.equal(Buffer.from(await res.arrayBuffer()).equals(bytes), true);
  const tooBig = await bucket.upload(`${a.business.id}/display/huge.png`, Buffer.alloc(6 << 20), { contentType: 'image/png' });
  assert.equal(tooBig.error.statusCode, '413');
});

test('the release script\'s directory is imported into the public release bucket', async () => {
  const bin = process.env.KELVORA_SERVER_BIN ?? new URL('../../../build-server/server/kelvora-server', import.meta.url).pathname;
  const out = mkdtempSync(join(tmpdir(), 'kelvora-releases-'));
  const dataDir = mkdtempSync(join(tmpdir(), 'kelvora-conf-'));
  writeFileSync(join(out, 'kelvora-pos-1.2.3-linux-x86_64.tar.gz'), Buffer.from([0x1f, 0x8b, 8, 0]));
  writeFileSync(join(out, 'latest.json'), JSON.stringify({ version: '1.2.3' }));
  execFileSync(bin, ['import-releases', '--data-dir', dataDir, '--from', out]);
  rmSync(out, { recursive: true, force: true });
  const s = await startServer([], { dataDir });
  try {
    const base = `${s.url}/storage/v1/object/public/desktop-releases`;
    const manifest = await fetch(`${base}/latest.json`);
    assert.equal(manifest.headers.get('content-type'), 'application/json');
    assert.deepEqual(await manifest.json(), { version: '1.2.3' });
    const archive = await fetch(`${base}/kelvora-pos-1.2.3-linux-x86_64.tar.gz`);
    assert.deepEqual(Buffer.from(await archive.arrayBuffer()), Buffer.from([0x1f, 0x8b, 8, 0]));
  } finally {
    await s.stop();
  }
});

test('a browser upload (a form with the file) keeps the bytes and the type', async () => {
  const bucket = a.client.storage.from('business-assets');
  const key = `${a.business.id}/display/form.jpg`;
  const bytes = Buffer.from([0xff, 0xd8, 0xff, 0x0d, 0x0a, 0x2d, 0x2d, 0x00]);
  const up = await bucket.upload(key, new Blob([bytes], { type: 'image/jpeg' }));
  assert.equal(up.error, null);
  const res = await fetch(bucket.getPublicUrl(key).data.publicUrl);
  assert.equal(res.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes);
});
