// A window that cannot be resized: the drag regions' double-click command
// leaves it as it is and still answers null.
(() => {
  const { report, settle, sleep, onLoad } = window.__checks;
  if (window.top !== window) return;
  const manage = (type) =>
    settle(window.__BRIDGE_INVOKE__('__module', {
      __bridgeModule: 'Window', message: { cmd: 'manage', data: { cmd: { type } } },
    }));
  onLoad(async () => {
    const results = {};
    results.resizable = await manage('isResizable');
    results.before = await manage('isMaximized');
    results.sizeBefore = await manage('innerSize');
    results.toggle = await manage('__toggleMaximize');
    await sleep(1000);
    results.after = await manage('isMaximized');
    results.sizeAfter = await manage('innerSize');
    report('results', results);
  });
})();
