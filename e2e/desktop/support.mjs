// Shared by the desktop end-to-end tests: child processes, waiting, free ports and a small
// WebDriver client for WebKitWebDriver.
import { spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import net from "node:net";

const children = [];

// Starts a process whose output is kept on `child.output` and whose exit is `child.exited`.
export function start(cmd, args, env) {
  const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  child.output = "";
  child.stdout.on("data", (d) => (child.output += d));
  child.stderr.on("data", (d) => (child.output += d));
  child.exited = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  children.push(child);
  return child;
}

export function killAll() {
  for (const child of children.reverse()) child.kill("SIGKILL");
}

export async function until(what, check, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export function freePort() {
  return new Promise((done) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

class WebDriver {
  constructor(port) { this.base = `http://127.0.0.1:${port}`; }
  async send(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  async open(program) {
    const value = await this.send("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
    });
    this.session = `/session/${value.sessionId}`;
  }
  // Runs `script` in the page; it answers by calling its last argument.
  run(script, ...args) { return this.send("POST", `${this.session}/execute/async`, { script, args }); }
  close() { return this.send("DELETE", this.session).catch(() => {}); }
}

// Starts the program under WebDriver (with the automation switch), hands the driver to `body`.
export async function withDriver(program, env, body) {
  const port = await freePort();
  const service = start("WebKitWebDriver", [`--port=${port}`], env);
  // KELVORA_DEBUG_DRIVER=1 shows the program's own messages (they reach the driver, not us).
  if (process.env.KELVORA_DEBUG_DRIVER) service.stderr.on("data", (d) => process.stderr.write(d));
  const driver = new WebDriver(port);
  await until("the WebDriver service", () => fetch(`${driver.base}/status`).then((r) => r.ok, () => false));
  try {
    await driver.open(program);
    return await body(driver);
  } finally {
    await driver.close();
    service.kill();
    await service.exited;
  }
}

// Calls commands from the page one after another and hands back what the page saw.
export const CALL_COMMANDS = `
  const done = arguments[arguments.length - 1];
  const calls = arguments[0];
  (async () => {
    const seen = [];
    for (const [cmd, args] of calls) {
      try { seen.push({ ok: await window.__SHELL__.core.invoke(cmd, args) }); }
      catch (error) { seen.push({ error }); }
    }
    return seen;
  })().then(done, (e) => done({ crashed: String(e) }));`;
