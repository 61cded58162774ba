// A call made before __BRIDGE_IPC__ exists waits in the page and is sent
// soon after it appears (the test holds the message-posting script back).
(() => {
  const { report, settle } = window.__checks;
  if (window.top !== window) return;
  const ipcAtCall = typeof window.__BRIDGE_IPC__;
  settle(window.__BRIDGE_INVOKE__('queued_call')).then((answer) => {
    report('queue', { ipcAtCall, answer, sinceShown: performance.now() - window.__ipcShownAt });
  });
})();
