// The desktop program in a real X server, driven through WebDriver: the embedded page, the
// native commands against a private print server, the single-instance hand-over and the
// window geometry across a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, writeFileSync, mkdirSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { start, until, killAll, withDriver, CALL_COMMANDS } from "./support.mjs";

const root = resolve(import.meta.dirname, "../..");
const program = process.env.KELVORA_POS_BIN ?? join(root, "build/shell/kelvora-pos");
const testCups = join(root, "shell/tests/support/test-cups");
const work = mkdtempSync(join(tmpdir(), "kelvora-desktop-"));
let env;
let cupsDir;

const run = (cmd, args) => start(cmd, args, env);

function windowsNamed(title) {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title}$`], { env }).toString().trim().split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

const b64 = (bytes) => Buffer.from(bytes).toString("base64");

before(async () => {
  const display = `:${90 + Math.floor(Math.random() * 500)}`;
  env = {
    ...process.env,
    DISPLAY: display,
    XDG_CONFIG_HOME: join(work, "config"),
    XDG_DATA_HOME: join(work, "data"),
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_RUNTIME_DIR: join(work, "runtime"),
    TMPDIR: join(work, "tmp"),
  };
  for (const dir of ["config", "data", "cache", "runtime", "tmp"]) mkdirSync(join(work, dir));
  chmodSync(join(work, "runtime"), 0o700);
  run("Xvfb", [display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"]);
  await until("the X server", () => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`));

  cupsDir = join(work, "cups");
  env.CUPS_SERVER = execFileSync(testCups, ["start", cupsDir], { env }).toString().trim();
  // The print server lists its queues by name, so these names fix the order the page sees.
  for (const [name, description] of [["a-receipt", "Front Desk"], ["b-twin", "Front Desk"], ["c-kitchen", "  Kitchen  "], ["d-till", "Till Printer"]]) {
    execFileSync(testCups, ["add-queue", cupsDir, name, description, join(work, `${name}.out`)], { env });
  }
});

after(async () => {
  if (cupsDir) execFileSync(testCups, ["stop", cupsDir], { env, stdio: "ignore" });
  killAll();
});

test("the page reaches all five commands through the bridge", async () => {
  const drawerKick = [0x1b, 0x70, 0x00, 0x19, 0xfa];
  const receipt = [0x1b, 0x40, ...Buffer.from("Total 4.50\n"), 0x1d, 0x56, 0x00];
  const seen = await withDriver(program, env, async (driver) => {
    // The embedded application opens and, with nobody signed in, settles on its sign-in page.
    const page = await appSettled(driver);
    assert.deepEqual(page, {
      href: "kelvora://localhost/auth",
      title: "Kelvora - Business Management",
      bridge: "function",
      signIn: true,
    });
    return driver.run(CALL_COMMANDS, [
      ["list_printers"],
      ["default_printer"],
      ["print_receipt", { dataBase64: b64(receipt) }],
      ["open_cash_drawer", { printer: "Kitchen", dataBase64: b64(drawerKick) }],
      ["print_receipt", { printer: "Nowhere", dataBase64: "" }],
      ["print_receipt", { dataBase64: "QQ" }],
      ["check_for_updates_manual"],
      ["reboot"],
    ]);
  });
  assert.deepEqual(seen.slice(0, 6), [
    { ok: ["Front Desk", "Front Desk", "Kitchen", "Till Printer"] },
    { ok: "Front Desk" },
    { ok: null },
    { ok: null },
    { error: "No printer selected and no printers installed" },
    { error: "Invalid padding" },
  ]);
  assert.equal(typeof seen[6].error, "string", "the update check fails with a text until updates exist");
  assert.deepEqual(seen[7], { error: "command reboot not found" });

  // The first of two same-named printers got the receipt; the trimmed name reached the other.
  await until("both jobs", () => existsSync(join(work, "a-receipt.out")) && existsSync(join(work, "c-kitchen.out")));
  assert.deepEqual([...readFileSync(join(work, "a-receipt.out"))], receipt);
  assert.deepEqual([...readFileSync(join(work, "c-kitchen.out"))], drawerKick);
  assert.equal(existsSync(join(work, "b-twin.out")), false);
});

test("a second launch hands over and leaves one window", async () => {
  const first = await openedAtWidth();
  const second = run(program, []);
  const { code } = await Promise.race([second.exited, sleep(10000).then(() => ({ code: "still running" }))]);
  assert.equal(code, 0, second.output);
  await sleep(500);
  assert.equal(windowsNamed("Kelvora POS").length, 1);
  await quit(first.process);
});

