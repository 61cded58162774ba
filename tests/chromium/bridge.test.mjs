// The page bridge's scripts in headless Chromium, the engine family of
// WebView2: Debian's chromium driven by playwright-core, the document-start
// scripts installed as init scripts, and window.ipc.postMessage bound to
// bridge_harness, which runs the real native receive path and hands back the
// scripts to evaluate in the page. The page side of each case is the same
// script under tests/bridge/pages/ that the WebKitGTK tests run.
//
// Environment: TIRVON_BRIDGE_HARNESS (the harness program),
// TIRVON_BRIDGE_PAGES (tests/bridge/pages), optionally TIRVON_CHROMIUM.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const harnessProgram = process.env.TIRVON_BRIDGE_HARNESS;
const pagesFolder = process.env.TIRVON_BRIDGE_PAGES;
const chromiumProgram = process.env.TIRVON_CHROMIUM || '/usr/bin/chromium';
const links = 'https://erp-tirvonplus.com/desktop/docs/bridge-scope#windows and '
  + 'https://erp-tirvonplus.com/desktop/docs/bridge-scope#urls';
const z85 = /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/;
const localRoot = 'https://tirvon.localhost/';
const page = (body) => `<!doctype html><html><head><title>checks</title></head><body>${body}</body></html>`;

// The native end: one message at a time, each answered by the scripts the
// bridge evaluates for it.
class Harness {
  constructor(args) {
    this.child = spawn(harnessProgram, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.errors = '';
    this.child.stderr.on('data', (chunk) => { this.errors += chunk; });
    this.lines = [];
    this.readers = [];
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const reader = this.readers.shift();
      if (reader) reader(JSON.parse(line));
      else this.lines.push(JSON.parse(line));
    });
    this.ended = new Promise((resolve) => this.child.on('exit', resolve));
  }

  next() {
    if (this.lines.length > 0) return Promise.resolve(this.lines.shift());
    return new Promise((resolve) => this.readers.push(resolve));
  }

  async receive(url, text) {
    this.child.stdin.write(`${JSON.stringify({ url, text })}\n`);
    const scripts = [];
    for (;;) {
      const line = await this.next();
      if (line.done) return scripts;
      scripts.push(line.eval);
    }
  }

  async close() {
    this.child.stdin.end();
    await this.ended;
  }
}

let server;
let origin;

