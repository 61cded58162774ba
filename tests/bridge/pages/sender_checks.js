// A page of the ERP's origin that keeps calling a module while it takes the
// window to the application's own origin, and the local page that follows.
// Each call names the document that makes it; the test reads which calls
// the native side let through to the modules. The ERP page calls on a
// timer, on every way out of the document (before unload, page hide,
// unload) and right after it starts the navigation, so calls are still
// arriving while the local page replaces it.
(() => {
  const { report, settle, onLoad } = window.__checks;
  if (window.top !== window) return;
  const local = location.protocol === 'tirvon:';
  const call = (moment) =>
    window.__BRIDGE_INVOKE__('__module', {
      __bridgeModule: 'Echo',
      message: { from: local ? 'local' : 'foreign', moment },
    });

  if (local) {
    onLoad(async () => report('local', await settle(call('loaded'))));
    return;
  }
  let sent = 0;
  const post = (moment) => {
    sent += 1;
    call(moment).catch(() => {});
  };
  setInterval(() => post('interval'), 0);
  for (const name of ['beforeunload', 'pagehide', 'unload']) {
    window.addEventListener(name, () => {
      for (let i = 0; i < 50; i += 1) post(name);
    });
  }
  onLoad(async () => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    report('leaving', { sent });
    location.href = 'tirvon://localhost/';
    for (let i = 0; i < 200; i += 1) post('navigating');
  });
})();