// Waits until the embedded application has loaded and, with nobody signed in, shows its sign-in page.
function appSettled(driver) {
  return until("the application's sign-in page", async () => {
    const p = await driver.run(`arguments[0]({ href: location.href, title: document.title,
      bridge: typeof window.__SHELL__?.core?.invoke, signIn: !!document.querySelector("form input[type=email]") })`);
    return p.signIn && p;
  });
}

// Starts the program and waits for its window to show at the given width; answers its geometry.
async function openedAtWidth(width) {
  const child = run(program, []);
  const [id] = await until("the window", () => windowsNamed("Kelvora POS").length === 1 && windowsNamed("Kelvora POS"));
  const geometry = await until(`a window ${width} wide`, () => {
    const text = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { env }).toString();
    const g = Object.fromEntries(text.trim().split("\n").map((l) => l.split("=")));
    return (width === undefined || g.WIDTH === String(width)) && g;
  });
  return { process: child, id, geometry };
}

async function quit(child) {
  child.kill("SIGTERM");
  assert.equal((await child.exited).code, 0, child.output);
}

test("window geometry survives a restart", async () => {
  const stateFile = join(work, "config", "com.kelvora.pos", ".window-state.json");
  const first = await openedAtWidth();
  execFileSync("xdotool", ["windowsize", first.id, "1100", "700", "windowmove", first.id, "150", "120"], { env });
  await until("the move", () => {
    const text = execFileSync("xdotool", ["getwindowgeometry", "--shell", first.id], { env }).toString();
    return text.includes("X=150") && text.includes("WIDTH=1100");
  });
  await sleep(1000); // let the program see the move before it is asked to quit
  await quit(first.process);
  const saved = JSON.parse(readFileSync(stateFile, "utf8")).main;
  assert.deepEqual([saved.width, saved.height, saved.x, saved.y], [1100, 700, 150, 120]);

  const again = await openedAtWidth(1100);
  assert.deepEqual([again.geometry.HEIGHT, again.geometry.X, again.geometry.Y], ["700", "150", "120"]);
  await quit(again.process);

  // A position on a monitor that is gone is not applied; the size still is.
  writeFileSync(stateFile, JSON.stringify({ main: { ...saved, x: 6000, y: 6000, prev_x: 6000, prev_y: 6000 } }));
  const lost = await openedAtWidth(1100);
  assert.ok(Number(lost.geometry.X) < 1920 && Number(lost.geometry.Y) < 1080, JSON.stringify(lost.geometry));
  await quit(lost.process);
});

test("alert returns at once and confirm waits for the native box's answer", async () => {
  await withDriver(program, env, async (driver) => {
    await appSettled(driver);
    const took = await driver.run(`const done = arguments[0]; const t = Date.now(); alert("Drawer is open"); done(Date.now() - t);`);
    assert.ok(took < 1000, `alert blocked the page for ${took} ms`);
    execFileSync("xdotool", ["key", "Return"], { env });
    for (const [key, expected] of [["Escape", false], ["Return", true]]) {
      await driver.run(`const done = arguments[0]; window.answer = "waiting";
        setTimeout(() => { window.answer = confirm("Void this sale?"); }, 10); done();`);
      await sleep(1000);
      execFileSync("xdotool", ["key", key], { env });
      await until(`the answer to ${key}`, () => driver.run(`arguments[0](window.answer)`).then((a) => a !== "waiting"));
      assert.equal(await driver.run(`arguments[0](window.answer)`), expected, key);
    }
  });
});

test("pages from elsewhere get no bridge and cannot call the commands", async () => {
  const seen = await withDriver(program, env, async (driver) => {
    await appSettled(driver); // the program's own first load must not overtake the navigation below
    await driver.send("POST", `${driver.session}/url`, { url: "data:text/html,<title>elsewhere</title>" });
    return driver.run(`const done = arguments[0];
      const handler = window.webkit?.messageHandlers?.kelvoraInvoke;
      const direct = handler
        ? handler.postMessage(JSON.stringify({ cmd: "list_printers" })).then((v) => "answered " + v, (e) => "refused")
        : Promise.resolve("no handler");
      direct.then((call) => done({ bridge: typeof window.__SHELL__, call }));`);
  });
  assert.equal(seen.bridge, "undefined");
  assert.notEqual(seen.call.slice(0, 8), "answered", JSON.stringify(seen));
});

