// What the browser tests share: a real kelvora-server serving the built front end on a copy of
// the data directory the front end was built for, Chromium driven by playwright-core, the demo
// accounts, and a look into the server's database (its outbox stands in for a mail service).
import { spawn, execFileSync } from "node:child_process";
import { createHmac } from "node:crypto";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";

export const root = resolve(import.meta.dirname, "../..");
const modules = join(root, "frontend/node_modules");
export const { chromium } = await import(join(modules, "playwright-core/index.mjs"));
export const { createClient } = await import(join(modules, "@supabase/supabase-js/dist/index.mjs"));

// The front end was built for this data directory's public key and this address.
const seed = process.env.KELVORA_E2E_DATA ?? join(root, "build/e2e-data");
const listen = process.env.KELVORA_E2E_LISTEN ?? "127.0.0.1:54329";
const bin = process.env.KELVORA_SERVER_BIN ?? join(root, "build/server/kelvora-server");
const staticDir = process.env.KELVORA_E2E_STATIC ?? join(root, "frontend/dist");
export const base = `http://${listen}`;

/** The demo owner and staff member the data directory was created with. */
function demoAccounts() {
  const demo = readFileSync(`${seed}.txt`, "utf8");
  const [, ownerEmail, ownerPassword] = /owner: (\S+)\s+password: (\S+)/.exec(demo);
  const [, staffEmail, staffCode, staffPassword] = /staff: (\S+) \((\S+)\)\s+password: (\S+)/.exec(demo);
  return {
    owner: { email: ownerEmail, password: ownerPassword },
    staff: { email: staffEmail, code: staffCode, password: staffPassword },
  };
}

function launchServer(dataDir) {
  const proc = spawn(bin, ["--data-dir", dataDir, "--listen", listen, "--static-dir", staticDir], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const ready = new Promise((ok, fail) => {
    let out = "";
    proc.stdout.on("data", (d) => {
      out += d;
      if (/listening on/.test(out)) ok();
    });
    proc.on("exit", (code) => fail(new Error(`server exited with ${code}: ${stderr}`)));
  });
  return { proc, ready };
}

async function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((r) => proc.once("exit", r));
  proc.kill("SIGTERM");
  await exited;
}

// The test runner may run files side by side, but the front end knows one address: each file
// holds the address from start-up to `close`.
const lockDir = join(tmpdir(), `kelvora-browser-${listen.replace(/\W/g, "_")}.lock`);
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === "EPERM";
  }
};

async function holdAddress() {
  for (const deadline = Date.now() + 600_000; Date.now() < deadline; ) {
    try {
      mkdirSync(lockDir);
      writeFileSync(join(lockDir, "pid"), String(process.pid));
      return;
    } catch (e) {
      if (e.code !== "EEXIST") throw e;
    }
    let holder = 0;
    try {
      holder = Number(readFileSync(join(lockDir, "pid"), "utf8"));
    } catch {
      // written a moment after the directory
    }
    if (holder && !alive(holder)) rmSync(lockDir, { recursive: true, force: true });
    else await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error(`${listen} stayed taken by another browser test file (${lockDir})`);
}

function releaseAddress() {
  try {
    if (Number(readFileSync(join(lockDir, "pid"), "utf8")) === process.pid) rmSync(lockDir, { recursive: true, force: true });
  } catch {
    // not held
  }
}

/**
 * Starts the server on a fresh copy of the data directory and launches Chromium. Call `close`
 * in `after`.
 */
export async function startBrowserTests() {
  await holdAddress();
  const dataDir = mkdtempSync(join(tmpdir(), "kelvora-browser-"));
  cpSync(seed, dataDir, { recursive: true });
  const db = join(dataDir, "kelvora.db");
  let server = launchServer(dataDir);
  let browser;
  try {
    await server.ready;
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  } catch (e) {
    await stopProcess(server.proc);
    rmSync(dataDir, { recursive: true, force: true });
    releaseAddress();
    throw e;
  }

  const env = {
    ...demoAccounts(),
    base,
    dataDir,
    browser,
    anonKey: readFileSync(join(dataDir, "anon-key"), "utf8").trim(),

    /** A page in a context of its own (its own storage), with the page errors collected. */
    async newPage() {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      return { page, context, errors };
    },

    /** Runs one statement on the server's database and returns its text output. */
    sql(statement) {
      return execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, statement], { encoding: "utf8" }).trim();
    },

    /** The newest code mailed to an address (there is no mail service: the outbox holds it). */
    outboxCode(email, kind) {
      const quote = (s) => `'${s.replace(/'/g, "''")}'`;
      const where = `email = ${quote(email)}${kind ? ` AND kind = ${quote(kind)}` : ""}`;
      return env.sql(`SELECT code FROM auth_email_outbox WHERE ${where} ORDER BY created_at DESC, rowid DESC LIMIT 1`);
    },

    async stopServer() {
      await stopProcess(server.proc);
    },

    /** Starts the server again on the same data directory. */
    async restartServer() {
      await stopProcess(server.proc);
      server = launchServer(dataDir);
      await server.ready;
    },

    async close() {
      await browser.close();
      await stopProcess(server.proc);
      rmSync(dataDir, { recursive: true, force: true });
      releaseAddress();
    },
  };
  return env;
}

const contentTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
};
const backendPaths = /^\/(rest|auth|functions|realtime|storage)\/v1\//;

/**
 * Lets a context load the application's files while the server is down, the way the desktop
 * program serves its embedded copy: page documents and assets come from the built front end,
 * back-end calls still go to the network (and fail while nothing listens).
 */
export async function serveAppFilesLocally(context) {
  await context.route(`${base}/**`, (route) => {
    const { pathname } = new URL(route.request().url());
    if (backendPaths.test(pathname)) return route.continue();
    let file = join(staticDir, decodeURIComponent(pathname));
    if (!file.startsWith(staticDir) || !existsSync(file) || !statSync(file).isFile()) file = join(staticDir, "index.html");
    return route.fulfill({
      status: 200,
      contentType: contentTypes[extname(file)] ?? "application/octet-stream",
      body: readFileSync(file),
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function base32Decode(text) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const out = [];
  let value = 0;
  let bits = 0;
  for (const ch of text.replace(/[\s=]/g, "").toUpperCase()) {
    const digit = alphabet.indexOf(ch);
    if (digit < 0) throw new Error(`not base32: ${text}`);
    value = ((value << 5) | digit) & 0xffff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >> bits) & 0xff);
    }
  }
  return Buffer.from(out);
}

/** An authenticator app: six-digit codes of 30-second steps, never the same step twice. */
export function authenticator(secret) {
  const key = base32Decode(secret);
  let lastStep = 0;
  const codeAt = (step) => {
    const counter = Buffer.alloc(8);
    counter.writeBigUInt64BE(BigInt(step));
    const mac = createHmac("sha1", key).update(counter).digest();
    const at = mac[mac.length - 1] & 0xf;
    return String((mac.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(6, "0");
  };
  return {
    /** A code that no step near now has. */
    wrong() {
      const now = Math.floor(Date.now() / 30_000);
      const near = [now - 1, now, now + 1, now + 2].map(codeAt);
      return ["000000", "111111", "222222"].find((c) => !near.includes(c));
    },
    /** The code of the current step, or of the next one when the current was already used. */
    async next() {
      let now = Math.floor(Date.now() / 30_000);
      // A code one step ahead is still accepted; further ahead means waiting for the clock.
      while (lastStep > now) {
        await sleep(1000);
        now = Math.floor(Date.now() / 30_000);
      }
      lastStep = Math.max(now, lastStep + 1);
      return codeAt(lastStep);
    },
  };
}

/** Types a code into the six digit boxes inside `scope`, as a person would. */
export async function typeCode(page, scope, code) {
  await scope.getByLabel("Digit 1").click();
  await page.keyboard.type(code);
}

/** Fills and submits the sign-in form of /auth. */
export async function signInOnAuthPage(page, email, password) {
  const form = page.locator('form[aria-label="Sign In"]');
  await form.locator("input[type=email]").fill(email);
  await form.locator("input[type=password]").fill(password);
  await form.locator("button[type=submit]").click();
}
