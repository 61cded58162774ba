// Delivery goes on past listeners that fail: one that throws and one whose
// handler id names no function in this document each cost one console
// error, and the listeners before and after them still hear the event.
(() => {
  const { report, settle, sleep, until, onLoad } = window.__checks;
  if (window.top !== window) return;

  const call = (module, message) =>
    settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: module, message }));
  const errors = [];
  const consoleError = console.error;
  console.error = (...args) => {
    errors.push(args.map(String));
    consoleError.apply(console, args);
  };
  window.addEventListener('error', (event) => errors.push([`uncaught ${event.message}`]));

  onLoad(async () => {
    const heard = [];
    const listen = (handler) => call('Event', { cmd: 'listen', event: 'ping', windowLabel: null, handler });
    const results = {};
    const oldest = await listen(window.__BRIDGE__.transformCallback(() => heard.push('oldest')));
    const throwing = await listen(window.__BRIDGE__.transformCallback(() => {
      heard.push('throwing');
      throw new Error('listener broke');
    }));
    // No callback of this document has this id.
    const missing = await listen(7);
    const newest = await listen(window.__BRIDGE__.transformCallback(() => heard.push('newest')));
    results.listened = [oldest, throwing, missing, newest].map((answer) => typeof answer.resolved);
    results.emit = await call('Event', { cmd: 'emit', event: 'ping', payload: 1 });
    await until(() => heard.includes('oldest'), 5000);
    await sleep(200);
    results.heard = heard;
    results.errors = errors;
    results.ids = { throwing: throwing.resolved, missing: missing.resolved };
    report('results', results);
  });
})();
