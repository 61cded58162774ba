// What a foreign page (the ERP) sees of the bridge: the globals and their
// property descriptors, a subframe without the bridge, every call refused,
// calls with arguments of the wrong type, texts that are no message, and
// messages posted by hand without the key or with another one. What becomes
// of the engine's dialogs, notifications and links is replacement_checks.js.
(() => {
  const { report, settle, sleep, until, answers, onLoad } = window.__checks;
  if (window.top !== window) {
    report('subframe', {
      url: window.location.href,
      invoke: typeof window.__BRIDGE_INVOKE__,
      ipc: typeof window.__BRIDGE_IPC__,
      core: typeof window.__BRIDGE__,
      metadata: typeof window.__BRIDGE_METADATA__,
      pattern: typeof window.__BRIDGE_PATTERN__,
      postMessage: typeof window.__BRIDGE_POST_MESSAGE__,
    });
    return;
  }

  // The callbacks that exist now belong to the one call the bridge made at
  // document start: the page-load notice.
  const early = Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name));
  const describe = (name) => {
    const found = Object.getOwnPropertyDescriptor(window, name);
    if (!found) return null;
    const { writable, enumerable, configurable } = found;
    return { writable, enumerable, configurable, type: typeof found.value };
  };
  const names = ['__BRIDGE_POST_MESSAGE__', '__BRIDGE_METADATA__', '__BRIDGE_PATTERN__', '__BRIDGE_IPC__',
    '__BRIDGE__', '__BRIDGE_INVOKE__'];
  const globals = Object.fromEntries(names.map((name) => [name, describe(name)]));
  globals.callback = describe(early[0]);
  report('globals', {
    globals,
    earlyCallbacks: early.length,
    ipcFrozen: Object.isFrozen(window.__BRIDGE_IPC__),
    patternFrozen: Object.isFrozen(window.__BRIDGE_PATTERN__),
    pattern: window.__BRIDGE_PATTERN__,
    metadata: window.__BRIDGE_METADATA__,
    bridgeMembers: Object.keys(window.__BRIDGE__).sort(),
    fileSrc: window.__BRIDGE__.convertFileSrc('dir/a b.png'),
  });

  const consoleErrors = [];
  const originalError = console.error;
  console.error = (...args) => {
    consoleErrors.push(args);
    originalError.apply(console, args);
  };

  onLoad(async () => {
    const frame = document.createElement('iframe');
    frame.src = `${window.location.origin}/frame`;
    document.body.appendChild(frame);

    const results = {};
    results.invoke = await settle(window.__BRIDGE_INVOKE__('open_it', { a: 1 }));

    // Arguments of the wrong type are refused in the page, before any
    // callback is made, so none is left behind.
    const callbacks = () => Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name));
    const callbacksBefore = callbacks();
    const invalid = [[42], [null], [undefined], ['open_it', null], ['open_it', 'text'], ['open_it', 7]];
    results.invalidType = [];
    for (const args of invalid) {
      const call = settle(window.__BRIDGE_INVOKE__(...args));
      results.invalidType.push(await Promise.race([call, sleep(2000).then(() => 'still waiting')]));
    }
    results.callbacksAfterInvalid = callbacks().filter((name) => !callbacksBefore.includes(name));

    // Texts that are no message, then messages posted by hand.
    const errorsBefore = consoleErrors.length;
    window.ipc.postMessage('not json');
    window.ipc.postMessage(JSON.stringify({ cmd: 'x', error: 1 }));
    const handIds = [];
    const handCallback = () => {
      const id = window.__BRIDGE__.transformCallback(() => {}, true);
      handIds.push(id);
      return id;
    };
    window.ipc.postMessage(JSON.stringify({ cmd: 'x', callback: handCallback(), error: handCallback() }));
    window.ipc.postMessage(JSON.stringify({
      cmd: 'x', callback: handCallback(), error: handCallback(), __BRIDGE_KEY__: 'WrongKeyWrongKey0000',
    }));
    await until(() => consoleErrors.length >= errorsBefore + 2);
    await sleep(1000);
    results.consoleErrors = consoleErrors.slice(errorsBefore).map((args) => args.map(String));
    results.handAnswered = answers.filter(([id]) => handIds.includes(id)).length;
    // The page-load notice's callbacks are still waiting.
    results.earlyLeft = early.filter((name) => name in window).map((name) => Number(name.slice(1)));
    report('results', results);
  });
})();
