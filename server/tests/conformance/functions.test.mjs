// Server functions through the client library: the caller from the token, JSON answers and
// the error shape callers read (error.context.status and the body's `error`).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());

test('health answers with the caller it resolved', async () => {
  const anon = await server.client().functions.invoke('health', { body: {} });
  assert.equal(anon.error, null);
  assert.equal(anon.data.status, 'ok');
  assert.equal(anon.data.role, 'anon');

  const u = await server.user('fn.user@functions.test');
  const signedIn = await u.client.functions.invoke('health');
  assert.equal(signedIn.data.role, 'authenticated');
  assert.equal(signedIn.data.user_id, u.user.id);
});

test('failures carry the status and an error text', async () => {
  const cases = [
    ['unknown function', server.client(), 'no-such-function', {}, 404, 'Function not found'],
    ['forged token', server.client(server.anonKey.slice(0, -2) + 'xx'), 'health', {}, 401, undefined],
    ['body that is not JSON', server.client(), 'health', { body: '{oops', headers: { 'Content-Type': 'application/json' } }, 400, 'Request body is not valid JSON'],
  ];
  for (const [name, client, fn, options, status, text] of cases) {
    const { data, error } = await client.functions.invoke(fn, options);
    assert.equal(data, null, name);
    assert.equal(error.name, 'FunctionsHttpError', name);
    assert.equal(error.context.status, status, name);
    const body = await error.context.json();
    assert.equal(typeof body.error, 'string', name);
    if (text) assert.equal(body.error, text, name);
  }
});