before(async () => {
  server = createServer((request, response) => {
    response.writeHead(request.url.startsWith('/login') || request.url === '/frame' ? 200 : 404,
      { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page(request.url === '/frame' ? '<p>inner</p>' : '<h1>ERP Tirvon+</h1><p>login</p>'));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => new Promise((resolve) => server.close(resolve)));

// Opens `url` in a fresh browser whose pages carry the bridge and `checks`;
// returns the reports of the top-level document and of subframes, the texts
// the bridge received, and the harness's standard error.
async function runChecks(url, checks, { holdBackMs, wanted } = {}) {
  const harness = new Harness(holdBackMs ? ['--hold-back-ipc', String(holdBackMs)] : []);
  const { scripts } = await harness.next();
  const profile = mkdtempSync(path.join(tmpdir(), 'tirvon-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumProgram,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const reports = { top: {}, subframe: {} };
  const messages = [];
  let delivering = Promise.resolve();
  let cdp;
  try {
    await context.exposeBinding('__tirvonHarnessPost', (source, text) => {
      if (text.startsWith('e2e:')) {
        const space = text.indexOf(' ');
        const side = source.frame === source.page.mainFrame() ? 'top' : 'subframe';
        reports[side][text.slice(4, space)] = JSON.parse(text.slice(space + 1));
        return;
      }
      messages.push(text);
      // In order, as the window's thread takes them; replies are evaluated
      // in the current document the way ExecuteScript does it.
      delivering = delivering.then(async () => {
        for (const script of await harness.receive(source.page.url(), text)) {
          await cdp.send('Runtime.evaluate', { expression: script }).catch(() => {});
        }
      });
    });
    // One init script keeps the order fixed: channel, bridge, then the checks.
    const checkSources = ['report.js', ...checks].map((name) => readFileSync(path.join(pagesFolder, name), 'utf8'));
    await context.addInitScript([...scripts, ...checkSources].join('\n;\n'));

    const tab = context.pages()[0] || await context.newPage();
    cdp = await context.newCDPSession(tab);
    // The local origin, answered by the host as WebView2's request filter does.
    await tab.route(`${localRoot}**`, (route) => route.fulfill({
      status: 200, contentType: 'text/html', body: page('<p>local page</p>'),
    }));
    await tab.goto(url);
    const deadline = Date.now() + 30000;
    while (!wanted.every((name) => name in reports.top) && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await delivering;
    return { reports, messages, errors: harness.errors, url: tab.url() };
  } finally {
    await context.close();
    await harness.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

test('the ERP page has the bridge, but every call is refused', async () => {
  const loginUrl = `${origin}/login`;
  const { reports, messages, errors } = await runChecks(loginUrl, ['erp_checks.js'],
    { wanted: ['globals', 'results'] });
  const { globals, results } = reports.top;
  assert.ok(results, `no results: ${JSON.stringify(reports)}`);
  const refusal = `Scope not defined for window \`main\` and URL \`${loginUrl}\`. See ${links}`;

  const fixed = { writable: false, enumerable: false, configurable: false };
  for (const name of ['__BRIDGE_POST_MESSAGE__', '__BRIDGE_METADATA__', '__BRIDGE_PATTERN__', '__BRIDGE_IPC__',
    '__BRIDGE__']) {
    const { type, ...seen } = globals.globals[name];
    assert.deepEqual(seen, fixed, name);
  }
  // Plain assignments: whatever enumerability the engine gave the name stays.
  for (const name of ['__BRIDGE_INVOKE__', 'Notification', 'alert', 'confirm']) {
    const { enumerable, ...seen } = globals.globals[name];
    assert.deepEqual(seen, { writable: true, configurable: true, type: 'function' }, name);
  }
  assert.equal(globals.globals.__BRIDGE_INVOKE__.enumerable, true);
  assert.deepEqual(globals.globals.callback,
    { writable: false, enumerable: false, configurable: true, type: 'function' });
  assert.equal(globals.ipcFrozen, true);
  assert.equal(globals.patternFrozen, true);
  assert.deepEqual(globals.pattern, { pattern: 'brownfield' });
  assert.deepEqual(globals.metadata, { __windows: [{ label: 'main' }], __currentWindow: { label: 'main' } });
  assert.deepEqual(globals.bridgeMembers, ['convertFileSrc', 'transformCallback']);
  assert.equal(globals.fileSrc, 'https://asset.localhost/dir%2Fa%20b.png');
  assert.equal(globals.permission, 'default');
  assert.equal(globals.readonly, 'Error: Readonly property');
  assert.equal(globals.earlyCallbacks, 4);

  assert.deepEqual(reports.subframe.subframe && {
    invoke: reports.subframe.subframe.invoke,
    ipc: reports.subframe.subframe.ipc,
    core: reports.subframe.subframe.core,
    metadata: reports.subframe.subframe.metadata,
    pattern: reports.subframe.subframe.pattern,
    postMessage: reports.subframe.subframe.postMessage,
  }, { invoke: 'undefined', ipc: 'undefined', core: 'undefined', metadata: 'object', pattern: 'object',
    postMessage: 'function' });

  assert.deepEqual(results.invoke, { rejected: refusal });
  assert.equal(results.confirmIsPromise, true);
  assert.deepEqual(results.confirm, { rejected: refusal });
  assert.equal(results.alert, true);
  assert.deepEqual(results.invalidType, { rejected: 'Error: Invalid argument type.' });
  assert.equal(results.linkPrevented, true);
  assert.deepEqual(results.link, [refusal]);
  assert.equal(results.urlAfterClick, loginUrl);
  assert.equal(results.permissionAfterRefusal, 'default');

  assert.equal(results.consoleErrors.length, 2, JSON.stringify(results.consoleErrors));
  for (const args of results.consoleErrors) {
    assert.equal(args.length, 1);
    assert.ok(args[0].startsWith('JSON error: '), args[0]);
  }
  assert.match(results.consoleErrors[1][0], /missing field `callback`/);
  assert.equal(results.handAnswered, 0);

  const notices = messages.map((text) => { try { return JSON.parse(text); } catch { return null; } })
    .filter((message) => message && message.cmd === '__initialized');
  assert.equal(notices.length, 1, JSON.stringify(notices));
  assert.equal(notices[0].url, loginUrl);
  const key = notices[0].__BRIDGE_KEY__;
  assert.match(key, z85);
  assert.deepEqual([...results.earlyLeft].sort(), [notices[0].callback, notices[0].error].sort());

  assert.match(errors, /carries no message key/);
  assert.match(errors, /carries a wrong message key/);
  assert.ok(!errors.includes(key));
  assert.ok(!errors.includes('WrongKeyWrongKey0000'));
});

test('a local page is answered, with replies of every size intact', async () => {
  const { reports } = await runChecks(localRoot, ['local_checks.js'], { wanted: ['results'] });
  const { results } = reports.top;
  assert.ok(results, `no results: ${JSON.stringify(reports)}`);
  assert.deepEqual(results.command, { rejected: 'not implemented' });
  assert.deepEqual(results.plugin, { rejected: 'plugin printer not found' });
  assert.deepEqual(results.module,
    { rejected: 'The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.' });
  assert.deepEqual(results.confirm,
    { rejected: 'The `Dialog` module is not enabled. You must enable one of its APIs in the allowlist.' });
  assert.deepEqual(results.sizes, [
    { size: 10240, throughParse: 0, intact: true },
    { size: 10241, throughParse: 1, intact: true },
    { size: 200000, throughParse: 1, intact: true },
  ]);
  assert.equal(results.array, '\'\\"2999');
});

test('a call made before the channel exists is sent soon after it appears', async () => {
  const { reports } = await runChecks(localRoot, ['queue_checks.js'], { holdBackMs: 300, wanted: ['queue'] });
  const { queue } = reports.top;
  assert.ok(queue, `no report: ${JSON.stringify(reports)}`);
  assert.equal(queue.ipcAtCall, 'undefined');
  assert.deepEqual(queue.answer, { rejected: 'not implemented' });
  // The page polls every 50 ms; the rest is the answer's way back.
  console.log(`answered ${queue.sinceShown.toFixed(1)} ms after __BRIDGE_IPC__ appeared`);
  assert.ok(queue.sinceShown > 0 && queue.sinceShown < 500, String(queue.sinceShown));
});

test('a page that replaces the globals the bridge uses never sees the message key', async () => {
  const loginUrl = `${origin}/login`;
  const { reports, messages } = await runChecks(loginUrl, ['key_checks.js'], { wanted: ['key'] });
  const { key: result } = reports.top;
  assert.ok(result, `no report: ${JSON.stringify(reports)}`);
  assert.deepEqual(result.armed, ['JSON.stringify', 'Object.prototype', '__tirvonHarnessPost']);
  // The calls went out with the key (the scope refused them, not the key check).
  const refusal = `Scope not defined for window \`main\` and URL \`${loginUrl}\`. See ${links}`;
  assert.deepEqual(result.invoke, { rejected: refusal });
  const sent = messages.map((text) => { try { return JSON.parse(text); } catch { return null; } })
    .filter((message) => message && message.cmd === 'plugin:printer|print');
  assert.equal(sent.length, 3, JSON.stringify(messages));
  const key = sent[0].__BRIDGE_KEY__;
  assert.match(key, z85);
  for (const message of sent) assert.equal(message.__BRIDGE_KEY__, key, JSON.stringify(message));
  // What the page caught: its own values only.
  assert.ok(result.caught.length > 0, 'no trap ran');
  for (const text of result.caught) assert.ok(!text.includes(key), `the page caught the key: ${text}`);
});
