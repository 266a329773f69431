// The outbox: with a relay configured in the data directory, a sign-up code reaches it by
// SMTP and the row is marked sent; the server's log never shows the code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from './helpers.mjs';

// Just enough of an SMTP server to take mail and hand over what it received.
function smtpSink() {
  const mails = [];
  let waiting = null;
  const server = createServer((sock) => {
    let data = null;
    sock.write('220 sink ESMTP\r\n');
    let buf = '';
    sock.on('data', (chunk) => {
      buf += chunk;
      let i;
      while ((i = buf.indexOf('\r\n')) >= 0) {
        const line = buf.slice(0, i);
        buf = buf.slice(i + 2);
        if (data !== null) {
          if (line === '.') {
            mails.push(data.join('\n'));
            data = null;
            sock.write('250 queued\r\n');
            waiting?.();
          } else data.push(line);
        } else if (/^(EHLO|HELO)/i.test(line)) sock.write('250 sink\r\n');
        else if (/^DATA/i.test(line)) { data = []; sock.write('354 go on\r\n'); }
        else if (/^QUIT/i.test(line)) { sock.write('221 bye\r\n'); sock.end(); }
        else sock.write('250 ok\r\n');
      }
    });
  });
  return {
    mails,
    listen: () => new Promise((r) => server.listen(0, '127.0.0.1', () => r(server.address().port))),
    next: () => new Promise((r) => { waiting = r; if (mails.length) r(); }),
    close: () => server.close(),
  };
}

test('a sign-up code goes through the configured relay and is marked sent', async () => {
  const sink = smtpSink();
  const port = await sink.listen();
  const dataDir = mkdtempSync(join(tmpdir(), 'kelvora-conf-'));
  writeFileSync(join(dataDir, 'smtp.json'), JSON.stringify({ url: `smtp://127.0.0.1:${port}`, from: 'no-reply@kelvora.test' }));
  const server = await startServer([], { dataDir });
  try {
    const email = 'relay.user@outbox.test';
    const { error } = await server.client().auth.signUp({ email, password: 'correct horse 1' });
    assert.equal(error, null);
    const code = server.outboxCode(email);
    await sink.next();
    assert.match(sink.mails[0], /^To: <relay\.user@outbox\.test>$/m);
    assert.ok(sink.mails[0].includes(`Your code is ${code}.`));
    for (let i = 0; i < 50 && !server.sql(`SELECT sent_at FROM auth_email_outbox WHERE email = '${email}'`); i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.ok(server.sql(`SELECT sent_at FROM auth_email_outbox WHERE email = '${email}'`));
    assert.ok(!server.stderr.includes(code));
  } finally {
    sink.close();
    await server.stop();
  }
});
