// Defines __BRIDGE_IPC__ in the top-level document only: it posts a message
// with the run's message key. Subframes get no way to send bridge calls.
(() => {
  if (window.location !== window.parent.location) return;
  const key = {{message_key}};
  const postMessage = window.__BRIDGE_POST_MESSAGE__;
  Object.defineProperty(window, '__BRIDGE_IPC__', {
    value: Object.freeze((message) => postMessage(message, key)),
  });
})();
