// A page that floods the channel: for two seconds it posts, in a loop and
// without waiting for anything, texts longer than any message, texts
// without the key and with a wrong one, and calls that are refused; then,
// once it has been quiet a while, it makes one call that must be answered.
(() => {
  const { report, settle, sleep, onLoad } = window.__checks;
  if (window.top !== window) return;

  onLoad(async () => {
    report('loaded', null);
    // The test reads the application's memory before the flood.
    await sleep(1000);
    const long = 'x'.repeat((1 << 20) + 1);
    const withoutKey = JSON.stringify({ cmd: 'flood', callback: 1, error: 2 });
    const wrongKey = JSON.stringify({ cmd: 'flood', callback: 1, error: 2, __BRIDGE_KEY__: 'WrongKeyWrongKey0000' });
    const posted = { long: 0, withoutKey: 0, wrongKey: 0, refused: 0 };
    const end = performance.now() + 2000;
    while (performance.now() < end) {
      window.ipc.postMessage(long);
      window.ipc.postMessage(withoutKey);
      window.ipc.postMessage(wrongKey);
      window.__BRIDGE_INVOKE__('flood_command').catch(() => {});
      posted.long += 1;
      posted.withoutKey += 1;
      posted.wrongKey += 1;
      posted.refused += 1;
    }
    await sleep(1500);
    const answer = await settle(
      window.__BRIDGE_INVOKE__('__module', { __bridgeModule: 'App', message: { cmd: 'getAppVersion' } }),
    );
    report('flood', { posted, answer });
  });
})();