test("the shopper entry is served for /shop from the embedded files", async () => {
  const seen = await withDriver(program, env, async (driver) => {
    await appSettled(driver);
    await driver.send("POST", `${driver.session}/url`, { url: "kelvora://localhost/shop" });
    return until("the shopper page", async () => {
      const p = await driver.run(`arguments[0]({ title: document.title,
        text: document.body.innerText, appLoaded: !!document.querySelector("script[src*='/_assets/index-']") })`);
      return p.text.includes("This link isn't valid") && p;
    });
  });
  assert.equal(seen.title, "Self-Checkout");
  assert.equal(seen.appLoaded, false, "the back office is never loaded for a shopper");
});

// The print panel itself cannot be watched here: WebKit never prints for a page under automation.
test("the page can open a pop-up print target, titled by its document, and close it", async () => {
  await withDriver(program, env, async (driver) => {
    await appSettled(driver);
    const opened = await driver.run(`const done = arguments[0];
      const w = window.open("", "_blank", "width=420,height=600");
      if (!w) return done(false);
      w.document.write("<title>Receipt preview</title><p>Receipt in a pop-up</p>");
      w.document.close();
      window.printTarget = w;
      done(true);`);
    assert.equal(opened, true, "window.open gave the page a window, without a click");
    await until("the pop-up window", () => windowsNamed("Receipt preview").length === 1);
    assert.equal(windowsNamed("Kelvora POS").length, 1, "the main window keeps its own title");
    await driver.run(`window.printTarget.close(); arguments[0]();`);
    await until("the pop-up to close", () => windowsNamed("Receipt preview").length === 0);
  });
});

// A cash sale's receipt through the page's print service, as the sale-complete screen prints it
// (the test build's entry point starts it): the bytes the encoder built reach the queue's file
// unchanged, drawer kick last; a printer that is not there, or no print server at all, sends the
// receipt to the browser path with the cashier's warning.
test("a cash sale's receipt reaches the receipt printer byte for byte, else the browser path", async () => {
  const receipt = {
    invoice_number: "INV-000042",
    created_at: "2026-12-16T09:30:00",
    business: { name: "Corner Shop", address: "1 High Street", phone: "555-0100" },
    items: [
      { name: "Flat white", quantity: 2, unit_price: 3.2, total_amount: 6.4, sku: "COF-01" },
      { name: "Croissant", quantity: 1, unit_price: 2.5, total_amount: 2.5 },
    ],
    subtotal: 8.9,
    discount_amount: 0,
    tax_amount: 0,
    total_amount: 8.9,
    payments: [{ payment_mode: "cash", amount: 10 }],
  };
  const hardware = (printer) => ({ print_mode: "device_server", printer_name: printer, paper_width: "80", cash_drawer: true });
  const print = (driver, printer) =>
    driver.run(`const done = arguments[arguments.length - 1];
      window.__kelvoraTestHooks.printReceipt(arguments[0], arguments[1]).then(done, (e) => done({ thrown: String(e) }));`,
      receipt, hardware(printer));
  const warningShown = (driver) =>
    until("the cashier's warning", () => driver.run(`arguments[0](document.body.innerText.includes(
      "Receipt printer not reachable — printed via the browser instead. Check the printer in Kelvora Desktop."))`));

  await withDriver(program, env, async (driver) => {
    await appSettled(driver);
    await until("the test build's entry points", () => driver.run(`arguments[0](!!window.__kelvoraTestHooks)`));

    const out = join(work, "d-till.out");
    const sent = await print(driver, "Till Printer");
    assert.deepEqual(sent.result, { ok: true, driver: "native", fallback: false });
    await until("the receipt job", () => existsSync(out));
    const bytes = readFileSync(out);
    assert.ok(bytes.equals(Buffer.from(sent.expectedBase64, "base64")), "the printer got the encoder's bytes");
    assert.deepEqual([...bytes.subarray(-5)], [0x1b, 0x70, 0x00, 0x19, 0xfa], "the drawer kick comes last");
    assert.match(bytes.toString("latin1"), /Flat white/);

    const missing = await print(driver, "Nowhere");
    assert.equal(missing.result.driver, "browser");
    assert.equal(missing.result.fallback, true);
    assert.equal(missing.browserPrints, 1);
    await warningShown(driver);

    execFileSync(testCups, ["stop", cupsDir], { env, stdio: "ignore" });
    try {
      const offline = await print(driver, "Till Printer");
      assert.equal(offline.result.driver, "browser");
      assert.equal(offline.result.fallback, true);
      assert.equal(offline.browserPrints, 1);
      await warningShown(driver);
    } finally {
      env.CUPS_SERVER = execFileSync(testCups, ["start", cupsDir], { env }).toString().trim();
    }
  });
});
