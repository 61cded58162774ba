// Every App, Event and Window command from a page of the application's own
// origin, with its answer or refusal, and the window commands that change
// the window checked by reading the window again.
(() => {
  const { report, settle, sleep, onLoad } = window.__checks;
  if (window.top !== window) return;

  const call = (module, message) =>
    settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: module, message }));
  const manage = (type, label) =>
    call('Window', { cmd: 'manage', data: label === undefined ? { cmd: { type } } : { label, cmd: { type } } });
  // Window managers act asynchronously: ask again until the state settles.
  const settled = async (type, expected) => {
    for (let i = 0; i < 100; i += 1) {
      const answer = await manage(type);
      if (JSON.stringify(answer) === JSON.stringify({ resolved: expected })) return answer;
      await sleep(50);
    }
    return manage(type);
  };

  onLoad(async () => {
    const calls = {
      fs: ['Fs', { cmd: 'readFile', path: '/etc/passwd' }],
      appVersion: ['App', { cmd: 'getAppVersion' }],
      appName: ['App', { cmd: 'getAppName' }],
      platformVersion: ['App', { cmd: 'getPlatformVersion' }],
      appShow: ['App', { cmd: 'show' }],
      appHide: ['App', { cmd: 'hide' }],
      appUnknown: ['App', { cmd: 'exit' }],
      createWebview: ['Window', { cmd: 'createWebview', data: { options: { label: 'x' } } }],
      listenSpace: ['Event', { cmd: 'listen', event: 'has space', windowLabel: null, handler: 1 }],
      listenBadLabel: ['Event', { cmd: 'listen', event: 'fine', windowLabel: 'a b', handler: 1 }],
      emitSpace: ['Event', { cmd: 'emit', event: 'has space' }],
      emit: ['Event', { cmd: 'emit', event: 'nobody-listens', payload: { a: 1 } }],
      unlisten: ['Event', { cmd: 'unlisten', event: 'nobody-listens', eventId: 12 }],
      listenNoHandler: ['Event', { cmd: 'listen', event: 'x' }],
    };
    const results = {};
    for (const [name, [module, message]] of Object.entries(calls)) results[name] = await call(module, message);

    const listened = await call('Event', { cmd: 'listen', event: 'a-Z/9:é_', windowLabel: 'main', handler: 1 });
    results.listenId = typeof listened.resolved === 'number' && Number.isInteger(listened.resolved)
      && listened.resolved >= 0 && listened.resolved <= 0xffffffff;

    for (const type of ['scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize', 'isFullscreen',
      'isMinimized', 'isMaximized', 'isFocused', 'isDecorated', 'isResizable', 'isMaximizable', 'isMinimizable',
      'isClosable', 'isVisible', 'title', 'currentMonitor', 'primaryMonitor', 'availableMonitors', 'theme',
      'setTitle', 'setFocus', '__toggleDevtools', 'center', 'print', 'setCursorIcon']) {
      results[type] = await manage(type);
    }
    results.byLabel = await manage('title', 'main');
    results.unknownLabel = await manage('title', 'nowhere');

    // Restore, check, maximise again.
    results.toggle = await manage('toggleMaximize');
    results.afterToggle = await settled('isMaximized', false);
    // The new size can reach the window a moment after its new state.
    for (let i = 0; i < 100; i += 1) {
      results.restoredSize = await manage('innerSize');
      if (JSON.stringify(results.restoredSize) !== JSON.stringify(results.innerSize)) break;
      await sleep(50);
    }
    report('restored', results.afterToggle);
    await sleep(500);  // the test looks at the window meanwhile
    results.maximize = await manage('maximize');
    results.afterMaximize = await settled('isMaximized', true);
    results.unmaximize = await manage('unmaximize');
    results.afterUnmaximize = await settled('isMaximized', false);
    results.minimize = await manage('minimize');
    results.afterMinimize = await settled('isMinimized', true);
    results.unminimize = await manage('unminimize');
    results.afterUnminimize = await settled('isMinimized', false);
    results.hide = await manage('hide');
    results.afterHide = await settled('isVisible', false);
    results.show = await manage('show');
    results.afterShow = await settled('isVisible', true);
    results.startDragging = await manage('startDragging');
    report('results', results);
  });
})();
