// Page events in the engine: which listeners hear which sources, in which
// order, what a listener receives, and the window events of the window.
(() => {
  const { report, settle, sleep, until, onLoad } = window.__checks;
  if (window.top !== window) return;

  const call = (module, message) =>
    settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: module, message }));
  const heard = [];
  const listen = async (event, windowLabel, name) => {
    // The record is one object for all listeners of a delivery, its "id"
    // set anew before each: what a listener keeps, it copies.
    const handler = window.__BRIDGE__.transformCallback((record) => heard.push({ name, record: { ...record } }));
    const answer = await call('Event', { cmd: 'listen', event, windowLabel, handler });
    return answer.resolved;
  };
  const descriptorOf = (object, key) => {
    const d = Object.getOwnPropertyDescriptor(object, key);
    return { writable: d.writable, enumerable: d.enumerable, configurable: d.configurable };
  };
  const nativeEmit = (event, source, payload) => call('TestEmit', { event, source, payload });
  const errors = [];
  const consoleError = console.error;
  console.error = (...args) => {
    errors.push(args.map(String));
    consoleError.apply(console, args);
  };
  window.addEventListener('error', (event) => errors.push([String(event.message)]));

  onLoad(async () => {
    const results = {};
    // Before any listener exists the listener object is missing too.
    const uuidNamed = () => Object.getOwnPropertyNames(window).filter((n) => /^[0-9a-f-]{36}$/.test(n));
    results.storeBefore = uuidNamed().filter((n) => typeof window[n] === 'object').length;
    results.dispatchFunctions = uuidNamed().filter((n) => typeof window[n] === 'function').length;
    results.silent = await nativeEmit('nobody', null, 1);
    await sleep(200);

    const ids = {};
    ids.any = await listen('ping', null, 'any');
    ids.main = await listen('ping', 'main', 'main');
    ids.other = await listen('ping', 'other', 'other');
    results.ids = ids;
    results.idsDistinct = new Set(Object.values(ids)).size === 3;

    const round = async (emit) => {
      heard.length = 0;
      await emit();
      await until(() => heard.length > 0, 2000);
      await sleep(200);
      return heard.map(({ name, record }) => ({ name, record }));
    };
    results.fromPage = await round(() => call('Event', { cmd: 'emit', event: 'ping', payload: { z: 1, a: [2] } }));
    // Key order as the page wrote it, as JSON text: the test's reader sorts.
    results.fromPageText = results.fromPage.length ? JSON.stringify(results.fromPage[0].record.payload) : null;
    results.fromNowhere = await round(() => nativeEmit('ping', null, 'n'));
    results.fromOther = await round(() => nativeEmit('ping', 'other', null));
    results.unlisten = await call('Event', { cmd: 'unlisten', event: 'ping', eventId: ids.any });
    results.afterUnlisten = await round(() => nativeEmit('ping', null, 0));

    // The listener object: no prototype, value-only.
    const storeName = uuidNamed().find((n) => typeof window[n] === 'object');
    const dispatchName = uuidNamed().find((n) => typeof window[n] === 'function');
    results.dispatchDescriptor = descriptorOf(window, dispatchName);
    const store = window[storeName];
    results.storePrototype = Object.getPrototypeOf(store);
    results.storeDescriptor = descriptorOf(window, storeName);
    results.arrayDescriptor = descriptorOf(store, 'ping');
    results.errors = errors;

    // Window events of this window.
    for (const event of ['window:resized', 'window:focused', 'window:blurred', 'window:theme-changed',
      'window:close-requested']) {
      await listen(event, null, event);
    }
    heard.length = 0;
    const manage = (type) => call('Window', { cmd: 'manage', data: { cmd: { type } } });
    await manage('unmaximize');
    await until(() => heard.some((h) => h.name === 'window:resized'), 5000);
    await manage('minimize');
    await sleep(500);
    await manage('unminimize');
    await manage('show');
    await until(() => heard.some((h) => h.name === 'window:focused'), 5000);
    await call('TestTheme', {});
    await until(() => heard.some((h) => h.name === 'window:theme-changed'), 5000);
    results.windowEvents = heard.map(({ name, record }) => ({ name, record }));
    report('results', results);

    // The test now asks the window manager to close the window: the page
    // hears it, reports, and closes the window itself.
    await until(() => heard.some((h) => h.name === 'window:close-requested'), 30000);
    report('close', heard.filter((h) => h.name === 'window:close-requested').map((h) => h.record));
    await sleep(200);
    await manage('close');
  });
})();
