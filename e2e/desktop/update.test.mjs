// Self-update of the real program: a copy built with a release key made here, installed in a
// temporary tree, finds a signed release on a local server, asks, installs it and restarts into
// it. The box is answered through the window's test switch, never skipped.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, writeFileSync, mkdirSync, chmodSync, copyFileSync, createReadStream } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, basename } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import http from "node:http";
import { start, until, freePort, killAll, withDriver, CALL_COMMANDS } from "./support.mjs";

const root = resolve(import.meta.dirname, "../..");
const buildDir = process.env.KELVORA_UPDATE_BUILD_DIR ?? join(root, "build-update-e2e");
const work = mkdtempSync(join(tmpdir(), "kelvora-update-"));
const bucket = join(work, "bucket");
let env, server, port;

const run = (cmd, args, extraEnv = {}) => start(cmd, args, { ...env, ...extraEnv });

// An install tree holding `program`, as a release installs it.
function installTree(name, program) {
  const tree = join(work, name, "kelvora-pos");
  mkdirSync(tree, { recursive: true });
  copyFileSync(program, join(tree, "kelvora-pos"));
  chmodSync(join(tree, "kelvora-pos"), 0o755);
  writeFileSync(join(tree, ".kelvora-install"), "");
  return tree;
}

before(async () => {
  env = { ...process.env };
  delete env.KELVORA_TEST_DIALOG_ANSWER;
  const display = `:${600 + Math.floor(Math.random() * 300)}`;
  Object.assign(env, {
    DISPLAY: display,
    XDG_CONFIG_HOME: join(work, "config"),
    XDG_DATA_HOME: join(work, "data"),
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_RUNTIME_DIR: join(work, "runtime"),
    CUPS_SERVER: join(work, "no-print-server.sock"),
  });
  mkdirSync(join(work, "runtime"), { mode: 0o700 });
  run("Xvfb", [display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"]);

  // The release key, made for this run; the program under test is built to trust it.
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "release.pub"), "-s", join(work, "release.key")], { stdio: "ignore" });
  port = await freePort();
  const publicKey = execFileSync("base64", ["-w0", join(work, "release.pub")]).toString();
  const generator = existsSync("/usr/bin/ninja") ? ["-G", "Ninja"] : [];
  execFileSync("cmake", ["-S", root, "-B", buildDir, ...generator, `-DKELVORA_UPDATE_PUBKEY=${publicKey}`,
    `-DKELVORA_BACKEND_URL=http://127.0.0.1:${port}`], { stdio: "ignore" });
  execFileSync("cmake", ["--build", buildDir, "-j2", "--target", "kelvora-pos"], { stdio: "ignore" });

  // The public bucket "desktop-releases" of the back end's storage, served from a directory.
  server = http.createServer((req, res) => {
    const prefix = "/storage/v1/object/public/desktop-releases/";
    const file = req.url.startsWith(prefix) ? join(bucket, basename(req.url.slice(prefix.length))) : "";
    if (!file || !existsSync(file)) { res.writeHead(404).end("not found"); return; }
    res.writeHead(200);
    createReadStream(file).pipe(res);
  }).listen(port, "127.0.0.1");
  await until("the X server", () => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`));
});

after(() => {
  server?.close();
  killAll();
});

// Publishes a release whose "program" reports how it was started, then exits.
function publish(version) {
  const tree = join(work, `release-${version}`);
  mkdirSync(tree, { recursive: true });
  writeFileSync(join(tree, "kelvora-pos"), `#!/bin/sh\necho "${version} $*" > "$KELVORA_TEST_REPORT"\n`, { mode: 0o755 });
  execFileSync(join(root, "scripts/release"), [version, "--tree", tree, "--out", bucket,
    "--base-url", `http://127.0.0.1:${port}/storage/v1/object/public/desktop-releases`, "--notes", "Test release"],
    { env: { ...env, KELVORA_RELEASE_KEY: join(work, "release.key") }, stdio: "ignore" });
}

test("Later keeps the installed program and the manual check answers true", async () => {
  publish("2.6.0");
  const tree = installTree("later", join(buildDir, "shell/kelvora-pos"));
  const report = join(work, "later.report");
  const seen = await withDriver(join(tree, "kelvora-pos"),
    { ...env, KELVORA_TEST_DIALOG_ANSWER: "cancel", KELVORA_TEST_REPORT: report },
    (driver) => driver.run(CALL_COMMANDS, [["check_for_updates_manual"]]));
  assert.deepEqual(seen, [{ ok: true }]);
  assert.equal(existsSync(report), false, "nothing was installed or started");
  assert.ok(readFileSync(join(tree, "kelvora-pos")).length > 100000, "the installed program is still the real one");
});

test("the start-up check asks with the release's version", async () => {
  publish("2.6.0");
  const tree = installTree("asked", join(buildDir, "shell/kelvora-pos"));
  const program = run(join(tree, "kelvora-pos"), [], { KELVORA_TEST_DIALOG_ANSWER: "cancel" });
  await until("the question", () => program.output.includes("dialog shown: Update available"));
  assert.match(program.output, /dialog shown: Update available: Kelvora POS 2\.6\.0 is available \(you have 2\.5\.3\)\.\nInstall and restart now\?/);
  program.kill("SIGTERM");
  assert.equal((await program.exited).code, 0);
});

test("Install now replaces the tree and restarts into the new program", async () => {
  publish("2.6.0");
  const tree = installTree("install", join(buildDir, "shell/kelvora-pos"));
  const report = join(work, "install.report");
  const program = run(join(tree, "kelvora-pos"), ["--from-test"], { KELVORA_TEST_DIALOG_ANSWER: "accept", KELVORA_TEST_REPORT: report });
  const { code } = await program.exited;
  assert.equal(code, 0, program.output);
  assert.match(program.output, /dialog shown: Update available: Kelvora POS 2\.6\.0/);
  // The process was replaced by the new tree's program, with the same arguments.
  assert.equal(readFileSync(report, "utf8").trim(), `2.6.0 --from-test`);
  assert.match(readFileSync(join(tree, "kelvora-pos"), "utf8"), /^#!\/bin\/sh/);
  assert.ok(existsSync(join(tree, ".kelvora-install")));
  assert.ok(existsSync(join(work, "config", "com.kelvora.pos", ".window-state.json")), "geometry written before the restart");
});
