// Defines __BRIDGE_IPC__ in the top-level document only: it stamps the
// run's message key on a message and posts it. Subframes get no way to send
// bridge calls.
(() => {
  if (window.location !== window.parent.location) return;
  const key = {{message_key}};
  Object.defineProperty(window, '__BRIDGE_IPC__', {
    value: Object.freeze((message) => {
      message.__BRIDGE_KEY__ = key;
      window.__BRIDGE_POST_MESSAGE__(message);
    }),
  });
})();
