// Reads the window's full-screen state from a page of the local origin
// while the user presses F11: each change is reported once, as
// "fullscreen-true" or "fullscreen-false", after the first reading.
(() => {
  const { report, settle, sleep, onLoad } = window.__checks;
  if (window.top !== window) return;
  const isFullscreen = () =>
    settle(window.__BRIDGE_INVOKE__('__module', {
      __bridgeModule: 'Window',
      message: { cmd: 'manage', data: { cmd: { type: 'isFullscreen' } } },
    }));

  onLoad(async () => {
    let last = await isFullscreen();
    report('fullscreen-start', last);
    for (;;) {
      await sleep(50);
      const now = await isFullscreen();
      if (JSON.stringify(now) === JSON.stringify(last)) continue;
      last = now;
      report(`fullscreen-${JSON.stringify(now.resolved)}`, now);
    }
  });
})();
