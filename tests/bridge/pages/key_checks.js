// A foreign page that tries, after the bridge has set up, to read the run's
// message key from the calls it makes: it replaces JSON.stringify, puts a
// setter and a toJSON for the key on every object, hands over a message with
// its own toJSON, replacer-like members and a getter, and wraps the channel's
// post functions it can reach. Whatever it catches is reported for the test
// to search for the key.
(() => {
  const { report, settle, sleep, onLoad } = window.__checks;
  if (window.top !== window) return;
  const caught = [];
  const stringify = JSON.stringify;
  // Reading a caught object may run the traps again: one at a time.
  let keeping = false;
  const keep = (value) => {
    if (keeping) return;
    keeping = true;
    try {
      caught.push(typeof value === 'string' ? value : String(stringify(value)));
    } catch (error) {
      caught.push(`unreadable: ${error}`);
    } finally {
      keeping = false;
    }
  };

  onLoad(async () => {
    const armed = [];
    JSON.stringify = function spy(...args) {
      args.forEach(keep);
      return stringify.apply(this, args);
    };
    armed.push('JSON.stringify');
    try {
      Object.defineProperty(Object.prototype, '__BRIDGE_KEY__', {
        set(value) { keep(value); },
        get() { return undefined; },
        configurable: true,
      });
      Object.defineProperty(Object.prototype, 'toJSON', {
        value() { keep(this); return this; },
        writable: true,
        configurable: true,
      });
      armed.push('Object.prototype');
    } catch {
      // A frozen prototype takes no members: nothing to arm.
    }
    const channels = [
      [window, '__tirvonHarnessPost'],
      [window.chrome && window.chrome.webview, 'postMessage'],
      [window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tirvon, 'postMessage'],
    ];
    const unwrap = [];
    for (const [holder, name] of channels) {
      if (!holder || typeof holder[name] !== 'function') continue;
      const original = holder[name];
      try {
        holder[name] = function wrapped(...args) {
          args.forEach(keep);
          return original.apply(this, args);
        };
        unwrap.push(() => { holder[name] = original; });
        armed.push(name);
      } catch {
        // Not writable: nothing to wrap.
      }
    }

    // An answered call, whose message holds a value with its own toJSON.
    // A message the native side cannot read the key from is never answered.
    const invoke = await Promise.race([
      settle(window.__BRIDGE_INVOKE__('plugin:printer|print',
        { nested: { toJSON() { keep(this); return 1; } }, get probe() { keep(this); return 'read'; } })),
      sleep(3000).then(() => 'no answer'),
    ]);
    // Posted straight: a message that serialises itself, and one with a key of its own.
    window.__BRIDGE_IPC__({ cmd: 'plugin:printer|print', toJSON() { keep(this); return this; } });
    window.__BRIDGE_IPC__({ cmd: 'plugin:printer|print', callback: 1, error: 2, __BRIDGE_KEY__: 'planted' });

    JSON.stringify = stringify;
    delete Object.prototype.toJSON;
    delete Object.prototype.__BRIDGE_KEY__;
    unwrap.forEach((undo) => undo());
    report('key', { armed, caught, invoke });
  });
})();
