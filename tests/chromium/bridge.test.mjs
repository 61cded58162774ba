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

// A domain name for the test server, for the remote scopes to name: a
// scope never matches an IP address.
const scopedHost = 'erp.test';
// The engine's own page behaviours, kept before the bridge's scripts run.
const keepEngineOwn = `Object.defineProperty(window, '__engineOwn', { value: {
  alert: window.alert, confirm: window.confirm, prompt: window.prompt, Notification: window.Notification,
  print: window.print } });`;

// Opens `url` in a fresh browser whose pages carry the bridge and `checks`;
// returns the reports of the top-level document and of subframes, the texts
// the bridge received, and the harness's standard error. `scopes` are the
// harness's remote scopes.
async function runChecks(url, checks, { holdBackMs, wanted, scopes } = {}) {
  const harness = new Harness([
    ...(holdBackMs ? ['--hold-back-ipc', String(holdBackMs)] : []),
    ...(scopes ? ['--remote-scopes', JSON.stringify(scopes)] : []),
  ]);
  const { scripts } = await harness.next();
  const profile = mkdtempSync(path.join(tmpdir(), 'tirvon-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumProgram,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--host-resolver-rules=MAP ${scopedHost} 127.0.0.1`],
  });
  const reports = { top: {}, subframe: {} };
  const messages = [];
  let delivering = Promise.resolve();
  let cdp;
  try {
    // One init script keeps the order fixed: channel, bridge, then the checks.
    const checkSources = ['report.js', ...checks].map((name) => readFileSync(path.join(pagesFolder, name), 'utf8'));
    await context.addInitScript([keepEngineOwn, ...scripts, ...checkSources].join('\n;\n'));

    const tab = context.pages()[0] || await context.newPage();
    cdp = await context.newCDPSession(tab);
    // The channel is a native binding, as the engines' own post functions
    // are: no script of the page runs on a text's way out.
    const frames = new Map();
    cdp.on('Runtime.executionContextCreated', ({ context: made }) => {
      frames.set(made.id, made.auxData && made.auxData.frameId);
    });
    await cdp.send('Runtime.enable');
    const { frameTree } = await cdp.send('Page.getFrameTree');
    cdp.on('Runtime.bindingCalled', ({ name, payload: text, executionContextId }) => {
      if (name !== '__tirvonHarnessPost') return;
      if (text.startsWith('e2e:')) {
        const space = text.indexOf(' ');
        const side = frames.get(executionContextId) === frameTree.frame.id ? 'top' : 'subframe';
        reports[side][text.slice(4, space)] = JSON.parse(text.slice(space + 1));
        return;
      }
      messages.push(text);
      // In order, as the window's thread takes them; replies are evaluated
      // in the current document the way ExecuteScript does it.
      delivering = delivering.then(async () => {
        for (const script of await harness.receive(tab.url(), text)) {
          await cdp.send('Runtime.evaluate', { expression: script }).catch(() => {});
        }
      });
    });
    await cdp.send('Runtime.addBinding', { name: '__tirvonHarnessPost' });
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
  assert.deepEqual(globals.globals.__BRIDGE_INVOKE__,
    { writable: true, enumerable: true, configurable: true, type: 'function' });
  assert.deepEqual(globals.globals.callback,
    { writable: false, enumerable: false, configurable: true, type: 'function' });
  assert.equal(globals.ipcFrozen, true);
  assert.equal(globals.patternFrozen, true);
  assert.deepEqual(globals.pattern, { pattern: 'brownfield' });
  assert.deepEqual(globals.metadata, { __windows: [{ label: 'main' }], __currentWindow: { label: 'main' } });
  assert.deepEqual(globals.bridgeMembers, ['convertFileSrc', 'transformCallback']);
  assert.equal(globals.fileSrc, 'https://asset.localhost/dir%2Fa%20b.png');
  assert.equal(globals.earlyCallbacks, 2);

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
  assert.deepEqual(results.invalidType, Array(6).fill({ rejected: 'Error: Invalid argument type.' }));
  assert.deepEqual(results.callbacksAfterInvalid, []);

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

// Where the bridge's calls are answered, the page's dialogs, notifications,
// new-window links and drag regions go through it; everywhere else they are
// the engine's own. Each case shows the page's decision beside the native
// side's answer to a plain call.
test('only documents the bridge answers get its dialogs, notifications, links and drag regions', async () => {
  const scoped = () => `http://${scopedHost}:${server.address().port}/login`;
  const erp = () => `${origin}/login`;
  const notEnabled = (module) =>
    `The \`${module}\` module is not enabled. You must enable one of its APIs in the allowlist.`;
  const cases = [
    { name: 'the ERP page', url: erp, answer: null },
    { name: 'a local page', url: () => localRoot, answer: notEnabled },
    { name: 'a page a scope for this window names', url: scoped, answer: notEnabled,
      scopes: [{ scheme: 'http', domain: scopedHost, windows: ['other', 'main'], enable_api: true }] },
    { name: 'a page a scope of any scheme names', url: scoped, answer: () => 'Not allowed by the scope',
      scopes: [{ domain: scopedHost, windows: ['main'] }] },
    { name: 'a page a scope names for another window', url: scoped, answer: null,
      scopes: [{ domain: scopedHost, windows: ['other'], enable_api: true }] },
    { name: 'a page a scope names with another scheme', url: scoped, answer: null,
      scopes: [{ scheme: 'https', domain: scopedHost, windows: ['main'], enable_api: true }] },
    { name: 'a page whose host a scope writes in capitals', url: scoped, answer: null,
      scopes: [{ domain: scopedHost.toUpperCase(), windows: ['main'], enable_api: true }] },
    { name: 'a page at an IP address a scope names', url: erp, answer: null,
      scopes: [{ domain: '127.0.0.1', windows: ['main'], enable_api: true }] },
  ];
  for (const { name, url, answer, scopes } of cases) {
    const { reports, messages } = await runChecks(url(), ['replacement_checks.js'],
      { wanted: ['replacements'], scopes });
    const seen = reports.top.replacements;
    assert.ok(seen, `${name}: no report: ${JSON.stringify(reports)}`);
    const replaced = answer !== null;
    const own = { alert: !replaced, confirm: !replaced, prompt: true, Notification: !replaced, print: true };
    assert.deepEqual(seen.native, own, name);
    assert.deepEqual(seen.same, own, name);
    const modules = messages.map((text) => JSON.parse(text).__bridgeModule).filter(Boolean);
    if (!replaced) {
      assert.match(seen.command.rejected, /^Scope not defined for /, name);
      const untouched = { seenPrevented: false, answers: [] };
      assert.deepEqual(seen.links, { target: untouched, base: untouched, self: untouched }, name);
      assert.equal(seen.dragSeen, true, name);
      assert.equal(seen.readonly, null, name);
      assert.equal(seen.early, 2, name);
      assert.deepEqual(modules, [], name);
      assert.ok(!('confirm' in seen) && !('alert' in seen), name);
      continue;
    }
    assert.deepEqual(seen.command, { rejected: 'not implemented' }, name);
    const opened = { seenPrevented: true, answers: [answer('Shell')] };
    assert.deepEqual(seen.links, { target: opened, base: opened, self: { seenPrevented: false, answers: [] } }, name);
    assert.equal(seen.dragSeen, false, name);
    assert.equal(seen.readonly, 'Error: Readonly property', name);
    assert.equal(seen.permission, 'default', name);
    assert.equal(seen.early, 4, name);
    assert.deepEqual(modules, ['Notification', 'Shell', 'Shell', 'Window', 'Dialog', 'Dialog'], name);
    assert.equal(seen.confirmIsPromise, true, name);
    assert.deepEqual(seen.confirm, { rejected: answer('Dialog') }, name);
    assert.equal(seen.alertReturned, 'undefined', name);
    assert.deepEqual(seen.alert, [answer('Dialog')], name);
  }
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
  assert.deepEqual(results.maps, { map: { k: 'v', n: { inner: 2 } }, list: [{ x: 1 }, 3, { y: [4] }], bare: { z: true } });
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
